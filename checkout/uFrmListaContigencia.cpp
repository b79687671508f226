// The contingency list: an offline note sent (or, without its stored XML, built again under its
// key), and the adjustment of a note's authorisation data.

#include "checkout/uFrmListaContigencia.h"

#include "checkout/uCancelamentoVenda.h"
#include "checkout/uFrmNFCeLista.h"
#include "core/uDadosTrio.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/uNFCeContingencia.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Creates a button that Enter elsewhere in the dialog does not press, since the grid and the
// adjustment fields give Enter a meaning of their own.
QPushButton* Botao(QWidget* dono, const char* nome, const char* texto)
{
    auto* b = new QPushButton(QString::fromUtf8(texto), dono);
    b->setObjectName(QString::fromUtf8(nome));
    b->setAutoDefault(false);
    return b;
}

// Shared by BtnAjustarClick and BtnConfirmarClick, which load the order in the same way and fail
// with the same words.
const QString kNaoLocalizado = QStringLiteral("Pedido não localizado. Verifique!");

} // namespace

// Builds the list, the adjustment panel and the buttons without reading any data; the first
// showEvent does that. FDados is created first because it is the owner passed to CriaTrio for the
// query, provider and dataset.
TFrmListaContigencia::TFrmListaContigencia(QWidget* parent)
    : TFrmPadrao(parent)
    , FDados(std::make_unique<TComponent>())
{
    setObjectName(QStringLiteral("FrmListaContigencia"));
    setWindowTitle(QStringLiteral("Lista NFCe em Contigencia"));
    resize(720, 420);
    // Selects the orders with emission type 9 that already have a key. An order drops out of the
    // list at the next AbreLista once its type is something else.
    CriaTrio(FDados.get(), QStringLiteral("Lista"), QStringLiteral("PEDIDO"),
        { QStringLiteral("select p.id,p.chave_nfe,p.data_entrega,p.hora_entrega,"),
            QStringLiteral("       p.data_pedido,p.hora_pedido,p.nfe_tipoemiss"), QStringLiteral("from pedido p"),
            QStringLiteral("where p.nfe_tipoemiss = 9"),
            QStringLiteral("and (p.chave_nfe is not null and p.chave_nfe <> '')") },
        QryLista, DspLista, CdsLista);
    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->SetColumns({ { QStringLiteral("ID"), QStringLiteral("Código") },
        { QStringLiteral("CHAVE_NFE"), QStringLiteral("Chave NFCe") },
        { QStringLiteral("DATA_ENTREGA"), QStringLiteral("Data Emissão") } });
    DBGrid1->SetDataSet(CdsLista);

    BtnEnviar = Botao(this, "BtnEnviar", "Alt+F - Enviar NFCe");
    BtnEnviar->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F));
    BtnAjustar = Botao(this, "BtnAjustar", "F5 - Ajustar Dados NFCe");
    BtnAjustar->setShortcut(QKeySequence(Qt::Key_F5));
    BtnFechar = Botao(this, "BtnFechar", "Alt+S - Fechar");
    BtnFechar->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));

    PnAjuste = new QWidget(this);
    PnAjuste->setObjectName(QStringLiteral("PnAjuste"));
    EdtProtocolo = new QLineEdit(PnAjuste);
    EdtProtocolo->setObjectName(QStringLiteral("EdtProtocolo"));
    EdtProtocolo->setMaxLength(100);
    EdtRecibo = new QLineEdit(PnAjuste);
    EdtRecibo->setObjectName(QStringLiteral("EdtRecibo"));
    EdtRecibo->setMaxLength(100);
    RgTipoEmissao = new QComboBox(PnAjuste);
    RgTipoEmissao->setObjectName(QStringLiteral("RgTipoEmissao"));
    // The order of these items is data: position plus one is the value of NFE_TIPOEMISS. "Normal"
    // at 0 stands for 1 and "OffLine" at 8 for 9, the type the list selects. Inserting or moving
    // an item would change what BtnAjustarClick shows and BtnConfirmarClick saves.
    RgTipoEmissao->addItems({ QStringLiteral("Normal"), QStringLiteral("Contingência"), QStringLiteral("SCAN"),
        QStringLiteral("DPEC"), QStringLiteral("FSDA"), QStringLiteral("SVCAN"), QStringLiteral("SVCRS"),
        QStringLiteral("SVCSP"), QStringLiteral("OffLine") });
    BtnConfirmar = Botao(PnAjuste, "BtnConfirmar", "Confirmar");
    BtnCancelar = Botao(PnAjuste, "BtnCancelar", "Cancelar");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Procolo NFe"), EdtProtocolo);
    form->addRow(QStringLiteral("Nº do Recibo"), EdtRecibo);
    form->addRow(QStringLiteral(" Tipo de Emissão "), RgTipoEmissao);
    auto* botoesAjuste = new QHBoxLayout;
    botoesAjuste->addWidget(BtnConfirmar);
    botoesAjuste->addWidget(BtnCancelar);
    auto* ajuste = new QVBoxLayout(PnAjuste);
    ajuste->addLayout(form);
    ajuste->addLayout(botoesAjuste);
    // The panel stays hidden until BtnAjustarClick has loaded an order into it.
    PnAjuste->hide();
    MemoXML = new QPlainTextEdit(this);
    MemoXML->setObjectName(QStringLiteral("MemoXML"));
    MemoXML->hide();

    auto* botoes = new QHBoxLayout;
    for (QPushButton* b : { BtnEnviar, BtnAjustar, BtnFechar })
        botoes->addWidget(b);
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(DBGrid1);
    raiz->addWidget(PnAjuste);
    raiz->addLayout(botoes);

    connect(BtnEnviar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnEnviarClick(); }); });
    connect(BtnAjustar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnAjustarClick(); }); });
    connect(BtnFechar, &QPushButton::clicked, this, [this] { reject(); });
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnConfirmarClick(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnCancelarClick(); }); });
    // Enter on a row sends that note, as the send button does.
    connect(DBGrid1, &TDBGrid::EnterPressed, this, [this](int) {
        if (BtnEnviar->isEnabled())
            BtnEnviar->click();
    });
    for (QLineEdit* e : { EdtProtocolo, EdtRecibo })
        e->installEventFilter(this);
}

