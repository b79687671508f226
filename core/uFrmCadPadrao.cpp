/*
 * Runs the F-key actions of a record window against whichever dataset DataWork points at, and
 * keeps the window open while a row is pending. The constructor ties each key to a lambda that
 * calls a virtual handler, so a descendant's override runs without binding the key again.
 * Inserting only opens a new row; deleting, confirming and cancelling end in GravaAlteracoes. The
 * close event and reject both ask FormClose, which relies on Editando.
 */
#include "core/uFrmCadPadrao.h"

#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Dialogs.h"

#include <QCloseEvent>

TFrmCadPadrao::TFrmCadPadrao(QWidget* parent)
    : TFrmPadrao(parent)
{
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
    ActPesquisar = NewAction(
        this, QStringLiteral("ActPesquisar"), QStringLiteral("F6 - &Pesquisar"), Qt::Key_F6,
        [this] { ActPesquisarExecute(); }, QStringLiteral("Consultar dados no banco de dados"), botoes);
    ActRelatorio = NewAction(
        this, QStringLiteral("ActRelatorio"), QStringLiteral("F7 - &Relatorio"), Qt::Key_F7,
        [this] { ActRelatorioExecute(); }, QStringLiteral("Imprimir relatório dos dados registrados"), botoes);
    ActEncerrar = NewAction(
        this, QStringLiteral("ActEncerrar"), QStringLiteral("F10 - &Encerrar"), Qt::Key_F10,
        [this] { ActEncerrarExecute(); }, QStringLiteral("Encerrar a tela de cadastro ativa"), botoes);
}

// A null DataWork counts as not editing, so a window whose descendant has not assigned its dataset
// yet can still be closed.
bool TFrmCadPadrao::Editando() const
{
    if (!DataWork)
        return false;
    const TDataSetState s = DataWork->State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

// A second F2 while a row is being typed does nothing, so the pending row stays as it is.
void TFrmCadPadrao::ActIncluirExecute()
{
    if (DataWork && !Editando())
        DataWork->Append();
}

void TFrmCadPadrao::ActExcluirExecute()
{
    // While a row is being typed, F3 neither deletes nor saves the row the operator has not
    // confirmed.
    if (!DataWork || !DataWork->Active() || Editando() || DataWork->IsEmpty())
        return;
    if (!Dialogs().Confirm(QStringLiteral("Confirma a exclusão deste registro?")))
        return;
    // The row leaves the dataset first, so that GravaAlteracoes has the deletion to save.
    DataWork->Delete();
    GravaAlteracoes(DataWork);
}

void TFrmCadPadrao::ActConfirmarExecute()
{
    if (!DataWork)
        return;
    // Posting comes first so that the typed row is part of what GravaAlteracoes saves. With no row
    // being typed, F4 still calls the save.
    if (Editando())
        DataWork->Post();
    GravaAlteracoes(DataWork);
}

void TFrmCadPadrao::ActCancelarExecute()
{
    if (!DataWork)
        return;
    if (!Dialogs().Confirm(QStringLiteral("Confirma o cancelamento dos dados informados?")))
        return;
    // The typed row is dropped before GravaAlteracoes runs, so it is not among what is saved.
    if (Editando())
        DataWork->Cancel();
    GravaAlteracoes(DataWork);
}

void TFrmCadPadrao::ActEncerrarExecute()
{
    // Goes through closeEvent, so F10 meets the same check as the title bar's button.
    close();
}

bool TFrmCadPadrao::FormClose()
{
    if (!Editando())
        return true;
    Dialogs().Warning(QStringLiteral(
        "É necessário confirmar ou cancelar os dados no botão correspondente (Confirmar ou Cancelar) !!!"));
    return false;
}

void TFrmCadPadrao::closeEvent(QCloseEvent* event)
{
    if (!FormClose()) {
        // Ignoring the event keeps the window open. Returning before the base call also matters:
        // QDialog's closeEvent calls reject, which would ask FormClose again and show the warning
        // twice.
        event->ignore();
        return;
    }
    TFrmPadrao::closeEvent(event);
}

void TFrmCadPadrao::reject()
{
    // Esc closes through the same check.
    if (FormClose())
        TFrmPadrao::reject();
}
