// The payments window of the closing, the amount window of one payment and the window of a card
// paid on a stand-alone terminal.

#include "checkout/uFrmFecharCupom.h"

#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Actions.h"
#include "platform/ui/AmountValidator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void Aviso(const QString& texto)
{
    MessageDlg(texto, mtWarning, { mbOK });
}

void Informa(const QString& texto)
{
    MessageDlg(texto, mtInformation, { mbOK });
}

int Decimais()
{
    return DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gDecimais : 2;
}

QString Mascara()
{
    TFuncoesPAF* paf = DmPelgrum ? DmPelgrum->PAFECF : nullptr;
    return paf && !paf->gMascaraDec.isEmpty() ? paf->gMascaraDec : QStringLiteral("0.00");
}

// A typed amount: thousands separators are dropped only beside a decimal separator, and a point
// serves as the decimal separator when nothing else reads.
bool LeValor(const QString& texto, double& valor)
{
    QString t = texto.trimmed();
    const QChar dec = FormatSettings.DecimalSeparator, mil = FormatSettings.ThousandSeparator;
    if (t.contains(dec) && dec != mil)
        t.remove(mil);
    if (TryStrToFloat(t, valor))
        return true;
    QString ponto = t;
    ponto.replace(QLatin1Char('.'), dec);
    return TryStrToFloat(ponto, valor);
}

// Products plus surcharge minus discount, in money: 40.00 - 39.99 is 0.01, not a hair below it.
double Soma(double produtos, double acrescimo, double desconto)
{
    return (Currency(produtos) + Currency(acrescimo) - Currency(desconto)).ToDouble();
}

double Corta(double v)
{
    return TruncaValor(Decimais(), v).ToDouble();
}

// a - b, both cut, in money; 0 when negative.
double Excesso(double a, double b)
{
    return std::max(0.0, (TruncaValor(Decimais(), a) - TruncaValor(Decimais(), b)).ToDouble());
}

void Edita(TDataSet* ds)
{
    if (ds->State() == TDataSetState::dsBrowse)
        ds->Edit();
}

QLineEdit* Campo(QWidget* dono, const char* nome, bool somenteLeitura)
{
    auto* e = new QLineEdit(dono);
    e->setObjectName(QString::fromUtf8(nome));
    e->setReadOnly(somenteLeitura);
    e->setAlignment(Qt::AlignRight);
    return e;
}

QPushButton* Botao(QWidget* dono, const char* nome, QAction* acao)
{
    auto* b = new QPushButton(acao->text(), dono);
    b->setObjectName(QString::fromUtf8(nome));
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(b, &QPushButton::clicked, acao, &QAction::trigger);
    return b;
}

} // namespace

// ---- The amount of one payment --------------------------------------------------------------

TFrmValorFormaPag::TFrmValorFormaPag(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmValorFormaPag"));
    auto* grupo = new QGroupBox(QStringLiteral(" Informe o valor "), this);
    grupo->setObjectName(QStringLiteral("GroupBox1"));
    EdtValor = Campo(grupo, "EdtValor", false);
    (new QVBoxLayout(grupo))->addWidget(EdtValor);
    BtnConfirmar = new QPushButton(QStringLiteral("Confirmar"), this);
    BtnConfirmar->setObjectName(QStringLiteral("BtnConfirmar"));
    BtnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setAutoDefault(false);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(BtnConfirmar);
    botoes->addWidget(BtnCancelar);
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(grupo);
    raiz->addLayout(botoes);
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnConfirmarClick(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] {
        sOK = false;
        reject();
    });
    // Enter in the amount confirms through the default button, once: a second path to the same
    // click would show a refusal twice.
    BtnConfirmar->setDefault(true);
    TAmountValidator::Attach(EdtValor);
}

void TFrmValorFormaPag::SetValor(double pValor)
{
    EdtValor->setText(FormatFloat(Mascara(), pValor));
    EdtValor->setFocus();
    EdtValor->selectAll();
}

void TFrmValorFormaPag::BtnConfirmarClick()
{
    double v = 0;
    if (!LeValor(EdtValor->text(), v) || !(v > 0)) {
        Aviso(QStringLiteral("É necessário informar um valor!"));
        EdtValor->setFocus();
        return;
    }
    sValor = Corta(v);
    sOK = true;
    accept();
}

// ---- A card paid on a stand-alone terminal ----------------------------------------------------

