// Restaurant tables: open accounts written by hand become orders (grouped or not), the rows an
// order takes are stamped with it, the conference text, and the account left for the items a
// waiter added while the table was being closed.
#include "catalog/uDmProdutos.h"
#include "checkout/uFechamentoVenda.h"
#include "core/uLibrary.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "tests/support/LinhaPresaTeste.h"
#include "tests/support/TelaVendaTeste.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

class Mesas : public TelaVendaTeste {
protected:
    // Products 12 and 13 at 2.50 and 4.00, NCM with federal 10 %, state 5 %, municipal 1 %.
    void Cadastros() override
    {
        for (const char* tabela : { "MESAS", "MESAS_ABERTAS", "MESAS_ITENS" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        for (int id : { 12, 13 })
            Produto(id, 100,
                "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, ALIQUOTA_ICMS, CODIGO_NCM, EXCECAO_NCM, A_GRANEL",
                QStringLiteral("'00000000001%1', %2, 'UN', 'S', 2, 7, '04029900', 0, 'N'")
                    .arg(id)
                    .arg(id == 12 ? "2.5" : "4"));
        Executa("insert into NCM (CODIGO, EXCECAO, ALIQ_NACIONAL, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) values "
                "('04029900', 0, 10, 5, 1)");
    }

    void Conta(int id, const QString& numero, double valor, const QString& data = "2026-12-10 00:00:00", int status = 0,
        int cer = 0, int coo = 0)
    {
        Executa(QStringLiteral("insert into MESAS_ABERTAS (ID, ID_MESA, DATA, HORA, VALOR, CER_CONFERENCIA, STATUS, "
                               "NUMERO_MESA, COO) values (%1, %1, '%2', '1899-12-30 12:34:56', %3, %4, %5, '%6', %7)")
                    .arg(id)
                    .arg(data)
                    .arg(valor)
                    .arg(cer)
                    .arg(status)
                    .arg(numero)
                    .arg(coo));
    }

    struct TLinha {
        int Produto;
        double Quant, Unit, Total;
        const char* Cancelado;
    };

    void Item(int id, int conta, const TLinha& l)
    {
        Executa(QStringLiteral("insert into MESAS_ITENS (ID, ID_MESA, ID_PRODUTO, QUANT, PRECO_UNIT, PRECO_TOTAL, "
                               "CANCELADO, ID_MESA_ORIGEM, DESCRICAO, NUMERO_MESA_ORIG) values (%1, %2, %3, %4, %5, "
                               "%6, '%7', 0, 'PRODUTO %3', '')")
                    .arg(id)
                    .arg(conta)
                    .arg(l.Produto)
                    .arg(l.Quant)
                    .arg(l.Unit)
                    .arg(l.Total)
                    .arg(QLatin1String(l.Cancelado)));
    }

    int Fecha(int conta)
    {
        Dm()->FechamentoMesa = true;
        return Dm()->RegistraFechamentoMesa(conta);
    }
};

TEST_F(Mesas, ClosingCopiesTheRowsGroupedOrEachWithItsFlag)
{
    const TLinha linhas[]
        = { { 12, 1, 2.5, 2.5, "N" }, { 12, 2, 2.5, 5.0, "N" }, { 12, 1, 2.5, 2.5, "S" }, { 12, 1, 3.0, 3.0, "N" } };
    struct TItem {
        int Produto;
        double Quant, Valor, Total;
        QString Cancelado;
        bool operator==(const TItem&) const = default;
    };
    struct Caso {
        bool Agrupa;
        std::vector<TItem> Itens; // by unit price, then quantity
        double Carga; // base x (10 % + 5 %) of the valid items; no municipal rate
    };
    const Caso casos[] = {
        { true, { { 12, 3, 2.5, 7.5, "N" }, { 12, 1, 3.0, 3.0, "N" } }, 10.5 * 0.15 },
        { false,
            { { 12, 1, 2.5, 2.5, "N" }, { 12, 1, 2.5, 2.5, "S" }, { 12, 2, 2.5, 5.0, "N" }, { 12, 1, 3.0, 3.0, "N" } },
            13.0 * 0.15 },
    };
    int conta = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Agrupa);
        ++conta;
        Conta(conta, QString::number(conta), 13, "2026-12-08 00:00:00", 0, 7, 1234);
        for (int i = 0; i < 4; ++i)
            Item(conta * 10 + i, conta, linhas[i]);
        Dm()->PAFECF->gAgrupaVenda = c.Agrupa;
        const int id = Fecha(conta);
        ASSERT_GT(id, 0);
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(
            QStringLiteral("select IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, CANCELADO from PEDIDO_ITENS "
                           "where IDPEDIDO = %1")
                .arg(id));
        qry.Open();
        std::vector<TItem> itens;
        for (; !qry.Eof(); qry.Next())
            itens.push_back({ qry.Fields(0)->AsInteger(), qry.Fields(1)->AsFloat(), qry.Fields(2)->AsFloat(),
                qry.Fields(3)->AsFloat(), qry.Fields(4)->AsString() });
        std::sort(itens.begin(), itens.end(), [](const TItem& a, const TItem& b) {
            return std::tie(a.Valor, a.Quant, a.Cancelado) < std::tie(b.Valor, b.Quant, b.Cancelado);
        });
        EXPECT_EQ(itens, c.Itens);
        EXPECT_EQ(Valor(QStringLiteral("select ID_MESA || '/' || CER || '/' || COO_CONF_MESA from PEDIDO where ID = %1")
                            .arg(id))
                      .toString(),
            QStringLiteral("%1/7/1234").arg(conta));
        // The account's day and time of day as the order's and the delivery's.
        EXPECT_EQ(Valor(QStringLiteral("select cast(DATA_PEDIDO as varchar(24)) || '/' || cast(DATA_ENTREGA as "
                                       "varchar(24)) || '/' || cast(cast(HORA_PEDIDO as time) as varchar(13)) || '/' "
                                       "|| cast(cast(HORA_ENTREGA as time) as varchar(13)) from PEDIDO where ID = %1")
                            .arg(id))
                      .toString(),
            "2026-12-08 00:00:00.0000/2026-12-08 00:00:00.0000/12:34:56.0000/12:34:56.0000");
        EXPECT_NEAR(Valor(QStringLiteral("select VALOR_CARGA_TRIB from PEDIDO where ID = %1").arg(id)).toDouble(),
            c.Carga, 1e-9);
        // Every row of the account was taken by this order.
        EXPECT_EQ(Valor(QStringLiteral("select count(*) from MESAS_ITENS where ID_MESA = %1 and IDPEDIDO = %2")
                            .arg(conta)
                            .arg(id))
                      .toInt(),
            4);
        // Turning an account into an order does not change its status.
        EXPECT_EQ(Valor(QStringLiteral("select STATUS from MESAS_ABERTAS where ID = %1").arg(conta)).toInt(), 0);
    }
}

