// The master-data datasets of the main data module: openers, new-record defaults, before-post
// rules, the purchase checks, the product clone, the per-state tax lookup and the state table.
#include "platform/db/SQLStatement.h"
#include "platform/sys/Format.h"
#include "tests/support/DmPelgrumTeste.h"

namespace {

using DmPelgrumCadastros = DmPelgrumTeste;

// A TDateTime counts days in its whole part and the time of day in its fraction, so the date and
// the time are simply added: DiaDoCadastro(9, 22) is 22:00 on 9 December 2026. With the default
// hour and minute the result is midnight, the same value as a date without a time.
TDateTime DiaDoCadastro(int d, int h = 0, int m = 0)
{
    return EncodeDate(2026, 12, d) + EncodeTime(h, m, 0, 0);
}

// ---- Openers ----

class DmPelgrumOS : public DmPelgrumTeste {
protected:
    void SetUp() override
    {
        // The base set-up has to run before the inserts, which work on the database it prepares.
        DmPelgrumTeste::SetUp();
        // Orders on 1, 5 and 10 December (status 0, 2, 5) and on 11 December (status 2).
        Executa(
            "insert into ORD_SERVICO (ID, ID_CONTATO, IDEMPRESA, DATA_OS, STATUS) values (1, 1, 1, '2026-12-01', 0)");
        Executa(
            "insert into ORD_SERVICO (ID, ID_CONTATO, IDEMPRESA, DATA_OS, STATUS) values (2, 1, 1, '2026-12-05', 2)");
        Executa(
            "insert into ORD_SERVICO (ID, ID_CONTATO, IDEMPRESA, DATA_OS, STATUS) values (3, 1, 1, '2026-12-10', 5)");
        // This order lies one day after the period that ends on 10 December in the tests below, so
        // an end date taken too far would bring it in.
        Executa(
            "insert into ORD_SERVICO (ID, ID_CONTATO, IDEMPRESA, DATA_OS, STATUS) values (4, 1, 1, '2026-12-11', 2)");
    }
};

// Order 1 is stored at midnight while the first period starts at 9:30 of the same day, so
// comparing the full date and time would lose it. The opener has to cut both limits down to whole
// days and still keep the last day.
TEST_F(DmPelgrumOS, PeriodWithBothDatesIncludedAndStatusFilter)
{
    TDmPelgrum* dm = Dm();
    // Status 6 or more: every status; the dates' time of day does not matter.
    ASSERT_TRUE(dm->Dados_OS(DiaDoCadastro(1, 9, 30), DiaDoCadastro(10, 18), 6));
    // The index fixes the row order by ID, so the list comparison does not depend on the order in
    // which the opener returns the orders. It is set again after the next opening for the same
    // reason.
    dm->CdsOS->SetIndexFieldNames("ID");
    EXPECT_EQ(Coluna(dm->CdsOS, "ID"), QStringList({ "1", "2", "3" }));
    // Status 2 is matched exactly: orders 2 and 4 stay, while order 1 (status 0) and order 3
    // (status 5) drop out although their dates are inside the period.
    ASSERT_TRUE(dm->Dados_OS(DiaDoCadastro(1), DiaDoCadastro(11), 2));
    dm->CdsOS->SetIndexFieldNames("ID");
    EXPECT_EQ(Coluna(dm->CdsOS, "ID"), QStringList({ "2", "4" }));
    // No order falls on 2, 3 or 4 December. The opener reports an empty result by returning false,
    // not by an exception.
    EXPECT_FALSE(dm->Dados_OS(DiaDoCadastro(2), DiaDoCadastro(4), 6));
    // The one-argument form selects by order ID instead of by period; order 3 is the one stored
    // with status 5.
    ASSERT_TRUE(dm->Dados_OS(3));
    EXPECT_EQ(dm->CdsOSSTATUS->AsInteger(), 5);
}

// The dates are not written into the statement, so another regional date separator (a dot would
// make the database read the month as the day) gives the same orders.
TEST_F(DmPelgrumOS, RegionalDateSeparatorDoesNotChangeThePeriod)
{
    TDmPelgrum* dm = Dm();
    // FormatSettings is global, so the whole record is copied before the separator changes and put
    // back as soon as the call is over.
    const TFormatSettings antes = FormatSettings;
    FormatSettings.DateSeparator = QLatin1Char('.');
    // The result is kept in a variable and asserted after the settings are restored. A failing
    // ASSERT leaves the test function at once, and asserting here directly would then leave the
    // dot separator in force for the tests that follow.
    const bool achou = dm->Dados_OS(DiaDoCadastro(5), DiaDoCadastro(10), 6);
    FormatSettings = antes;
    ASSERT_TRUE(achou);
    dm->CdsOS->SetIndexFieldNames("ID");
    EXPECT_EQ(Coluna(dm->CdsOS, "ID"), QStringList({ "2", "3" }));
}

// Employee 0 stands for all employees, and the done flag is reduced to its first letter in upper
// case, so "nao" finds the rows marked N. Employee 3 with "n" gets row 1 alone: row 2 belongs to
// employee 4 and row 3 is already done.
TEST_F(DmPelgrumCadastros, AppointmentsByPeriodEmployeeAndDoneFlag)
{
    Executa("insert into AGENDA (ID, DATA, IDFUNC, CONCLUIDO) values (1, '2026-12-01', 3, 'N')");
    Executa("insert into AGENDA (ID, DATA, IDFUNC, CONCLUIDO) values (2, '2026-12-02', 4, 'N')");
    Executa("insert into AGENDA (ID, DATA, IDFUNC, CONCLUIDO) values (3, '2026-12-03', 3, 'S')");
    TDmPelgrum* dm = Dm();
    const struct {
        int func;
        const char* concluido;
        QStringList ids;
    } casos[] = {
        { 0, "nao", { "1", "2" } }, // first letter, upper case
        { 0, "S", { "3" } }, { 3, "n", { "1" } }, { 4, "s", {} }, { 0, "'", {} }, // a quote is only a character
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.concluido);
        // The return value must agree with the rows: true when the case expects at least one ID,
        // false when its list is empty.
        EXPECT_EQ(dm->Dados_Agenda(c.func, DiaDoCadastro(1), DiaDoCadastro(3), c.concluido), !c.ids.isEmpty());
        // An empty result still leaves the dataset open, so the index and the column can be used
        // for the cases without rows as well.
        dm->CdsAgenda->SetIndexFieldNames("ID");
        EXPECT_EQ(Coluna(dm->CdsAgenda, "ID"), c.ids);
    }
}

