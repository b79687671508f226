/*
 * Lists nozzles with their fuel products and leaves the chosen product's id in sIDProd for the
 * opener, with 0 for no choice. The window owns its query, provider and dataset; each showing
 * wires them together and reads the list again. Enter runs Escolhe, which may refuse the row and
 * keep the window open, while Esc leaves without a choice.
 */
#include "fuel/uFrmProdPosto.h"

#include "core/uDmConexao.h"
#include "core/uLibrary.h"
#include "fuel/uDmPosto.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmProdPosto::TFrmProdPosto(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmProdPosto"));
    setWindowTitle(QStringLiteral("Lista de produtos combustivel"));
    resize(520, 300);
    FQry = std::make_unique<TSQLQuery>();
    FDsp = std::make_unique<TDataSetProvider>();
    FCds = std::make_unique<TClientDataSet>();
    DsDescontinuidade = FCds.get();
    DsDescontinuidade->setObjectName(QStringLiteral("DsDescontinuidade"));
    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->installEventFilter(this);
    connect(DBGrid1, &TDBGrid::EnterPressed, this, [this](int) { RunGuarded([this] { Escolhe(); }); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1);
}

TFrmProdPosto::~TFrmProdPosto()
{
    // The dataset is a member and is destroyed before the base class deletes the child widgets, so
    // the grid would otherwise be left pointing at a dead dataset.
    DBGrid1->SetDataSet(nullptr);
}

void TFrmProdPosto::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    if (event->spontaneous())
        return;
    RunGuarded([this] {
        FQry->SetSQLConnection(DmConexao ? &DmConexao->ConexaoDBX : gConexao);
        FDsp->SetDataSet(FQry.get());
        DsDescontinuidade->SetProvider(FDsp.get());
        // Closed first so that a second showing reads the nozzles afresh.
        DsDescontinuidade->Close();
        FQry->SQL().Clear();
        FQry->SQL().Add(QStringLiteral("select b.bico_concentrador,t.id_produto,        p.descricao,b.ativo from "
                                       "bicos_abastec b inner join tanques_abastec t on t.id = b.id_tanque inner join "
                                       "produtos p on p.id = t.id_produto order by b.bico_concentrador"));
        DsDescontinuidade->Open();
        DBGrid1->SetDataSet(DsDescontinuidade);
        DBGrid1->SetColumns({ { QStringLiteral("BICO_CONCENTRADOR"), QStringLiteral("Num. Bico") },
            { QStringLiteral("ID_PRODUTO"), QStringLiteral("Cod.Prod") },
            { QStringLiteral("DESCRICAO"), QStringLiteral("Descrição") },
            { QStringLiteral("ATIVO"), QStringLiteral("Ativo") } });
    });
    DBGrid1->setFocus();
}

// Accepts with 0 on an empty list, so the opener must test sIDProd and not the dialog's result.
void TFrmProdPosto::Escolhe()
{
    if (!DsDescontinuidade->Active() || DsDescontinuidade->IsEmpty()) {
        sIDProd = 0;
        accept();
        return;
    }
    const QString bico = DsDescontinuidade->FieldByName(QStringLiteral("BICO_CONCENTRADOR"))->AsString();
    // An active nozzle is refused unless Dados_Bicos_Perda finds a loss for it. A row whose ATIVO
    // is not S passes without that search.
    if (DsDescontinuidade->FieldByName(QStringLiteral("ATIVO"))->AsString() == QLatin1String("S")
        && !DmPosto->Dados_Bicos_Perda(bico, QStringLiteral("S"), 0)) {
        Dialogs().Warning(QStringLiteral("Não pode gerar nota em contigência para produto com bico ativo!"));
        return;
    }
    sIDProd = DsDescontinuidade->FieldByName(QStringLiteral("ID_PRODUTO"))->AsInteger();
    accept();
}

bool TFrmProdPosto::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Reset because an earlier showing of the same window may have left a product here.
        sIDProd = 0;
        reject();
        return true;
    }
    return TFrmPadrao::eventFilter(watched, event);
}
