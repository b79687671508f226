/*
 * Finds a municipality by state and part of its name and hands its code back in sCodCidade.
 * showEvent fills the states; leaving the city field makes eventFilter call EdtCidadeExit, which
 * runs the query and moves the focus to the grid; Enter or a double click there calls
 * GridMunicipioEscolhe, which sets the code and accepts. The query, provider and client dataset
 * belong to the window and are linked at each search.
 */
#include "catalog/uFrmMunicipio.h"

#include "catalog/uDMClientes.h"
#include "core/uDmConexao.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EnterAsTab.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmMunicipio::TFrmMunicipio(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmMunicipio"));
    setWindowTitle(QStringLiteral("Localizar Código do Município"));
    resize(600, 380);
    FQry = std::make_unique<TSQLQuery>();
    FDsp = std::make_unique<TDataSetProvider>();
    FCds = std::make_unique<TClientDataSet>();
    CdsMunicipio = FCds.get();
    CdsMunicipio->setObjectName(QStringLiteral("CdsMunicipio"));

    auto* form = new QFormLayout;
    CbxUF = new QComboBox(this);
    CbxUF->setObjectName(QStringLiteral("CbxUF"));
    EdtCidade = new QLineEdit(this);
    EdtCidade->setObjectName(QStringLiteral("EdtCidade"));
    EdtCidade->installEventFilter(this);
    form->addRow(QStringLiteral("UF"), CbxUF);
    form->addRow(QStringLiteral("Cidade"), EdtCidade);
    GridMunicipio = new TDBGrid(this);
    GridMunicipio->setObjectName(QStringLiteral("GridMunicipio"));
    GridMunicipio->installEventFilter(this);
    connect(
        GridMunicipio, &TDBGrid::EnterPressed, this, [this](int) { RunGuarded([this] { GridMunicipioEscolhe(); }); });
    connect(GridMunicipio, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex&) { RunGuarded([this] { GridMunicipioEscolhe(); }); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(GridMunicipio, 1);
    TEnterAsTab::Install(this);
}

TFrmMunicipio::~TFrmMunicipio()
{
    // The grid outlives FCds, since members are destroyed before child widgets, so it is detached
    // while the dataset still exists.
    GridMunicipio->SetDataSet(nullptr);
}

void TFrmMunicipio::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    if (event->spontaneous())
        return;
    RunGuarded([this] {
        // Emptied first, or a second showing would list the states twice.
        CbxUF->clear();
        DmClientes->Dados_UF();
        TClientDataSet* uf = DmClientes->CdsUF;
        // CdsUFUF is read at the current row of CdsUF, so moving the cursor changes what it
        // returns.
        for (uf->First(); !uf->Eof(); uf->Next())
            CbxUF->addItem(DmClientes->CdsUFUF->AsString());
    });
    CbxUF->setFocus();
}

void TFrmMunicipio::EdtCidadeExit()
{
    // Without the connection module the search uses the global connection gConexao.
    FQry->SetSQLConnection(DmConexao ? &DmConexao->ConexaoDBX : gConexao);
    FDsp->SetDataSet(FQry.get());
    CdsMunicipio->SetProvider(FDsp.get());
    CdsMunicipio->Close();
    FQry->SQL().Clear();
    // The typed texts are values, never SQL.
    FQry->SQL().Add(QStringLiteral("select * from cod_mun_ibge c"));
    FQry->SQL().Add(QStringLiteral("where upper(c.uf_sigla) = :pUF"));
    FQry->SQL().Add(QStringLiteral("and upper(c.municipio) like :pMunicipio"));
    CdsMunicipio->FetchParams();
    CdsMunicipio->Params().ParamByName(QStringLiteral("pUF"))->SetAsString(CbxUF->currentText());
    // The text matches anywhere in the name, with both sides in capitals: " são p" becomes "%SÃO
    // P%". A blank field gives "%%", which lists the whole state.
    CdsMunicipio->Params()
        .ParamByName(QStringLiteral("pMunicipio"))
        ->SetAsString(QLatin1Char('%') + EdtCidade->text().trimmed().toUpper() + QLatin1Char('%'));
    CdsMunicipio->Open();
    GridMunicipio->SetDataSet(CdsMunicipio);
    GridMunicipio->SetColumns({ { QStringLiteral("COD_UF"), QStringLiteral("Cod.UF") },
        { QStringLiteral("COD_MUNICIPIO"), QStringLiteral("Cod.Munic.") },
        { QStringLiteral("UF"), QStringLiteral("Nome UF") },
        { QStringLiteral("MUNICIPIO"), QStringLiteral("Município") } });
    GridMunicipio->setFocus();
}

void TFrmMunicipio::GridMunicipioEscolhe()
{
    if (!CdsMunicipio->Active() || CdsMunicipio->IsEmpty())
        return;
    // The two codes are joined as text, not added: "35" and "50308" give "3550308".
    sCodCidade = CdsMunicipio->FieldByName(QStringLiteral("COD_UF"))->AsString()
        + CdsMunicipio->FieldByName(QStringLiteral("COD_MUNICIPIO"))->AsString();
    accept();
}

bool TFrmMunicipio::eventFilter(QObject* watched, QEvent* event)
{
    // Only leaving the field by Tab, Shift+Tab or the mouse searches. Switching to another program
    // or opening a popup also takes the focus away, but with another reason, and must not start a
    // query. The event still goes on to the field.
    if (watched == EdtCidade && event->type() == QEvent::FocusOut && isVisible()) {
        const auto motivo = static_cast<QFocusEvent*>(event)->reason();
        if (motivo == Qt::TabFocusReason || motivo == Qt::BacktabFocusReason || motivo == Qt::MouseFocusReason)
            RunGuarded([this] { EdtCidadeExit(); });
    }
    // Escape in the grid closes the window without a choice; returning true keeps the key from
    // being handled a second time.
    if (watched == GridMunicipio && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return TFrmPadrao::eventFilter(watched, event);
}