// No index is set in this test, so the alphabetical order of the descriptions has to come from the
// opener itself; the rows are inserted in another order to make that visible. Kind -1 means every
// kind, and ID 0 means no selection by ID.
TEST_F(DmPelgrumCadastros, ClassificationsByIdKindAndList)
{
    Executa("insert into CLASSIFICACAO (ID, DESCRICAO, TIPO_MOVIMENTO, APROPRIAR_ICMS_AP, EXIBE_LISTA) "
            "values (7, 'VENDA BALCAO', 1, 'N', 'S')");
    Executa("insert into CLASSIFICACAO (ID, DESCRICAO, TIPO_MOVIMENTO, APROPRIAR_ICMS_AP, EXIBE_LISTA) "
            "values (8, 'COMPRA', 0, 'N', 'S')");
    Executa("insert into CLASSIFICACAO (ID, DESCRICAO, TIPO_MOVIMENTO, APROPRIAR_ICMS_AP, EXIBE_LISTA) "
            "values (9, 'DEVOLUCAO', 1, 'N', 'N')");
    Executa("insert into CLASSIFICACAO (ID, DESCRICAO, TIPO_MOVIMENTO, APROPRIAR_ICMS_AP, EXIBE_LISTA) "
            "values (10, 'ATACADO', 1, 'N', 'S')");
    TDmPelgrum* dm = Dm();
    // With ID 7 the requested kind 0 is ignored, since that row has kind 1. Without an ID the list
    // flag narrows the result: for kind 1 it removes DEVOLUCAO, whose EXIBE_LISTA is N.
    const struct {
        int tipo, id;
        bool lista;
        QStringList descricoes;
    } casos[] = {
        { 1, 0, false, { "ATACADO", "DEVOLUCAO", "VENDA BALCAO" } },
        { 1, 0, true, { "ATACADO", "VENDA BALCAO" } },
        { 0, 7, false, { "VENDA BALCAO" } },
        { 1, 8, true, { "COMPRA" } }, // the id wins over kind and list
        { -1, 0, false, { "ATACADO", "COMPRA", "DEVOLUCAO", "VENDA BALCAO" } },
        { -1, 0, true, { "ATACADO", "COMPRA", "VENDA BALCAO" } },
        { 2, 0, false, {} },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.tipo << "," << c.id << "," << c.lista);
        EXPECT_EQ(dm->Dados_PedidoClassificacao(c.tipo, c.id, c.lista), !c.descricoes.isEmpty());
        EXPECT_EQ(Coluna(dm->CdsPedidoClass, "DESCRICAO"), c.descricoes);
    }
}