TFrmDadosPOS::TFrmDadosPOS(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmDadosPOS"));
    setWindowTitle(QStringLiteral("Informar Dados Cartão POS"));
    auto grupo = [this](const char* nome, const char* titulo, QWidget* controle) {
        auto* g = new QGroupBox(QString::fromUtf8(titulo), this);
        g->setObjectName(QString::fromUtf8(nome));
        (new QVBoxLayout(g))->addWidget(controle);
        return g;
    };
    CbxTipoOperacao = new QComboBox(this);
    CbxTipoOperacao->setObjectName(QStringLiteral("CbxTipoOperacao"));
    CbxTipoOperacao->addItems({ QStringLiteral("Credito"), QStringLiteral("Debito") });
    CbxTipoOperacao->setCurrentIndex(0);
    CbxBandeiras = new QComboBox(this);
    CbxBandeiras->setObjectName(QStringLiteral("CbxBandeiras"));
    EdtNSU = new QLineEdit(this);
    EdtNSU->setObjectName(QStringLiteral("EdtNSU"));
    EdtNSU->setMaxLength(10); // NSU_DOC holds ten characters
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(grupo("GrpTipoOperacao", " Tipo de Operação ", CbxTipoOperacao));
    raiz->addWidget(grupo("GrpBandeira", " Bandeira ", CbxBandeiras));
    raiz->addWidget(grupo("GrpNSU", " Número da Transação ", EdtNSU));
    raiz->addWidget(BtnOK);
    connect(BtnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnOKClick(); }); });
    CbxTipoOperacao->installEventFilter(this);
    EdtNSU->installEventFilter(this);
}

void TFrmDadosPOS::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    RunGuarded([this] { FormShow(); });
}

void TFrmDadosPOS::FormShow()
{
    CbxBandeiras->clear();
    TDmPelgrum* dm = DmPelgrum;
    if (dm->Dados_Bandeiras())
        for (dm->CdsBandeiras->First(); !dm->CdsBandeiras->Eof(); dm->CdsBandeiras->Next())
            CbxBandeiras->addItem(dm->CdsBandeirasDESCRICAO->AsString(), dm->CdsBandeirasCODIGO->AsInteger());
    CbxBandeiras->setCurrentIndex(-1);
    CbxTipoOperacao->setFocus();
}

void TFrmDadosPOS::BtnOKClick()
{
    if (CbxBandeiras->currentIndex() < 0 || EdtNSU->text().trimmed().isEmpty()) {
        Aviso(QStringLiteral("É necessário informar a bandeira e o Número da transação!"));
        CbxBandeiras->setFocus();
        return;
    }
    sOK = true;
    accept();
}

bool TFrmDadosPOS::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        sOK = false;
        reject();
        return true;
    }
    return TFrmPadrao::eventFilter(watched, event);
}

// ---- The payments window ----------------------------------------------------------------------

