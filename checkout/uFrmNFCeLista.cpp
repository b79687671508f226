// The common behaviour of the pending and issued document lists.

#include "checkout/uFrmNFCeLista.h"

#include "core/uDadosTrio.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/Dialogs.h"

#include <QVBoxLayout>

// A name the dataset does not have is skipped, so a list may name fields that its query leaves
// out.
void FormataCamposLista(TClientDataSet* Cds, const QStringList& Datas, const QStringList& Valores)
{
    for (const QString& nome : Datas)
        if (TField* f = Cds->FindField(nome)) {
            f->SetDisplayFormat(QStringLiteral("dd/mm/yyyy"));
            f->SetEditMask(QStringLiteral("!99/99/0000;1; "));
        }
    // The terminal's own money mask needs both the data module and its PAFECF object; until both
    // exist the fixed two-decimal mask stands in.
    const QString mascara
        = DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->MascaraDinheiroTela() : QStringLiteral("#,##0.00");
    for (const QString& nome : Valores)
        if (TField* f = Cds->FindField(nome))
            f->SetDisplayFormat(mascara);
}

TFrmNFCeLista::TFrmNFCeLista(const QStringList& SQL, const QList<TGridColumn>& Colunas, QWidget* parent)
    : TFrmPadrao(parent)
    , FDados(std::make_unique<TComponent>())
{
    resize(760, 380);
    // Fills the three member pointers, so it has to run before the grid is given CdsLista.
    CriaTrio(FDados.get(), QStringLiteral("Lista"), QStringLiteral("PEDIDO"), SQL, QryLista, DspLista, CdsLista);
    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->SetColumns(Colunas);
    DBGrid1->SetDataSet(CdsLista);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1);
    connect(DBGrid1, &TDBGrid::EnterPressed, this, [this](int) { RunGuarded([this] { EscolheLinha(); }); });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex&) { RunGuarded([this] { EscolheLinha(); }); });
}

// Defined here because the header only forward-declares TComponent, and unique_ptr needs the
// complete type to delete it.
TFrmNFCeLista::~TFrmNFCeLista() = default;

void TFrmNFCeLista::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    // The flag goes up before the opening is tried, so a later show neither repeats the query nor
    // retries one that failed.
    if (!FAberta) {
        FAberta = true;
        RunGuarded([this] { AbreLista(); });
        DBGrid1->setFocus();
    }
}

void TFrmNFCeLista::AbreLista()
{
    // The order matters: the override fills the parameters of the prepared dataset, the opening
    // uses them, and the formats go on the fields of the open list.
    PreparaTrio(CdsLista, QryLista);
    ParametrosLista();
    AbreTrio(CdsLista);
    FormataCamposLista(CdsLista, CamposData, CamposValor);
}

void TFrmNFCeLista::EscolheLinha()
{
    if (!CdsLista->Active() || CdsLista->IsEmpty())
        return;
    if (!PodeEscolher()) {
        DBGrid1->setFocus();
        return;
    }
    // The id is stored before accept() ends the window, so the caller finds it once the dialog
    // returns.
    sIDPedido = CdsLista->FieldByName(QStringLiteral("ID"))->AsInteger();
    accept();
}

void TFrmNFCeLista::reject()
{
    // Clears an id left by an earlier pick, so a cancelled window never hands back an order.
    sIDPedido = 0;
    TFrmPadrao::reject();
}
