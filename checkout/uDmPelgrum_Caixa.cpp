// The cash register of the main data module: the register and movement datasets, the movement
// insert, the open-register lookups, the daily closing and the closing report's dataset. Every
// selection is restricted to this terminal: several terminals share the tables, and one
// terminal's closing must never close or count another terminal's register.

#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/comp/FscECF.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"

namespace {

// Reads the terminal code through the global data module, not through the calling object. While
// the module or its PAFECF does not exist yet the result is empty, and the selections below then
// bind an empty terminal.
QString Terminal()
{
    return DmPelgrum && DmPelgrum->PAFECF ? DmPelgrum->PAFECF->gCaixa : QString();
}

} // namespace

// Builds the two dataset trios first, because the field pointers and event handlers that follow
// are attached to the client datasets CriaTrio fills in. CdsContas is not created here but
// receives handlers at the end, so it must exist before this runs.
void TDmPelgrum::CriaDadosCaixa()
{
    // This statement and the one for the movements only give the datasets a starting selection by
    // date. The Dados_ methods below hand Prepara their own text, with the terminal condition
    // added, before they open anything.
    CriaTrio(QStringLiteral("Caixa"), QStringLiteral("CAIXA"),
        { QStringLiteral("select * from caixa"), QStringLiteral("where caixa.data_abertura = :pData") }, Qrycaixa,
        DspCaixa, CdsCaixa);
    Qrycaixa->SetName(QStringLiteral("Qrycaixa"));
    CriaTrio(QStringLiteral("CaixaMov"), QStringLiteral("CAIXA_MOV"),
        { QStringLiteral("select * from caixa_mov"), QStringLiteral("where caixa_mov.data_mov = :pData") }, QryCaixaMov,
        DspCaixaMov, CdsCaixaMov);

    CdsCaixaID = Campo<TIntegerField>(CdsCaixa, "ID", 0, true);
    CdsCaixaDATA_ABERTURA = Campo<TSQLTimeStampField>(CdsCaixa, "DATA_ABERTURA");
    CdsCaixaHORA_ABERTURA = Campo<TSQLTimeStampField>(CdsCaixa, "HORA_ABERTURA");
    CdsCaixaVALOR_ABERTURA = Campo<TFloatField>(CdsCaixa, "VALOR_ABERTURA");
    CdsCaixaIDFUNC = Campo<TIntegerField>(CdsCaixa, "IDFUNC", 0, true);
    CdsCaixaDATA_FECHAMENTO = Campo<TSQLTimeStampField>(CdsCaixa, "DATA_FECHAMENTO");
    CdsCaixaHORA_FECHAMENTO = Campo<TSQLTimeStampField>(CdsCaixa, "HORA_FECHAMENTO");
    CdsCaixaVALOR_FECHAMENTO = Campo<TFloatField>(CdsCaixa, "VALOR_FECHAMENTO");
    CdsCaixaFECHADO = Campo<TStringField>(CdsCaixa, "FECHADO", 1);
    CdsCaixaIDEMPRESA = Campo<TIntegerField>(CdsCaixa, "IDEMPRESA", 0, true);
    CdsCaixaCAIXA = Campo<TStringField>(CdsCaixa, "CAIXA", 3);
    CdsCaixaNUMSERIEFAB = Campo<TStringField>(CdsCaixa, "NUMSERIEFAB", 20);
    CdsCaixaIDOPERADOR = Campo<TIntegerField>(CdsCaixa, "IDOPERADOR", 0, true);
    CdsCaixaVALOR_DINHEIRO = Campo<TFloatField>(CdsCaixa, "VALOR_DINHEIRO");
    CdsCaixaVALOR_CARTAO = Campo<TFloatField>(CdsCaixa, "VALOR_CARTAO");
    CdsCaixaVALOR_CHEQUE = Campo<TFloatField>(CdsCaixa, "VALOR_CHEQUE");
    CdsCaixaVALOR_OUTROS = Campo<TFloatField>(CdsCaixa, "VALOR_OUTROS");

    CdsCaixaMovID = Campo<TIntegerField>(CdsCaixaMov, "ID", 0, true);
    CdsCaixaMovID_CAIXA = Campo<TIntegerField>(CdsCaixaMov, "ID_CAIXA", 0, true);
    CdsCaixaMovDATA_MOV = Campo<TSQLTimeStampField>(CdsCaixaMov, "DATA_MOV");
    CdsCaixaMovHISTORICO = Campo<TStringField>(CdsCaixaMov, "HISTORICO", 60);
    CdsCaixaMovORIGEM = Campo<TStringField>(CdsCaixaMov, "ORIGEM", 20);
    CdsCaixaMovDC = Campo<TStringField>(CdsCaixaMov, "DC", 1);
    CdsCaixaMovVALOR = Campo<TFloatField>(CdsCaixaMov, "VALOR");
    CdsCaixaMovIDFUNC = Campo<TIntegerField>(CdsCaixaMov, "IDFUNC", 0, true);
    CdsCaixaMovIDPEDIDO = Campo<TIntegerField>(CdsCaixaMov, "IDPEDIDO");

    // Append on either dataset runs these handlers, so a new row already has its id and defaults
    // when the caller starts filling fields.
    CdsCaixa->OnNewRecord = [this](TDataSet* ds) { CdsCaixaNewRecord(ds); };
    CdsCaixaMov->OnNewRecord = [this](TDataSet* ds) { CdsCaixaMovNewRecord(ds); };
    CdsContas->BeforePost = [this](TDataSet* ds) { CdsContasBeforePost(ds); };
    CdsContas->AfterApplyUpdates = [this](TDataSet* ds) { CdsContasAfterApplyUpdates(ds); };
}