TFrmFecharCupom::TFrmFecharCupom(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmFecharCupom"));
    setWindowTitle(QStringLiteral("Fechamento do Cupom"));
    // No border icons: the window is left through F10 or F11 only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    const QString fundo = ProgramFolder() + QStringLiteral("/imagens/fechamento.jpg");
    if (QFile::exists(fundo)) {
        QPalette p = palette();
        p.setBrush(QPalette::Window, QPixmap(fundo));
        setPalette(p);
        setAutoFillBackground(true);
    }

    EdtValorProdutos = Campo(this, "EdtValorProdutos", true);
    EdtDesconto = Campo(this, "EdtDesconto", false);
    EdtAcrescimo = Campo(this, "EdtAcrescimo", false);
    EdtValorTotal = Campo(this, "EdtValorTotal", true);
    EdtValorPago = Campo(this, "EdtValorPago", true);
    EdtRestante = Campo(this, "EdtRestante", true);
    EdtTroco = Campo(this, "EdtTroco", true);
    CbxPrazo = new QComboBox(this);
    CbxPrazo->setObjectName(QStringLiteral("CbxPrazo"));
    GridPagamentos = new TDBGrid(this);
    GridPagamentos->setObjectName(QStringLiteral("GridPagamentos"));
    GridPagamentos->SetSortOnTitleClick(false);
    // Every column as wide as its title and values: nothing of "Conf." or an amount is cut.
    GridPagamentos->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    GridPagamentos->horizontalHeader()->setStretchLastSection(true);
    GridPagamentos->setMinimumWidth(340);

    auto acao = [this](const char* nome, const char* caption, int tecla, void (TFrmFecharCupom::*h)()) {
        return NewAction(
            this, QString::fromUtf8(nome), QString::fromUtf8(caption), ShortCut(tecla), [this, h] { (this->*h)(); });
    };
    ActDinheiro = acao("ActDinheiro", "F1 - Dinheiro", Qt::Key_F1, &TFrmFecharCupom::ActDinheiroExecute);
    ActCheque = acao("ActCheque", "F2 - Cheque  ", Qt::Key_F2, &TFrmFecharCupom::ActChequeExecute);
    ActCartao = acao("ActCartao", "F3 - Cartao   ", Qt::Key_F3, &TFrmFecharCupom::ActCartaoExecute);
    ActPromissoria = acao("ActPromissoria", "F4 - Promissória", Qt::Key_F4, &TFrmFecharCupom::ActPromissoriaExecute);
    ActCarne = acao("ActCarne", "F5 - Carnê         ", Qt::Key_F5, &TFrmFecharCupom::ActCarneExecute);
    ActBoleto = acao("ActBoleto", "F6 - Boleto        ", Qt::Key_F6, &TFrmFecharCupom::ActBoletoExecute);
    ActOutras = acao("ActOutras", "F7 - Outras       ", Qt::Key_F7, &TFrmFecharCupom::ActOutrasExecute);
    ActConfirmar = acao("ActConfirmar", "F10 - Confirmar", Qt::Key_F10, &TFrmFecharCupom::ActConfirmarExecute);
    ActCancelar = acao("ActCancelar", "F11 - Cancelar", Qt::Key_F11, &TFrmFecharCupom::ActCancelarExecute);
    ActExcluir = NewAction(this, QStringLiteral("ActExcluir"), QStringLiteral("Excluir forma de pagamento"),
        QKeySequence(), [this] { ActExcluirExecute(); });
    // The payment term is far down the fields: a key of its own, one the window has no other use
    // for, shown beside it.
    ActPrazo = NewAction(this, QStringLiteral("ActPrazo"), QStringLiteral("Prazo de Pagamento"), ShortCut(Qt::Key_F8),
        [this] { CbxPrazo->setFocus(Qt::ShortcutFocusReason); });
    // Del deletes a payment only from the grid.
    ActExcluir->setShortcut(QKeySequence(Qt::Key_Delete));
    ActExcluir->setShortcutContext(Qt::WidgetShortcut);
    GridPagamentos->addAction(ActExcluir);

    BtnDinheiro = Botao(this, "BtnDinheiro", ActDinheiro);
    BtnCheque = Botao(this, "BtnCheque", ActCheque);
    BtnCartao = Botao(this, "BtnCartao", ActCartao);
    BtnPromissoria = Botao(this, "BtnPromissoria", ActPromissoria);
    BtnCarne = Botao(this, "BtnCarne", ActCarne);
    BtnBoleto = Botao(this, "BtnBoleto", ActBoleto);
    BtnOutras = Botao(this, "BtnOutras", ActOutras);
    BtnConfirmar = Botao(this, "BtnConfirmar", ActConfirmar);
    BtnCancelar = Botao(this, "BtnCancelar", ActCancelar);

    auto* valores = new QFormLayout;
    valores->addRow(QStringLiteral("Valor Produtos"), EdtValorProdutos);
    valores->addRow(QStringLiteral("Valor Desconto"), EdtDesconto);
    valores->addRow(QStringLiteral("Valor Acrescimo"), EdtAcrescimo);
    valores->addRow(QStringLiteral("Valor Total"), EdtValorTotal);
    valores->addRow(QStringLiteral("Valor Pago"), EdtValorPago);
    valores->addRow(QStringLiteral("Valor Restante"), EdtRestante);
    valores->addRow(QStringLiteral("Valor Troco"), EdtTroco);
    LblTeclaPrazo = new QLabel(QStringLiteral("F8"), this);
    LblTeclaPrazo->setObjectName(QStringLiteral("LblTeclaPrazo"));
    auto* prazo = new QHBoxLayout;
    prazo->addWidget(CbxPrazo, 1);
    prazo->addWidget(LblTeclaPrazo);
    auto* rotuloPrazo = new QLabel(QStringLiteral("Prazo de Pagamento"), this);
    rotuloPrazo->setBuddy(CbxPrazo);
    valores->addRow(rotuloPrazo, prazo);
    auto* teclas = new QGridLayout;
    int i = 0;
    for (QPushButton* b : { BtnDinheiro, BtnCheque, BtnCartao, BtnPromissoria, BtnCarne, BtnBoleto, BtnOutras,
             BtnConfirmar, BtnCancelar })
        teclas->addWidget(b, i / 3, i % 3), ++i;
    auto* raiz = new QHBoxLayout(this);
    auto* esquerda = new QVBoxLayout;
    esquerda->addLayout(valores);
    esquerda->addLayout(teclas);
    raiz->addLayout(esquerda);
    raiz->addWidget(GridPagamentos);

    // Leaving a value field the operator typed in applies it; Enter moves on as leaving does. A
    // field only passed through (the window opens in the discount) changes nothing.
    for (auto [campo, h] : { std::pair { EdtDesconto, &TFrmFecharCupom::EdtDescontoExit },
             std::pair { EdtAcrescimo, &TFrmFecharCupom::EdtAcrescimoExit } })
        connect(campo, &QLineEdit::editingFinished, this, [this, campo = campo, h = h] {
            if (!campo->isModified())
                return;
            campo->setModified(false);
            RunGuarded([this, h] { (this->*h)(); });
        });
    connect(CbxPrazo, &QComboBox::currentIndexChanged, this, [this](int) { RunGuarded([this] { CbxPrazoChange(); }); });

    // A negative discount or surcharge is typed and refused with its own message when applied.
    TAmountValidator::Attach(EdtDesconto, true);
    TAmountValidator::Attach(EdtAcrescimo, true);
    TEnterAsTab::Install(this);

    CdsTotalPago = new TClientDataSet;
    CdsTotalPago->FieldDefs().Add(QStringLiteral("TATALPAGO"), TFieldType::ftFloat);
    CdsTotalPago->FieldDefs().Add(QStringLiteral("RESTANTE"), TFieldType::ftFloat);
    CdsTotalPago->CreateDataSet();
    CdsTotalPago->Append();
    CdsTotalPago->FieldByName(QStringLiteral("TATALPAGO"))->SetAsFloat(0);
    CdsTotalPago->FieldByName(QStringLiteral("RESTANTE"))->SetAsFloat(0);
    CdsTotalPago->Post();
    sTroco = 0;
}

