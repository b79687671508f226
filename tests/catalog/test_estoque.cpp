// Stock of the product data module: movements with their sign, the day's stock, the monthly
// closing, and the relative stock change that two terminals may run on one product at once.
#include "platform/sys/Exceptions.h"
#include "tests/catalog/CatalogoTeste.h"
#include "tests/support/GlobalTeste.h"
#include "tests/support/TerminaisTeste.h"

namespace {

using EstoqueTeste = CatalogoTeste;

TEST_F(EstoqueTeste, MovementSignFollowsItsKind)
{
    TDmProdutos* dm = DmProdutos;
    EXPECT_FALSE(dm->Dados_MovimentoEst(0));
    const struct {
        int tipo;
        double quantidade;
        double gravada;
    } casos[] = { { 0, 2.5, -2.5 }, { 1, 2.5, 2.5 }, { 0, -1, 1 }, { 7, 3, 3 } };
    for (const auto& c : casos)
        dm->Grava_TabMovEst(c.tipo, 4, c.quantidade);
    // One commit per movement, each of the current company, dated today at the frozen clock.
    EXPECT_EQ(Valor("select list(QUANTIDADE, ';') from (select QUANTIDADE from MOVIMENTO_EST order by ID)").toString(),
        "-2.500000000000000;2.500000000000000;1.000000000000000;3.000000000000000");
    EXPECT_EQ(Valor("select count(*) from MOVIMENTO_EST where IDPRODUTO = 4 and IDEMPRESA = 1 and "
                    "DATA = '2026-12-10' and HORA = '1899-12-30 14:05:09'")
                  .toInt(),
        4);
    EXPECT_EQ(dm->CdsMovimentoEst->ChangeCount(), 0);
    EXPECT_TRUE(dm->Dados_MovimentoEst(4));
    EXPECT_EQ(dm->CdsMovimentoEst->RecordCount(), 4);
    // On a closed dataset the writer fails with the data layer's error.
    dm->CdsMovimentoEst->Close();
    EXPECT_THROW(dm->Grava_TabMovEst(0, 4, 1), Exception);
}

TEST_F(EstoqueTeste, DayStockFrozenOnlyWhereTheRowExists)
{
    Produto(1, "ARROZ", "1");
    Estoque(1, 1, 1, 12.5);
    Estoque(2, 2, 1, 40);
    TDmProdutos* dm = DmProdutos;
    EXPECT_NO_THROW(dm->Grava_EstoqueDia(2)); // no stock row: nothing changes
    dm->Grava_EstoqueDia(1);
    EXPECT_EQ(Valor("select ESTOQUE_DIA from ESTOQUE where ID = 1").toDouble(), 12.5);
    EXPECT_FALSE(Valor("select DATA_ESTOQUE from ESTOQUE where ID = 1").isNull());
    EXPECT_TRUE(Valor("select ESTOQUE_DIA from ESTOQUE where ID = 2").isNull()); // another company
    EXPECT_EQ(Valor("select count(*) from ESTOQUE where ESTOQUE_DIA is not null").toInt(), 1);
}

TEST_F(EstoqueTeste, ClosingChecksBeforeAndAfterTheInitialClosing)
{
    TDmProdutos* dm = DmProdutos;
    EXPECT_FALSE(dm->VerificaFechamentoInicial());
    for (const char* mes : { "03", "12" }) {
        FDialogos.Expect(mtWarning, "É necessário efetuar a gravação do fechamento inicial!!!");
        EXPECT_THROW(dm->VerificaFechamentoAnterior(mes, "2026"), EAbort);
    }
    dm->GravaFechamentoProd(5, "03", "2026", 8);
    EXPECT_EQ(Valor("select MES || ANO || '|' || ID_PRODUTO || '|' || QUANTIDADE || '|' || IDEMPRESA from "
                    "FECHAMENTO_EST")
                  .toString(),
        "032026|5|8.000000000000000|1");
    EXPECT_TRUE(dm->VerificaFechamentoInicial());
    const struct {
        const char* mes;
        const char* ano;
        bool fechado;
    } casos[] = {
        { "03", "2026", true },
        { "3", "2026", false }, // compared as text: without the leading zero it is another month
        { "04", "2026", false },
        { "03", "2025", false },
        { "03' or '1'='1", "2026", false },
    };
    for (const auto& c : casos)
        EXPECT_EQ(dm->VerificaFechamentoAnterior(c.mes, c.ano), c.fechado) << c.mes << "/" << c.ano;
    EXPECT_FALSE(DmAuxiliar->QryAux->Active());
    // Another company has no closing of its own.
    gIDEmpresa = 2;
    EXPECT_FALSE(dm->VerificaFechamentoInicial());
}

TEST_F(EstoqueTeste, InitialClosingTakesEveryProductsOwnCounter)
{
    Produto(1, "ARROZ", "1", 7);
    Produto(2, "FEIJAO", "2", 3.5, "F"); // inactive
    Estoque(1, 1, 1, 70); // the company's row is not what the closing records
    TDmProdutos* dm = DmProdutos;
    dm->GravaFechamentoInicial("11", "2026");
    EXPECT_EQ(Valor("select list(ID_PRODUTO || '=' || QUANTIDADE || '/' || MES || ANO || '/' || IDEMPRESA, ';') from "
                    "(select * from FECHAMENTO_EST order by ID_PRODUTO)")
                  .toString(),
        "1=7.000000000000000/112026/1;2=3.500000000000000/112026/1");
    EXPECT_TRUE(dm->VerificaFechamentoAnterior("11", "2026"));
}

TEST_F(EstoqueTeste, RelativeStockChangeOfOneCompany)
{
    Produto(1, "ARROZ", "1");
    Estoque(1, 1, 1, 10);
    Estoque(2, 2, 1, 10);
    EXPECT_TRUE(MovimentaEstoqueEmpresa(1, 1, -2.5));
    EXPECT_TRUE(MovimentaEstoqueEmpresa(1, 1, 1));
    EXPECT_EQ(Valor("select QUANTIDADE from ESTOQUE where ID = 1").toDouble(), 8.5);
    EXPECT_EQ(Valor("select QUANTIDADE from ESTOQUE where ID = 2").toDouble(), 10);
    EXPECT_FALSE(MovimentaEstoqueEmpresa(1, 3, -1)); // no row of that company
    Executa("update ESTOQUE set QUANTIDADE = null where ID = 2");
    EXPECT_TRUE(MovimentaEstoqueEmpresa(1, 2, -1)); // an empty quantity counts as 0
    EXPECT_EQ(Valor("select QUANTIDADE from ESTOQUE where ID = 2").toDouble(), -1);
}

// ---- Two terminals on one server database ----

// One terminal: its own connection and product module, selling one unit of product 1 a hundred
// times (stock row and movement). Run by the test below as a separate process.
TEST(EstoqueTerminal, VendeCemUnidades)
{
    const QString banco = TTerminaisTeste::Banco();
    if (banco.isEmpty())
        GTEST_SKIP() << "run by TwoTerminalsSellingTheSameProductLoseNoSale";
    auto conexao = OpenServerDatabase(banco);
    TGlobalTeste<TSQLConnection*> usaConexao(gConexao, conexao.get());
    gIDEmpresa = 1;
    {
        TDmProdutos modulo;
        TGlobalTeste<TDmProdutos*> usaModulo(DmProdutos, &modulo);
        // Both terminals start together.
        TTerminaisTeste::AguardaLargada();
        modulo.Dados_MovimentoEst(0);
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(MovimentaEstoqueEmpresa(1, 1, -1));
            modulo.Grava_TabMovEst(0, 1, 1);
        }
    }
}

