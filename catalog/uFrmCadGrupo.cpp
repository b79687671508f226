/*
 * Edits product groups on the first tab and the subgroups of the current group on the second. Both
 * tabs work on datasets held by DmProdutos, which must exist before the form is created. Showing
 * the form loads the groups, and opening the second tab loads the subgroups for the group row that
 * is current then. The group page uses the actions inherited from the base form, while the
 * subgroup page has its own confirm path in ConfirmaSubGrupos.
 */
#include "catalog/uFrmCadGrupo.h"

#include "catalog/uDmProdutos.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/DataBinders.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

TFrmCadGrupo::TFrmCadGrupo(QWidget* parent)
    : TFrmCadPadrao(parent)
{
    setObjectName(QStringLiteral("FrmCadGrupo"));
    setWindowTitle(QStringLiteral("Cadastro de Grupos/SubGrupos"));
    resize(640, 440);
    TClientDataSet* grupo = DmProdutos->CdsGrupo;
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    auto* paginaGrupo = new QWidget(this);
    auto* layoutGrupo = new QVBoxLayout(paginaGrupo);
    auto* form = new QFormLayout;
    EdtID = new QLineEdit(paginaGrupo);
    EdtID->setObjectName(QStringLiteral("EdtID"));
    EdtID->setReadOnly(true);
    new TDBEditBinder(EdtID, grupo, QStringLiteral("ID"));
    form->addRow(QStringLiteral("ID"), EdtID);
    EdtDescricao = new QLineEdit(paginaGrupo);
    EdtDescricao->setObjectName(QStringLiteral("EdtDescricao"));
    new TDBEditBinder(EdtDescricao, grupo, QStringLiteral("DESCRICAO"));
    // Turns typed text into capitals. setText moves the cursor to the end, so its position is put
    // back: typing b between A and C gives AbC with the cursor at 2, and it stays at 2 after the
    // text becomes ABC. setText does not emit textEdited, so the handler does not call itself.
    connect(EdtDescricao, &QLineEdit::textEdited, EdtDescricao, [this](const QString& t) {
        const int pos = EdtDescricao->cursorPosition();
        EdtDescricao->setText(t.toUpper());
        EdtDescricao->setCursorPosition(pos);
    });
    form->addRow(QStringLiteral("Descrição"), EdtDescricao);
    ChkAtivo = new QCheckBox(QStringLiteral("Ativo"), paginaGrupo);
    // The box is bound to a text field that holds T when checked and F when not.
    new TDBCheckBoxBinder(ChkAtivo, grupo, QStringLiteral("ATIVO"), QStringLiteral("T"), QStringLiteral("F"));
    ChkAtivoVenda = new QCheckBox(QStringLiteral("Ativo para Venda"), paginaGrupo);
    new TDBCheckBoxBinder(
        ChkAtivoVenda, grupo, QStringLiteral("ATIVO_VENDA"), QStringLiteral("T"), QStringLiteral("F"));
    form->addRow(ChkAtivo);
    form->addRow(ChkAtivoVenda);
    layoutGrupo->addLayout(form);
    GridGrupos = new TDBGrid(paginaGrupo);
    GridGrupos->setObjectName(QStringLiteral("GridGrupos"));
    GridGrupos->SetDataSet(grupo);
    GridGrupos->SetColumns({ { QStringLiteral("DESCRICAO"), QStringLiteral("Descrição") },
        { QStringLiteral("ATIVO"), QStringLiteral("Ativo") },
        { QStringLiteral("ATIVO_VENDA"), QStringLiteral("Ativo Venda") } });
    layoutGrupo->addWidget(GridGrupos, 1);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    // The buttons trigger the inherited actions, so a click runs the same code as the action
    // itself.
    for (QAction* a : { ActIncluir, ActExcluir, ActConfirmar, ActCancelar, ActEncerrar }) {
        auto* b = new QPushButton(a->text(), paginaGrupo);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        botoes->addWidget(b);
    }
    layoutGrupo->addLayout(botoes);
    PageControl->addTab(paginaGrupo, QStringLiteral("&Grupos"));

    auto* paginaSub = new QWidget(this);
    auto* layoutSub = new QVBoxLayout(paginaSub);
    LblGrupo = new QLabel(paginaSub);
    LblGrupo->setObjectName(QStringLiteral("LblGrupo"));
    layoutSub->addWidget(LblGrupo);
    GridSubGrupos = new TDBGrid(paginaSub);
    GridSubGrupos->setObjectName(QStringLiteral("GridSubGrupos"));
    GridSubGrupos->SetDataSet(DmProdutos->CdsSubGrupo);
    // Subgroups have no edit fields on this page, so they are typed straight into the grid, which
    // has to be writable.
    GridSubGrupos->Model()->SetReadOnly(false);
    GridSubGrupos->SetColumns({ { QStringLiteral("DESCRICAO"), QStringLiteral("Descricao") },
        { QStringLiteral("ATIVO"), QStringLiteral("Ativo") }, { QStringLiteral("TIPO"), QStringLiteral("Tipo") } });
    layoutSub->addWidget(GridSubGrupos, 1);
    layoutSub->addWidget(new QLabel(QStringLiteral("0 - Marca  1 - Modelo  2 - Detalhe  3 - Cor  4 - Categoria  "
                                                   "5 - Derivação"),
        paginaSub));
    BtnConfirmarSubGrupos = new QPushButton(QStringLiteral("Confirmar os Dados"), paginaSub);
    BtnConfirmarSubGrupos->setObjectName(QStringLiteral("BtnConfirmarSubGrupos"));
    BtnConfirmarSubGrupos->setAutoDefault(false);
    layoutSub->addWidget(BtnConfirmarSubGrupos);
    PageControl->addTab(paginaSub, QStringLiteral("&SubGrupo"));
    connect(
        BtnConfirmarSubGrupos, &QPushButton::clicked, this, [this] { RunGuarded([this] { ConfirmaSubGrupos(); }); });
    connect(GridSubGrupos, &TDBGrid::EnterPressed, this, [this](int) { RunGuarded([this] { ConfirmaSubGrupos(); }); });
    // Runs on each change to the second tab, so the subgroups and the label follow the group
    // chosen on the first. Changes to the first tab are ignored.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int i) {
        if (i != 1)
            return;
        RunGuarded([this] {
            DmProdutos->Dados_SubGrupo(DmProdutos->CdsGrupoID->AsInteger());
            LblGrupo->setText(DmProdutos->CdsGrupoDESCRICAO->AsString());
        });
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    TEnterAsTab::Install(this);
}