TFrmFecharCupom::~TFrmFecharCupom()
{
    delete CdsTotalPago;
}

QString TFrmFecharCupom::DescricaoFormaPag(int pTipo)
{
    static const char* const nomes[] = { "Dinheiro", "Cheque", "Cartão", "A Prazo", "Carnet", "Boleto", "Duplicata" };
    return pTipo >= 0 && pTipo <= 6 ? QString::fromUtf8(nomes[pTipo]) : QString();
}

int TFrmFecharCupom::IDPedido() const
{
    return DmPelgrum->CdsPedidosID->AsInteger();
}

double TFrmFecharCupom::Pago() const
{
    return DmPelgrum->RetornaTotalFormaPafCupom(IDPedido());
}

void TFrmFecharCupom::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    if (!FMostrou) {
        FMostrou = true;
        RunGuarded([this] { FormShow(); });
    }
}

void TFrmFecharCupom::FormShow()
{
    TDmPelgrum* dm = DmPelgrum;
    sOK = false;
    const int id = IDPedido();
    dm->Dados_PedidoFP(id, false);
    dm->Dados_FormaPagto();
    GridPagamentos->SetDataSet(dm->CdsPedidoFP);
    GridPagamentos->SetColumns({ { QStringLiteral("DESCRICAO"), QStringLiteral("Descrição") },
        { QStringLiteral("VALOR"), QStringLiteral("Valor") },
        { QStringLiteral("CONFIRMADO"), QStringLiteral("Conf.") } });
    {
        const QSignalBlocker bloqueio(CbxPrazo);
        CbxPrazo->clear();
        for (dm->CdsFormaPag->First(); !dm->CdsFormaPag->Eof(); dm->CdsFormaPag->Next())
            CbxPrazo->addItem(dm->CdsFormaPagDESCRICAO->AsString(), dm->CdsFormaPagID->AsInteger());
        CbxPrazo->setCurrentIndex(CbxPrazo->findData(dm->CdsPedidosID_FORMAPAG->AsInteger()));
    }
    CbxPrazoChange();

    const double total = dm->RetornaTotalCupom(id);
    const double pago = Pago();
    const double valorTotal = Soma(total, dm->CdsPedidosACRESCIMO->AsFloat(), dm->CdsPedidosDESCONTO->AsFloat());
    // Against what is due, so that a discount kept from an abandoned closing counts.
    const double troco = Excesso(pago, valorTotal);
    // Stored only when they differ from what the items' registration stored: opening the window
    // of a sale whose totals are up to date costs no commit.
    if (dm->CdsPedidos->State() != TDataSetState::dsBrowse || dm->CdsPedidosVALOR->IsNull()
        || dm->CdsPedidosVALOR_TOTAL->IsNull() || dm->CdsPedidosVALOR->AsFloat() != total
        || dm->CdsPedidosVALOR_TOTAL->AsFloat() != valorTotal || dm->CdsPedidosVALOR_TROCO->AsFloat() != troco) {
        Edita(dm->CdsPedidos);
        dm->CdsPedidosVALOR->SetAsFloat(total);
        dm->CdsPedidosVALOR_TOTAL->SetAsFloat(valorTotal);
        dm->CdsPedidosVALOR_TROCO->SetAsFloat(troco);
        GravaAlteracoes(dm->CdsPedidos);
    }
    sValorPago = valorTotal;
    AtualizaTotais();
    const bool semPagamento = dm->CdsPedidoFP->IsEmpty();
    EdtDesconto->setEnabled(semPagamento);
    EdtAcrescimo->setEnabled(semPagamento);
    // A sale its payments already cover (a pre-sale's own) closes with Enter as with F10; any other
    // opens on its first field, the discount (the payment keys work from every field).
    if (!semPagamento && Corta(pago) >= Corta(valorTotal)) {
        BtnConfirmar->setFocus();
    } else if (EdtDesconto->isEnabled()) {
        EdtDesconto->setFocus();
        EdtDesconto->selectAll();
    } else {
        BtnDinheiro->setFocus();
    }
}

