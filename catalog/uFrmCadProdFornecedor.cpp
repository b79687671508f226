/*
 * Keeps the supplier rows of one product, listed on one tab and edited on the other. The caller
 * sets sIDProduto before showing the form; showEvent then loads that product's rows and the
 * supplier list. The rows live in a dataset of DmProdutos, which must exist first, while the
 * drop-down draws on the form's own list.
 */
#include "catalog/uFrmCadProdFornecedor.h"

#include "catalog/uDmProdutos.h"
#include "core/uDmConexao.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/DataBinders.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

TFrmCadProdFornecedor::TFrmCadProdFornecedor(QWidget* parent)
    : TFrmCadPadrao(parent)
{
    setObjectName(QStringLiteral("FrmCadProdFornecedor"));
    setWindowTitle(QStringLiteral("Cadastro de Fornecedores do produto"));
    resize(640, 420);
    // Must be set before the drop-down's binder is created below, which takes this pointer.
    CdsFornecedores = FListaPropria.Cds();
    TClientDataSet* cds = DmProdutos->CdsProdutoFornecedor;
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    GridFornecedores = new TDBGrid(this);
    GridFornecedores->setObjectName(QStringLiteral("GridFornecedores"));
    GridFornecedores->SetDataSet(cds);
    GridFornecedores->SetColumns({ { QStringLiteral("IDFORNECEDOR"), QStringLiteral("Código") },
        { QStringLiteral("NOME_FORNECEDOR"), QStringLiteral("Nome Fornecedor") },
        { QStringLiteral("VALOR_COMPRA"), QStringLiteral("Valor compra") },
        { QStringLiteral("DATA_ULTCOMPRA"), QStringLiteral("Data Ult. Compra") } });
    PageControl->addTab(GridFornecedores, QStringLiteral("Consultar"));
    auto* cadastro = new QWidget(this);
    auto* form = new QFormLayout(cadastro);
    // Creates a field bound to a column of the product's supplier rows and adds it to the form, so
    // the order of the calls is the order on screen.
    auto edit = [&](const char* nome, const char* titulo, const char* campo) {
        auto* e = new QLineEdit(cadastro);
        e->setObjectName(QString::fromUtf8(nome));
        new TDBEditBinder(e, cds, QString::fromUtf8(campo));
        form->addRow(QString::fromUtf8(titulo), e);
        return e;
    };
    EdtID = edit("EdtID", "ID", "ID");
    EdtID->setReadOnly(true);
    EdtIDProduto = edit("EdtIDProduto", "Cód. Produto", "IDPRODUTO");
    EdtIDProduto->setReadOnly(true);
    CbxFornecedor = new QComboBox(cadastro);
    CbxFornecedor->setObjectName(QStringLiteral("CbxFornecedor"));
    // The row stores the supplier's ID in IDFORNECEDOR while the list shows NOME. The choices
    // arrive later, through CarregaFornecedores.
    FLista = new TDBLookupComboBinder(CbxFornecedor, cds, QStringLiteral("IDFORNECEDOR"), CdsFornecedores,
        QStringLiteral("ID"), QStringLiteral("NOME"));
    form->addRow(QStringLiteral("Cód. Fornecedor"), CbxFornecedor);
    EdtValorCompra = edit("EdtValorCompra", "Valor Compra", "VALOR_COMPRA");
    EdtDataUltCompra = edit("EdtDataUltCompra", "Data Ult. Compra", "DATA_ULTCOMPRA");
    PageControl->addTab(cadastro, QStringLiteral("Cadastrar"));
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    for (QAction* a : { ActIncluir, ActExcluir, ActConfirmar, ActCancelar }) {
        auto* b = new QPushButton(a->text(), this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        botoes->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(botoes);
    TEnterAsTab::Install(this);
}

// The grid outlives this body as a child widget, so it lets go of the DmProdutos dataset here.
TFrmCadProdFornecedor::~TFrmCadProdFornecedor()
{
    GridFornecedores->SetDataSet(nullptr);
}

// The order matters: the query is prepared, then opened, and the drop-down is refilled last from
// the opened rows. Contacts of type F or A qualify.
void TFrmCadProdFornecedor::CarregaFornecedores()
{
    FListaPropria.Prepara({ "select contato.id,contato.nome from contato", "where (contato.tipo_contato = 'F'",
        " or contato.tipo_contato = 'A')" });
    CdsFornecedores->Open();
    FLista->ReloadList();
}

// Uses the sIDProduto of the moment, so one form can serve another product if it is changed before
// the next show. A restore by the window system reloads nothing.
void TFrmCadProdFornecedor::showEvent(QShowEvent* event)
{
    TFrmCadPadrao::showEvent(event);
    if (event->spontaneous())
        return;
    RunGuarded([this] {
        DataWork = DmProdutos->CdsProdutoFornecedor;
        DmProdutos->Dados_ProdFornecedor(sIDProduto);
        CarregaFornecedores();
        PageControl->setCurrentIndex(0);
    });
    GridFornecedores->setFocus();
}

// Switches to the edit tab first, so the drop-down is visible when it gets the focus after the
// insert. It is the first field to fill, as the two above it are read-only.
void TFrmCadProdFornecedor::ActIncluirExecute()
{
    PageControl->setCurrentIndex(1);
    TFrmCadPadrao::ActIncluirExecute();
    CbxFornecedor->setFocus();
}
