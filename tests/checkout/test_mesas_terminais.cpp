// Two terminals on one server database: both close table 5 while items keep arriving on it; both
// claim one pre-sale; both import one "000" file. Each terminal is a process of this test
// program; the parent adds the items and reads what the two left.
#include "checkout/uFechamentoVenda.h"
#include "checkout/uFrmCupomDAVPV.h"
#include "checkout/uFrmFechaMesa.h"
#include "platform/db/ScopedTransaction.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TelaVendaTeste.h"
#include "tests/support/TerminaisTeste.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace {

bool EsperaSinal(const QString& arquivo, int ms = 90000)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(arquivo)) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

void CriaSinal(const QString& arquivo, const QByteArray& conteudo = {})
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

const char* const kArquivoTerminais
    = "|N|000|9001|12/12/2026|12/12/2026 09:15:00|5.00|0|0|0|5.00|RUA A|1||CENTRO|CIDADE|SP|01001000|CLIENTE|||VENDA|"
      "0|0|0|0|0|0|0|0|0|0|1|0|0|0|59|\r\n"
      "|I|12|PRODUTO 12|2|UN|2.50|0|0|5.00|0000000000012|00|5102|0|0|0|0|0|0|0|0|49|0|0|0|49|0|0|0|99|0|0|0|\r\n";

// One terminal: products 12 and 13 as in the tables' tests, on the shared database.
class MesaTerminal : public TelaVendaTeste {
protected:
    void SetUp() override
    {
        if (TTerminaisTeste::Terminal().isEmpty()) {
            FPulado = true;
            GTEST_SKIP() << "started by the two-terminal tests only";
        }
        TelaVendaTeste::SetUp();
    }
    void TearDown() override
    {
        if (!FPulado)
            TelaVendaTeste::TearDown();
    }
    QString Banco() override { return TTerminaisTeste::Banco(); }
    void Cadastros() override
    {
        for (int id : { 12, 13 })
            Produto(id, 1000, "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, A_GRANEL",
                QStringLiteral("'00000000000%1', 2.5, 'UN', 'S', 2, 'N'").arg(id));
    }

    // The parent's signals sit beside the start signal.
    QString Sinal(const QString& nome) const
    {
        return QFileInfo(TTerminaisTeste::Sinal()).absolutePath() + QLatin1Char('/') + nome;
    }
    QString Outro() const
    {
        return TTerminaisTeste::Terminal() == QLatin1String("001") ? QStringLiteral("002") : QStringLiteral("001");
    }

    bool FPulado = false;
};

} // namespace