// Gives a new register its defaults: opened now, zero amounts, not closed. The terminal, the
// employee and the operator are not set here. The caller has to fill them, above all CAIXA, since
// the look-ups by terminal find the row through it.
void TDmPelgrum::CdsCaixaNewRecord(TDataSet*)
{
    CdsCaixaID->SetAsInteger(RetornaProximoID(QStringLiteral("CAIXA")));
    CdsCaixaIDEMPRESA->SetAsInteger(gIDEmpresa);
    CdsCaixaDATA_ABERTURA->SetAsDateTime(DataAtual());
    CdsCaixaHORA_ABERTURA->SetAsDateTime(HoraAtual());
    CdsCaixaVALOR_ABERTURA->SetAsFloat(0);
    CdsCaixaVALOR_FECHAMENTO->SetAsFloat(0);
    // "N" is the value that Dados_Caixa with Aberto and Dados_Caixa_Aberto select on; the daily
    // closing turns it into "S".
    CdsCaixaFECHADO->SetAsString(QStringLiteral("N"));
}

// Ties the new movement to the register current in CdsCaixa, taking its id and its employee.
// CdsCaixa must therefore stand on the right register before a movement is appended.
void TDmPelgrum::CdsCaixaMovNewRecord(TDataSet*)
{
    CdsCaixaMovID->SetAsInteger(RetornaProximoID(QStringLiteral("CAIXA_MOV")));
    CdsCaixaMovID_CAIXA->SetAsInteger(CdsCaixaID->AsInteger());
    CdsCaixaMovDATA_MOV->SetAsDateTime(DataAtual());
    CdsCaixaMovVALOR->SetAsFloat(0);
    CdsCaixaMovIDFUNC->SetAsInteger(CdsCaixaIDFUNC->AsInteger());
}

// Loads this terminal's registers opened on the day of fData. GravaFechamentoCaixaDiario takes a
// false result as nothing to close.
bool TDmPelgrum::Dados_Caixa(TDateTime fData, bool Aberto)
{
    QStringList sql { QStringLiteral("select * from caixa"), QStringLiteral("where caixa.data_abertura = :pData "),
        QStringLiteral("and caixa.caixa = :pCaixa") };
    // Without Aberto the registers already closed on that day are selected as well.
    if (Aberto)
        sql << QStringLiteral("and caixa.fechado = 'N'");
    // The new text goes in before the parameters are bound: pCaixa belongs to this statement and
    // is absent from the one set in CriaDadosCaixa.
    Prepara(CdsCaixa, Qrycaixa, sql);
    // The opening date is compared for equality, so the time is dropped first: 10 March 15:30
    // selects the registers opened on 10 March.
    CdsCaixa->Params().ParamByName(QStringLiteral("pData"))->SetAsDate(DateOf(fData));
    CdsCaixa->Params().ParamByName(QStringLiteral("pCaixa"))->SetAsString(Terminal());
    return Abre(CdsCaixa);
}

// Selects by the closed flag alone, with no date, so a register left open since an earlier day is
// found too. The outcome of Abre is not returned; the caller has to look at CdsCaixa itself.
void TDmPelgrum::Dados_Caixa_Aberto(const QString& pCaixa)
{
    Prepara(CdsCaixa, Qrycaixa,
        { QStringLiteral("select * from caixa"), QStringLiteral("where caixa.fechado = 'N'"),
            QStringLiteral("and caixa.caixa = :pCaixa") });
    // An empty pCaixa stands for this terminal; any other value selects the register of the
    // terminal it names.
    CdsCaixa->Params().ParamByName(QStringLiteral("pCaixa"))->SetAsString(pCaixa.isEmpty() ? Terminal() : pCaixa);
    Abre(CdsCaixa);
}