// Several tables get their rows in the reverse of the expected order, such as CST 060 before 000
// and worked hours 2 before 1. The list comparisons without an index therefore check the sorting
// done by the openers as well as the selection.
TEST_F(DmPelgrumCadastros, OtherOpenersReadTheirTables)
{
    Executa("insert into FORMA_PAGTO (ID, DESCRICAO, ATIVO, FORMA_PAGTO) values (1, 'DINHEIRO', 'T', '0')");
    Executa("insert into FORMA_PAGTO (ID, DESCRICAO, ATIVO, FORMA_PAGTO) values (2, 'CHEQUE', 'F', '0')");
    Executa("insert into BANCOS (ID, NOME_BANCO) values (1, 'BANCO')");
    Executa("insert into BANDEIRAS_TEF (CODIGO, DESCRICAO) values (1, 'VISA')");
    Executa("insert into CONTADOR (ID, CONTABILIDADE) values (1, 'A')");
    Executa("insert into CONTADOR (ID, CONTABILIDADE) values (2, 'B')");
    Executa("insert into CST (CODIGO, DESCRICAO) values ('060', 'ST')");
    Executa("insert into CST (CODIGO, DESCRICAO) values ('000', 'TRIB')");
    Executa("insert into CSOSN (CODIGO, DESCRICAO) values ('102', 'SN')");
    Executa("insert into CFOP (CFCOD, CFNOME) values ('5405', 'ST')");
    Executa("insert into CFOP (CFCOD, CFNOME) values ('5102', 'VENDA')");
    Executa("insert into CENTROCUSTO (ID, DESCRICAO, ATIVO) values (1, 'LOJA', 'T')");
    Executa("insert into CENTROCUSTO (ID, DESCRICAO, ATIVO) values (2, 'DEPOSITO', 'T')");
    Executa("insert into PLANOCONTA (ID, DESCRICAO, TIPO_CONTA, ATIVO) values (1, 'RECEITAS', 'M', 'T')");
    Executa("insert into PLANOCONTA (ID, DESCRICAO, TIPO_CONTA, ATIVO) values (2, 'VENDAS', 'A', 'T')");
    Executa("insert into PLANOCONTA (ID, DESCRICAO, TIPO_CONTA, ATIVO) values (3, 'ANTIGA', 'M', 'F')");
    Executa("insert into CNAE (SECAO, DIVISAO, GRUPO, CLASSE, SUBCLASSE, DENOMINACAO) "
            "values ('G', '47', '47.1', '47.13-0', '4713-0/02', 'LOJAS DE VARIEDADES')");
    Executa("insert into OS_HORAS (ID, ID_OS, ID_FUNCIONARIO) values (2, 9, 1)");
    Executa("insert into OS_HORAS (ID, ID_OS, ID_FUNCIONARIO) values (1, 9, 1)");
    Executa("insert into OS_HORAS (ID, ID_OS, ID_FUNCIONARIO) values (3, 8, 1)");
    Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO) values (1, 4, 1)");
    Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO) values (2, 5, 1)");
    TDmPelgrum* dm = Dm();

    ASSERT_TRUE(dm->Dados_FormaPagto());
    EXPECT_EQ(Coluna(dm->CdsFormaPag, "DESCRICAO"), QStringList({ "CHEQUE", "DINHEIRO" })); // inactive too
    EXPECT_TRUE(dm->Dados_Banco());
    EXPECT_TRUE(dm->Dados_Bandeiras());
    ASSERT_TRUE(dm->Dados_Contador());
    EXPECT_EQ(dm->CdsContador->RecordCount(), 2);
    // The same opener with an ID closes in on one row, replacing the two rows of the call before
    // it. The cost centres and the chart of accounts below are checked in the same pair of ways.
    ASSERT_TRUE(dm->Dados_Contador(2));
    EXPECT_EQ(Coluna(dm->CdsContador, "CONTABILIDADE"), QStringList({ "B" }));
    ASSERT_TRUE(dm->Dados_CST());
    EXPECT_EQ(Coluna(dm->CdsCST, "CODIGO"), QStringList({ "000", "060" }));
    EXPECT_TRUE(dm->Dados_CSOSN());
    ASSERT_TRUE(dm->Dados_CFOP());
    EXPECT_EQ(Coluna(dm->CdsCFOP, "CFCOD"), QStringList({ "5102", "5405" }));
    ASSERT_TRUE(dm->Dados_CentroCusto());
    EXPECT_EQ(dm->CdsCentroCusto->RecordCount(), 2);
    ASSERT_TRUE(dm->Dados_CentroCusto(2));
    EXPECT_EQ(Coluna(dm->CdsCentroCusto, "DESCRICAO"), QStringList({ "DEPOSITO" }));
    ASSERT_TRUE(dm->Dados_PlanoConta());
    // Three rows means that the inactive account ANTIGA is included here.
    EXPECT_EQ(dm->CdsPlanoConta->RecordCount(), 3);
    ASSERT_TRUE(dm->Dados_PlanoConta(2));
    EXPECT_EQ(Coluna(dm->CdsPlanoConta, "DESCRICAO"), QStringList({ "VENDAS" }));
    // This opener keeps accounts that are both of type M and active: VENDAS is of type A and
    // ANTIGA is inactive, so RECEITAS is what remains.
    ASSERT_TRUE(dm->Dados_PNMaster());
    EXPECT_EQ(Coluna(dm->CdsPNMaster, "DESCRICAO"), QStringList({ "RECEITAS" }));
    ASSERT_TRUE(dm->Dados_CNAE("4713-0/02"));
    EXPECT_EQ(dm->CdsCNAEDENOMINACAO->AsString(), "LOJAS DE VARIEDADES");
    EXPECT_FALSE(dm->Dados_CNAE("4713-0/01"));
    ASSERT_TRUE(dm->Dados_OSHoras(9));
    EXPECT_EQ(Coluna(dm->CdsOSHoras, "ID"), QStringList({ "1", "2" }));
    ASSERT_TRUE(dm->Dados_ComprasItens(5));
    EXPECT_EQ(Coluna(dm->CdsComprasItens, "ID"), QStringList({ "2" }));
    // Item 2 refers to purchase 5, but COMPRAS has no such row. The purchase opener looks at its
    // own table and returns false even though items exist.
    EXPECT_FALSE(dm->Dados_Compras(5));
    EXPECT_FALSE(dm->Dados_TabelaComissao(5));
}

// ---- New-record defaults ----