// Defined in this file, where TComponent is a complete type, as the unique_ptr in FDados needs for
// its deletion.
TFrmListaContigencia::~TFrmListaContigencia() = default;

void TFrmListaContigencia::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    // A window can be shown more than once, for instance after being minimised, but the list is
    // loaded on the first showing alone. The flag is set before the load, so a load that fails is
    // not repeated by the next show event; later reloads come from the button handlers.
    if (!FAberta) {
        FAberta = true;
        RunGuarded([this] { AbreLista(); });
        DBGrid1->setFocus();
    }
}

// Enter goes back and forth between protocol and receipt and does not confirm the adjustment. The
// key is consumed here, so it does not reach the dialog.
bool TFrmListaContigencia::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            QLineEdit* proximo = watched == EdtProtocolo ? EdtRecibo : EdtProtocolo;
            proximo->selectAll();
            proximo->setFocus();
            return true;
        }
    }
    return TFrmPadrao::eventFilter(watched, event);
}

// Reads the list again from the database. The handlers call it after their work, and since the
// current row may then be another one, an ID needed across the reload has to be read beforehand.
void TFrmListaContigencia::AbreLista()
{
    PreparaTrio(CdsLista, QryLista);
    AbreTrio(CdsLista);
    FormataCamposLista(CdsLista, { QStringLiteral("DATA_ENTREGA"), QStringLiteral("DATA_PEDIDO") }, {});
}

// Sends the note of the current row. Only the result SemXML leads to the questions below: first
// whether to build a new XML, and, if that is declined, whether to look for a file.
void TFrmListaContigencia::BtnEnviarClick()
{
    if (!CdsLista->Active() || CdsLista->IsEmpty())
        return;
    TDmPelgrum* dm = DmPelgrum;
    // Kept in a variable because the same order is used by each later step, up to the pending
    // cancellations.
    const int id = CdsLista->FieldByName(QStringLiteral("ID"))->AsInteger();
    try {
        if (nfcecontingencia::EnviaNFCeContingencia(*dm, id) == nfcecontingencia::TEnvio::SemXML) {
            if (PedeConfirmacao(
                    QStringLiteral("Arquivo XML não localizado no banco de dados!\r\nGerar um novo XML?"))) {
                // Building the XML does not send it. The message asks the user to press the button
                // again, and that attempt starts from the beginning.
                if (nfcecontingencia::RegeraXMLContingencia(*dm, id))
                    MessageDlg(QStringLiteral("XML gerado e salvo com sucesso. Tente enviar novamente!"), mtInformation,
                        { mbOK });
            } else if (PedeConfirmacao(QStringLiteral("Deseja localizar nas pasta de arquivos?"))) {
                // An empty name means the choice was cancelled, and nothing is stored or sent.
                // Otherwise the file must first be stored for this order, since the send takes
                // just the order's ID and not the file.
                const QString arquivo = EscolheArquivoXML();
                if (!arquivo.isEmpty() && nfcecontingencia::GuardaArquivoContingencia(*dm, id, arquivo))
                    nfcecontingencia::EnviaNFCeContingencia(*dm, id);
            }
        }
    } catch (const Exception& e) {
        // The error is shown and ends here, so the pending cancellations and the reload below
        // still run after a failed send.
        ShowMessage(e.Message());
    }
    // A note the authority holds cancelled left the request that undoes its sale.
    ResolveCancelamentosPendentes(cDocNFCe, false, id);
    AbreLista();
}

