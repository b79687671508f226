/*
 * Shows the stock of one product by company in a grid. Each time the window is shown by the
 * program, showEvent runs the query for sIDProduto on the dataset held by FListaPropria and
 * attaches it to the grid.
 */
#include "catalog/uFrmEstoqueLoja.h"

#include "core/uDmConexao.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QShowEvent>
#include <QVBoxLayout>

TFrmEstoqueLoja::TFrmEstoqueLoja(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmEstoqueLoja"));
    setWindowTitle(QStringLiteral("Estoque por lojas"));
    resize(520, 300);
    CdsEstoqueLoja = FListaPropria.Cds();
    GridEstoque = new TDBGrid(this);
    GridEstoque->setObjectName(QStringLiteral("GridEstoque"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GridEstoque);
}

TFrmEstoqueLoja::~TFrmEstoqueLoja()
{
    // Members are destroyed before the child widgets, so the grid must drop the dataset here,
    // while FListaPropria still holds it.
    GridEstoque->SetDataSet(nullptr);
}

void TFrmEstoqueLoja::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    if (event->spontaneous())
        return;
    RunGuarded([this] {
        // The parameter set next comes from this statement. The inner join lists only companies
        // that have a stock row for the product.
        FListaPropria.Prepara({ "select e.idempresa,x.razao_social,e.quantidade from estoque e",
            "inner join empresa x on e.idempresa = x.id", "where e.idproduto = :pIDProduto" });
        CdsEstoqueLoja->Params().ParamByName(QStringLiteral("pIDProduto"))->SetAsInteger(sIDProduto);
        CdsEstoqueLoja->Open();
        GridEstoque->SetDataSet(CdsEstoqueLoja);
        GridEstoque->SetColumns({ { QStringLiteral("IDEMPRESA"), QStringLiteral("Loja") },
            { QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Razão Social") },
            { QStringLiteral("QUANTIDADE"), QStringLiteral("Estoque") } });
    });
    GridEstoque->setFocus();
}