void TFrmFecharCupom::CbxPrazoChange()
{
    TDmPelgrum* dm = DmPelgrum;
    const QVariant id = CbxPrazo->currentData();
    if (!id.isValid())
        return;
    dm->CdsFormaPag->Locate(QStringLiteral("ID"), id.toInt());
    if (dm->CdsPedidos->Active() && !dm->CdsPedidos->IsEmpty()
        && dm->CdsPedidosID_FORMAPAG->AsInteger() != id.toInt()) {
        Edita(dm->CdsPedidos);
        dm->CdsPedidosID_FORMAPAG->SetAsInteger(id.toInt());
    }
}

void TFrmFecharCupom::AtualizaTotais()
{
    TDmPelgrum* dm = DmPelgrum;
    const double pago = Pago();
    CdsTotalPago->Edit();
    CdsTotalPago->FieldByName(QStringLiteral("TATALPAGO"))->SetAsFloat(pago);
    CdsTotalPago->FieldByName(QStringLiteral("RESTANTE"))
        ->SetAsFloat(Excesso(dm->CdsPedidosVALOR_TOTAL->AsFloat(), pago));
    CdsTotalPago->Post();
    Mostra();
}

void TFrmFecharCupom::Mostra()
{
    TDmPelgrum* dm = DmPelgrum;
    const QString m = Mascara();
    EdtValorProdutos->setText(FormatFloat(m, dm->CdsPedidosVALOR->AsFloat()));
    EdtDesconto->setText(FormatFloat(m, dm->CdsPedidosDESCONTO->AsFloat()));
    EdtAcrescimo->setText(FormatFloat(m, dm->CdsPedidosACRESCIMO->AsFloat()));
    EdtValorTotal->setText(FormatFloat(m, dm->CdsPedidosVALOR_TOTAL->AsFloat()));
    EdtTroco->setText(FormatFloat(m, dm->CdsPedidosVALOR_TROCO->AsFloat()));
    EdtValorPago->setText(FormatFloat(m, CdsTotalPago->FieldByName(QStringLiteral("TATALPAGO"))->AsFloat()));
    EdtRestante->setText(FormatFloat(m, CdsTotalPago->FieldByName(QStringLiteral("RESTANTE"))->AsFloat()));
}

bool TFrmFecharCupom::ValorCampo(QLineEdit* campo, double& valor) const
{
    valor = 0;
    return campo->text().trimmed().isEmpty() || LeValor(campo->text(), valor);
}

// ---- Discount and surcharge

void TFrmFecharCupom::EdtDescontoExit()
{
    AplicaAjuste(EdtDesconto, true);
}

void TFrmFecharCupom::EdtAcrescimoExit()
{
    AplicaAjuste(EdtAcrescimo, false);
}

// A discount and a surcharge exclude each other: the one typed clears the other.
void TFrmFecharCupom::AplicaAjuste(QLineEdit* campo, bool desconto)
{
    TDmPelgrum* dm = DmPelgrum;
    if (!campo->isEnabled())
        return;
    auto recusa = [campo](const QString& texto) {
        Aviso(texto);
        campo->setText(FormatFloat(Mascara(), 0));
        // The zero shown is applied when the operator leaves the field again.
        campo->setModified(true);
        campo->setFocus();
    };
    double v = 0;
    const bool numero = ValorCampo(campo, v);
    if (!numero || v < 0) {
        recusa(desconto ? QStringLiteral("Não é permitido desconto negativo!!!")
                        : QStringLiteral("Não é permitido acrescimo negativo!!!"));
        return;
    }
    v = Corta(v);
    // A discount that reaches the products' value would make a sale of nothing or less.
    if (desconto && v > 0 && v >= Corta(dm->CdsPedidosVALOR->AsFloat())) {
        recusa(QStringLiteral("O desconto não pode ser igual ou maior que o valor dos produtos!"));
        return;
    }
    Edita(dm->CdsPedidos);
    (desconto ? dm->CdsPedidosDESCONTO : dm->CdsPedidosACRESCIMO)->SetAsFloat(v);
    if (v > 0)
        (desconto ? dm->CdsPedidosACRESCIMO : dm->CdsPedidosDESCONTO)->SetAsFloat(0);
    sValorPago
        = Soma(dm->CdsPedidosVALOR->AsFloat(), dm->CdsPedidosACRESCIMO->AsFloat(), dm->CdsPedidosDESCONTO->AsFloat());
    dm->CdsPedidosVALOR_TOTAL->SetAsFloat(sValorPago);
    AtualizaTotais();
}

