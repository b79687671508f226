// The table-closing window.

#include "checkout/uFrmFechaMesa.h"

#include "checkout/uBotaoAcao.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/print/RawPrint.h"
#include "platform/sys/CodePage.h"
#include "platform/ui/Actions.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QtMath>

namespace {
// The conference's widest line: its item separator.
constexpr int cColunasConferencia = 89;
} // namespace

// Builds the widgets and wires them but reads no data; the grids get their datasets in showEvent.
// Each command is one action shared by its key and its button, so both routes run the same
// handler.
TFrmFechaMesa::TFrmFechaMesa(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmFechaMesa"));
    setWindowTitle(QStringLiteral("Fechamento de Mesas"));
    resize(800, 700);
    TDmPelgrum* dm = DmPelgrum;

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The first string of each pair is a field name and the second the title shown, so a name must
    // match a field of the dataset attached in showEvent.
    DBGrid1->SetColumns(
        { { QStringLiteral("NUMERO_MESA"), QStringLiteral("Mesa") }, { QStringLiteral("DATA"), QStringLiteral("Data") },
            { QStringLiteral("HORA"), QStringLiteral("Hora") }, { QStringLiteral("VALOR"), QStringLiteral("Valor") } });
    DBGridItens = new TDBGrid(this);
    DBGridItens->setObjectName(QStringLiteral("DBGridItens"));
    DBGridItens->SetColumns({ { QStringLiteral("ID_PRODUTO"), QStringLiteral("Produto") },
        { QStringLiteral("DESCRICAO"), QStringLiteral("Descrição") },
        { QStringLiteral("QUANT"), QStringLiteral("Qtd") }, { QStringLiteral("PRECO_UNIT"), QStringLiteral("Vl.unit") },
        { QStringLiteral("PRECO_TOTAL"), QStringLiteral("SubTotal") },
        { QStringLiteral("CANCELADO"), QStringLiteral("Cancelado") },
        { QStringLiteral("TRANSFERIDA"), QStringLiteral("Transferência") } });
    // The account's items read whole, "Cancelado" and "Transferência" included: the grid is
    // never narrower than its columns.
    connect(DBGridItens->horizontalHeader(), &QHeaderView::sectionResized, this,
        [this] { DBGridItens->setMinimumWidth(DBGridItens->FullWidth()); });
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Printing takes its text from this memo, so read-only keeps the operator from altering what
    // reaches the printer.
    Memo1->setReadOnly(true);
    QFont fixa(QStringLiteral("Courier New"));
    // Where Courier New is not installed, the hint makes Qt choose another fixed-pitch font, which
    // the column layout depends on.
    fixa.setStyleHint(QFont::Monospace);
    Memo1->setFont(fixa);
    // The conference is laid out in lines of up to 89 characters, as printed: the pane is as wide
    // as such a line, so none breaks its separators and columns or needs a sideways scroll.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The width of 89 dashes, plus the document margin and the frame on both sides, the vertical
    // scroll bar and 4 spare pixels. Leaving out a term would cut the end of a full line.
    Memo1->setMinimumWidth(Memo1->fontMetrics().horizontalAdvance(QString(cColunasConferencia, QLatin1Char('-')))
        + 2 * qCeil(Memo1->document()->documentMargin()) + 2 * Memo1->frameWidth()
        + Memo1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Memo1) + 4);

    ActConferir = NewAction(this, QStringLiteral("ActConferir"), QStringLiteral("F2 - Conferir Mesa"),
        QKeySequence(Qt::Key_F2), [this] { ActConferirExecute(); });
    ActImprimir = NewAction(this, QStringLiteral("ActImprimir"), QString::fromUtf8("Imprimir Conferência"),
        QKeySequence(), [this] { ActImprimirExecute(); });
    ActEncerrar = NewAction(this, QStringLiteral("ActEncerrar"), QStringLiteral("F10 - Encerrar"),
        QKeySequence(Qt::Key_F10), [this] { reject(); });
    ActFecharMesa = NewAction(this, QStringLiteral("ActFecharMesa"), QStringLiteral("F4 - Fechar Mesa"),
        QKeySequence(Qt::Key_F4), [this] { ActFecharMesaExecute(); });
    // Has no button: the key combination is its only way in from this window.
    ActMenuFiscal = NewAction(this, QStringLiteral("ActMenuFiscal"), QStringLiteral("Menu Fiscal"),
        QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_M), [] { VerificaMenuFiscalDialogo(); });
    BtnConferir = BotaoDaAcao(this, "BtnConferir", ActConferir);
    BtnImprimir = BotaoDaAcao(this, "BtnImprimir", ActImprimir);
    BtnEncerrar = BotaoDaAcao(this, "BtnEncerrar", ActEncerrar);
    BtnFechar = BotaoDaAcao(this, "BtnFechar", ActFecharMesa);

    // One pane under the other: beside the items the conference would not fit a 1024-pixel screen.
    auto* botoes = new QHBoxLayout;
    for (QPushButton* b : { BtnConferir, BtnImprimir, BtnEncerrar, BtnFechar })
        botoes->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    // The stretches 2, 3 and 4 share the height in ninths: 630 free pixels give about 140, 210 and
    // 280, unless a minimum size intervenes.
    layout->addWidget(DBGrid1, 2);
    layout->addWidget(DBGridItens, 3);
    layout->addWidget(Memo1, 4);
    layout->addLayout(botoes);

    // Goes through the action, as F4 and the button do, so a double click closes the account under
    // the same checks.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { ActFecharMesa->trigger(); });
    connect(DBGrid1, &TDBGrid::TitleClick, this,
        [this, dm](int coluna) { RunGuarded([&] { OrdenaColunaGrid(dm->CdsMesasAbertas, DBGrid1, coluna); }); });
}