TEST(EstoqueConcorrente, TwoTerminalsSellingTheSameProductLoseNoSale)
{
    QString porque;
    ASSERT_TRUE(EnsureTestServer(&porque)) << porque.toStdString();
    const QString banco = NewServerDatabase(QStringLiteral("ESTOQUE_TERMINAIS.FDB"));
    auto conexao = OpenServerDatabase(banco);
    conexao->ExecuteDirect("insert into PRODUTOS (ID, DESCRICAO, ESTOQUE) values (1, 'ARROZ', 1000)");
    conexao->ExecuteDirect("insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (1, 1, 1, 1000)");

    TTerminaisTeste terminais(banco, TestTempFolder() + QStringLiteral("/terminais.sinal"));
    for (int i = 0; i < 2; ++i)
        ASSERT_NO_FATAL_FAILURE(terminais.Inicia(QStringLiteral("EstoqueTerminal.*")));
    ASSERT_NO_FATAL_FAILURE(terminais.Larga());
    ASSERT_NO_FATAL_FAILURE(terminais.Aguarda(120000));
    TSQLQuery qry;
    qry.SetSQLConnection(conexao.get());
    qry.SQL().SetText("select QUANTIDADE, (select count(*) from MOVIMENTO_EST where QUANTIDADE = -1) from ESTOQUE");
    qry.Open();
    EXPECT_EQ(qry.Fields(0)->AsFloat(), 800);
    EXPECT_EQ(qry.Fields(1)->AsInteger(), 200);
}

} // namespace