// fID is a date in spite of its name, and it is bound as passed, time included. The terminal is
// reached through the register each movement belongs to, hence the subselect on caixa.
bool TDmPelgrum::Dados_CaixaMov(TDateTime fID)
{
    Prepara(CdsCaixaMov, QryCaixaMov,
        { QStringLiteral("select * from caixa_mov"), QStringLiteral("where caixa_mov.data_mov = :pData"),
            QStringLiteral("and caixa_mov.id_caixa in (select c.id from caixa c where c.caixa = :pCaixa)") });
    CdsCaixaMov->Params().ParamByName(QStringLiteral("pData"))->SetAsDateTime(fID);
    CdsCaixaMov->Params().ParamByName(QStringLiteral("pCaixa"))->SetAsString(Terminal());
    return Abre(CdsCaixaMov);
}

// Inserts directly, past CdsCaixaMov, so a movement dataset already open does not show the row
// until it is opened again. The register and the employee come from the current row of CdsCaixa,
// which must be loaded beforehand. Database errors do not leave the method: they become false.
bool TDmPelgrum::Grava_MovCaixa(
    const QString& fHistorico, const QString& fOrigem, const QString& fDC, Currency fValor, QString* Erro)
{
    try {
        auto qry = Consulta(
            { "insert into caixa_mov (", "  id,", "  id_caixa,", "  data_mov,", "  historico,", "  origem,", "  dc,",
                "  valor,", "  idfunc,", "  idpedido)", "values (", "  gen_id(caixa_mov_id,1),", "  :id_caixa,",
                "  :data_mov,", "  :historico,", "  :origem,", "  :dc,", "  :valor,", "  :idfunc,", "  :idpedido);" });
        qry->ParamByName(QStringLiteral("id_caixa"))->SetAsInteger(CdsCaixaID->AsInteger());
        qry->ParamByName(QStringLiteral("data_mov"))->SetAsDate(DataAtual());
        qry->ParamByName(QStringLiteral("historico"))->SetAsString(fHistorico.left(50));
        qry->ParamByName(QStringLiteral("origem"))->SetAsString(fOrigem);
        qry->ParamByName(QStringLiteral("dc"))->SetAsString(fDC);
        qry->ParamByName(QStringLiteral("valor"))->SetAsCurrency(fValor);
        qry->ParamByName(QStringLiteral("idfunc"))->SetAsInteger(CdsCaixaIDFUNC->AsInteger());
        // Zero means the movement belongs to no order; the first half of the closing report's
        // query selects on that.
        qry->ParamByName(QStringLiteral("idpedido"))->SetAsInteger(0);
        qry->ExecSQL();
        return true;
    } catch (const Exception& e) {
        // Erro is optional: a caller passing null learns of the failure from the result alone.
        if (Erro)
            *Erro = e.Message();
        return false;
    }
}

// Looks for a register of this terminal without a closing date, whatever day it was opened. The
// inner join also requires its operator to exist in usuarios; otherwise the register is not
// reported.
bool TDmPelgrum::VerificaCaixaAberto(QString& NomeOperador, TDateTime& DataCaixa)
{
    // Both outputs are cleared first, so a false result never leaves the caller with an earlier
    // operator or date.
    DataCaixa = TDateTime();
    NomeOperador.clear();
    // The terminal is bound, never pasted into the text.
    auto qry = Consulta({ "select c.data_abertura,c.idoperador,u.usuario", "from caixa c, usuarios u",
        "where c.idoperador = u.id", "and c.data_fechamento is null", "and c.caixa = :pCaixa" });
    qry->ParamByName(QStringLiteral("pCaixa"))->SetAsString(Terminal());
    qry->Open();
    if (qry->Eof())
        return false;
    DataCaixa = qry->FieldByName(QStringLiteral("data_abertura"))->AsDateTime();
    NomeOperador = qry->FieldByName(QStringLiteral("usuario"))->AsString();
    return true;
}

// True means that no register lacks a closing date, not that one is open. The count yields a row
// even when nothing matches, so no end-of-data test is needed.
bool TDmPelgrum::VerificaUltimoCaixaAberto()
{
    auto qry
        = Consulta({ "select coalesce(count(x.id),0) as ncaixa", "from caixa x", "where x.data_fechamento is null" });
    qry->Open();
    return qry->FieldByName(QStringLiteral("ncaixa"))->AsInteger() <= 0;
}

