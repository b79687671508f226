/*
 * Shows the product sizes for picking or for editing, in the same way as the colours window.
 * showEvent loads the module's list and sets the grid's read-only state from sApenasConsulta,
 * which must therefore be set before showing. GridTamanhosEscolhe returns the current size or
 * passes the list to ConfirmaListaProduto.
 */
#include "catalog/uFrmProdutoTamanho.h"

#include "catalog/uDmProdutos.h"
#include "catalog/uFrmProdutoCores.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QShowEvent>
#include <QVBoxLayout>

TFrmProdutoTamanho::TFrmProdutoTamanho(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmProdutoTamanho"));
    setWindowTitle(QStringLiteral("Tamanhos para produtos"));
    resize(360, 320);
    GridTamanhos = new TDBGrid(this);
    GridTamanhos->setObjectName(QStringLiteral("GridTamanhos"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GridTamanhos);
    connect(GridTamanhos, &TDBGrid::EnterPressed, this, [this](int) { RunGuarded([this] { GridTamanhosEscolhe(); }); });
    // Enter works in both modes, a double click only when picking, so that it does not ask about
    // saving during editing.
    connect(GridTamanhos, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
        if (sApenasConsulta)
            RunGuarded([this] { GridTamanhosEscolhe(); });
    });
}

TFrmProdutoTamanho::~TFrmProdutoTamanho()
{
    // The list belongs to DmProdutos, so the grid is detached before it is destroyed.
    GridTamanhos->SetDataSet(nullptr);
}

void TFrmProdutoTamanho::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    // A window merely restored by the system keeps its rows and any edits in progress.
    if (event->spontaneous())
        return;
    RunGuarded([this] {
        DmProdutos->Dados_ProdTamanho();
        GridTamanhos->SetDataSet(DmProdutos->CdsProdutoTamanho);
        GridTamanhos->Model()->SetReadOnly(sApenasConsulta);
        GridTamanhos->SetColumns(
            { { QStringLiteral("ID"), QStringLiteral("Cód.") }, { QStringLiteral("NUMERO"), QStringLiteral("Número") },
                { QStringLiteral("METRAGEM"), QStringLiteral("Metragem") } });
    });
    GridTamanhos->setFocus();
}

void TFrmProdutoTamanho::GridTamanhosEscolhe()
{
    TClientDataSet* cds = DmProdutos->CdsProdutoTamanho;
    if (sApenasConsulta) {
        if (!cds->Active() || cds->IsEmpty())
            return;
        sIDTamanho = DmProdutos->CdsProdutoTamanhoID->AsInteger();
        // The text handed back is METRAGEM, not the NUMERO shown beside it.
        xTamanho = DmProdutos->CdsProdutoTamanhoMETRAGEM->AsString();
        accept();
        return;
    }
    // The reload is passed in because the shared routine knows only the dataset, not how to fill
    // it.
    ConfirmaListaProduto(cds, [] { DmProdutos->Dados_ProdTamanho(); });
}
