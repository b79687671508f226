// The helper unit's window helpers: dialog texts, the confirmation question, Enter as Tab, grid
// ordering by a clicked title and the buttons of a record window's frame.

#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

void TraduzDialogos()
{
    Dialogs().SetTranslated(true);
}

bool PedeConfirmacao(const QString& Mensagem)
{
    TraduzDialogos();
    return Dialogs().MessageBox(Mensagem, QStringLiteral("Confirmação"), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool InputQuery(const QString& Titulo, const QString& Prompt, QString& Valor, int MaxLength)
{
    QInputDialog caixa;
    caixa.setObjectName(QStringLiteral("InputQuery"));
    caixa.setWindowTitle(Titulo);
    caixa.setLabelText(Prompt);
    caixa.setTextValue(Valor);
    if (MaxLength > 0)
        if (auto* campo = caixa.findChild<QLineEdit*>())
            campo->setMaxLength(MaxLength);
    if (caixa.exec() != QDialog::Accepted)
        return false;
    Valor = caixa.textValue();
    return true;
}

void EnterMudaCampo(QWidget* Form, QChar& Key)
{
    if (Key != QChar(13) || !Form)
        return;
    QWidget* ativo = Form->focusWidget();
    if (!ativo)
        ativo = QApplication::focusWidget();
    if (ativo && IsInGrid(ativo))
        return;
    Key = QChar(0);
    if (ativo)
        FocusNextControl(ativo);
}

void OrdenaColunaGrid(TClientDataSet* DataSet, TDBGrid* Grid, int Column)
{
    // The grid's model sorts by the column's field and keeps the title colours: every title in the
    // face colour, the sorted one light blue.
    if (!DataSet || !DataSet->Active() || !Grid)
        return;
    Grid->Model()->SortByColumn(Column);
}

void HabilitaBotoesFrame(QWidget* Frame, TDataSet* DataSet)
{
    if (!Frame || !DataSet || !DataSet->Active())
        return;
    auto botao = [Frame](const char* nome) { return Frame->findChild<QAbstractButton*>(QLatin1String(nome)); };
    // A button whose "tag" property is not 0 stays under its window's own control.
    auto livre = [](QAbstractButton* b) { return b && b->property("tag").toInt() == 0; };
    QAbstractButton* excluir = botao("BtnExcluir");
    QAbstractButton* cancelar = botao("BtnCancelar");
    QAbstractButton* confirmar = botao("BtnConfirmar");
    QAbstractButton* incluir = botao("BtnIncluir");
    if (livre(excluir))
        excluir->setEnabled(!DataSet->IsEmpty());
    const bool editando = DataSet->State() == TDataSetState::dsEdit || DataSet->State() == TDataSetState::dsInsert;
    if (cancelar)
        cancelar->setEnabled(editando);
    if (livre(confirmar))
        confirmar->setEnabled(editando);
    if (livre(incluir))
        incluir->setEnabled(!editando);
}