// The size is fitted on each show, while the data is loaded on the first one only.
void TFrmFechaMesa::showEvent(QShowEvent* event)
{
    // Never taller or wider than the screen (the base centres it there).
    if (QScreen* tela = screen()) {
        // Frame size minus client size is what the borders and title take. With 816x739 around
        // 800x700 and 1024x728 available, 1008x689 is left, so the height drops to 689 and the
        // width stays 800.
        const QSize livre = tela->availableGeometry().size() - (frameGeometry().size() - size());
        // The minimum is applied last, so it wins over the screen limit when the two conflict.
        resize(size().boundedTo(livre).expandedTo(minimumSizeHint()));
    }
    // Called after the resize because the base centres the window by its size at that moment.
    TFrmPadrao::showEvent(event);
    if (FMostrou)
        return;
    // Set before the load, so a load that fails is not repeated by a later show.
    FMostrou = true;
    RunGuarded([this] {
        TDmPelgrum* dm = DmPelgrum;
        DBGrid1->SetDataSet(dm->CdsMesasAbertas);
        DBGridItens->SetDataSet(dm->CdsMesasItens);
        dm->Dados_MesasAbertas(TDateTime(0));
        // Items are requested here, with 0, only when the list of accounts came back empty.
        if (dm->CdsMesasAbertas->IsEmpty())
            dm->Dados_MesasItens(0);
    });
    DBGrid1->setFocus();
}

bool TFrmFechaMesa::ContaComItens() const
{
    TDmPelgrum* dm = DmPelgrum;
    // Each dataset is tested for being open before being asked whether it is empty; the short
    // circuit keeps a closed one from the second question.
    return dm->CdsMesasAbertas->Active() && !dm->CdsMesasAbertas->IsEmpty() && dm->CdsMesasItens->Active()
        && !dm->CdsMesasItens->IsEmpty();
}

void TFrmFechaMesa::ActConferirExecute()
{
    if (!ContaComItens()) {
        MessageDlg(QStringLiteral("Não itens para conferencia!!!"), mtWarning, { mbOK });
        return;
    }
    QString texto = DmPelgrum->TextoConferenciaMesa();
    // Line ends become plain LF for the memo; ActImprimirExecute expands them to CR LF again.
    Memo1->setPlainText(texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Prints the text the memo holds, as ActConferirExecute last left it, without querying the account
// again.
void TFrmFechaMesa::ActImprimirExecute()
{
    if (!RawPrinterExists(gNomeImpressora)) {
        MessageDlg(QStringLiteral("Impressora não encontrada. Defina em Configurações de cupom"), mtWarning, { mbOK });
        return;
    }
    // The memo's lines go out with CR LF ends.
    QString texto = Memo1->toPlainText();
    texto.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The literals are split because a hex escape takes every hex digit that follows: E, F and 5
    // would be read as part of \x1B. The control bytes are joined outside ToAnsi, so the text
    // conversions do not touch them.
    const QByteArray dados = QByteArray("\x1B"
                                        "E")
        + ToAnsi(TDmPelgrum::RetiraAcentos(texto, false))
        + QByteArray("\x1B"
                     "F"
                     "\x1B"
                     "5"
                     "\r\n");
    QString erro;
    if (RawPrintJob(gNomeImpressora, windowTitle(), dados, erro) != TRawJobResult::Ok)
        MessageDlg(erro, mtError, { mbOK });
}

void TFrmFechaMesa::ActFecharMesaExecute()
{
    TDmPelgrum* dm = DmPelgrum;
    dm->FechamentoMesa = true;
    // Checked here as well because F4 does not require a conference to have been shown first.
    if (!ContaComItens()) {
        MessageDlg(QStringLiteral("Não itens para conferencia!!!"), mtWarning, { mbOK });
        return;
    }
    try {
        // If the call throws, the assignment never happens: sIDPedido keeps its value and the
        // window stays open for another try.
        sIDPedido = dm->RegistraFechamentoMesa(dm->CdsMesasAbertasID->AsInteger());
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao realizar o fechamento. Tente novamente!"), mtWarning, { mbOK });
        return;
    }
    // Reached only with the order's id already stored, so a caller that sees Accepted can read
    // sIDPedido; F10 leaves through reject without setting it.
    accept();
}
