// Stock of the product data module: the stock row of a product per company, the movements and
// the monthly closing.
#include "catalog/uDmProdutos.h"
#include "core/uDmAuxiliar.h"
#include "core/uLibrary.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

#include <QMetaMethod>

namespace {

// The stock row of the current product. Look-ups position a product far more often than anyone
// reads its stock (the sale reads the product only), so after a scroll the row is read when first
// looked at: until then the dataset stands open and empty, and any read of a value, a count, a
// move or an edit runs the query with the parameters of that scroll first. A dataset a window
// shows is read at once, as its editors repaint on the open.
class TEstoqueSobDemanda final : public TClientDataSet {
public:
    using TClientDataSet::TClientDataSet;

    // The parameters are already set; opens now when a view listens, else at first use.
    void AbreSobDemanda()
    {
        // The close comes first because it also drops a query still pending from the previous
        // scroll.
        Close();
        // The test is repeated on each call, so the same dataset can open at once on one scroll
        // and wait on the next, depending on who is connected at that moment.
        if (isSignalConnected(QMetaMethod::fromSignal(&TDataSet::DataSetChanged))) {
            Open();
            return;
        }
        // The flag goes up only after the empty dataset exists. Set earlier, a reader called
        // during the creation would already run the query.
        CreateDataSet();
        FPendente = true;
    }

    // Each override settles the pending query and then calls the base by its qualified name; an
    // unqualified call would land in the same override again and never end. Any further base
    // method that depends on the rows needs the same treatment.
    void First() override { Le()->TClientDataSet::First(); }
    void Next() override { Le()->TClientDataSet::Next(); }
    void Prior() override { Le()->TClientDataSet::Prior(); }
    void Last() override { Le()->TClientDataSet::Last(); }
    int RecNo() const override { return Le()->TClientDataSet::RecNo(); }
    void SetRecNo(int recNo) override { Le()->TClientDataSet::SetRecNo(recNo); }
    int RecordCount() const override { return Le()->TClientDataSet::RecordCount(); }
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {}) override
    {
        return Le()->TClientDataSet::Locate(keyFields, keyValues, options);
    }
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) override
    {
        return Le()->TClientDataSet::Lookup(keyFields, keyValues, resultFields);
    }
    void Edit() override { Le()->TClientDataSet::Edit(); }
    void Insert() override { Le()->TClientDataSet::Insert(); }
    void Append() override { Le()->TClientDataSet::Append(); }
    void Delete() override { Le()->TClientDataSet::Delete(); }

protected:
    // Value access is caught at this level, so code that holds a field such as
    // CdsEstoqueQUANTIDADE gets the pending row without knowing about the delay.
    const QVariant* CurrentValues() const override { return Le()->TClientDataSet::CurrentValues(); }
    QVariant* WritableValues() override { return Le()->TClientDataSet::WritableValues(); }
    void InternalClose() override
    {
        // Cleared before the base closes, so nothing read while closing can start the query. Le()
        // relies on it too: the flag is down before its Open(), and a read made during that open
        // does not open a second time.
        FPendente = false;
        TClientDataSet::InternalClose();
    }

private:
    // Reading is what the caller asked for: the const readers run the query too.
    TEstoqueSobDemanda* Le() const
    {
        // The cast is valid because the object itself is created non-const with new; only the
        // reader's view of it is const.
        auto* self = const_cast<TEstoqueSobDemanda*>(this);
        if (FPendente) {
            // The dataset is already open, as the empty one from CreateDataSet, so it must be
            // closed before Open() can fetch the real row.
            self->Close(); // clears FPendente
            self->Open();
        }
        return self;
    }

    // True only from a scroll without a listening view until the next read or close.
    bool FPendente = false;
};

