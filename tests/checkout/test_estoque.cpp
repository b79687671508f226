// The stock a sale moves: both counters and one movement per product moved, the items that move
// nothing, composite products through their components, and two terminals selling at once.
#include "app/uModulosDados.h"
#include "checkout/uFechamentoVenda.h"
#include "platform/db/ScopedTransaction.h"
#include "tests/support/CheckoutTeste.h"
#include "tests/support/GlobalTeste.h"
#include "tests/support/TerminaisTeste.h"

namespace {

class EstoqueFixture : public CheckoutProdutosTeste {
protected:
    QString Contadores(int id)
    {
        return Valor(QStringLiteral("select p.ESTOQUE || '/' || e.QUANTIDADE from PRODUTOS p join ESTOQUE e on "
                                    "e.IDPRODUTO = p.ID where p.ID = %1")
                         .arg(id))
            .toString();
    }
    QString Movimentos()
    {
        return Valor("select list(IDPRODUTO || ':' || QUANTIDADE, ' ') from (select * from MOVIMENTO_EST order by ID)")
            .toString();
    }
    void Item(int pedido, int id, int produto, double quantidade, const char* cancelado = "N")
    {
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, CANCELADO) values (%1, "
                               "%2, %3, %4, '%5')")
                    .arg(id)
                    .arg(pedido)
                    .arg(produto)
                    .arg(quantidade)
                    .arg(QLatin1String(cancelado)));
    }
};

TEST_F(EstoqueFixture, SaleAndCancellationMoveBothCountersWithOneMovement)
{
    Produto(1, 10);
    // Columns of every kind filled, so that the signature covers text, dates, times and numbers.
    Executa("update PRODUTOS set DESCRICAO = 'AÇÚCAR ORGÂNICO 1KG', DT_INI_PROMO = '2026-12-01', DT_FIM_PROMO = "
            "'2026-12-31', PRECO_PROMOCAO = 4.125, HORA_ESTOQUE = '2026-12-09 23:59:59', QUANT_CAIXA = 12, "
            "CODIGO_NCM = '17019900', COD_CEST = '1709600', GARANTIA_MESES = 3, PATH_IMAGEM = '/img/a b.png' "
            "where ID = 1");
    const int pedido = NovoPedido();
    Item(pedido, 1, 1, 2);
    TDmPelgrum* dm = Dm();
    dm->Dados_PedidoItens(pedido);
    ASSERT_TRUE(dm->Movimenta_Estoque(0, dm->CdsPedidoItens));
    EXPECT_EQ(Contadores(1), "8.000000000000000/8.000000000000000");
    EXPECT_EQ(Movimentos(), "1:-2.000000000000000");
    EXPECT_EQ(Valor("select count(*) from PRODUTOS where ID = 1 and DATA_ESTOQUE = '2026-12-10'").toInt(), 1);
    // The product row stays signed over its new stock.
    ASSERT_TRUE(DmProdutos->Dados_Produto(1));
    EXPECT_EQ(DmProdutos->CdsProdutosMD5REGISTRO->AsString(), GeraMD5Registro(DmProdutos->CdsProdutos));
    ASSERT_TRUE(dm->Movimenta_Estoque(1, dm->CdsPedidoItens));
    EXPECT_EQ(Contadores(1), "10.00000000000000/10.00000000000000");
    EXPECT_EQ(Movimentos(), "1:-2.000000000000000 1:2.000000000000000");
}

// The movement rows of a sale are saved together: one that cannot be stored leaves no counter
// moved and no movement row, and the movement reports the failure.
TEST_F(EstoqueFixture, AMovementRowThatCannotBeStoredUndoesTheWholeMovement)
{
    Produto(1, 10);
    Produto(2, 10);
    // The key the second movement row will draw is taken already.
    const int chave = Valor("select gen_id(MOVIMENTO_EST_ID, 0) + 2 from RDB$DATABASE").toInt();
    Executa(QStringLiteral("insert into MOVIMENTO_EST (ID, IDPRODUTO, QUANTIDADE) values (%1, 9, 0)").arg(chave));
    const int pedido = NovoPedido();
    Item(pedido, 1, 1, 2);
    Item(pedido, 2, 2, 3);
    TDmPelgrum* dm = Dm();
    dm->Dados_PedidoItens(pedido);
    // Told once, by the save.
    FDialogos.Expect(mtCustom,
        QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"PK_MOVIMENTO_EST\" on table "
                       "\"MOVIMENTO_EST\"\n-Problematic key value is (\"ID\" = %1)")
            .arg(chave));
    EXPECT_FALSE(dm->Movimenta_Estoque(0, dm->CdsPedidoItens));
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_FALSE(dm->sErroEstoque.isEmpty());
    for (int id : { 1, 2 })
        EXPECT_EQ(Contadores(id), "10.00000000000000/10.00000000000000") << id;
    EXPECT_EQ(Movimentos(), "9:0.000000000000000");
}