TEST_F(DmPelgrumCadastros, NewRowsTakeTheirTableGeneratorAndDefaults)
{
    TDmPelgrum* dm = Dm();
    // The company is set before any row is appended, because the new-record defaults copy it at
    // that moment; the service order is expected to carry 3.
    gIDEmpresa = 3;
    // The order of the cases matters: the service order comes before its hours and the purchase
    // before its items. The child rows take their parent ID from the row being inserted in the
    // parent dataset, which must already have its number.
    const struct {
        TClientDataSet* cds;
        const char* gerador;
        TField* id;
    } casos[] = {
        { dm->CdsAgenda, "AGENDA_ID", dm->CdsAgendaID },
        { dm->CdsBancos, "BANCOS_ID", dm->CdsBancosID },
        { dm->CdsPedidoClass, "CLASSIFICACAO_ID", dm->CdsPedidoClassID },
        { dm->CdsFormaPag, "FORMA_PAGTO_ID", dm->CdsFormaPagID },
        { dm->CdsContador, "CONTADOR_ID", dm->CdsContadorID },
        { dm->CdsOS, "ORD_SERVICO_ID", dm->CdsOSID },
        { dm->CdsOSHoras, "OS_HORAS_ID", dm->CdsOSHorasID },
        { dm->CdsCompras, "COMPRAS_ID", dm->CdsComprasID },
        { dm->CdsComprasItens, "COMPRAS_ITENS_ID", dm->CdsComprasItensID },
        { dm->CdsTabelaComissao, "TABELA_COMISSAO_ID", dm->CdsTabelaComissaoID },
        { dm->CdsCentroCusto, "CENTROCUSTO_ID", dm->CdsCentroCustoID },
        { dm->CdsPlanoConta, "PLANOCONTA_ID", dm->CdsPlanoContaID },
    };
    // Append needs an open dataset, so everything is opened first. The tables hold no rows here,
    // and the false that the openers return for an empty result is of no interest.
    dm->Dados_OS(0);
    dm->Dados_OSHoras(0);
    dm->Dados_Compras(0);
    dm->Dados_ComprasItens(0);
    dm->Dados_Agenda(0, DiaDoCadastro(1), DiaDoCadastro(1), "N");
    dm->Dados_Banco();
    dm->Dados_PedidoClassificacao(0, 0, false);
    dm->Dados_FormaPagto();
    dm->Dados_Contador();
    dm->Dados_TabelaComissao(0);
    dm->Dados_CentroCusto();
    dm->Dados_PlanoConta();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.gerador);
        // The generator is read just before the append, so the new ID must be the next value of
        // the generator of that table. A number drawn from another table's generator, or two
        // numbers drawn for one row, would show up as a difference.
        const int antes = Gerador(c.gerador);
        // The rows are neither posted nor cancelled. They stay in insert state after the loop,
        // which lets the checks below read the defaults and lets the child rows see their parents.
        c.cds->Append();
        EXPECT_EQ(c.id->AsInteger(), antes + 1);
    }

    // The expected moment is a fixed 10 December 2026, 14:05:09, so the defaults have to be taken
    // from a clock that stands there. Date and time go to separate fields and are compared
    // separately.
    const TDateTime hoje = EncodeDate(2026, 12, 10);
    const TDateTime agora = EncodeTime(14, 5, 9, 0);
    EXPECT_EQ(dm->CdsAgendaIDFUNC->AsInteger(), 0);
    EXPECT_EQ(dm->CdsAgendaDATA->AsDateTime(), hoje);
    EXPECT_EQ(dm->CdsAgendaHORA->AsDateTime(), agora);
    EXPECT_EQ(dm->CdsAgendaCONCLUIDO->AsString(), "N");
    EXPECT_EQ(dm->CdsPedidoClassTIPO_MOVIMENTO->AsInteger(), 0);
    EXPECT_EQ(dm->CdsFormaPagATIVO->AsString(), "T");
    EXPECT_EQ(dm->CdsOSIDEMPRESA->AsInteger(), 3);
    EXPECT_EQ(dm->CdsOSDATA_OS->AsDateTime(), hoje);
    EXPECT_EQ(dm->CdsOSHORA_OS->AsDateTime(), agora);
    EXPECT_EQ(dm->CdsOSSTATUS->AsInteger(), 0);
    for (TField* f :
        { dm->CdsOSVALOR_COBRADO, dm->CdsOSDESCONTO, dm->CdsOSACRESCIMO, dm->CdsOSOUTROS, dm->CdsOSVALOR_PAGO }) {
        // A null field also reads as 0 through AsFloat, so the null check is what tells a stored
        // zero from a value that was left out.
        EXPECT_FALSE(f->IsNull()) << f->FieldName().toStdString();
        EXPECT_EQ(f->AsFloat(), 0);
    }
    // The worked hours belong to the service order being started.
    EXPECT_EQ(dm->CdsOSHorasID_OS->AsInteger(), dm->CdsOSID->AsInteger());
    EXPECT_EQ(dm->CdsOSHorasDATA_OS->AsDateTime(), hoje);
    EXPECT_EQ(dm->CdsOSHorasDATA_TRAB->AsDateTime(), hoje);
    EXPECT_EQ(dm->CdsComprasItensIDCOMPRA->AsInteger(), dm->CdsComprasID->AsInteger());
    EXPECT_EQ(dm->CdsComprasItensCANCELADO->AsString(), "N");
    for (TField* f : { dm->CdsComprasItensVALOR, dm->CdsComprasItensBASE_ICMS, dm->CdsComprasItensVALOR_IPI,
             dm->CdsComprasItensALIQ_COFINS, dm->CdsComprasItensMVA, dm->CdsComprasItensREDUCAO_BASE })
        EXPECT_FALSE(f->IsNull()) << f->FieldName().toStdString();
    // Unlike the amounts above, the quantity gets no default and stays null until somebody enters
    // it.
    EXPECT_TRUE(dm->CdsComprasItensQUANTIDADE->IsNull());
    EXPECT_EQ(dm->CdsCentroCustoATIVO->AsString(), "T");
    EXPECT_EQ(dm->CdsPlanoContaATIVO->AsString(), "T");
}

// The test does not post the row itself: it is still in insert state when it reaches
// GravaAlteracoes, which must therefore post it and write it to the database. The query asks for
// ATIVO = 'T' too, so it finds the row only if the default was saved with it.
TEST_F(DmPelgrumCadastros, NewRowSavedThroughTheCommitHelperLandsInItsTable)
{
    TDmPelgrum* dm = Dm();
    dm->Dados_FormaPagto();
    dm->CdsFormaPag->Append();
    const int id = dm->CdsFormaPagID->AsInteger();
    dm->CdsFormaPagDESCRICAO->SetAsString("PIX");
    dm->CdsFormaPagFORMA_PAGTO->SetAsString("0");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsFormaPag));
    EXPECT_EQ(
        Valor(QString("select DESCRICAO from FORMA_PAGTO where ID = %1 and ATIVO = 'T'").arg(id)).toString(), "PIX");
}