TEST_F(MesaTerminal, DisputaAMesaEOPedido)
{
    const QString terminal = TTerminaisTeste::Terminal();
    TDmPelgrum* dm = Dm();
    dm->PAFECF->gCaixa = terminal;
    dm->PAFECF->gAgrupaVenda = false;
    dm->FechamentoMesa = true;
    QDir(FPasta.path()).mkpath("txt");
    const QString arquivo = FPasta.filePath("txt/dav.txt");
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kArquivoTerminais);
    }
    CriaSinal(Sinal(terminal + "-pronto"));
    TTerminaisTeste::AguardaLargada();

    // Table 5: F8 and F4 in "Fechamento de Mesas" on both; one sale screen shows the table, the
    // other terminal is told who holds it and its window stays.
    FDialogos.Expect(mtWarning, "Esta mesa está sendo fechada no caixa " + Outro() + ". Verifique!");
    int pedido = 0;
    {
        TModalDriver driver(60000);
        driver.OnNext<TFrmFechaMesa>([&pedido, &driver](TFrmFechaMesa* f) {
            ASSERT_TRUE(DmPelgrum->CdsMesasAbertas->Locate("ID", 5));
            f->ActFecharMesa->trigger();
            pedido = f->sIDPedido;
            if (pedido > 0) // the sale opens on the table's order
                driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* c) { c->BtnConfirmar->click(); });
            else if (f->isVisible())
                f->reject();
        });
        Tela->ActFecharMesaExecute();
    }
    if (pedido > 0) {
        FDialogos.Clear();
        EXPECT_TRUE(Tela->sMesa);
        EXPECT_EQ(dm->CdsPedidosID->AsInteger(), pedido);
        EXPECT_EQ(dm->CdsPedidoItens->RecordCount(),
            Valor(QStringLiteral("select count(*) from MESAS_ITENS where IDPEDIDO = %1").arg(pedido)).toInt());
        CriaSinal(Sinal(terminal + "-mesa"), QByteArray::number(pedido));
        // The sale issued once the waiters stopped, finished by the closing's own after-emission
        // step: what no order took goes to a new account.
        ASSERT_TRUE(EsperaSinal(Sinal("itens-fim")));
        const int livres = Valor("select count(*) from MESAS_ITENS where ID_MESA = 5 and IDPEDIDO is null").toInt();
        if (livres > 0)
            FDialogos.ExpectKind(mtInformation);
        ASSERT_TRUE(dm->Dados_Pedido(pedido, 0));
        TEstadoFechamento estado;
        TScopedTransaction acao(*gConexao);
        ExecutaPosEmissao(estado);
        ASSERT_TRUE(estado.Sucesso);
        acao.Commit();
    } else {
        CriaSinal(Sinal(terminal + "-mesa"), "0");
    }
    EXPECT_EQ(FDialogos.Pending(), 0);

    // Pre-sale 7: F12 on both, each list showing it, then both ask for it at once; one sale opens,
    // the other terminal is refused.
    dm->PAFECF->gRestaurante = false;
    dm->PAFECF->gDAVPV = true;
    bool listado = false;
    {
        TModalDriver driver(120000);
        driver.OnNext<TFrmCupomDAVPV>([&](TFrmCupomDAVPV* f) {
            listado = DmPelgrum->CdsDavPV->Locate("ID", 7);
            CriaSinal(Sinal(terminal + "-lista"));
            EXPECT_TRUE(EsperaSinal(Sinal(Outro() + "-lista")));
            if (listado)
                f->ActImprimir->trigger();
            else
                f->reject();
        });
        FDialogos.Expect(mtConfirmation, QString::fromUtf8("Confirma a emissão do cupom deste registro?"), mbYes)
            .Expect(mtWarning, QString::fromUtf8("Este pedido não pode ser impresso!!!"));
        Tela->ActImprimirDAVExecute();
    }
    EXPECT_TRUE(listado);
    const bool vendeu = Tela->sDAV && dm->CdsPedidos->Active() && dm->CdsPedidosID->AsInteger() == 7;
    if (vendeu)
        FDialogos.Clear();
    EXPECT_EQ(FDialogos.Pending(), 0);
    CriaSinal(Sinal(terminal + "-reserva"), vendeu ? "1" : "0");

    // One file for every terminal, read by both at once: one pre-sale.
    FDialogos.Expect(mtWarning, QString::fromUtf8("O pedido número: 9001, já foi importado anteriormente. Verifique!"));
    dm->Dados_Pedido(0, 0);
    dm->Dados_PedidoItens(0);
    dm->Dados_PedidoFP(0, false);
    if (dm->CarregaDadosClientDataSet(arquivo))
        FDialogos.Clear();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_FALSE(QFile::exists(arquivo));
}