// Runs the statement on the auxiliary module's general query; true when a row came. The query
// is closed afterwards whatever happens.
bool ExisteLinha(const QStringList& sql, const std::function<void(TSQLQuery*)>& parametros)
{
    if (!DmAuxiliar)
        throw EDatabaseError(QStringLiteral("Módulo auxiliar não criado"));
    // This query is shared: its previous text and rows are lost here, so a caller must not be
    // halfway through reading it.
    TSQLQuery* qry = DmAuxiliar->QryAux;
    struct Fecha {
        TSQLQuery* q;
        ~Fecha() { q->Close(); }
    } fecha { qry };
    qry->Close();
    qry->SQL().Clear();
    for (const QString& linha : sql)
        qry->SQL().Add(linha);
    // The callback looks parameters up by name, so it can run only once the whole text is in
    // place.
    parametros(qry);
    qry->Open();
    // Eof right after the open means an empty result. The value is computed before the destructor
    // of fecha closes the query.
    return !qry->Eof();
}

} // namespace

// Builds the three query, provider and client dataset trios, then their fields and new-record
// handlers. The stock dataset has to be replaced before its fields and handler are attached, since
// both hang on the object CdsEstoque points to at that moment.
void TDmProdutos::CriaDadosEstoque()
{
    CriaTrio(this, QStringLiteral("Estoque"), QStringLiteral("ESTOQUE"),
        { QStringLiteral("select * from estoque"), QStringLiteral("where estoque.idproduto = :pIDProd"),
            QStringLiteral("and estoque.idempresa = :pIDEmpresa") },
        QryEstoque, DspEstoque, CdsEstoque);
    {
        // The plain dataset made by CriaTrio gives way to the on-demand one. Its name is copied
        // before it is deleted, and the provider stays the same.
        auto* sobDemanda = new TEstoqueSobDemanda(this);
        sobDemanda->SetName(CdsEstoque->Name());
        sobDemanda->SetProvider(DspEstoque);
        delete CdsEstoque;
        CdsEstoque = sobDemanda;
        // The replacement starts without parameters; fetching them from the provider lets
        // ParamByName find pIDProd and pIDEmpresa later.
        CdsEstoque->FetchParams();
    }
    CriaTrio(this, QStringLiteral("MovimentoEst"), QStringLiteral("MOVIMENTO_EST"),
        { QStringLiteral("select * from movimento_est"), QStringLiteral("where movimento_est.idproduto = :pID") },
        QryMovimentoEst, DspMovimentoEst, CdsMovimentoEst);
    CriaTrio(this, QStringLiteral("FechamentoEst"), QStringLiteral("FECHAMENTO_EST"),
        { QStringLiteral("select * from fechamento_est"), QStringLiteral("where fechamento_est.id_produto = :pID") },
        QryFechamentoEst, DspFechamentoEst, CdsFechamentoEst);

    // ESTOQUE
    CdsEstoqueID = Campo<TIntegerField>(CdsEstoque, "ID", 0, true);
    CdsEstoqueIDEMPRESA = Campo<TIntegerField>(CdsEstoque, "IDEMPRESA");
    CdsEstoqueIDPRODUTO = Campo<TIntegerField>(CdsEstoque, "IDPRODUTO");
    CdsEstoqueQUANTIDADE = Campo<TFloatField>(CdsEstoque, "QUANTIDADE");
    CdsEstoqueMD5REGISTRO = Campo<TStringField>(CdsEstoque, "MD5REGISTRO", 32);
    CdsEstoqueESTOQUE_DIA = Campo<TFloatField>(CdsEstoque, "ESTOQUE_DIA");
    CdsEstoqueDATA_ESTOQUE = Campo<TSQLTimeStampField>(CdsEstoque, "DATA_ESTOQUE");
    CdsEstoqueHORA_ESTOQUE = Campo<TSQLTimeStampField>(CdsEstoque, "HORA_ESTOQUE");
    // MOVIMENTO_EST
    CdsMovimentoEstID = Campo<TIntegerField>(CdsMovimentoEst, "ID", 0, true);
    CdsMovimentoEstIDPRODUTO = Campo<TIntegerField>(CdsMovimentoEst, "IDPRODUTO");
    CdsMovimentoEstQUANTIDADE = Campo<TFloatField>(CdsMovimentoEst, "QUANTIDADE");
    CdsMovimentoEstDATA = Campo<TSQLTimeStampField>(CdsMovimentoEst, "DATA");
    CdsMovimentoEstHORA = Campo<TSQLTimeStampField>(CdsMovimentoEst, "HORA");
    CdsMovimentoEstIDEMPRESA = Campo<TIntegerField>(CdsMovimentoEst, "IDEMPRESA");
    // FECHAMENTO_EST
    CdsFechamentoEstID = Campo<TIntegerField>(CdsFechamentoEst, "ID", 0, true);
    // Month and year are text, so a closing is found again only with the same spelling it was
    // stored with.
    CdsFechamentoEstMES = Campo<TStringField>(CdsFechamentoEst, "MES", 2);
    CdsFechamentoEstANO = Campo<TStringField>(CdsFechamentoEst, "ANO", 4);
    CdsFechamentoEstID_PRODUTO = Campo<TIntegerField>(CdsFechamentoEst, "ID_PRODUTO");
    CdsFechamentoEstQUANTIDADE = Campo<TFloatField>(CdsFechamentoEst, "QUANTIDADE");
    CdsFechamentoEstIDEMPRESA = Campo<TIntegerField>(CdsFechamentoEst, "IDEMPRESA");
    // These handlers supply the keys, so code that appends a row to one of the three datasets does
    // not set ID itself.
    CdsEstoque->OnNewRecord = [this](TDataSet* ds) { CdsEstoqueNewRecord(ds); };
    CdsMovimentoEst->OnNewRecord = [this](TDataSet* ds) { CdsMovimentoEstNewRecord(ds); };
    CdsFechamentoEst->OnNewRecord = [this](TDataSet* ds) { CdsFechamentoEstNewRecord(ds); };
}

