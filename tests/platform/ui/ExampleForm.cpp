/*
 * Builds a record window by hand, ties its controls to the product dataset through binders, and
 * offers five actions that a function key or a button can trigger. The actions move the dataset
 * between browsing and editing and then have the data module save what was posted. Editando, which
 * reads the dataset's state, is the one test that decides whether a record is open; the actions
 * and both ways of closing consult it. The datasets are not opened here: that is left to whoever
 * creates the data module.
 */
#include "tests/platform/ui/ExampleForm.h"

#include "platform/ui/Actions.h"
#include "platform/ui/DataBinders.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"
#include "tests/platform/ui/ExampleData.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The window keeps only a pointer to the data module, so the module must outlive it.
TFrmExemplo::TFrmExemplo(TDmExemplo* dm, QWidget* parent)
    : QDialog(parent)
    , Dm(dm)
{
    setObjectName(QStringLiteral("FrmExemplo"));
    setWindowTitle(QStringLiteral("Cadastro de Produtos"));
    TClientDataSet* cds = dm->CdsExemplo;

    auto* form = new QFormLayout;
    // Creates one edit and adds its row at once, so the order of the calls is the order of the
    // rows on screen.
    auto edit = [&](const char* name, const QString& label) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        form->addRow(label, e);
        return e;
    };
    EdtCodigo = edit("EdtCodigo", QStringLiteral("Código"));
    EdtDescricao = edit("EdtDescricao", QStringLiteral("Descrição"));
    CbxUnidade = new QComboBox;
    CbxUnidade->setObjectName(QStringLiteral("CbxUnidade"));
    form->addRow(QStringLiteral("Unidade"), CbxUnidade);
    EdtPreco = edit("EdtPreco", QStringLiteral("Preço"));
    EdtQuantidade = edit("EdtQuantidade", QStringLiteral("Quantidade"));
    EdtTotal = edit("EdtTotal", QStringLiteral("Total"));
    EdtDataCadastro = edit("EdtDataCadastro", QStringLiteral("Cadastro"));
    ChkAtivo = new QCheckBox(QStringLiteral("Ativo"));
    ChkAtivo->setObjectName(QStringLiteral("ChkAtivo"));
    form->addRow(QString(), ChkAtivo);
    CbxGrupo = new QComboBox;
    CbxGrupo->setObjectName(QStringLiteral("CbxGrupo"));
    form->addRow(QStringLiteral("Grupo"), CbxGrupo);

    GridDados = new TDBGrid;
    GridDados->setObjectName(QStringLiteral("GridDados"));
    // An empty title makes the grid use the field's display label, so PRECO is headed "Preço".
    GridDados->SetColumns({ { QStringLiteral("ID"), QString() }, { QStringLiteral("DESCRICAO"), QString() },
        { QStringLiteral("PRECO"), QString() }, { QStringLiteral("QUANTIDADE"), QString() },
        { QStringLiteral("TOTAL"), QString() }, { QStringLiteral("DATA_CADASTRO"), QString() } });
    GridDados->SetDataSet(cds);

    // The code field and the total only show: the generator and the before-post rule fill them.
    (new TDBEditBinder(EdtCodigo, cds, QStringLiteral("ID")))->SetReadOnly(true);
    new TDBEditBinder(EdtDescricao, cds, QStringLiteral("DESCRICAO"));
    // With a single list the field stores the very text that is shown, and each item must fit the
    // three characters of UNIDADE.
    new TDBComboBoxBinder(CbxUnidade, cds, QStringLiteral("UNIDADE"),
        { QStringLiteral("UN"), QStringLiteral("KG"), QStringLiteral("CX") });
    new TDBEditBinder(EdtPreco, cds, QStringLiteral("PRECO"));
    new TDBEditBinder(EdtQuantidade, cds, QStringLiteral("QUANTIDADE"));
    (new TDBEditBinder(EdtTotal, cds, QStringLiteral("TOTAL")))->SetReadOnly(true);
    // Read-only fields are also left out of the focus order, so Tab goes straight to fields that
    // can be typed in.
    EdtTotal->setFocusPolicy(Qt::NoFocus);
    EdtCodigo->setFocusPolicy(Qt::NoFocus);
    new TDBMaskEditBinder(EdtDataCadastro, cds, QStringLiteral("DATA_CADASTRO"));
    // S checks the box and N clears it; any other value shows as unchecked.
    new TDBCheckBoxBinder(ChkAtivo, cds, QStringLiteral("ATIVO"), QStringLiteral("S"), QStringLiteral("N"));
    // ID_GRUPO receives the ID of the chosen group while the list shows its DESCRICAO. The names
    // come from CdsGrupo, so Dados_Grupo must have opened it for the list to have entries.
    new TDBLookupComboBinder(
        CbxGrupo, cds, QStringLiteral("ID_GRUPO"), dm->CdsGrupo, QStringLiteral("ID"), QStringLiteral("DESCRICAO"));

    const QString botoes = QStringLiteral("Botoes");
    ActIncluir = NewAction(
        this, QStringLiteral("ActIncluir"), QStringLiteral("F2 - &Incluir"), Qt::Key_F2,
        [this] { ActIncluirExecute(); }, QStringLiteral("Incluir um novo registro no banco de dados"), botoes);
    ActExcluir = NewAction(
        this, QStringLiteral("ActExcluir"), QStringLiteral("F3 - &Excluir"), Qt::Key_F3,
        [this] { ActExcluirExecute(); }, QStringLiteral("Excluir um registro do banco de dados"), botoes);
    ActConfirmar = NewAction(
        this, QStringLiteral("ActConfirmar"), QStringLiteral("F4 - &Confirmar"), Qt::Key_F4,
        [this] { ActConfirmarExecute(); }, QStringLiteral("Confirmar o registro no banco de dados"), botoes);
    ActCancelar = NewAction(
        this, QStringLiteral("ActCancelar"), QStringLiteral("F5 - C&ancelar"), Qt::Key_F5,
        [this] { ActCancelarExecute(); }, QStringLiteral("Cancelar o registro no banco de dados"), botoes);
    ActEncerrar = NewAction(
        this, QStringLiteral("ActEncerrar"), QStringLiteral("F10 - &Encerrar"), Qt::Key_F10,
        [this] { ActEncerrarExecute(); }, QStringLiteral("Encerrar a tela de cadastro ativa"), botoes);

    auto* buttons = new QHBoxLayout;
    for (auto [action, name] : { std::pair { ActIncluir, "BtnIncluir" }, std::pair { ActExcluir, "BtnExcluir" },
             std::pair { ActConfirmar, "BtnConfirmar" }, std::pair { ActCancelar, "BtnCancelar" },
             std::pair { ActEncerrar, "BtnEncerrar" } }) {
        // The text is copied once; a later change to the action's text would not reach the button.
        auto* b = new QPushButton(action->text());
        b->setObjectName(QString::fromLatin1(name));
        // In a QDialog push buttons are auto-default, and Enter would click one of them instead of
        // moving to the next field.
        b->setAutoDefault(false);
        // A click leaves the focus in the field being typed in, just as the function key does. The
        // typed text is then written by the binder when the dataset posts, not by leaving the
        // field.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        buttons->addWidget(b);
    }

    // Giving the layout this window as parent also makes the window the parent of the controls
    // created above without one.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(GridDados);
    layout->addLayout(buttons);
    TEnterAsTab::Install(this);
}