// ---- Payment kinds

void TFrmFecharCupom::ActDinheiroExecute()
{
    sVincular = QStringLiteral("N");
    sFormaPag = 0;
    ActIncluirExecute();
}

void TFrmFecharCupom::ActOutrasExecute()
{
    sVincular = QStringLiteral("N");
    sFormaPag = 6;
    ActIncluirExecute();
}

void TFrmFecharCupom::ActChequeExecute()
{
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    sVincular = QStringLiteral("N");
    if (PedeConfirmacao(QStringLiteral("Deseja realizar consulta do cheque?"))) {
        if (paf->gCartoes != 0 && ContaFormaPagVinculada(IDPedido()) >= paf->gCartoes) {
            Informa(QStringLiteral("Numero de transações permitidas já atingido!"));
            return;
        }
        sVincular = QStringLiteral("S");
    }
    sFormaPag = 1;
    ActIncluirExecute();
}

void TFrmFecharCupom::ActCartaoExecute()
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    if (!CbxPrazo->currentData().isValid() || dm->CdsFormaPag->IsEmpty()
        || dm->CdsFormaPagTIPO_DOCUMENTO->AsInteger() != 2) {
        Informa(QStringLiteral("É necessário selecionar uma forma da pagamento vinculada a Cartão!"));
        return;
    }
    if (paf->gCartoes != 0 && ContaFormaPagVinculada(IDPedido()) >= paf->gCartoes) {
        Informa(QStringLiteral("Numero de transações permitidas já atingido!"));
        return;
    }
    sVincular = PedeConfirmacao(QStringLiteral("Deseja emitir documento vinculado para o pagamento?"))
        ? QStringLiteral("S")
        : QStringLiteral("N");
    sFormaPag = 2;
    ActIncluirExecute();
}

void TFrmFecharCupom::CreditoExecute(int pTipo)
{
    TDmPelgrum* dm = DmPelgrum;
    const bool config = dm->CdsConfig->Active() && !dm->CdsConfig->IsEmpty();
    if (config && gClienteCupom.ID == dm->CdsConfigCLIENTE_PADRAO->AsInteger()) {
        Aviso(QStringLiteral("Não é permitido venda a prazo para cupom identificado para consumidor final!"));
        return;
    }
    sVincular = PedeConfirmacao(QStringLiteral("Deseja emitir documento vinculado para o documento?"))
        ? QStringLiteral("S")
        : QStringLiteral("N");
    sFormaPag = pTipo;
    ActIncluirExecute();
}

void TFrmFecharCupom::ActPromissoriaExecute()
{
    CreditoExecute(3);
}

void TFrmFecharCupom::ActCarneExecute()
{
    CreditoExecute(4);
}

void TFrmFecharCupom::ActBoletoExecute()
{
    CreditoExecute(5);
}

// ---- Adding, confirming, cancelling and deleting