TEST_F(Mesas, MissingAccountAndTableNumbersNotOpen)
{
    Conta(5, "5", 0);
    Conta(6, "6", 0, "2026-12-10 00:00:00", 3);
    EXPECT_EQ(Fecha(99), 0);
    EXPECT_EQ(Valor("select count(*) from PEDIDO").toInt(), 0);
    struct Caso {
        const char* Numero;
        int Id;
    };
    for (const Caso& c :
        { Caso { "5", 5 }, Caso { "6", 0 }, Caso { "7", 0 }, Caso { "5' or '1'='1", 0 }, Caso { "", 0 } }) {
        SCOPED_TRACE(c.Numero);
        EXPECT_EQ(Dm()->LocalizaIDMesa(QString::fromUtf8(c.Numero)), c.Id);
    }
}

TEST_F(Mesas, OpenAccountsUpToADay)
{
    Conta(1, "1", 0, "2026-12-01 00:00:00");
    Conta(2, "2", 0, "2026-12-10 00:00:00");
    Conta(3, "3", 0, "2026-12-11 00:00:00");
    Conta(4, "4", 0, "2026-12-01 00:00:00", 2);
    TDmPelgrum* dm = Dm();
    EXPECT_TRUE(dm->Dados_MesasAbertas(EncodeDate(2026, 12, 10)));
    EXPECT_EQ(Coluna(dm->CdsMesasAbertas, "ID"), QStringList({ "1", "2" }));
    // A day whose text would read differently month-first still selects by the day itself.
    EXPECT_TRUE(dm->Dados_MesasAbertas(EncodeDate(2026, 12, 1)));
    EXPECT_EQ(Coluna(dm->CdsMesasAbertas, "ID"), QStringList({ "1" }));
    EXPECT_TRUE(dm->Dados_MesasAbertas(TDateTime(0)));
    EXPECT_EQ(Coluna(dm->CdsMesasAbertas, "ID"), QStringList({ "1", "2", "3" }));
    EXPECT_FALSE(dm->Dados_MesasAbertas(EncodeDate(2026, 11, 30)));
}