// Returns the chosen path, or an empty string when the dialog is cancelled. It opens in the folder
// set for saving the XML files; without the NF-e component the folder is empty and Qt starts in
// the current directory.
QString TFrmListaContigencia::EscolheArquivoXML()
{
    const QString pasta
        = DmFsc && DmFsc->FscNFe1 ? DmFsc->FscNFe1->Configuracoes()->Arquivos()->PathSalvar() : QString();
    QFileDialog dialogo(this, QString(), pasta, QStringLiteral("Arquivos XML (*.xml *.XML);;Todos os Arquivos (*)"));
    dialogo.setObjectName(QStringLiteral("OpenDialog1"));
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return {};
    return dialogo.selectedFiles().constFirst();
}

// Loads the order of the current row and shows its authorisation data for editing. A closed or
// empty list gives ID 0, which ends in the same warning as an order that cannot be loaded.
void TFrmListaContigencia::BtnAjustarClick()
{
    TDmPelgrum* dm = DmPelgrum;
    const int id
        = CdsLista->Active() && !CdsLista->IsEmpty() ? CdsLista->FieldByName(QStringLiteral("ID"))->AsInteger() : 0;
    if (id <= 0 || !dm->Dados_Pedido(id, 0)) {
        MessageDlg(kNaoLocalizado, mtWarning, { mbOK });
        return;
    }
    EdtProtocolo->setText(dm->CdsPedidosPROTOCOLO_NFE->AsString());
    EdtRecibo->setText(dm->CdsPedidosRECIBO_NFE->AsString());
    const int tipo = dm->CdsPedidosNFE_TIPOEMISS->AsInteger();
    // Turns the stored type into a list position: 1 becomes 0 and 9 becomes 8. A value outside 1
    // to 9, such as 0, selects nothing.
    RgTipoEmissao->setCurrentIndex(tipo >= 1 && tipo <= RgTipoEmissao->count() ? tipo - 1 : -1);
    PnAjuste->show();
    EdtProtocolo->selectAll();
    EdtProtocolo->setFocus();
}

// Saves the adjustment after three steps: both texts filled, order found, question answered with
// yes. Blank texts return at once; the other outcomes reload the list.
void TFrmListaContigencia::BtnConfirmarClick()
{
    TDmPelgrum* dm = DmPelgrum;
    if (EdtProtocolo->text().trimmed().isEmpty() || EdtRecibo->text().trimmed().isEmpty()) {
        MessageDlg(QStringLiteral("É necessário informar o protocolo e número do recibo."), mtWarning, { mbOK });
        EdtProtocolo->selectAll();
        EdtProtocolo->setFocus();
        return;
    }
    // The order is loaded again from the row that is current now, so that CdsPedidos holds it
    // before Edit() is called.
    const int id
        = CdsLista->Active() && !CdsLista->IsEmpty() ? CdsLista->FieldByName(QStringLiteral("ID"))->AsInteger() : 0;
    if (id <= 0 || !dm->Dados_Pedido(id, 0))
        MessageDlg(kNaoLocalizado, mtWarning, { mbOK });
    else {
        MessageDlg(QStringLiteral("Confira novamente os dados para evitar problemas na geração do SPED Fiscal!"),
            mtWarning, { mbOK });
        // Answering no writes nothing and leaves the panel open with the typed values, ready for
        // correction.
        if (PedeConfirmacao(QStringLiteral("Confirma a gravação dos dados informados?"))) {
            dm->CdsPedidos->Edit();
            // The status gets this fixed text, while the three fields after it come from the
            // panel.
            dm->CdsPedidosSTATUS_NFE->SetAsString(QStringLiteral("100"));
            dm->CdsPedidosPROTOCOLO_NFE->SetAsString(EdtProtocolo->text());
            dm->CdsPedidosRECIBO_NFE->SetAsString(EdtRecibo->text());
            // The reverse of the conversion in BtnAjustarClick: position 0 is saved as 1 and
            // position 8 as 9. An order saved with a type other than 9 is gone from the list after
            // the reload.
            dm->CdsPedidosNFE_TIPOEMISS->SetAsInteger(RgTipoEmissao->currentIndex() + 1);
            GravaAlteracoes(dm->CdsPedidos);
            PnAjuste->hide();
        }
    }
    AbreLista();
}

// Drops the typed values without saving. They need no clearing, because BtnAjustarClick overwrites
// them before it shows the panel again.
void TFrmListaContigencia::BtnCancelarClick()
{
    PnAjuste->hide();
    AbreLista();
}