// ---- Service orders ----

TEST_F(DmPelgrumCadastros, WorkedHoursStoreTheSpanAsATimeOfDay)
{
    TDmPelgrum* dm = Dm();
    Executa("insert into ORD_SERVICO (ID, ID_CONTATO, IDEMPRESA) values (1, 1, 1)");
    // The order is opened before its hours because each new row of hours takes its ID_OS from the
    // current order. The count at the end relies on this, as the loop does not fill that field.
    dm->Dados_OS(1);
    dm->Dados_OSHoras(1);
    const struct {
        TDateTime inicio, fim;
        TDateTime gasto;
    } casos[] = {
        { EncodeTime(8, 0, 0, 0), EncodeTime(10, 30, 0, 0), EncodeTime(2, 30, 0, 0) },
        { EncodeTime(10, 30, 0, 0), EncodeTime(8, 0, 0, 0), EncodeTime(2, 30, 0, 0) }, // reversed: the absolute span
        { DiaDoCadastro(9, 22), DiaDoCadastro(10, 1, 15), EncodeTime(3, 15, 0, 0) }, // across midnight with dates
        { EncodeTime(9, 0, 0, 0), EncodeTime(9, 0, 0, 0), TDateTime(0) },
    };
    // The span is worked out while the row is posted. For the third case, 22:00 on the 9th to
    // 01:15 on the 10th gives 2 hours up to midnight plus 1:15, so 3:15; without the dates the
    // same clock times would give 20:45.
    for (const auto& c : casos) {
        dm->CdsOSHoras->Append();
        dm->CdsOSHorasID_FUNCIONARIO->SetAsInteger(1);
        dm->CdsOSHorasHORA_INICIO->SetAsDateTime(c.inicio);
        dm->CdsOSHorasHORA_FIM->SetAsDateTime(c.fim);
        dm->CdsOSHoras->Post();
        EXPECT_EQ(
            FormatDateTime("hh:nn:ss", dm->CdsOSHorasTEMPO_GASTO->AsDateTime()), FormatDateTime("hh:nn:ss", c.gasto));
        // The text above shows hours, minutes and seconds but hides whole days, so the value
        // itself is compared too.
        EXPECT_EQ(dm->CdsOSHorasTEMPO_GASTO->AsDateTime(), c.gasto);
    }
    ASSERT_TRUE(GravaAlteracoes(dm->CdsOSHoras));
    // Day zero of TDateTime is 30 December 1899, so a bare time of 2:30 is stored with that date.
    // Two rows match, the normal span and the reversed one.
    EXPECT_EQ(
        Valor("select count(*) from OS_HORAS where ID_OS = 1 and TEMPO_GASTO = '1899-12-30 02:30:00'").toInt(), 2);
}

TEST_F(DmPelgrumCadastros, ClosedServiceOrderSumsItsHoursAndJoinsTheWorkDone)
{
    Executa("insert into ORD_SERVICO (ID, ID_CONTATO, IDEMPRESA, STATUS) values (1, 1, 1, 0)");
    Executa("insert into OS_HORAS (ID, ID_OS, ID_FUNCIONARIO, TEMPO_GASTO, REALIZADO) "
            "values (1, 1, 1, '1899-12-30 02:30:00', 'Troca de peça. ')");
    Executa("insert into OS_HORAS (ID, ID_OS, ID_FUNCIONARIO, TEMPO_GASTO, REALIZADO) "
            "values (2, 1, 1, '1899-12-30 01:15:00', 'Teste final.')");
    TDmPelgrum* dm = Dm();

    // Open but not closed, hours not opened: nothing is filled in.
    ASSERT_TRUE(dm->Dados_OS(1));
    // The first edit posts an order of status 0, which shows that the totals are tied to closing
    // and not to every post.
    dm->CdsOS->Edit();
    dm->CdsOSCONTATO->SetAsString("CLIENTE");
    dm->CdsOS->Post();
    EXPECT_TRUE(dm->CdsOSTEMPO_GASTO->IsNull());
    EXPECT_TRUE(dm->CdsOSREALIZADO->IsNull());

    // Closed (status 5) with its hours open.
    ASSERT_TRUE(dm->Dados_OSHoras(1));
    dm->CdsOS->Edit();
    dm->CdsOSSTATUS->SetAsInteger(5);
    // Saving posts the pending edit, and the post fills in the totals: 2:30 plus 1:15 gives 3:45.
    // The texts are joined in row order with nothing put between them; the space in the result
    // comes from the end of the first text.
    ASSERT_TRUE(GravaAlteracoes(dm->CdsOS));
    EXPECT_EQ(FormatDateTime("hh:nn:ss", dm->CdsOSTEMPO_GASTO->AsDateTime()), "03:45:00");
    EXPECT_EQ(dm->CdsOSREALIZADO->AsString(), "Troca de peça. Teste final.");
    EXPECT_EQ(Valor("select REALIZADO from ORD_SERVICO where ID = 1").toString(), "Troca de peça. Teste final.");
}

// ---- Purchases ----