// Closes the register this terminal opened on the given day, storing the calculated balance beside
// the four amounts the caller passes. Those amounts are stored as given and not compared with the
// balance.
void TDmPelgrum::GravaFechamentoCaixaDiario(
    TDateTime DataFechamento, double Dinheiro, double Cartao, double Cheque, double Outros)
{
    // A zero or negative date stands for today.
    if (DataFechamento <= 0)
        DataFechamento = DataAtual();
    // Only open registers are loaded, so a second call for a day already closed ends here and
    // leaves the stored closing untouched.
    if (!Dados_Caixa(DataFechamento, true))
        return;
    try {
        // The day's totals are calculated before the row is edited, because the closing value
        // below is taken from the credit and debit totals.
        CalculaTotaisCaixaDia(DataFechamento, Terminal());
        CdsCaixa->First();
        if (CdsCaixa->State() != TDataSetState::dsEdit && CdsCaixa->State() != TDataSetState::dsInsert)
            CdsCaixa->Edit();
        CdsCaixaDATA_FECHAMENTO->SetAsDateTime(DataAtual());
        CdsCaixaHORA_FECHAMENTO->SetAsDateTime(HoraAtual());
        // Credits less debits: 500.00 in and 120.00 out store 380.00.
        CdsCaixaVALOR_FECHAMENTO->SetAsCurrency(gTotalCreditoCaixa - gTotalDebitoCaixa);
        CdsCaixaVALOR_DINHEIRO->SetAsCurrency(Currency(Dinheiro));
        CdsCaixaVALOR_CARTAO->SetAsCurrency(Currency(Cartao));
        CdsCaixaVALOR_CHEQUE->SetAsCurrency(Currency(Cheque));
        CdsCaixaVALOR_OUTROS->SetAsCurrency(Currency(Outros));
        // The flag and the closing date have to change together: the Dados_ methods judge an open
        // register by the flag, VerificaCaixaAberto by the missing date.
        CdsCaixaFECHADO->SetAsString(QStringLiteral("S"));
        GravaAlteracoes(CdsCaixa);
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro ao efetuar fechamento!!!"), mtWarning, { mbOK });
    }
}

// Discards the previous report table and builds an empty one in memory. Pointers to the old
// dataset or its fields are invalid after this call.
void TDmPelgrum::CriaTabelaRelCaixa()
{
    delete xCdsRelCaixa;
    xCdsRelCaixa = new TClientDataSet(this);
    xCdsRelCaixa->SetName(QStringLiteral("xCdsRelCaixa"));
    xCdsRelCaixa->FieldDefs().Add(QStringLiteral("DESCRICAO"), TFieldType::ftString, 20);
    xCdsRelCaixa->FieldDefs().Add(QStringLiteral("VL_INFORMADO"), TFieldType::ftFloat);
    xCdsRelCaixa->FieldDefs().Add(QStringLiteral("VL_IMPRESSORA"), TFieldType::ftFloat);
    xCdsRelCaixa->FieldDefs().Add(QStringLiteral("VL_DIVERGENTE"), TFieldType::ftFloat);
    xCdsRelCaixa->CreateDataSet();
    xCdsRelCaixa->EmptyDataSet();
}