// The grids are child widgets, destroyed later by the base class, and the datasets belong to
// DmProdutos. Detaching them here ends the link while the form's own part still exists.
TFrmCadGrupo::~TFrmCadGrupo()
{
    GridGrupos->SetDataSet(nullptr);
    GridSubGrupos->SetDataSet(nullptr);
}

// Reloads the groups on each real show, but not when the window system merely restores the window,
// which would throw the operator back to the first tab. Returning to tab 0 matters for the data
// too: the second tab is then reached by a change, which loads its subgroups.
void TFrmCadGrupo::showEvent(QShowEvent* event)
{
    TFrmCadPadrao::showEvent(event);
    if (event->spontaneous())
        return;
    RunGuarded([this] {
        DataWork = DmProdutos->CdsGrupo;
        DmProdutos->Dados_Grupo();
        PageControl->setCurrentIndex(0);
    });
}

// DataWork stays on the groups, so the subgroup dataset is passed to GravaAlteracoes explicitly.
void TFrmCadGrupo::ConfirmaSubGrupos()
{
    TClientDataSet* sub = DmProdutos->CdsSubGrupo;
    // A row still being typed is posted first so that its values are part of what is saved. Post
    // is valid only while editing or inserting, hence the state test.
    if (sub->State() == TDataSetState::dsEdit || sub->State() == TDataSetState::dsInsert)
        sub->Post();
    GravaAlteracoes(sub);
}