TEST_F(Mesas, ItemsOfTheCurrentAccountFollowTheScroll)
{
    Conta(1, "1", 0);
    Conta(2, "2", 0);
    Item(10, 1, { 12, 1, 2.5, 2.5, "N" });
    Item(20, 2, { 13, 1, 4, 4, "N" });
    Executa("update MESAS_ITENS set ID_MESA_ORIGEM = 9, NUMERO_MESA_ORIG = '9' where ID = 20");
    TDmPelgrum* dm = Dm();
    dm->Dados_MesasAbertas(TDateTime(0));
    ASSERT_TRUE(dm->CdsMesasAbertas->Locate("ID", 1));
    EXPECT_EQ(Coluna(dm->CdsMesasItens, "ID"), QStringList({ "10" }));
    EXPECT_EQ(Coluna(dm->CdsMesasItens, "TRANSFERIDA"), QStringList({ "" }));
    ASSERT_TRUE(dm->CdsMesasAbertas->Locate("ID", 2));
    EXPECT_EQ(Coluna(dm->CdsMesasItens, "ID"), QStringList({ "20" }));
    EXPECT_EQ(Coluna(dm->CdsMesasItens, "TRANSFERIDA"), QStringList({ "Mesa Transf. 9" }));
}

TEST_F(Mesas, ConferenceTextShowsTheGroupedRowsUnitPriceAsTotalOverQuantity)
{
    Conta(5, "5", 7);
    Item(1, 5, { 12, 3, 2.5, 7.0, "N" });
    Item(2, 5, { 13, 1, 4, 4, "S" });
    TDmPelgrum* dm = Dm();
    dm->Dados_MesasAbertas(TDateTime(0));
    const QString l1 = "-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*";
    const QString l2 = "-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-**-*-**-*-*-*";
    ASSERT_EQ(l1.size(), 76);
    ASSERT_EQ(l2.size(), 76);
    // The amounts follow the regional decimal separator, as every "0.00" of the program does.
    struct Caso {
        QChar separador;
        const char* linha;
        const char* total;
    };
    for (const Caso& c : { Caso { ',', "Quantidade: 3   X  R$: 2,33   = R$ 7,00", "7,00" },
             Caso { '.', "Quantidade: 3   X  R$: 2.33   = R$ 7.00", "7.00" } }) {
        SCOPED_TRACE(c.linha);
        const TFormatSettings regional = FormatSettings;
        FormatSettings.DecimalSeparator = c.separador;
        const QString esperado = "\r\n\r\n" + l1 + "\r\n Mesa 5:   10/12/2026 14:05:09\r\n" + l2
            + "\r\nProduto(s)      |Qtd|     |Vl.unit|        |SubTotal|\r\n" + l1 + "\r\n12 - PRODUTO 12\r\n"
            + QLatin1String(c.linha) + "\r\n" + QString(89, '-') + "\r\nVALOR TOTAL DO PEDIDO  -> R$ "
            + QLatin1String(c.total);
        const QString texto = dm->TextoConferenciaMesa();
        FormatSettings = regional;
        EXPECT_EQ(texto, esperado);
    }
}

// A failure after the second item leaves nothing: no order, no item, no row taken.
TEST_F(Mesas, FailedClosingWritesNothing)
{
    Conta(5, "5", 10.5);
    Item(1, 5, { 12, 1, 2.5, 2.5, "N" });
    Item(2, 5, { 13, 1, 4, 4, "N" });
    Item(3, 5, { 99, 1, 4, 4, "N" }); // no such product
    Dm()->PAFECF->gAgrupaVenda = false;
    EXPECT_THROW(Fecha(5), Exception);
    EXPECT_EQ(Valor("select count(*) from PEDIDO").toInt(), 0);
    EXPECT_EQ(Valor("select count(*) from PEDIDO_ITENS").toInt(), 0);
    EXPECT_EQ(Valor("select count(*) from MESAS_ITENS where IDPEDIDO is not null").toInt(), 0);
    EXPECT_TRUE(Dm()->CdsPedidos->IsEmpty());
    EXPECT_TRUE(Dm()->CdsPedidoItens->IsEmpty());
}