// Works in three passes over xCdsRelCaixa: one row per printer total, then the amounts recorded in
// the database filled into the matching rows, then the printout. The printer decides which rows
// exist.
void TDmPelgrum::RelatorioFechamentoCaixa(TDateTime pData)
{
    CriaTabelaRelCaixa();
    // Taken only after the table was rebuilt, since the rebuild deletes the dataset the member
    // pointed to.
    TClientDataSet* rel = xCdsRelCaixa;
    auto linha = [rel](const QString& descricao, double total) {
        rel->Append();
        // Stored in capitals because the Locate further down searches with a description turned to
        // capitals.
        rel->FieldByName(QStringLiteral("DESCRICAO"))->SetAsString(descricao.toUpper());
        rel->FieldByName(QStringLiteral("VL_INFORMADO"))->SetAsFloat(0);
        rel->FieldByName(QStringLiteral("VL_IMPRESSORA"))->SetAsFloat(total);
        rel->FieldByName(QStringLiteral("VL_DIVERGENTE"))->SetAsFloat(0);
        rel->Post();
    };
    // A printer that cannot be read ends the report here, after the message and before any query
    // or printing.
    try {
        TFscECF* ecf = DmFsc->FscECF1;
        ecf->LerTotaisFormaPagamento();
        for (const TFscECFFormaPagamento& f : ecf->FormasPagamento())
            linha(f.Descricao, f.Total);
        ecf->LerTotaisComprovanteNaoFiscal();
        for (const TFscECFComprovanteNaoFiscal& c : ecf->ComprovantesNaoFiscais()) {
            const QString d = c.Descricao.toUpper();
            // Of the non-fiscal receipts only these two enter the report; the printer's other
            // receipt totals are left out.
            if (d == QStringLiteral("SANGRIA") || d == QStringLiteral("SUPRIMENTO"))
                linha(c.Descricao, c.Total);
        }
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, { mbOK });
        return;
    }
    // The date and the terminal are bound; the till rows written through the movement dataset
    // carry no order (null), like those of the insert (0).
    auto qry = Consulta(
        { "select x.historico as descricao,sum(x.valor)", "from caixa c", "inner join caixa_mov x on x.id_caixa = c.id",
            "where c.data_abertura = :pData", "and c.caixa = :pCaixa", "and coalesce(x.idpedido,0) = 0",
            "group by x.historico", "union", "select p.descricao,sum(p.valor - p.troco)", "from caixa c",
            "inner join caixa_mov x on x.id_caixa = c.id", "inner join pedido_formapag p on x.idpedido = p.idpedido",
            "where c.data_abertura = :pData", "and c.caixa = :pCaixa", "group by p.descricao" });
    // The second half of the query takes the change off each payment: 50.00 handed over with 7.50
    // change counts as 42.50. Both halves use the same two parameters.
    qry->ParamByName(QStringLiteral("pData"))->SetAsDate(DateOf(pData));
    qry->ParamByName(QStringLiteral("pCaixa"))->SetAsString(Terminal());
    qry->Open();
    for (; !qry->Eof(); qry->Next()) {
        QString descricao = qry->Fields(0)->AsString().toUpper();
        const int branco = descricao.indexOf(QLatin1Char(' '));
        // Only the first word is kept for the match: "Sangria do turno" becomes "SANGRIA" and
        // meets the printer's row of that name.
        if (branco >= 0)
            descricao = descricao.left(branco);
        // The search has no options, so the description must match exactly. An amount without a
        // printer row is skipped and does not appear in the report.
        if (!rel->Locate(QStringLiteral("DESCRICAO"), descricao, {}))
            continue;
        // Read by position because the sum has no alias in the query.
        const double informado = qry->Fields(1)->AsFloat();
        rel->Edit();
        rel->FieldByName(QStringLiteral("VL_INFORMADO"))->SetAsFloat(informado);
        // Recorded amount less printer total, each brought to two decimals first: 150.00 recorded
        // against 155.00 on the printer gives -5.00. A positive figure means the database holds
        // more than the printer.
        rel->FieldByName(QStringLiteral("VL_DIVERGENTE"))
            ->SetAsCurrency(TruncaValor(2, informado)
                - TruncaValor(2, rel->FieldByName(QStringLiteral("VL_IMPRESSORA"))->AsFloat()));
        rel->Post();
    }
    // When the printer does not open the report nothing is printed and there is nothing to close,
    // but xCdsRelCaixa stays filled.
    if (!PAFECF->Abre_RelatorioGerencial(PAFECF->gIndiceGerencial))
        return;
    // 44 dashes, the same width as the padded title line.
    const QString tracos(44, QLatin1Char('-'));
    PAFECF->ImprimeRelatorioGerencial(tracos);
    PAFECF->ImprimeRelatorioGerencial(QStringLiteral("      RELATORIO DE FECHAMENTO DE CAIXA      "));
    PAFECF->ImprimeRelatorioGerencial(tracos);
    for (rel->First(); !rel->Eof(); rel->Next()) {
        auto valor = [rel](const char* campo) {
            return FormatFloat(QStringLiteral("0.00"), rel->FieldByName(QLatin1String(campo))->AsFloat());
        };
        PAFECF->ImprimeRelatorioGerencial(
            QStringLiteral("Descrição: ") + rel->FieldByName(QStringLiteral("DESCRICAO"))->AsString());
        PAFECF->ImprimeRelatorioGerencial(QStringLiteral("Informado: ") + valor("VL_INFORMADO") + QStringLiteral(" - ")
            + QStringLiteral("Impressora: ") + valor("VL_IMPRESSORA") + QStringLiteral(" - ")
            + QStringLiteral("Divergente: ") + valor("VL_DIVERGENTE"));
    }
    PAFECF->ImprimeRelatorioGerencial(tracos);
    // Ends the report opened above, so it has to follow the last printed line.
    PAFECF->FechaRelatorioGerencial(0);
}