TEST_F(DmPelgrumCadastros, NewPurchaseTakesTheConfiguredDefaults)
{
    TDmPelgrum* dm = Dm();
    gIDEmpresa = 4;
    // The configured classification and payment means have to be in place before the append, since
    // the new-record defaults read them then. Later changes by the user remain possible, as they
    // are ordinary field values.
    dm->sIDClassCompra = 12;
    dm->sIDFPCompra = 13;
    dm->Dados_Compras(0);
    dm->CdsCompras->Append();
    EXPECT_EQ(dm->CdsComprasIDEMPRESA->AsInteger(), 4);
    EXPECT_EQ(dm->CdsComprasDATA_COMPRA->AsDateTime(), EncodeDate(2026, 12, 10));
    EXPECT_EQ(dm->CdsComprasHORA_COMPRA->AsDateTime(), EncodeTime(14, 5, 9, 0));
    for (TField* f : { dm->CdsComprasVALOR, dm->CdsComprasDESCONTO, dm->CdsComprasACRESCIMO,
             dm->CdsComprasOUTRAS_DESPESAS, dm->CdsComprasVALOR_TOTAL })
        EXPECT_FALSE(f->IsNull()) << f->FieldName().toStdString();
    EXPECT_EQ(dm->CdsComprasCONFIRMADA->AsString(), "N");
    EXPECT_EQ(dm->CdsComprasCANCELADO->AsString(), "N");
    EXPECT_EQ(dm->CdsComprasID_CLASSIFICACAO->AsInteger(), 12);
    EXPECT_EQ(dm->CdsComprasID_FORMAPAG->AsInteger(), 13);
}

TEST_F(DmPelgrumCadastros, NoNewPurchaseInAClosedMonth)
{
    gIDEmpresa = 4;
    Executa("insert into FECHAMENTO_EST (ID, MES, ANO, IDEMPRESA) values (1, '12', '2026', 4)");
    TDmPelgrum* dm = Dm();
    dm->Dados_Compras(0);
    // The generator value is kept to show that a refused purchase uses up no number: the month is
    // checked before an ID is drawn.
    const int gerador = Gerador("COMPRAS_ID");
    // The expected dialog is registered before the call that shows it. The closing is for month 12
    // of 2026 and company 4, which matches both the current date of the test and gIDEmpresa.
    FDialogos.Expect(mtWarning, "Não é permitido movimentação de pedidos para o mes fechado!!!");
    // EAbort is the exception that stops an operation without a further message. Raised while the
    // new record is being prepared, it makes Append fall back to browse state with no row left
    // behind.
    EXPECT_THROW(dm->CdsCompras->Append(), EAbort);
    EXPECT_EQ(dm->CdsCompras->State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(dm->CdsCompras->IsEmpty());
    EXPECT_EQ(Gerador("COMPRAS_ID"), gerador);

    // Another company's closing does not count.
    gIDEmpresa = 5;
    dm->CdsCompras->Append();
    EXPECT_EQ(dm->CdsCompras->State(), TDataSetState::dsInsert);
}

TEST_F(DmPelgrumCadastros, PurchaseRequiredFields)
{
    TDmPelgrum* dm = Dm();
    dm->Dados_Compras(0);
    struct TCaso {
        const char* nome;
        int fornecedor, classificacao, tipodoc, formapag;
        bool nuloTipoDoc;
        bool ok;
    };
    // Zero is a valid document kind, as the complete case shows, but a missing supplier,
    // classification or payment means is also written as 0. For the document kind the check must
    // therefore look at null separately, because a null field reads as 0 too.
    const TCaso casos[] = {
        { "complete", 5, 1, 0, 2, false, true },
        { "no supplier", 0, 1, 0, 2, false, false },
        { "no classification", 5, 0, 0, 2, false, false },
        { "negative document kind", 5, 1, -1, 2, false, false },
        { "no document kind", 5, 1, 0, 2, true, false },
        { "no payment means", 5, 1, 0, 0, false, false },
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nome);
        dm->CdsCompras->Append();
        dm->CdsComprasIDFORNECEDOR->SetAsInteger(c.fornecedor);
        // The classification and payment means are written in every case, so a value filled in by
        // the new-record defaults cannot hide a missing one.
        dm->CdsComprasID_CLASSIFICACAO->SetAsInteger(c.classificacao);
        if (c.nuloTipoDoc)
            dm->CdsComprasTIPODOC->Clear();
        else
            dm->CdsComprasTIPODOC->SetAsInteger(c.tipodoc);
        dm->CdsComprasID_FORMAPAG->SetAsInteger(c.formapag);
        if (c.ok) {
            EXPECT_TRUE(dm->VerificaCamposCompra());
        } else {
            FDialogos.Expect(mtWarning, "Os campos indicados com * são de preenchimento obrigatórios.");
            EXPECT_THROW(dm->VerificaCamposCompra(), EAbort);
        }
        // The row is dropped whether or not the check passed. Appending while another row is still
        // being inserted would post that row first.
        dm->CdsCompras->Cancel();
    }
    // A null supplier is missing too.
    dm->CdsCompras->Append();
    dm->CdsComprasID_CLASSIFICACAO->SetAsInteger(1);
    dm->CdsComprasTIPODOC->SetAsInteger(0);
    dm->CdsComprasID_FORMAPAG->SetAsInteger(2);
    FDialogos.Expect(mtWarning, "Os campos indicados com * são de preenchimento obrigatórios.");
    EXPECT_THROW(dm->VerificaCamposCompra(), EAbort);
}