bool TFrmExemplo::Editando() const
{
    const TDataSetState s = Dm->CdsExemplo->State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

void TFrmExemplo::ActIncluirExecute()
{
    // Pressing F2 with a record already open must not start another; it only brings the focus back
    // to the description.
    if (!Editando())
        Dm->CdsExemplo->Append();
    EdtDescricao->setFocus();
}

void TFrmExemplo::ActExcluirExecute()
{
    if (!Dialogs().Confirm(QStringLiteral("Confirma a exclusão deste registro?")))
        return;
    if (!Editando())
        Dm->CdsExemplo->Delete();
    // Saved at once, so a deletion does not wait for F4.
    Dm->GravaAlteracoes();
}

void TFrmExemplo::ActConfirmarExecute()
{
    // If the before-post check refuses the record, Post leaves by an exception and the save below
    // is not reached. With no record open the save still runs, which retries changes left over
    // from a save that failed.
    if (Editando())
        Dm->CdsExemplo->Post();
    Dm->GravaAlteracoes();
}

void TFrmExemplo::ActCancelarExecute()
{
    if (!Dialogs().Confirm(QStringLiteral("Confirma o cancelamento dos dados informados?")))
        return;
    // Only the open record is dropped. Records posted earlier are still in the change log and go
    // out with the save below.
    if (Editando())
        Dm->CdsExemplo->Cancel();
    Dm->GravaAlteracoes();
}

void TFrmExemplo::ActEncerrarExecute()
{
    // Goes through closeEvent, so F10 is held back by an open record just as the title bar's close
    // button is.
    close();
}

void TFrmExemplo::closeEvent(QCloseEvent* event)
{
    if (Editando()) {
        Dialogs().Warning(QStringLiteral(
            "É necessário confirmar ou cancelar os dados no botão correspondente (Confirmar ou Cancelar) !!!"));
        // Ignoring the event is what keeps the window open; the warning alone would not.
        event->ignore();
        return;
    }
    // The base class calls reject() from here. No record is open by now, so the same warning does
    // not appear twice.
    QDialog::closeEvent(event);
}

void TFrmExemplo::reject()
{
    // QDialog answers Esc by calling reject() directly, without a close event, so the check in
    // closeEvent would not see it.
    if (Editando()) {
        Dialogs().Warning(QStringLiteral(
            "É necessário confirmar ou cancelar os dados no botão correspondente (Confirmar ou Cancelar) !!!"));
        return;
    }
    QDialog::reject();
}
