/*
 * Edits the components of one product in DmProdutos->CdsProdutoComposto, on a grid page and a form
 * page bound to the same dataset. showEvent loads the components of sIdProduto and then the
 * product list in CdsComponentes. That list feeds the drop-down and also supplies the unit and
 * purchase price when a record is confirmed: ActConfirmarExecute writes both results into the
 * record before the base class goes on with it.
 */
#include "catalog/uFrmProdComposto.h"

#include "catalog/uDmProdutos.h"
#include "core/uDmConexao.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Currency.h"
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

TFrmProdComposto::TFrmProdComposto(QWidget* parent)
    : TFrmCadPadrao(parent)
{
    setObjectName(QStringLiteral("FrmProdComposto"));
    setWindowTitle(QStringLiteral("Composição do Produto"));
    resize(640, 420);
    // Has to be set before the drop-down binder below, which takes this dataset as its list.
    CdsComponentes = FListaPropria.Cds();
    TClientDataSet* cds = DmProdutos->CdsProdutoComposto;
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    GridComposicao = new TDBGrid(this);
    GridComposicao->setObjectName(QStringLiteral("GridComposicao"));
    GridComposicao->SetDataSet(cds);
    GridComposicao->SetColumns({ { QStringLiteral("ID_PRODUTO"), QStringLiteral("Código") },
        { QStringLiteral("DESCRICAO"), QStringLiteral("Descrição") },
        { QStringLiteral("QUANTIDADE"), QStringLiteral("Quant.") },
        { QStringLiteral("UNIDADE"), QStringLiteral("Unid.") }, { QStringLiteral("VALOR"), QStringLiteral("Valor") } });
    PageControl->addTab(GridComposicao, QStringLiteral("Composição"));
    auto* cadastro = new QWidget(this);
    auto* form = new QFormLayout(cadastro);
    auto edit = [&](const char* nome, const char* titulo, const char* campo) {
        auto* e = new QLineEdit(cadastro);
        e->setObjectName(QString::fromUtf8(nome));
        new TDBEditBinder(e, cds, QString::fromUtf8(campo));
        form->addRow(QString::fromUtf8(titulo), e);
        return e;
    };
    EdtID = edit("EdtID", "ID", "ID");
    EdtID->setReadOnly(true);
    EdtIDProduto = edit("EdtIDProduto", "ID Produto", "ID_PRODUTO");
    CbxProduto = new QComboBox(cadastro);
    CbxProduto->setObjectName(QStringLiteral("CbxProduto"));
    // The drop-down and EdtIDProduto are bound to the same ID_PRODUTO column, so the component can
    // be typed as a code or chosen by its description.
    FListaProdutos = new TDBLookupComboBinder(CbxProduto, cds, QStringLiteral("ID_PRODUTO"), CdsComponentes,
        QStringLiteral("ID"), QStringLiteral("DESCRICAO"));
    form->addRow(QString(), CbxProduto);
    EdtQuantidade = edit("EdtQuantidade", "Quantidade", "QUANTIDADE");
    EdtDescricao = edit("EdtDescricao", "Descrição", "DESCRICAO");
    EdtUnidade = edit("EdtUnidade", "Unidade", "UNIDADE");
    EdtValor = edit("EdtValor", "Valor", "VALOR");
    PageControl->addTab(cadastro, QStringLiteral("Cadastro"));
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    for (QAction* a : { ActIncluir, ActExcluir, ActConfirmar, ActCancelar }) {
        auto* b = new QPushButton(a->text(), this);
        // Keeps Enter from pressing a button, as it would with an auto-default button in a dialog.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        botoes->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(botoes);
    TEnterAsTab::Install(this);
}

TFrmProdComposto::~TFrmProdComposto()
{
    // The composition dataset belongs to the DmProdutos module, so the grid is detached before it
    // is destroyed.
    GridComposicao->SetDataSet(nullptr);
}

void TFrmProdComposto::showEvent(QShowEvent* event)
{
    TFrmCadPadrao::showEvent(event);
    // Loading again when the window system merely restores the window would disturb a record being
    // edited.
    if (event->spontaneous())
        return;
    RunGuarded([this] {
        DataWork = DmProdutos->CdsProdutoComposto;
        DmProdutos->Dados_ProdComposto(sIdProduto);
        PageControl->setCurrentIndex(0);
        // PRECO_COMPRA and UNIDADE do not appear in the drop-down, but ActConfirmarExecute reads
        // them from this list, so they must stay in the select. The prices are those at the moment
        // the window was shown.
        FListaPropria.Prepara({ "select produtos.id,produtos.descricao,",
            "produtos.unidade,produtos.PRECO_COMPRA from produtos", "order by produtos.descricao" });
        CdsComponentes->Open();
        // The binder was created in the constructor, before the list had any rows, so it has to
        // reload once the dataset is open.
        FListaProdutos->ReloadList();
    });
}

void TFrmProdComposto::ActIncluirExecute()
{
    // The form page must be in front before EdtIDProduto gets the focus.
    PageControl->setCurrentIndex(1);
    TFrmCadPadrao::ActIncluirExecute();
    EdtIDProduto->setFocus();
}

// Completes the record from the product list and then lets the base class confirm it. When nothing
// is being edited, it goes straight to the base class.
void TFrmProdComposto::ActConfirmarExecute()
{
    TClientDataSet* cds = DmProdutos->CdsProdutoComposto;
    if (Editando()) {
        // Sent before the fields are read, so that text still in a bound editor can reach the
        // record first; otherwise the value could be worked out from the old quantity or
        // component.
        Q_EMIT cds->UpdatingRecord();
        // Locate also moves CdsComponentes to the component, and the unit and price below are read
        // from that row. With no component, a closed list or an unknown ID, the unit and value
        // stay as they were entered.
        const QVariant componente = DmProdutos->CdsProdutoCompostoID_PRODUTO->AsVariant();
        if (!componente.isNull() && CdsComponentes->Active()
            && CdsComponentes->Locate(QStringLiteral("ID"), componente)) {
            DmProdutos->CdsProdutoCompostoUNIDADE->SetAsString(
                CdsComponentes->FieldByName(QStringLiteral("UNIDADE"))->AsString());
            // Money arithmetic: four decimals, as the stored value is read back.
            const Currency valor = Currency(DmProdutos->CdsProdutoCompostoQUANTIDADE->AsFloat())
                * Currency(CdsComponentes->FieldByName(QStringLiteral("PRECO_COMPRA"))->AsFloat());
            // VALOR is the price of the whole quantity, not of one unit, and replaces anything
            // typed there: 2.5 at 3.20 stores 8.
            DmProdutos->CdsProdutoCompostoVALOR->SetAsFloat(valor.ToDouble());
        }
    }
    TFrmCadPadrao::ActConfirmarExecute();
}