TEST(MesasTerminais, UmaVendaPorMesaPedidoEArquivo)
{
    QString porque;
    ASSERT_TRUE(EnsureTestServer(&porque)) << porque.toStdString();
    const QString banco = NewServerDatabase(QStringLiteral("MESAS_TERMINAIS.FDB"));
    const QString sinais = TestTempFolder() + QStringLiteral("/mesas_terminais");
    QDir(sinais).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(sinais));

    TTerminaisTeste terminais(banco, sinais + QStringLiteral("/largada"));
    for (const char* terminal : { "001", "002" }) {
        ASSERT_NO_FATAL_FAILURE(
            terminais.Inicia(QStringLiteral("MesaTerminal.DisputaAMesaEOPedido"), QLatin1String(terminal)));
        // The second starts once the first has written the shared rows.
        ASSERT_TRUE(EsperaSinal(sinais + QLatin1Char('/') + QLatin1String(terminal) + "-pronto"))
            << (terminais.Ultimo().waitForFinished(1000), terminais.Ultimo().readAll().toStdString());
    }
    auto conexao = OpenServerDatabase(banco);
    auto executa = [&conexao](const QString& sql) { conexao->ExecuteDirect(sql); };
    auto valor = [&conexao](const QString& sql) {
        TSQLQuery q;
        q.SetSQLConnection(conexao.get());
        q.SQL().SetText(sql);
        q.Open();
        return q.Eof() ? QVariant() : q.Fields(0)->Value();
    };
    executa("delete from MESAS_ITENS");
    executa("delete from MESAS_ABERTAS");
    executa("set generator MESAS_ITENS_ID to 100");
    executa("set generator MESAS_ABERTAS_ID to 100");
    executa("insert into MESAS_ABERTAS (ID, ID_MESA, DATA, HORA, VALOR, CER_CONFERENCIA, STATUS, NUMERO_MESA, COO) "
            "values (5, 5, '2026-12-10', '2026-12-10 12:00:00', 10, 0, 0, '5', 0)");
    for (int i = 1; i <= 4; ++i)
        executa(
            QStringLiteral("insert into MESAS_ITENS (ID, ID_MESA, ID_PRODUTO, QUANT, PRECO_UNIT, PRECO_TOTAL, "
                           "CANCELADO, ID_MESA_ORIGEM, DESCRICAO, NUMERO_MESA_ORIG) values (%1, 5, 12, 1, 2.5, 2.5, "
                           "'N', 0, 'PRODUTO 12', '')")
                .arg(i));
    executa("insert into PEDIDO (ID, IDEMPRESA, IDCLIENTE, CLIENTE, CNPJCPF, ID_VENDEDOR, ID_CLASSIFICACAO, "
            "ID_FORMAPAG, TIPODOC, NUMDAV, ABASTECIMENTO, CONFIRMADA, CANCELADO, COO, DATA_PEDIDO, VALOR, VALOR_TOTAL, "
            "DESCONTO, ACRESCIMO) values (7, 1, 1, 'CONSUMIDOR', '11111111111', 2, 10, 3, 4, '7', 'N', 'S', 'N', 0, "
            "'2026-12-10', 0, 0, 0, 0)");
    terminais.Larga();

    // A waiter keeps adding items to table 5 until both closings are done.
    int acrescentados = 0;
    while (!(QFile::exists(sinais + "/001-mesa") && QFile::exists(sinais + "/002-mesa")) && acrescentados < 2000) {
        executa("insert into MESAS_ITENS (ID, ID_MESA, ID_PRODUTO, QUANT, PRECO_UNIT, PRECO_TOTAL, CANCELADO, "
                "ID_MESA_ORIGEM, DESCRICAO, NUMERO_MESA_ORIG) values (gen_id(MESAS_ITENS_ID, 1), 5, 13, 1, 2.5, 2.5, "
                "'N', 0, 'PRODUTO 13', '')");
        ++acrescentados;
        QThread::msleep(5);
    }
    CriaSinal(sinais + "/itens-fim");
    ASSERT_NO_FATAL_FAILURE(terminais.Aguarda(180000));

    auto sinal = [&sinais](const char* nome) {
        QFile f(sinais + QLatin1Char('/') + QLatin1String(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toInt() : -1;
    };
    const int p1 = sinal("001-mesa"), p2 = sinal("002-mesa");
    EXPECT_TRUE((p1 > 0) != (p2 > 0)) << p1 << " " << p2;
    const int pedido = std::max(p1, p2);
    // Every item of the account is on that sale or on the account left for the table, never both.
    const int total = 4 + acrescentados;
    EXPECT_EQ(valor("select count(*) from MESAS_ITENS").toInt(), total);
    const int vendidos
        = valor(QStringLiteral("select count(*) from MESAS_ITENS where IDPEDIDO = %1").arg(pedido)).toInt();
    EXPECT_EQ(
        valor(QStringLiteral("select count(*) from PEDIDO_ITENS where IDPEDIDO = %1").arg(pedido)).toInt(), vendidos);
    EXPECT_GE(vendidos, 4);
    const int nova = valor("select ID from MESAS_ABERTAS where ID_MESA = 5 and STATUS = 0").toInt();
    EXPECT_EQ(
        valor(QStringLiteral("select count(*) from MESAS_ITENS where ID_MESA = %1 and IDPEDIDO is null").arg(nova))
            .toInt(),
        total - vendidos);
    EXPECT_EQ(valor("select count(*) from MESAS_ITENS where ID_MESA = 5 and IDPEDIDO is null").toInt(), 0);
    EXPECT_EQ(valor("select STATUS from MESAS_ABERTAS where ID = 5").toInt(), 3);
    EXPECT_EQ(valor("select count(*) from PEDIDO where ID_MESA = 5").toInt(), 1);
    EXPECT_EQ(valor(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido)).toString(), "S");

    EXPECT_EQ(sinal("001-reserva") + sinal("002-reserva"), 1);
    EXPECT_EQ(
        valor("select CAIXA_RESERVA from PEDIDO where ID = 7").toString(), sinal("001-reserva") == 1 ? "001" : "002");
    EXPECT_EQ(valor("select count(*) from PEDIDO where NUMDAV = '9001'").toInt(), 1);
    EXPECT_EQ(
        valor("select count(*) from PEDIDO_ITENS i join PEDIDO p on p.ID = i.IDPEDIDO where p.NUMDAV = '9001'").toInt(),
        1);
}