// Binds the stock query to the product just reached and to the current company. The values are
// fixed here: a later change of gIDEmpresa does not reach a pending query until the next scroll.
void TDmProdutos::CdsProdutosAfterScroll(TDataSet*)
{
    PreparaTrio(CdsEstoque, QryEstoque);
    CdsEstoque->Params().ParamByName(QStringLiteral("pIDProd"))->SetAsInteger(CdsProdutosID->AsInteger());
    CdsEstoque->Params().ParamByName(QStringLiteral("pIDEmpresa"))->SetAsInteger(gIDEmpresa);
    // The cast holds because CriaDadosEstoque put an object of this class there. The parameters
    // must be set before the call, which may run the query at once.
    static_cast<TEstoqueSobDemanda*>(CdsEstoque)->AbreSobDemanda();
}

// Loads the stock of any product and company into the same dataset the scroll handler uses, so the
// row need not belong to the current product until the next scroll binds it again.
bool TDmProdutos::Dados_Estoque(int pIDProduto, int pIDEmpresa)
{
    PreparaTrio(CdsEstoque, QryEstoque);
    CdsEstoque->Params().ParamByName(QStringLiteral("pIDProd"))->SetAsInteger(pIDProduto);
    CdsEstoque->Params().ParamByName(QStringLiteral("pIDEmpresa"))->SetAsInteger(pIDEmpresa);
    return AbreTrio(CdsEstoque);
}

// fID is the product's id, not the movement's. The query has no company filter, so movements of
// every company come back.
bool TDmProdutos::Dados_MovimentoEst(int fID)
{
    PreparaTrio(CdsMovimentoEst, QryMovimentoEst);
    CdsMovimentoEst->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    return AbreTrio(CdsMovimentoEst);
}

// Also takes a product id. The closing writers below pass 0 just to have an open dataset to append
// to.
bool TDmProdutos::Dados_FechamentoEst(int fID)
{
    PreparaTrio(CdsFechamentoEst, QryFechamentoEst);
    CdsFechamentoEst->Params().ParamByName(QStringLiteral("pID"))->SetAsInteger(fID);
    return AbreTrio(CdsFechamentoEst);
}

