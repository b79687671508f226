/*
 * Builds the list window and ties its search bar to the rows. The search button, or Enter or Down
 * in the box, triggers ActLocalizar, whose handler a descendant overrides to open CdsConsulta.
 * AfterOpen then records the criteria, and PesquisaMudou compares them with the controls to tell
 * whether a new search is due. FormShow links query, provider and client dataset and leaves the
 * list closed; closeEvent and done close it again through FormClose.
 */
#include "core/uFrmConsPadrao.h"

#include "core/uDmConexao.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/Actions.h"
#include "platform/ui/DataGrid.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmConsPadrao::TFrmConsPadrao(QWidget* parent)
    : TFrmPadrao(parent)
{
    setWindowTitle(QStringLiteral("Consulta"));
    resize(885, 440);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    const QFont fonteControles(QStringLiteral("Lucida Sans Unicode"), 8);

    // The three are created before the grid, which takes CdsConsulta below, but they are linked to
    // one another only in FormShow.
    FQry = std::make_unique<TSQLQuery>();
    QryConsulta = FQry.get();
    QryConsulta->setObjectName(QStringLiteral("QryConsulta"));
    FDsp = std::make_unique<TDataSetProvider>();
    DspConsulta = FDsp.get();
    DspConsulta->setObjectName(QStringLiteral("DspConsulta"));
    FCds = std::make_unique<TClientDataSet>();
    CdsConsulta = FCds.get();
    CdsConsulta->setObjectName(QStringLiteral("CdsConsulta"));

    // These actions carry no shortcut, so the buttons below are what triggers them. Each lambda
    // calls a virtual method, which lets a descendant's override run although the action is made
    // here.
    ActNovo = NewAction(
        this, QStringLiteral("ActNovo"), QStringLiteral("Novo"), QKeySequence(), [this] { ActNovoExecute(); });
    ActAlterar = NewAction(
        this, QStringLiteral("ActAlterar"), QStringLiteral("Alterar"), QKeySequence(), [this] { ActAlterarExecute(); });
    ActExcluir = NewAction(
        this, QStringLiteral("ActExcluir"), QStringLiteral("Excluir"), QKeySequence(), [this] { ActExcluirExecute(); });
    ActImprimir = NewAction(this, QStringLiteral("ActImprimir"), QStringLiteral("Imprimir"), QKeySequence(),
        [this] { ActImprimirExecute(); });
    ActLocalizar = NewAction(this, QStringLiteral("ActLocalizar"), QStringLiteral("Localizar"), QKeySequence(),
        [this] { ActLocalizarExecute(); });
    ActFechar = NewAction(
        this, QStringLiteral("ActFechar"), QStringLiteral("Fechar"), QKeySequence(), [this] { ActFecharExecute(); });

    auto* layout = new QVBoxLayout(this);
    auto* barra = new QHBoxLayout;
    CbxTipoPesq = new QComboBox(this);
    CbxTipoPesq->setObjectName(QStringLiteral("CbxTipoPesq"));
    CbxTipoPesq->addItems({ QStringLiteral("Código"), QStringLiteral("Descrição") });
    // Index 1 is the description, so a search by text is the starting choice.
    CbxTipoPesq->setCurrentIndex(1);
    EdtLocalizar = new QLineEdit(this);
    EdtLocalizar->setObjectName(QStringLiteral("EdtLocalizar"));
    SbLocalizar = new QPushButton(QStringLiteral("Localizar"), this);
    SbLocalizar->setObjectName(QStringLiteral("SbLocalizar"));
    // The button triggers the action instead of calling the handler, the same road VaiParaLista
    // takes from the keyboard.
    connect(SbLocalizar, &QPushButton::clicked, ActLocalizar, &QAction::trigger);
    barra->addWidget(CbxTipoPesq);
    barra->addWidget(EdtLocalizar, 1);
    barra->addWidget(SbLocalizar);
    layout->addLayout(barra);

    GridDados = new TDBGrid(this);
    GridDados->setObjectName(QStringLiteral("GridDados"));
    GridDados->SetDataSet(CdsConsulta);
    // The title click sorts through the window's handler.
    GridDados->SetSortOnTitleClick(false);
    GridDados->horizontalHeader()->setHighlightSections(true);
    connect(GridDados, &TDBGrid::TitleClick, this, &TFrmConsPadrao::GridDadosTitleClick);
    layout->addWidget(GridDados, 1);

    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    // Takes the pointer by reference so that the new button lands in the member passed in. The
    // caption is copied from the action once; changing the action's text later does not change the
    // button.
    auto botao = [this, botoes](QPushButton*& b, const char* nome, QAction* acao) {
        b = new QPushButton(acao->text(), this);
        b->setObjectName(QLatin1String(nome));
        connect(b, &QPushButton::clicked, acao, &QAction::trigger);
        botoes->addWidget(b);
    };
    botao(BtnNovo, "BtnNovo", ActNovo);
    botao(BtnAlterar, "BtnAlterar", ActAlterar);
    botao(BtnExcluir, "BtnExcluir", ActExcluir);
    botao(BtnImprimir, "BtnImprimir", ActImprimir);
    botao(BtnFechar, "BtnFechar", ActFechar);
    layout->addLayout(botoes);

    // One list serves both the font and the tab order, so a new control has to be placed here
    // where Tab should reach it. With nine controls the loop below links eight pairs, 0 with 1 up
    // to 7 with 8.
    const QList<QWidget*> ordem { CbxTipoPesq, EdtLocalizar, SbLocalizar, GridDados, BtnNovo, BtnAlterar, BtnExcluir,
        BtnImprimir, BtnFechar };
    for (QWidget* w : ordem)
        w->setFont(fonteControles);
    // Tab walks the window as it reads: the search, its button, the rows, then the buttons below.
    for (qsizetype i = 0; i + 1 < ordem.size(); ++i)
        setTabOrder(ordem[i], ordem[i + 1]);

    // The criteria of the list on the grid, whichever search opened it.
    CdsConsulta->AfterOpen = [this](TDataSet*) {
        // Taken when the list opens and not while typing: after a list for "ABC", typing "ABD"
        // makes PesquisaMudou true until the next opening. A search that opens nothing records
        // nothing, so Enter tries again.
        FTipoPesquisado = CbxTipoPesq->currentIndex();
        FTextoPesquisado = EdtLocalizar->text();
    };
    // The box receives its keys before the window does, so Enter and Down have to be caught by a
    // filter on it.
    EdtLocalizar->installEventFilter(this);
}