TEST_F(EstoqueFixture, CancelledFuelAndUncontrolledItemsMoveNothing)
{
    Produto(1, 10);
    Produto(2, 10);
    Produto(3, 10);
    Executa("update PRODUTOS set COMBUSTIVEL = 'S' where ID = 2");
    Executa("update PRODUTOS set CONTROLAR_ESTOQUE = 'N' where ID = 3");
    const int pedido = NovoPedido();
    Item(pedido, 1, 1, 2, "S");
    Item(pedido, 2, 2, 2);
    Item(pedido, 3, 3, 2);
    TDmPelgrum* dm = Dm();
    dm->Dados_PedidoItens(pedido);
    ASSERT_TRUE(dm->Movimenta_Estoque(0, dm->CdsPedidoItens));
    for (int id : { 1, 2, 3 })
        EXPECT_EQ(Contadores(id), "10.00000000000000/10.00000000000000") << id;
    EXPECT_EQ(Movimentos(), "");
}

// The movement rows of a sale take one block of keys in item order and waste none: a movement
// saved alone afterwards draws the key that follows the block.
TEST_F(EstoqueFixture, MovementRowsTakeOneBlockOfKeysInItemOrder)
{
    for (int id : { 1, 2, 3 })
        Produto(id, 10);
    const int pedido = NovoPedido();
    Item(pedido, 1, 3, 1);
    Item(pedido, 2, 1, 2);
    Item(pedido, 3, 2, 4);
    TDmPelgrum* dm = Dm();
    dm->Dados_PedidoItens(pedido);
    const int k = Valor("select gen_id(MOVIMENTO_EST_ID, 0) from RDB$DATABASE").toInt();
    ASSERT_TRUE(dm->Movimenta_Estoque(0, dm->CdsPedidoItens));
    const QString chaves
        = QStringLiteral("select list(ID || ':' || IDPRODUTO || ':' || QUANTIDADE, ' ') from (select * from "
                         "MOVIMENTO_EST order by ID)");
    EXPECT_EQ(Valor(chaves).toString(),
        QStringLiteral("%1:3:-1.000000000000000 %2:1:-2.000000000000000 %3:2:-4.000000000000000")
            .arg(k + 1)
            .arg(k + 2)
            .arg(k + 3));
    DmProdutos->Dados_MovimentoEst(0);
    DmProdutos->Grava_TabMovEst(1, 2, 1);
    EXPECT_EQ(Valor("select max(ID) from MOVIMENTO_EST").toInt(), k + 4);
    EXPECT_EQ(Valor("select gen_id(MOVIMENTO_EST_ID, 0) from RDB$DATABASE").toInt(), k + 4);
}

