/*
 * Shows the addresses already loaded in DmClientes->CdsEndereco and turns the first deciding key
 * into the dialog's answer, kept in sOK as well as in the result of exec.
 */
#include "catalog/uFrmSelEndereco.h"

#include "catalog/uDMClientes.h"
#include "platform/ui/DataGrid.h"

#include <QKeyEvent>
#include <QVBoxLayout>

TFrmSelEndereco::TFrmSelEndereco(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmSelEndereco"));
    setWindowTitle(QStringLiteral("Endereços"));
    resize(560, 260);
    GridEndereco = new TDBGrid(this);
    GridEndereco->setObjectName(QStringLiteral("GridEndereco"));
    GridEndereco->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GridEndereco);
}

// The dataset belongs to DmClientes and not to this window, so the grid lets go of it first.
TFrmSelEndereco::~TFrmSelEndereco()
{
    GridEndereco->SetDataSet(nullptr);
}

void TFrmSelEndereco::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    GridEndereco->SetDataSet(DmClientes->CdsEndereco);
    GridEndereco->SetColumns({ { QStringLiteral("ENDERECO"), QStringLiteral("Endereço") },
        { QStringLiteral("CIDADE"), QStringLiteral("Cidade") }, { QStringLiteral("UF"), QString() } });
    sOK = false;
    GridEndereco->setFocus();
}

// Enter accepts and Escape rejects. Another key that produces text closes with sOK as showEvent
// left it, false, so typing a letter also rejects; keys without text return false and reach the
// grid.
bool TFrmSelEndereco::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == GridEndereco && event->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(event);
        if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter)
            sOK = true;
        else if (tecla->key() == Qt::Key_Escape)
            sOK = false;
        else if (tecla->text().isEmpty())
            return false; // arrows and the like move to the row to choose: no answer
        done(sOK ? Accepted : Rejected);
        return true;
    }
    return TFrmPadrao::eventFilter(watched, event);
}