// The rows an order took: given back by a cancelled order and by this terminal's own order left
// open with nothing sent; kept by another terminal's open order.
TEST_F(Mesas, RowsTakenByEarlierOrders)
{
    Conta(5, "5", 6.5);
    Item(1, 5, { 12, 1, 2.5, 2.5, "N" });
    Item(2, 5, { 13, 1, 4, 4, "N" });
    auto tomadas = [this](int pedido) {
        return Valor(QStringLiteral("select count(*) from MESAS_ITENS where IDPEDIDO = %1").arg(pedido)).toInt();
    };
    const int primeiro = Fecha(5);
    ASSERT_GT(primeiro, 0);
    EXPECT_EQ(tomadas(primeiro), 2);

    // This terminal's order, no session and no key: a crash left it; it is cancelled.
    const int segundo = Fecha(5);
    ASSERT_GT(segundo, primeiro);
    EXPECT_EQ(tomadas(segundo), 2);
    EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(primeiro)).toString(), "S");
    EXPECT_TRUE(Dm()->VerificaMD5Registro(0, primeiro, 0));

    // Another terminal's open order keeps them: named, nothing written.
    Executa(QStringLiteral("update PEDIDO set CAIXA = '002' where ID = %1").arg(segundo));
    FDialogos.Expect(mtWarning, "Esta mesa está sendo fechada no caixa 002. Verifique!");
    EXPECT_EQ(Fecha(5), 0);
    EXPECT_EQ(Valor("select count(*) from PEDIDO").toInt(), 2);
    EXPECT_EQ(tomadas(segundo), 2);

    // Cancelled there: the next closing takes them again; the cancelled order stays.
    Executa(QStringLiteral("update PEDIDO set CANCELADO = 'S' where ID = %1").arg(segundo));
    const int terceiro = Fecha(5);
    ASSERT_GT(terceiro, segundo);
    EXPECT_EQ(tomadas(terceiro), 2);
    EXPECT_EQ(Valor("select count(*) from PEDIDO").toInt(), 3);

    // This terminal's order with a SAT session may have reached the device: not taken back.
    Executa(QStringLiteral("update PEDIDO set NUMEROSESSAO = 123456 where ID = %1").arg(terceiro));
    FDialogos.Expect(mtWarning, "Esta mesa está sendo fechada no caixa 001. Verifique!");
    EXPECT_EQ(Fecha(5), 0);
    EXPECT_EQ(tomadas(terceiro), 2);
}

TEST_F(Mesas, SoldAccountLeavesTheUntakenRowsOnANewAccount)
{
    Conta(5, "5", 2.5);
    Executa("update MESAS_ABERTAS set ID_MESA = 50 where ID = 5");
    Item(1, 5, { 12, 1, 2.5, 2.5, "N" });
    const int pedido = Fecha(5);
    ASSERT_GT(pedido, 0);
    // A waiter adds two rows while the sale is being issued.
    Item(2, 5, { 13, 2, 4, 8, "N" });
    Item(3, 5, { 12, 1, 2.5, 2.5, "S" });
    gConexao->ExecuteDirect("set generator MESAS_ABERTAS_ID to 40");
    FDialogos.Expect(mtInformation, "Itens lançados na mesa 5 durante o fechamento ficaram em uma nova conta aberta.");
    EXPECT_TRUE(Dm()->EncerraMesaVendida(5));
    EXPECT_EQ(Valor("select STATUS from MESAS_ABERTAS where ID = 5").toInt(), 3);
    EXPECT_EQ(
        Valor("select ID_MESA || '/' || NUMERO_MESA || '/' || STATUS from MESAS_ABERTAS where ID = 41").toString(),
        "50/5/0");
    EXPECT_DOUBLE_EQ(Valor("select VALOR from MESAS_ABERTAS where ID = 41").toDouble(), 8);
    EXPECT_EQ(
        Valor("select list(ID) from (select ID from MESAS_ITENS where ID_MESA = 41 order by ID)").toString(), "2,3");
    EXPECT_EQ(Valor("select list(ID) from MESAS_ITENS where ID_MESA = 5").toString(), "1");

    // Nothing left: no new account, no message.
    Conta(6, "6", 2.5);
    Item(4, 6, { 12, 1, 2.5, 2.5, "N" });
    ASSERT_GT(Fecha(6), 0);
    EXPECT_TRUE(Dm()->EncerraMesaVendida(6));
    EXPECT_EQ(Valor("select count(*) from MESAS_ABERTAS").toInt(), 3);
}