// The stock rows are not read item by item while the sale moves its stock: afterwards the product
// module shows the stock row of the last product read, as before, and opens one again with each
// product.
TEST_F(EstoqueFixture, AfterTheMovementTheStockRowFollowsTheProductAgain)
{
    Produto(1, 10);
    Produto(2, 20);
    Produto(3, 30);
    Executa("update PRODUTOS set CONTROLAR_ESTOQUE = 'N' where ID = 3");
    struct Caso {
        QList<int> Produtos;
        int UltimoLido;
    };
    const Caso casos[] = {
        { { 1, 2 }, 2 }, // the last one moved
        { { 2, 1, 3 }, 3 }, // the last one read, which moves nothing
    };
    TDmPelgrum* dm = Dm();
    int item = 0;
    for (const Caso& c : casos) {
        const int pedido = NovoPedido();
        for (int produto : c.Produtos)
            Item(pedido, ++item, produto, 1);
        dm->Dados_PedidoItens(pedido);
        ASSERT_TRUE(dm->Movimenta_Estoque(0, dm->CdsPedidoItens));
        ASSERT_TRUE(DmProdutos->CdsEstoque->Active());
        EXPECT_EQ(DmProdutos->CdsEstoque->FieldByName(QStringLiteral("IDPRODUTO"))->AsInteger(), c.UltimoLido);
        ASSERT_TRUE(DmProdutos->Dados_Produto(1));
        EXPECT_EQ(DmProdutos->CdsEstoque->FieldByName(QStringLiteral("IDPRODUTO"))->AsInteger(), 1);
    }
    EXPECT_EQ(Contadores(1), "8.000000000000000/8.000000000000000");
    EXPECT_EQ(Contadores(2), "18.00000000000000/18.00000000000000");
}