// The purchase gives the supplier and the issue date, and the item gives the product and the
// price. Saving the item must update the price row for product 30 and supplier 5 alone; the row of
// supplier 6 for the same product is there to catch a filter on the product only.
TEST_F(DmPelgrumCadastros, PurchaseItemUpdatesTheSupplierLastPrice)
{
    Executa("insert into COMPRAS (ID, IDFORNECEDOR, ID_CLASSIFICACAO, IDEMPRESA, DATA_EMISSAO) "
            "values (1, 5, 1, 1, '2026-12-08')");
    Executa("insert into PRODUTO_FORNECEDOR (ID, IDPRODUTO, IDFORNECEDOR, VALOR_COMPRA) values (1, 30, 5, 9)");
    Executa("insert into PRODUTO_FORNECEDOR (ID, IDPRODUTO, IDFORNECEDOR, VALOR_COMPRA) values (2, 30, 6, 9)");
    TDmPelgrum* dm = Dm();
    // The purchase must be the current row before an item is appended, because the item takes its
    // purchase ID from it.
    ASSERT_TRUE(dm->Dados_Compras(1));
    dm->Dados_ComprasItens(1);
    dm->CdsComprasItens->Append();
    EXPECT_EQ(dm->CdsComprasItensIDCOMPRA->AsInteger(), 1);
    dm->CdsComprasItensIDPRODUTO->SetAsInteger(30);
    dm->CdsComprasItensVALOR->SetAsFloat(10.25);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsComprasItens));
    EXPECT_EQ(Valor("select VALOR_COMPRA from PRODUTO_FORNECEDOR where ID = 1").toDouble(), 10.25);
    // The date of the last purchase is the issue date, 8 December, and not the day of the test.
    // Both sides are cast to a date by the database, so they are turned into text in the same way;
    // RDB$DATABASE is the Firebird system table with a single row.
    EXPECT_EQ(Valor("select cast(DATA_ULTCOMPRA as date) from PRODUTO_FORNECEDOR where ID = 1").toString(),
        Valor("select cast('2026-12-08' as date) from RDB$DATABASE").toString());
    EXPECT_EQ(Valor("select VALOR_COMPRA from PRODUTO_FORNECEDOR where ID = 2").toDouble(), 9);
    EXPECT_EQ(Valor("select count(*) from COMPRAS_ITENS where IDCOMPRA = 1").toInt(), 1);
}

// ---- Products ----

TEST_F(DmPelgrumCadastros, CompositeProductRowNeedsAComponentAndTakesItsDescription)
{
    Executa("insert into PRODUTOS (ID, DESCRICAO) values (40, 'PARAFUSO 6MM')");
    TDmPelgrum* dm = Dm();
    // The handler receives its dataset as a parameter, so a small dataset in memory with the
    // fields it uses is enough. Connecting it as BeforePost runs it through a real Post, including
    // the state that a refusal leaves behind.
    TClientDataSet composto;
    composto.FieldDefs().Add("ID", TFieldType::ftInteger);
    composto.FieldDefs().Add("ID_PRODUTO", TFieldType::ftInteger);
    composto.FieldDefs().Add("DESCRICAO", TFieldType::ftString, 50);
    composto.CreateDataSet();
    composto.BeforePost = [dm](TDataSet* ds) { dm->ProdutoCompostoBeforePost(ds); };

    for (const QVariant& produto : { QVariant(), QVariant(0), QVariant(-3) }) {
        composto.Append();
        composto.FieldByName("ID_PRODUTO")->SetValue(produto);
        FDialogos.Expect(mtWarning, "É necessário informar o produto. verifique!!!");
        EXPECT_THROW(composto.Post(), EAbort);
        // A refusal before the post leaves the row in insert state, so the user could still
        // correct it; the test cancels it to start the next value with a new row.
        EXPECT_EQ(composto.State(), TDataSetState::dsInsert);
        composto.Cancel();
    }
    composto.Append();
    composto.FieldByName("ID_PRODUTO")->SetAsInteger(40);
    // The test does not set the description. It is read from product 40 during the post.
    composto.Post();
    EXPECT_EQ(composto.FieldByName("DESCRICAO")->AsString(), "PARAFUSO 6MM");
}

TEST_F(DmPelgrumCadastros, TaxOfAProductForAState)
{
    Executa("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF, CST, CFOP, ALIQUOTA, REDUCAO_BASE) "
            "values (1, 30, 'SP', '020', '5102', 18, 33.33)");
    Executa("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF, CST, CFOP, ALIQUOTA, REDUCAO_BASE) "
            "values (2, 30, 'RJ', '000', '6102', 12, 0)");
    TDmPelgrum* dm = Dm();
    // The outputs start with values that no row contains, so an output that the lookup failed to
    // write would be noticed.
    QString cst = "x", cfop = "x";
    double aliquota = -1, reducao = -1;
    dm->RetornaCSTCFOPItemCompra(cst, cfop, aliquota, reducao, "SP", 30);
    EXPECT_EQ(cst, "020");
    EXPECT_EQ(cfop, "5102");
    EXPECT_EQ(aliquota, 18);
    EXPECT_EQ(reducao, 33.33);
    dm->RetornaCSTCFOPItemCompra(cst, cfop, aliquota, reducao, "RJ", 30);
    EXPECT_EQ(cfop, "6102");
    EXPECT_EQ(aliquota, 12);

    // No row: empty texts and zeros; a quote in the state is only a character.
    for (const char* uf : { "MG", "SP' or '1'='1" }) {
        // The earlier calls left real values in the outputs. They are spoiled again before each
        // lookup, so the empty texts and zeros must come from this call and not from the start
        // values.
        cst = cfop = "x";
        aliquota = reducao = -1;
        dm->RetornaCSTCFOPItemCompra(cst, cfop, aliquota, reducao, uf, 30);
        EXPECT_EQ(cst, "") << uf;
        EXPECT_EQ(cfop, "") << uf;
        EXPECT_EQ(aliquota, 0) << uf;
        EXPECT_EQ(reducao, 0) << uf;
    }
}

