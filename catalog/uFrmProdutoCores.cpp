/*
 * Shows the product colours for picking or for editing, depending on sApenasConsulta. showEvent
 * loads the list and locks the grid in pick mode; GridCoresEscolhe then either returns the chosen
 * colour or saves the list through ConfirmaListaProduto, which the sizes window uses too.
 */
#include "catalog/uFrmProdutoCores.h"

#include "catalog/uDmProdutos.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QShowEvent>
#include <QVBoxLayout>

// Answering no leaves the edits as they are. A row still being edited is posted first, because
// otherwise it would not be among the changes that GravaAlteracoes saves. Recarrega runs whatever
// the outcome of the save.
void ConfirmaListaProduto(TClientDataSet* Cds, const std::function<void()>& Recarrega)
{
    if (!Dialogs().Confirm(QStringLiteral("Confirma os dados?")))
        return;
    if (Cds->State() == TDataSetState::dsEdit || Cds->State() == TDataSetState::dsInsert)
        Cds->Post();
    GravaAlteracoes(Cds);
    Recarrega();
}

TFrmProdutoCores::TFrmProdutoCores(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmProdutoCores"));
    setWindowTitle(QStringLiteral("Cores para produtos"));
    resize(360, 320);
    GridCores = new TDBGrid(this);
    GridCores->setObjectName(QStringLiteral("GridCores"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GridCores);
    connect(GridCores, &TDBGrid::EnterPressed, this, [this](int) { RunGuarded([this] { GridCoresEscolhe(); }); });
    // A double click chooses only in pick mode; in edit mode it must not bring up the question
    // about saving, which is left to Enter.
    connect(GridCores, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
        if (sApenasConsulta)
            RunGuarded([this] { GridCoresEscolhe(); });
    });
}

TFrmProdutoCores::~TFrmProdutoCores()
{
    GridCores->SetDataSet(nullptr);
}

void TFrmProdutoCores::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    if (event->spontaneous())
        return;
    RunGuarded([this] {
        DmProdutos->Dados_ProdCor();
        GridCores->SetDataSet(DmProdutos->CdsProdutoCor);
        // Set here and not in the constructor, because the caller can change sApenasConsulta only
        // once the window exists.
        GridCores->Model()->SetReadOnly(sApenasConsulta);
        GridCores->SetColumns({ { QStringLiteral("ID"), QStringLiteral("Cód.") },
            { QStringLiteral("NOME"), QStringLiteral("Nome da Cor") } });
    });
    GridCores->setFocus();
}

void TFrmProdutoCores::GridCoresEscolhe()
{
    TClientDataSet* cds = DmProdutos->CdsProdutoCor;
    if (sApenasConsulta) {
        // With no colour to pick, the window stays open and sIDCor keeps its value.
        if (!cds->Active() || cds->IsEmpty())
            return;
        sIDCor = DmProdutos->CdsProdutoCorID->AsInteger();
        sNomeCor = DmProdutos->CdsProdutoCorNOME->AsString();
        accept();
        return;
    }
    ConfirmaListaProduto(cds, [] { DmProdutos->Dados_ProdCor(); });
}