// A composite sold 3 times, of A (2 a unit) and B (1 a unit): the components always move, the
// composite itself only under component control; each movement names the product that moved.
TEST_F(EstoqueFixture, CompositeMovesItsComponents)
{
    struct Caso {
        const char* Controle;
        const char* Composto;
        const char* Movimentos;
    };
    for (const Caso& c :
        { Caso { "N", "10.00000000000000/10.00000000000000", "2:-6.000000000000000 3:-3.000000000000000" },
            Caso { "S", "7.000000000000000/7.000000000000000",
                "1:-3.000000000000000 2:-6.000000000000000 3:-3.000000000000000" } }) {
        SCOPED_TRACE(c.Controle);
        for (const char* t : { "PRODUTOS", "ESTOQUE", "MOVIMENTO_EST", "PRODUTO_COMPOSTO", "PEDIDO_ITENS" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        Produto(1, 10);
        Produto(2, 20);
        Produto(3, 20);
        Executa("update PRODUTOS set TIPOPROD = 1 where ID = 1");
        Executa("insert into PRODUTO_COMPOSTO (ID, ID_PRODUTO, QUANTIDADE) values (1, 2, 2)");
        Executa("insert into PRODUTO_COMPOSTO (ID, ID_PRODUTO, QUANTIDADE) values (1, 3, 1)");
        gControlarEstComp = QString::fromLatin1(c.Controle);
        const int pedido = NovoPedido();
        Item(pedido, 1, 1, 3);
        TDmPelgrum* dm = Dm();
        dm->Dados_PedidoItens(pedido);
        ASSERT_TRUE(dm->Movimenta_Estoque(0, dm->CdsPedidoItens));
        EXPECT_EQ(Contadores(1), c.Composto);
        EXPECT_EQ(Contadores(2), "14.00000000000000/14.00000000000000");
        EXPECT_EQ(Contadores(3), "17.00000000000000/17.00000000000000");
        EXPECT_EQ(Movimentos(), c.Movimentos);
    }
}

// A stock row another terminal holds and never lets go: the movement stops after a few waits of a
// few seconds with the operator's message, and nothing of it stays (the row it moved before the
// held one included).
TEST_F(EstoqueFixture, AStockRowHeldElsewhereEndsTheMovementWithAMessageAndNothingWritten)
{
    Produto(1, 10);
    Produto(2, 10);
    const int pedido = NovoPedido();
    Item(pedido, 1, 2, 1);
    Item(pedido, 2, 1, 1);
    TSQLConnection outro;
    outro.Params.Database = Banco();
    outro.Open();
    TScopedTransaction segura(outro);
    outro.ExecuteDirect(QStringLiteral("update PRODUTOS set ESTOQUE = ESTOQUE where ID = 2"));
    TDmPelgrum* dm = Dm();
    dm->Dados_PedidoItens(pedido);
    EXPECT_FALSE(dm->Movimenta_Estoque(0, dm->CdsPedidoItens));
    EXPECT_EQ(dm->sErroEstoque,
        QStringLiteral("Outro terminal está gravando os mesmos registros e não os liberou a tempo; nada desta "
                       "operação foi gravado.\r\nTente novamente em instantes."));
    segura.Rollback();
    EXPECT_EQ(Contadores(1), "10.00000000000000/10.00000000000000");
    EXPECT_EQ(Contadores(2), "10.00000000000000/10.00000000000000");
    EXPECT_EQ(Movimentos(), "");
    // Let go, the same movement goes through.
    EXPECT_TRUE(dm->Movimenta_Estoque(0, dm->CdsPedidoItens));
    EXPECT_EQ(Contadores(1), "9.000000000000000/9.000000000000000");
    EXPECT_EQ(Contadores(2), "9.000000000000000/9.000000000000000");
}

// ---- Terminals on one server database ----

// Runs Corpo as one terminal with its own modules on the database its parent gave it.
void NoTerminal(const std::function<void(TDmPelgrum&)>& Corpo)
{
    QTemporaryDir pasta;
    SetProgramFolder(pasta.path());
    {
        QFile f(pasta.filePath("ArqVerifica.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[PAFECF]\r\nCAIXA=" + TTerminaisTeste::Terminal().toUtf8() + "\r\n[GERAL]\r\nDECIMAIS=2\r\n");
    }
    auto conexao = OpenServerDatabase(TTerminaisTeste::Banco());
    TGlobalTeste<TSQLConnection*> usaConexao(gConexao, conexao.get());
    gIDEmpresa = 1;
    gNumPedSeq = "S";
    gTipoDocFiscal = 2;
    gEstoqueNegativo = "S";
    gPermitirValorNegativo = "S";
    gAtualizarPreco = "N";
    gControlarEstComp = "S";
    {
        TDmAuxiliar auxiliar;
        TGlobalTeste<TDmAuxiliar*> usaAuxiliar(DmAuxiliar, &auxiliar);
        const auto modulo = CriaDmPelgrum();
        TDmPelgrum& principal = *modulo;
        TGlobalTeste<TDmPelgrum*> usaPrincipal(DmPelgrum, &principal);
        TDmProdutos produtos;
        TGlobalTeste<TDmProdutos*> usaProdutos(DmProdutos, &produtos);
        principal.Dados_Config(1);
        TTerminaisTeste::AguardaLargada();
        Corpo(principal);
    }
    SetProgramFolder(QString());
}

// An order of this terminal saved through the datasets with one unit of each product, in the
// order given.
int PedidoDoTerminal(TDmPelgrum& dm, const QList<int>& Produtos, int Classificacao = 0)
{
    dm.Dados_Pedido(0, 0);
    dm.CdsPedidos->Append();
    dm.CdsPedidosCAIXA->SetAsString(dm.PAFECF->gCaixa);
    if (Classificacao)
        dm.CdsPedidosID_CLASSIFICACAO->SetAsInteger(Classificacao);
    EXPECT_TRUE(GravaAlteracoes(dm.CdsPedidos));
    const int id = dm.CdsPedidosID->AsInteger();
    dm.Dados_PedidoItens(id);
    for (int produto : Produtos) {
        dm.CdsPedidoItens->Append();
        dm.CdsPedidoItensIDPRODUTO->SetAsInteger(produto);
        dm.CdsPedidoItensQUANTIDADE->SetAsFloat(1);
        dm.CdsPedidoItensVALOR->SetAsFloat(4.5);
    }
    EXPECT_TRUE(GravaAlteracoes(dm.CdsPedidoItens));
    return id;
}

// One terminal with its own modules: 50 orders of one unit of product 1, each saved through the
// datasets and its stock moved. Run by the test below as a separate process.
TEST(PedidoTerminal, Vende50Pedidos)
{
    if (TTerminaisTeste::Banco().isEmpty())
        GTEST_SKIP() << "run by TwoTerminalsSavingOrdersLoseNothing";
    NoTerminal([](TDmPelgrum& principal) {
        for (int i = 0; i < 50; ++i) {
            PedidoDoTerminal(principal, { 1 });
            ASSERT_TRUE(principal.Movimenta_Estoque(0, principal.CdsPedidoItens));
        }
    });
}

TEST(PedidoConcorrente, TwoTerminalsSavingOrdersLoseNothing)
{
    QString porque;
    ASSERT_TRUE(EnsureTestServer(&porque)) << porque.toStdString();
    const QString banco = NewServerDatabase(QStringLiteral("PEDIDOS_TERMINAIS.FDB"));
    auto conexao = OpenServerDatabase(banco);
    for (const char* sql :
        { "insert into PRODUTOS (ID, DESCRICAO, ESTOQUE, CONTROLAR_ESTOQUE, COMBUSTIVEL, TIPOPROD, PRECO_VENDA) values "
          "(1, 'ARROZ', 1000, 'S', 'N', 0, 4.5)",
            "insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (1, 1, 1, 1000)",
            "insert into CONFIG (ID_EMPRESA, CLIENTE_PADRAO, VENDEDOR_PADRAO, CLASSIFICA_PADRAO, CLASSIFICA_NFCE, "
            "FORMAPAG_PADRAO, TIPODOC_PADRAO) values (1, 1, 2, 11, 11, 3, 0)",
            "insert into CLASSIFICACAO (ID, TIPO, MODELO, NATOP, TIPO_MOVIMENTO, APROPRIAR_ICMS_AP) values (11, 0, "
            "'59', 'VENDA', 1, 'N')" })
        conexao->ExecuteDirect(QString::fromUtf8(sql));
    TTerminaisTeste terminais(banco, TestTempFolder() + QStringLiteral("/pedidos.sinal"));
    for (const char* caixa : { "001", "002" })
        ASSERT_NO_FATAL_FAILURE(terminais.Inicia(QStringLiteral("PedidoTerminal.*"), QLatin1String(caixa)));
    ASSERT_NO_FATAL_FAILURE(terminais.Larga());
    ASSERT_NO_FATAL_FAILURE(terminais.Aguarda(240000));
    TSQLQuery qry;
    qry.SetSQLConnection(conexao.get());
    qry.SQL().SetText(
        "select (select count(*) from PEDIDO), (select count(distinct PEDIDO_NUM) from PEDIDO), "
        "(select count(*) from PEDIDO_ITENS), (select count(*) from MOVIMENTO_EST where QUANTIDADE = -1), "
        "(select ESTOQUE from PRODUTOS where ID = 1), (select QUANTIDADE from ESTOQUE where ID = 1), "
        "(select count(distinct CAIXA) from PEDIDO) from RDB$DATABASE");
    qry.Open();
    EXPECT_EQ(qry.Fields(0)->AsInteger(), 100);
    EXPECT_EQ(qry.Fields(1)->AsInteger(), 100);
    EXPECT_EQ(qry.Fields(2)->AsInteger(), 100);
    EXPECT_EQ(qry.Fields(3)->AsInteger(), 100);
    EXPECT_EQ(qry.Fields(4)->AsFloat(), 900);
    EXPECT_EQ(qry.Fields(5)->AsFloat(), 900);
    EXPECT_EQ(qry.Fields(6)->AsInteger(), 2);
    // Each terminal signs the row it moves in the same statement: the one moved last was signed
    // over the stock the other had left, not over the stock it read before.
    TSQLQuery produto;
    produto.SetSQLConnection(conexao.get());
    produto.SQL().SetText("select * from PRODUTOS where ID = 1");
    produto.Open();
    ASSERT_FALSE(produto.Eof());
    EXPECT_EQ(produto.FieldByName("MD5REGISTRO")->AsString(), GeraMD5Registro(&produto));
}

// ---- Four terminals closing at once ----

const int kRodadasFechamento = 30;

// One terminal's closings: each round an order of one unit of products 1, 2 and 3, in an order of
// its own (the first terminals' the reverse of one another's), closed through the closing's step
// after the document: confirmation, stock and payments in one transaction.
TEST(FechamentoTerminal, FechaVendasDeProdutosEmComum)
{
    if (TTerminaisTeste::Banco().isEmpty())
        GTEST_SKIP() << "run by FourTerminalsClosingSalesOfTheSameProductsNeverHang";
    static const QMap<QString, QList<int>> cestas { { "001", { 1, 2, 3 } }, { "002", { 3, 2, 1 } },
        { "003", { 2, 3, 1 } }, { "004", { 1, 3, 2 } } };
    NoTerminal([](TDmPelgrum& dm) {
        for (int i = 0; i < kRodadasFechamento; ++i) {
            const int id = PedidoDoTerminal(dm, cestas.value(TTerminaisTeste::Terminal()), 11);
            dm.Dados_Pedido(id, 0);
            TEstadoFechamento estado;
            GravaEmissaoFechamento(id, estado);
            ASSERT_TRUE(estado.Sucesso) << i;
        }
    });
}

// Four terminals selling the same three products in different orders, all closing at once: none
// waits on another in a cycle, every sale is confirmed with its whole stock moved in both
// counters, and the product rows stay signed.
TEST(FechamentoConcorrente, FourTerminalsClosingSalesOfTheSameProductsNeverHang)
{
    QString porque;
    ASSERT_TRUE(EnsureTestServer(&porque)) << porque.toStdString();
    const QString banco = NewServerDatabase(QStringLiteral("FECHAMENTO_TERMINAIS.FDB"));
    auto conexao = OpenServerDatabase(banco);
    for (int id : { 1, 2, 3 }) {
        conexao->ExecuteDirect(QStringLiteral("insert into PRODUTOS (ID, DESCRICAO, ESTOQUE, CONTROLAR_ESTOQUE, "
                                              "COMBUSTIVEL, TIPOPROD, PRECO_VENDA) values (%1, 'PRODUTO %1', 1000, "
                                              "'S', 'N', 0, 4.5)")
                                   .arg(id));
        conexao->ExecuteDirect(
            QStringLiteral("insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (%1, 1, %1, 1000)")
                .arg(id));
    }
    for (const char* sql :
        { "insert into CONFIG (ID_EMPRESA, CLIENTE_PADRAO, VENDEDOR_PADRAO, CLASSIFICA_PADRAO, CLASSIFICA_NFCE, "
          "FORMAPAG_PADRAO, TIPODOC_PADRAO) values (1, 1, 2, 11, 11, 3, 0)",
            "insert into CLASSIFICACAO (ID, TIPO, MODELO, NATOP, TIPO_MOVIMENTO, APROPRIAR_ICMS_AP, BAIXAR_ESTOQUE) "
            "values (11, 0, '59', 'VENDA', 1, 'N', 'S')" })
        conexao->ExecuteDirect(QString::fromUtf8(sql));
    TTerminaisTeste terminais(banco, TestTempFolder() + QStringLiteral("/fechamento.sinal"));
    for (const char* caixa : { "001", "002", "003", "004" })
        ASSERT_NO_FATAL_FAILURE(terminais.Inicia(QStringLiteral("FechamentoTerminal.*"), QLatin1String(caixa)));
    ASSERT_NO_FATAL_FAILURE(terminais.Larga());
    // Only a hang reaches this limit.
    ASSERT_NO_FATAL_FAILURE(terminais.Aguarda(300000));
    const int vendas = 4 * kRodadasFechamento;
    TSQLQuery qry;
    qry.SetSQLConnection(conexao.get());
    qry.SQL().SetText(QStringLiteral("select (select count(*) from PEDIDO where CONFIRMADA = 'S'), (select count(*) "
                                     "from PEDIDO), (select count(*) from MOVIMENTO_EST where QUANTIDADE = -1), "
                                     "(select count(*) from PRODUTOS p join ESTOQUE e on e.IDPRODUTO = p.ID where "
                                     "p.ESTOQUE = %1 and e.QUANTIDADE = %1) from RDB$DATABASE")
                          .arg(1000 - vendas));
    qry.Open();
    EXPECT_EQ(qry.Fields(0)->AsInteger(), vendas);
    EXPECT_EQ(qry.Fields(1)->AsInteger(), vendas);
    EXPECT_EQ(qry.Fields(2)->AsInteger(), 3 * vendas);
    EXPECT_EQ(qry.Fields(3)->AsInteger(), 3); // each product's counters both down by every sale
    TSQLQuery produto;
    produto.SetSQLConnection(conexao.get());
    produto.SQL().SetText("select * from PRODUTOS order by ID");
    for (produto.Open(); !produto.Eof(); produto.Next())
        EXPECT_EQ(produto.FieldByName("MD5REGISTRO")->AsString(), GeraMD5Registro(&produto));
}

} // namespace
