/*
 * Edits the list held in DmAuxiliar->CdsListaEstoque, adding products picked in TFrmProdutos and
 * removing the current row. The dataset belongs to the shared module, so the list remains after
 * this window closes, and it is created when the first product is added.
 */
#include "catalog/uFrmSelListaEstoque.h"

#include "catalog/uDmProdutos.h"
#include "catalog/uFrmProdutos.h"
#include "core/uDmAuxiliar.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/Actions.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TFrmSelListaEstoque::TFrmSelListaEstoque(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmSelListaEstoque"));
    setWindowTitle(QStringLiteral("Selecione Produtos Lista de Estoque"));
    resize(560, 380);
    GridLista = new TDBGrid(this);
    GridLista->setObjectName(QStringLiteral("GridLista"));
    GridLista->SetDataSet(DmAuxiliar->CdsListaEstoque);
    GridLista->SetColumns({ { QStringLiteral("IDPRODUTO"), QStringLiteral("Código") },
        { QStringLiteral("DESCRICAO"), QStringLiteral("Descrição") },
        { QStringLiteral("UNIDADE"), QStringLiteral("Unid") } });
    QAction* incluir = NewAction(this, QStringLiteral("ActIncluirItem"), QStringLiteral("Incluir item"),
        ShortCut(Qt::Key_Insert), [this] { IncluirItem(); });
    QAction* excluir = NewAction(this, QStringLiteral("ActExcluirItem"), QStringLiteral("Excluir Item"),
        ShortCut(Qt::Key_Delete), [this] { ExcluirItem(); });
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    // The buttons trigger the actions instead of calling the methods, so a click and the shortcut
    // take the same road.
    for (QAction* a : { incluir, excluir }) {
        auto* b = new QPushButton(a->text(), this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        botoes->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GridLista, 1);
    layout->addLayout(botoes);
}

// Releases the shared dataset, which is not this window's to destroy.
TFrmSelListaEstoque::~TFrmSelListaEstoque()
{
    GridLista->SetDataSet(nullptr);
}

// Takes the pick from the list window, then loads the product, because the values appended come
// from the shared product dataset and not from the list's row.
void TFrmSelListaEstoque::IncluirItem()
{
    TFrmProdutos lista(this);
    lista.sApenasConsulta = true;
    lista.exec();
    // An id of 0 means the list was closed without a choice; a product that cannot be loaded adds
    // nothing either.
    if (lista.sIDProd <= 0 || !DmProdutos->Dados_Produto(lista.sIDProd))
        return;
    TClientDataSet* cds = DmAuxiliar->CdsListaEstoque;
    // An open dataset is kept as it is, so new products join those already listed.
    if (!cds->Active())
        cds->CreateDataSet();
    cds->Append();
    cds->FieldByName(QStringLiteral("IDPRODUTO"))->SetAsInteger(DmProdutos->CdsProdutosID->AsInteger());
    cds->FieldByName(QStringLiteral("DESCRICAO"))->SetAsString(DmProdutos->CdsProdutosDESCRICAO->AsString());
    cds->FieldByName(QStringLiteral("UNIDADE"))->SetAsString(DmProdutos->CdsProdutosUNIDADE->AsString());
    cds->Post();
}

// Removes the row from the in-memory list alone; the product itself is not touched.
void TFrmSelListaEstoque::ExcluirItem()
{
    TClientDataSet* cds = DmAuxiliar->CdsListaEstoque;
    if (!cds->Active() || cds->IsEmpty())
        return;
    if (!Dialogs().Confirm(QStringLiteral("Confirma a exclusão do item")))
        return;
    cds->Delete();
}