void TFrmFecharCupom::ActIncluirExecute()
{
    TDmPelgrum* dm = DmPelgrum;
    TFuncoesPAF* paf = dm->PAFECF;
    const int k = sFormaPag;
    static const char* const titulos[] = { "Dinheiro", "Cheque", "Cartão", "A Prazo" };
    const int id = IDPedido();
    const double valorTotal = dm->CdsPedidosVALOR_TOTAL->AsFloat();
    const double restante = CdsTotalPago->FieldByName(QStringLiteral("RESTANTE"))->AsFloat();
    // Nothing left to pay and a cash row already there (a pre-sale's own payment): the cash typed
    // is the money handed over for that row, not a second payment on top of it.
    const bool entregue = k == 0 && !(restante > 0) && dm->CdsPedidoFP->Locate(QStringLiteral("TIPO_DOCUMENTO"), 0);
    const double emDinheiro = entregue
        ? (Currency(dm->CdsPedidoFPVALOR->AsFloat()) - Currency(dm->CdsPedidoFPTROCO->AsFloat())).ToDouble()
        : 0;
    double valor = 0;
    {
        TFrmValorFormaPag janela(this);
        janela.setWindowTitle(QString::fromUtf8(titulos[std::min(k, 3)]));
        janela.SetValor(entregue ? emDinheiro : restante);
        janela.exec();
        if (!janela.sOK)
            return;
        valor = janela.sValor;
    }
    if (k == 0 && (paf->sTipoTef == 0 || paf->sTipoTef == 2) && ContaFormaPagVinculada(id) > 0 && valor >= valorTotal) {
        Aviso(QStringLiteral("O valor do restante não pode ser igual ou maior que o total da venda!"));
        return;
    }
    double pago = Pago();
    // Cash and credit payments of one kind are one row; cheques and cards one row each.
    const bool junta = k == 0 || (k >= 3 && k <= 6);
    int idExistente = 0;
    if (junta && dm->CdsPedidoFP->Locate(QStringLiteral("TIPO_DOCUMENTO"), k)) {
        idExistente = dm->CdsPedidoFPID->AsInteger();
        if (!entregue)
            valor += dm->CdsPedidoFPVALOR->AsFloat();
        pago -= dm->CdsPedidoFPVALOR->AsFloat();
    }
    const double troco = Excesso(pago + valor, valorTotal);
    if (troco > 0 && k != 0) {
        Aviso(QStringLiteral("Apenas é permitido troco em dinheiro!"));
        return;
    }
    // One transaction: the change on the header, the payment row and, when it pays the whole
    // sale, the confirmation that follows. A row held elsewhere is waited for a bounded time.
    TScopedTransaction acao(*gConexao, std::nullopt, kEsperaBloqueio);
    // The money handed over replaces the row's, and its change the one it had.
    if (troco > 0 || (entregue && dm->CdsPedidosVALOR_TROCO->AsFloat() != troco)) {
        Edita(dm->CdsPedidos);
        dm->CdsPedidosVALOR_TROCO->SetAsFloat(troco);
        GravaAlteracoes(dm->CdsPedidos);
    }
    if (idExistente > 0 && dm->CdsPedidoFP->Locate(QStringLiteral("ID"), idExistente)) {
        dm->CdsPedidoFP->Delete();
        GravaAlteracoes(dm->CdsPedidoFP);
    }
    dm->CdsPedidoFP->Append();
    dm->CdsPedidoFPID_FORMAPAG_CUPOM->SetAsInteger(dm->CdsFormaPag->IsEmpty() ? 0 : dm->CdsFormaPagID->AsInteger());
    dm->CdsPedidoFPTIPO_DOCUMENTO->SetAsInteger(k);
    dm->CdsPedidoFPVALOR->SetAsFloat(valor);
    dm->CdsPedidoFPVINCULAR->SetAsString(sVincular);
    dm->CdsPedidoFPCNPJ_OPERADORA->SetAsString(dm->CdsFormaPagCNPJ_OPERADORA->AsString());
    dm->CdsPedidoFPDESCRICAO->SetAsString(DescricaoFormaPag(k));
    if (k == 0)
        dm->CdsPedidoFPTROCO->SetAsFloat(troco);
    GravaAlteracoes(dm->CdsPedidoFP);
    EdtDesconto->setEnabled(false);
    EdtAcrescimo->setEnabled(false);
    AtualizaTotais();
    // Paid once the payments reach what is due, the sale's discount or surcharge counted.
    if (Corta(Pago()) >= Corta(dm->CdsPedidosVALOR_TOTAL->AsFloat()))
        ActConfirmarExecute();
    if (!acao.Active())
        return; // the confirmation committed it, or gave it up
    try {
        acao.Commit();
    } catch (const EAbort&) {
        // A save that failed inside was shown already; the window shows what is stored.
        dm->Dados_Pedido(id, 0);
        dm->Dados_PedidoFP(id, false);
        AtualizaTotais();
    }
}