// Needs CdsMovimentoEst open already. The append fires CdsMovimentoEstNewRecord, which fills the
// key, date and time.
void TDmProdutos::Grava_TabMovEst(int fTipoMov, int fIdProduto, double fQuant)
{
    CdsMovimentoEst->Append();
    CdsMovimentoEstIDPRODUTO->SetAsInteger(fIdProduto);
    CdsMovimentoEstIDEMPRESA->SetAsInteger(gIDEmpresa);
    // Type 0 is stored negative and any other type as given: a quantity of 5 becomes -5 with type
    // 0 and stays 5 with type 1.
    CdsMovimentoEstQUANTIDADE->SetAsFloat(fTipoMov != 0 ? fQuant : -fQuant);
    CdsMovimentoEst->Post();
    GravaAlteracoes(CdsMovimentoEst);
}

// Copies the current quantity into the day's stock straight in the table, stamped with the
// database server's date and time. A row already loaded in CdsEstoque keeps its old values until
// it is read again, and a product without a stock row is not changed.
void TDmProdutos::Grava_EstoqueDia(int pIDProd)
{
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    for (const char* linha :
        { "update estoque x set", "x.estoque_dia = x.quantidade,", "x.data_estoque = current_date,",
            "x.hora_estoque = current_time", "where x.idproduto = :pIDProd", "and x.idempresa = :pIDEmpresa" })
        qry.SQL().Add(QString::fromLatin1(linha));
    qry.ParamByName(QStringLiteral("pIDProd"))->SetAsInteger(pIDProd);
    qry.ParamByName(QStringLiteral("pIDEmpresa"))->SetAsInteger(gIDEmpresa);
    qry.ExecSQL();
}

void TDmProdutos::GravaFechamentoInicial(const QString& fMes, const QString& fAno)
{
    Dados_ProdutoAux();
    Dados_FechamentoEst(0);
    for (CdsProdutoAux->First(); !CdsProdutoAux->Eof(); CdsProdutoAux->Next()) {
        const int id = CdsProdutoAuxID->AsInteger();
        // Loads the product whose CdsProdutosESTOQUE is read below; the quantity closed comes from
        // the product record, not from CdsEstoque.
        Dados_Produto(id);
        CdsFechamentoEst->Append();
        CdsFechamentoEstMES->SetAsString(fMes);
        CdsFechamentoEstANO->SetAsString(fAno);
        CdsFechamentoEstIDEMPRESA->SetAsInteger(gIDEmpresa);
        CdsFechamentoEstID_PRODUTO->SetAsInteger(id);
        CdsFechamentoEstQUANTIDADE->SetAsFloat(CdsProdutosESTOQUE->AsFloat());
        CdsFechamentoEst->Post();
        GravaAlteracoes(CdsFechamentoEst);
    }
}

// Writes one product's closing with the quantity given by the caller. An error is shown with the
// product's id and not passed on, so a caller looping over products carries on with the next.
void TDmProdutos::GravaFechamentoProd(int fIDProd, const QString& fMes, const QString& fAno, double fQuant)
{
    try {
        Dados_FechamentoEst(0);
        CdsFechamentoEst->Append();
        CdsFechamentoEstMES->SetAsString(fMes);
        CdsFechamentoEstANO->SetAsString(fAno);
        CdsFechamentoEstID_PRODUTO->SetAsInteger(fIDProd);
        CdsFechamentoEstQUANTIDADE->SetAsFloat(fQuant);
        CdsFechamentoEstIDEMPRESA->SetAsInteger(gIDEmpresa);
        CdsFechamentoEst->Post();
        GravaAlteracoes(CdsFechamentoEst);
    } catch (const Exception&) {
        // The open itself may have failed, hence the test for an active dataset. Only a row still
        // being inserted is cancelled; after a successful Post the state is browse again.
        if (CdsFechamentoEst->Active() && CdsFechamentoEst->State() != TDataSetState::dsBrowse)
            CdsFechamentoEst->Cancel();
        MessageDlg(QStringLiteral("Erro ao gravar fechamento do produto: %1").arg(fIDProd), mtWarning, { mbOK });
    }
}

// One closing row of the company is enough, whatever its month or product.
bool TDmProdutos::VerificaFechamentoInicial()
{
    return ExisteLinha({ QStringLiteral("select * from fechamento_est"),
                           QStringLiteral("where fechamento_est.idempresa = :pIDempresa") },
        [](TSQLQuery* qry) { qry->ParamByName(QStringLiteral("pIDempresa"))->SetAsInteger(gIDEmpresa); });
}