// A product of colour 1 and size 2.
class DmPelgrumGrade : public DmPelgrumTeste {
protected:
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        Executa("insert into PRODUTOS (ID, DESCRICAO, PRECO_VENDA, ESTOQUE, ID_COR, ID_TAMANHO) "
                "values (50, 'CAMISETA', 39.9, 12, 1, 2)");
    }
};

TEST_F(DmPelgrumGrade, ColourAndSizeOfAProduct)
{
    TDmPelgrum* dm = Dm();
    // The first call matches on all three values; each of the others changes just one of them, so
    // leaving out the size, the colour or the product would turn one into true.
    EXPECT_TRUE(dm->VerificaProdutoGrade(50, 1, 2));
    EXPECT_FALSE(dm->VerificaProdutoGrade(50, 1, 3));
    EXPECT_FALSE(dm->VerificaProdutoGrade(50, 2, 2));
    EXPECT_FALSE(dm->VerificaProdutoGrade(51, 1, 2));
}

TEST_F(DmPelgrumGrade, CloneIsANewProductOfTheOtherColourAndSize)
{
    TDmPelgrum* dm = Dm();
    const int gerador = Gerador("PRODUTOS_ID");
    // The clone takes colour 3 and size 4 and keeps the description and price, but starts with a
    // stock of 0: the 12 pieces belong to the original and must not be counted twice.
    const int copia = dm->ClonarProdutoCodTamanho(50, 3, 4);
    EXPECT_EQ(copia, gerador + 1);
    EXPECT_TRUE(dm->VerificaProdutoGrade(copia, 3, 4));
    EXPECT_EQ(Valor(QString("select DESCRICAO from PRODUTOS where ID = %1").arg(copia)).toString(), "CAMISETA");
    EXPECT_EQ(Valor(QString("select PRECO_VENDA from PRODUTOS where ID = %1").arg(copia)).toDouble(), 39.9);
    EXPECT_EQ(Valor(QString("select ESTOQUE from PRODUTOS where ID = %1").arg(copia)).toDouble(), 0);
    // The original is untouched.
    EXPECT_TRUE(dm->VerificaProdutoGrade(50, 1, 2));
    EXPECT_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 50").toDouble(), 12);

    // An unknown product gives 0 instead of a new ID and adds no row, so the table still holds two
    // products, the original and the first clone.
    EXPECT_EQ(dm->ClonarProdutoCodTamanho(51, 3, 4), 0);
    EXPECT_EQ(Valor("select count(*) from PRODUTOS").toInt(), 2);
}

// ---- States ----

TEST_F(DmPelgrumCadastros, StateTable)
{
    TDmPelgrum* dm = Dm();
    const struct {
        const char* uf;
        const char* codigo;
        const char* nome;
    } casos[] = {
        { "AM", "13", "AMAZONAS" },
        { "AC", "12", "ACRE" },
        { "RR", "14", "RORAIMA" },
        { "RO", "11", "RONDONIA" },
        { "RN", "24", "RIO GRANDE DO NORTE" },
        { "RS", "43", "RIO GRANDE DO SUL" },
        { "GO", "52", "GOIAS" },
        { "MG", "31", "MINAS GERAIS" },
        { "RJ", "33", "RIO DE JANEIRO" },
        { "SP", "35", "SAO PAULO" },
        { "ES", "32", "ESPIRITO SANTO" },
        { "BA", "29", "BAHIA" },
        { "CE", "23", "CEARA" },
        { "MT", "51", "MATO GROSSO" },
        { "AP", "16", "AMAPA" },
        { "MS", "50", "MATO GROSSO DO SUL" },
        { "TO", "17", "TOCANTIS" },
        { "SE", "28", "SERGIPE" },
        { "PE", "26", "PERNAMBUCO" },
        { "MA", "21", "MARANHAO" },
        { "PI", "22", "PIAUI" },
        { "PR", "41", "PARANA" },
        { "PA", "15", "PARA" },
        { "DF", "53", "DISTRITO FEDERAL" },
        { "AL", "27", "ALAGOAS" },
        { "PB", "25", "PARAIBA" },
        { "SC", "42", "SANTA CATARINA" },
    };
    for (const auto& c : casos) {
        QString codigo, nome;
        TDateTime inicio;
        // The three outputs are filled from the two-letter code. The start date is the same, 1
        // January 2008, for every state in the table.
        dm->retorna_Descricao(codigo, nome, inicio, c.uf);
        EXPECT_EQ(codigo, c.codigo) << c.uf;
        EXPECT_EQ(nome, c.nome) << c.uf;
        EXPECT_EQ(inicio, EncodeDate(2008, 1, 1)) << c.uf;
    }
    // The code must match exactly: lower case, an empty text and a longer text beginning with SP
    // are all unknown. Unlike the tax lookup, which clears its outputs when nothing is found, this
    // one leaves them as they were, so a caller has to set them beforehand.
    for (const char* outro : { "XX", "sp", "", "SPX" }) {
        QString codigo = "antes", nome = "antes";
        TDateTime inicio = EncodeDate(2020, 5, 5);
        dm->retorna_Descricao(codigo, nome, inicio, outro);
        EXPECT_EQ(codigo, "antes") << outro;
        EXPECT_EQ(nome, "antes") << outro;
        EXPECT_EQ(inicio, EncodeDate(2020, 5, 5)) << outro;
    }
}

} // namespace