// A closing whose action ran again because another terminal held a row it needed: the rows a
// waiter added go to one new account, and the cashier is told so once, for the try that stood.
TEST_F(Mesas, ARetriedClosingTellsTheTablesNewAccountOnce)
{
    Conta(5, "5", 2.5);
    Executa("update MESAS_ABERTAS set ID_MESA = 50 where ID = 5");
    Item(1, 5, { 12, 1, 2.5, 2.5, "N" });
    ASSERT_GT(Fecha(5), 0);
    Item(2, 5, { 13, 2, 4, 8, "N" });
    gConexao->ExecuteDirect("set generator MESAS_ABERTAS_ID to 40");
    // Held for good by another terminal: the first try's wait for it runs out, the second try
    // leaves it alone.
    TSQLConnection outro;
    outro.Params.Database = Banco();
    outro.Open();
    TScopedTransaction segura(outro);
    outro.ExecuteDirect("update PRODUTOS set ESTOQUE = ESTOQUE where ID = 13");
    int tentativas = 0;
    FDialogos.Expect(mtInformation, "Itens lançados na mesa 5 durante o fechamento ficaram em uma nova conta aberta.");
    ExecutaAcaoConcorrente([&] {
        EXPECT_TRUE(Dm()->EncerraMesaVendida(5));
        if (++tentativas == 1)
            gConexao->ExecuteDirect("update PRODUTOS set ESTOQUE = ESTOQUE where ID = 13");
    });
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(tentativas, 2);
    segura.Rollback();
    EXPECT_EQ(Valor("select STATUS from MESAS_ABERTAS where ID = 5").toInt(), 3);
    EXPECT_EQ(Valor("select count(*) from MESAS_ABERTAS where ID_MESA = 50 and STATUS = 0").toInt(), 1);
    EXPECT_EQ(Valor("select list(ID) from MESAS_ITENS where ID_MESA = 5").toString(), "1");
    EXPECT_EQ(Valor("select count(*) from MESAS_ITENS where ID = 2 and ID_MESA in (select ID from MESAS_ABERTAS "
                    "where ID_MESA = 50 and STATUS = 0)")
                  .toInt(),
        1);
}

// Another terminal holds the table's account row for about seven seconds while the sale's record
// runs: longer than one wait, shorter than all of them. The record meets the row held, runs again
// whole and finishes once: the order confirmed, the account closed, one new account for the rows a
// waiter added, told once.
TEST_F(Mesas, ATableRowHeldAWhileAtTheClosingsRecordIsWaitedForAndFinishedOnce)
{
    Conta(5, "5", 2.5);
    Executa("update MESAS_ABERTAS set ID_MESA = 50 where ID = 5");
    Item(1, 5, { 12, 1, 2.5, 2.5, "N" });
    const int pedido = Fecha(5);
    ASSERT_GT(pedido, 0);
    Item(2, 5, { 13, 2, 4, 8, "N" });
    gConexao->ExecuteDirect("set generator MESAS_ABERTAS_ID to 40");
    ASSERT_TRUE(Dm()->Dados_Pedido(pedido, 0));
    TLinhaPresa presa(Banco(), QStringLiteral("update MESAS_ABERTAS set STATUS = STATUS where ID = 5"));
    std::thread solta([&presa] {
        std::this_thread::sleep_for(std::chrono::seconds(7));
        presa.Solta();
    });
    FDialogos.Expect(mtInformation, "Itens lançados na mesa 5 durante o fechamento ficaram em uma nova conta aberta.");
    TEstadoFechamento estado;
    GravaEmissaoFechamento(pedido, estado);
    solta.join();
    EXPECT_TRUE(estado.Sucesso);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Valor(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido)).toString(), "S");
    EXPECT_EQ(Valor("select STATUS from MESAS_ABERTAS where ID = 5").toInt(), 3);
    EXPECT_EQ(Valor("select count(*) from MESAS_ABERTAS where ID_MESA = 50 and STATUS = 0").toInt(), 1);
    EXPECT_EQ(Valor("select list(ID) from MESAS_ITENS where ID_MESA = 5").toString(), "1");
}

} // namespace