bool TDmProdutos::VerificaFechamentoAnterior(const QString& fMes, const QString& fAno)
{
    if (!VerificaFechamentoInicial()) {
        MessageDlg(QStringLiteral("É necessário efetuar a gravação do fechamento inicial!!!"), mtWarning, { mbOK });
        // Abort leaves by an exception, so the query below does not run and the caller gets no
        // result.
        Abort();
    }
    // Month and year are bound (typed wide, so that a longer text is simply not found) and compared
    // as text: "3" and "03" are two different months.
    return ExisteLinha({ QStringLiteral("select * from fechamento_est"),
                           QStringLiteral("where fechamento_est.mes = cast(:pMes as varchar(1000))"),
                           QStringLiteral("and fechamento_est.ano = cast(:pAno as varchar(1000))"),
                           QStringLiteral("and fechamento_est.idempresa = :pIDEmpresa") },
        [&](TSQLQuery* qry) {
            qry->ParamByName(QStringLiteral("pMes"))->SetAsString(fMes);
            qry->ParamByName(QStringLiteral("pAno"))->SetAsString(fAno);
            qry->ParamByName(QStringLiteral("pIDEmpresa"))->SetAsInteger(gIDEmpresa);
        });
}

// The product is not filled in here; whoever appends the row has to set IDPRODUTO.
void TDmProdutos::CdsEstoqueNewRecord(TDataSet*)
{
    CdsEstoqueID->SetAsInteger(RetornaProximoID(QStringLiteral("ESTOQUE")));
    CdsEstoqueIDEMPRESA->SetAsInteger(gIDEmpresa);
}

// Draws n movement keys in one trip to the database, for CdsMovimentoEstNewRecord to hand out.
// Keys left from an earlier block are dropped, which leaves gaps in the numbering.
void TDmProdutos::ReservaIDsMovimentoEst(int n)
{
    // Cleared first, so if the draw fails new rows fall back to fetching their keys one by one.
    FIDsMovimentoEstReservados = 0;
    if (n <= 0)
        return;
    // The size is a parameter, so one prepared statement serves every size; the generator's value
    // after the draw is the last key of the block.
    TSQLQuery qry;
    qry.SetSQLConnection(gConexao);
    qry.SQL().Add(QStringLiteral("select gen_id(MOVIMENTO_EST_ID, cast(:pN as integer)) from rdb$database"));
    qry.ParamByName(QStringLiteral("pN"))->SetAsInteger(n);
    qry.Open();
    // With the generator at 100 and n = 5 the draw returns 105, and 105 - 5 + 1 = 101 is the first
    // key of the block 101 to 105.
    FProximoIDMovimentoEst = int(qry.Fields(0)->AsLargeInt()) - n + 1;
    FIDsMovimentoEstReservados = n;
}

void TDmProdutos::CdsMovimentoEstNewRecord(TDataSet*)
{
    // After reserving 101 to 105, five new rows take those keys and the sixth asks
    // RetornaProximoID again. A row cancelled after its append has still used up its key.
    if (FIDsMovimentoEstReservados > 0) {
        --FIDsMovimentoEstReservados;
        CdsMovimentoEstID->SetAsInteger(FProximoIDMovimentoEst++);
    } else
        CdsMovimentoEstID->SetAsInteger(RetornaProximoID(QStringLiteral("MOVIMENTO_EST")));
    CdsMovimentoEstIDEMPRESA->SetAsInteger(gIDEmpresa);
    CdsMovimentoEstDATA->SetAsDateTime(DataAtual());
    CdsMovimentoEstHORA->SetAsDateTime(HoraAtual());
}

// Month, year, product and quantity are left to the writers above.
void TDmProdutos::CdsFechamentoEstNewRecord(TDataSet*)
{
    CdsFechamentoEstID->SetAsInteger(RetornaProximoID(QStringLiteral("FECHAMENTO_EST")));
    CdsFechamentoEstIDEMPRESA->SetAsInteger(gIDEmpresa);
}