void TFrmFecharCupom::ActConfirmarExecute()
{
    TDmPelgrum* dm = DmPelgrum;
    // The confirmation is one transaction: the payment rows it writes and the header.
    TScopedTransaction acao(*gConexao, std::nullopt, kEsperaBloqueio);
    if (dm->CdsPedidoFP->IsEmpty()) {
        dm->CdsPedidoFP->Append();
        dm->CdsPedidoFPID_FORMAPAG_CUPOM->SetAsInteger(dm->CdsFormaPag->IsEmpty() ? 0 : dm->CdsFormaPagID->AsInteger());
        dm->CdsPedidoFPTIPO_DOCUMENTO->SetAsInteger(0);
        dm->CdsPedidoFPVALOR->SetAsFloat(CdsTotalPago->FieldByName(QStringLiteral("RESTANTE"))->AsFloat());
        dm->CdsPedidoFPVINCULAR->SetAsString(QStringLiteral("N"));
        dm->CdsPedidoFPDESCRICAO->SetAsString(QStringLiteral("Dinheiro"));
        dm->CdsPedidoFPTROCO->SetAsFloat(0);
        GravaAlteracoes(dm->CdsPedidoFP);
        AtualizaTotais();
    }
    const bool pagoPorInteiro = Corta(Pago()) >= Corta(dm->CdsPedidosVALOR_TOTAL->AsFloat());
    if (pagoPorInteiro && dm->CdsPedidos->State() != TDataSetState::dsBrowse)
        GravaAlteracoes(dm->CdsPedidos);
    if (pagoPorInteiro) {
        // Each item's share of the sale's discount and surcharge, stored once for every document
        // and book; a discount the items cannot take stops the sale here, before any document.
        try {
            dm->GravaRateioItens();
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            acao.Rollback();
            dm->Dados_Pedido(IDPedido(), 0);
            dm->Dados_PedidoFP(IDPedido(), false);
            AtualizaTotais();
            Aviso(e.Message());
            return;
        }
    }
    try {
        // The sale's discount and surcharge are final: the items' ICMS on what they charged.
        if (pagoPorInteiro && !gConexao->RollbackOnly(acao.ID()))
            dm->GravaICMSCobrado(IDPedido());
        // Inside the entry of the last payment this only keeps its part; the entry commits.
        if (gConexao->RollbackOnly(acao.ID()))
            throw EAbort();
        acao.Commit();
    } catch (const EAbort&) {
        // A save that failed inside was shown already; the window shows what is stored.
        dm->Dados_PedidoFP(IDPedido(), false);
        AtualizaTotais();
        return;
    }
    if (!pagoPorInteiro) {
        Aviso(QStringLiteral("O total de pagamento informado não pode ser menor que o total a pagar"));
        BtnDinheiro->setFocus();
        return;
    }
    sOK = true;
    done(QDialog::Accepted);
}

void TFrmFecharCupom::ActCancelarExecute()
{
    TDmPelgrum* dm = DmPelgrum;
    if (dm->CdsPedidos->State() != TDataSetState::dsBrowse)
        dm->CdsPedidos->Cancel();
    sOK = false;
    done(QDialog::Rejected);
}

void TFrmFecharCupom::reject()
{
    RunGuarded([this] { ActCancelarExecute(); });
}

void TFrmFecharCupom::done(int r)
{
    if (FFechando)
        return;
    TDmPelgrum* dm = DmPelgrum;
    if (sOK && !dm->CdsPedidoFP->IsEmpty() && Corta(Pago()) < Corta(dm->CdsPedidosVALOR_TOTAL->AsFloat())) {
        Aviso(QStringLiteral("É necessário informar o valor pago!"));
        return;
    }
    if (dm->CdsPedidosVALOR_TROCO->AsFloat() > 0)
        sTroco = dm->CdsPedidosVALOR_TROCO->AsFloat();
    FFechando = true;
    TFrmPadrao::done(r);
    FFechando = false;
}

void TFrmFecharCupom::ActExcluirExecute()
{
    TDmPelgrum* dm = DmPelgrum;
    if (dm->CdsPedidoFP->IsEmpty() || !PedeConfirmacao(QStringLiteral("Confirma a exclusão desta forma de pagamento?")))
        return;
    if (dm->CdsPedidoFPCONFIRMADO->AsString() != QStringLiteral("N")) {
        Aviso(QStringLiteral("Forma de pagamento confirmada não pode ser excluída!"));
        return;
    }
    dm->CdsPedidoFP->Delete();
    GravaAlteracoes(dm->CdsPedidoFP);
    // The change belonged to the payments: without the cash row it is gone too.
    const double troco = Excesso(Pago(), dm->CdsPedidosVALOR_TOTAL->AsFloat());
    if (dm->CdsPedidosVALOR_TROCO->AsFloat() != troco) {
        Edita(dm->CdsPedidos);
        dm->CdsPedidosVALOR_TROCO->SetAsFloat(troco);
        GravaAlteracoes(dm->CdsPedidos);
    }
    if (dm->CdsPedidoFP->Locate(QStringLiteral("TIPO_DOCUMENTO"), 0) && dm->CdsPedidoFPTROCO->AsFloat() != troco) {
        dm->CdsPedidoFP->Edit();
        dm->CdsPedidoFPTROCO->SetAsFloat(troco);
        GravaAlteracoes(dm->CdsPedidoFP);
    }
    AtualizaTotais();
    if (dm->CdsPedidoFP->IsEmpty()) {
        EdtDesconto->setEnabled(true);
        EdtAcrescimo->setEnabled(true);
    }
}
