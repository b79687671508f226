/*
 * Searches the ncm table by a piece of the description and returns the chosen code with its
 * exception number. Leaving the description box runs EdtDescricaoExit, which fills the grid
 * through the window's own TListaPropria; choosing a row fills sCodigo and sExcecao and accepts,
 * while Escape in the grid clears them and rejects.
 */
#include "catalog/uFrmTabNCM.h"

#include "core/uDmConexao.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"

#include <QFocusEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

TFrmTabNCM::TFrmTabNCM(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmTabNCM"));
    setWindowTitle(QStringLiteral("Consultar Código NCM"));
    resize(700, 400);
    // A borrowed pointer: FListaPropria owns the dataset and destroys it with the window.
    CdsNCM = FListaPropria.Cds();
    CdsNCM->setObjectName(QStringLiteral("CdsTabNCM"));

    auto* form = new QFormLayout;
    EdtDescricao = new QLineEdit(this);
    EdtDescricao->setObjectName(QStringLiteral("EdtDescricao"));
    EdtDescricao->installEventFilter(this);
    form->addRow(QStringLiteral("Descrição"), EdtDescricao);
    GridNCM = new TDBGrid(this);
    GridNCM->setObjectName(QStringLiteral("GridNCM"));
    GridNCM->installEventFilter(this);
    connect(GridNCM, &TDBGrid::EnterPressed, this, [this](int) { RunGuarded([this] { GridNCMEscolhe(); }); });
    connect(GridNCM, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex&) { RunGuarded([this] { GridNCMEscolhe(); }); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(GridNCM, 1);
    TEnterAsTab::Install(this);
}

// The grid must let go before the member list is destroyed, since the grid, a child widget, is
// deleted later than the members.
TFrmTabNCM::~TFrmTabNCM()
{
    GridNCM->SetDataSet(nullptr);
}

void TFrmTabNCM::EdtDescricaoExit()
{
    // Prepara closes the previous result and reads the parameters of the new text, so pDesc can be
    // set only after it. Both sides are upper-cased in the statement, so case does not matter.
    FListaPropria.Prepara(
        { "select * from ncm", "where upper(ncm.descricao) like '%'||upper(:pDesc)||'%'", "order by ncm.descricao" });
    CdsNCM->Params().ParamByName(QStringLiteral("pDesc"))->SetAsString(EdtDescricao->text());
    CdsNCM->Open();
    GridNCM->SetDataSet(CdsNCM);
    GridNCM->SetColumns({ { QStringLiteral("CODIGO"), QStringLiteral("Código") },
        { QStringLiteral("EXCECAO"), QStringLiteral("Ex") }, { QStringLiteral("TABELA"), QStringLiteral("Tab.") },
        { QStringLiteral("ALIQ_NACIONAL"), QStringLiteral("Aliq.Nac") },
        { QStringLiteral("ALIQ_IMPORTACAO"), QStringLiteral("Aliq.Imp") },
        { QStringLiteral("DESCRICAO"), QStringLiteral("Descrição") } });
    GridNCM->setFocus();
}

// Without a row nothing happens and the window stays open for another search.
void TFrmTabNCM::GridNCMEscolhe()
{
    if (!CdsNCM->Active() || CdsNCM->IsEmpty())
        return;
    sCodigo = CdsNCM->FieldByName(QStringLiteral("CODIGO"))->AsString();
    sExcecao = CdsNCM->FieldByName(QStringLiteral("EXCECAO"))->AsInteger();
    accept();
}

bool TFrmTabNCM::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EdtDescricao && event->type() == QEvent::FocusOut && isVisible()) {
        const auto motivo = static_cast<QFocusEvent*>(event)->reason();
        // Only leaving by Tab, Shift+Tab or the mouse searches. Other reasons, such as another
        // window becoming active, would otherwise rerun the query and pull the focus into the
        // grid.
        if (motivo == Qt::TabFocusReason || motivo == Qt::BacktabFocusReason || motivo == Qt::MouseFocusReason)
            RunGuarded([this] { EdtDescricaoExit(); });
    }
    if (watched == GridNCM && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Clears what the caller reads, so that a rejected window never returns a code from
        // before.
        sCodigo.clear();
        sExcecao = 0;
        reject();
        return true;
    }
    return TFrmPadrao::eventFilter(watched, event);
}