TFrmConsPadrao::~TFrmConsPadrao()
{
    // The grid lets go of the dataset before the chain is freed.
    GridDados->SetDataSet(nullptr);
    // Freed from the reading end back to the source: the client dataset, then its provider, then
    // the query the provider reads.
    FCds.reset();
    FDsp.reset();
    FQry.reset();
}

// A closed list asks for a search even when the criteria are the same as last time, as happens
// after the window is shown again.
bool TFrmConsPadrao::PesquisaMudou() const
{
    return !CdsConsulta->Active() || FTipoPesquisado != CbxTipoPesq->currentIndex()
        || FTextoPesquisado != EdtLocalizar->text();
}

void TFrmConsPadrao::VaiParaLista()
{
    // The search runs before the tests below, which look at its outcome. With unchanged criteria
    // the open list is kept and only the focus moves.
    if (PesquisaMudou())
        ActLocalizar->trigger();
    if (CdsConsulta->Active() && !CdsConsulta->IsEmpty()) {
        GridDados->setFocus(Qt::TabFocusReason);
    } else {
        EdtLocalizar->setFocus(Qt::TabFocusReason);
        EdtLocalizar->selectAll();
    }
}

bool TFrmConsPadrao::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EdtLocalizar && event->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(event);
        // Enter on the numeric keypad arrives with KeypadModifier set, so that flag is masked out;
        // with Shift, Ctrl or Alt held the key goes on to its usual handling.
        const bool semModificador = (tecla->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (semModificador
            && (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter || tecla->key() == Qt::Key_Down)) {
            VaiParaLista();
            // Returning true ends the key here. Passed on, Enter could reach the dialog and press
            // its default button.
            return true;
        }
    }
    return TFrmPadrao::eventFilter(watched, event);
}

bool TFrmConsPadrao::focusNextPrevChild(bool next)
{
    // Shift+Tab from the rows goes back to the search box, its text selected: what is typed
    // there next is a new search, not a search within the rows.
    if (!next && GridDados->hasFocus()) {
        // The tab order alone would stop at SbLocalizar, which comes just before the grid.
        EdtLocalizar->setFocus(Qt::BacktabFocusReason);
        EdtLocalizar->selectAll();
        return true;
    }
    return TFrmPadrao::focusNextPrevChild(next);
}

void TFrmConsPadrao::ActFecharExecute()
{
    close();
}

void TFrmConsPadrao::GridDadosTitleClick(int Column)
{
    OrdenaColunaGrid(CdsConsulta, GridDados, Column);
}

// Runs at each showing the program asks for. The connection comes from DmConexao when that exists
// and from gConexao otherwise. Closing the dataset makes PesquisaMudou true, so the first Enter in
// the box searches.
void TFrmConsPadrao::FormShow()
{
    QryConsulta->SetSQLConnection(DmConexao ? &DmConexao->ConexaoDBX : gConexao);
    DspConsulta->SetDataSet(QryConsulta);
    CdsConsulta->SetProvider(DspConsulta);
    CdsConsulta->Close();
    EdtLocalizar->setFocus();
}

void TFrmConsPadrao::FormClose()
{
    CdsConsulta->Close();
}

void TFrmConsPadrao::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored; running FormShow then would close the list the operator was reading.
    if (!event->spontaneous())
        FormShow();
}

void TFrmConsPadrao::closeEvent(QCloseEvent* event)
{
    // QDialog's closeEvent goes on to reject and from there to done, so FormClose can run twice
    // for one closing. An override has to bear that.
    FormClose();
    TFrmPadrao::closeEvent(event);
}

void TFrmConsPadrao::done(int r)
{
    // Esc and accept end the window without a close event.
    FormClose();
    TFrmPadrao::done(r);
}
