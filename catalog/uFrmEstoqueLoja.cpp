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
    FQry = std::make_unique<TSQLQuery>();
    FDsp = std::make_unique<TDataSetProvider>();
    FCds = std::make_unique<TClientDataSet>();
    CdsEstoqueLoja = FCds.get();
    GridEstoque = new TDBGrid(this);
    GridEstoque->setObjectName(QStringLiteral("GridEstoque"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GridEstoque);
}

TFrmEstoqueLoja::~TFrmEstoqueLoja()
{
    GridEstoque->SetDataSet(nullptr);
}

void TFrmEstoqueLoja::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    if (event->spontaneous())
        return;
    RunGuarded([this] {
        FQry->SetSQLConnection(DmConexao ? &DmConexao->ConexaoDBX : gConexao);
        FDsp->SetDataSet(FQry.get());
        CdsEstoqueLoja->SetProvider(FDsp.get());
        CdsEstoqueLoja->Close();
        FQry->SQL().Clear();
        FQry->SQL().Add(QStringLiteral("select e.idempresa,x.razao_social,e.quantidade from estoque e"));
        FQry->SQL().Add(QStringLiteral("inner join empresa x on e.idempresa = x.id"));
        FQry->SQL().Add(QStringLiteral("where e.idproduto = :pIDProduto"));
        CdsEstoqueLoja->FetchParams();
        CdsEstoqueLoja->Params().ParamByName(QStringLiteral("pIDProduto"))->SetAsInteger(sIDProduto);
        CdsEstoqueLoja->Open();
        GridEstoque->SetDataSet(CdsEstoqueLoja);
        GridEstoque->SetColumns({ { QStringLiteral("IDEMPRESA"), QStringLiteral("Loja") },
            { QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Razão Social") },
            { QStringLiteral("QUANTIDADE"), QStringLiteral("Estoque") } });
    });
    GridEstoque->setFocus();
}
