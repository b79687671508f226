// Two terminals on one server database holding the demo shop, each with its own simulated SAT
// device: both close table 5 while items keep arriving on it; both claim one pre-sale; both import
// one "000" file. Each terminal is a process of this test program that sells through F4 as the
// cashier does; the parent adds the items and reads what the two left, devices included.
#include "checkout/uFrmCupomDAVPV.h"
#include "checkout/uFrmFechaMesa.h"
#include "checkout/uFrmFecharCupom.h"
#include "tests/checkout/DemoServidoSupport.h"
#include "tests/checkout/MesasVendaSupport.h"
#include "tests/support/TerminaisTeste.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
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

int LeSinal(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toInt() : -1;
}

const char* const kArquivoTerminais
    = "|N|000|9001|12/12/2026|12/12/2026 09:15:00|5.00|0|0|0|5.00|RUA A|1||CENTRO|CIDADE|SP|01001000|CLIENTE|||VENDA|"
      "0|0|0|0|0|0|0|0|0|0|1|0|0|0|59|\r\n"
      "|I|7|AGUA MINERAL 500ML|2|UN|2.50|0|0|5.00|7891234000071|00|5405|0|0|0|0|0|0|0|0|49|0|0|0|49|0|0|0|99|0|0|0|"
      "\r\n";

// One terminal: the program's modules on the shared demo database, as the start-up leaves them,
// with its own device (its own serial, so the two never issue one key) and terminal file.
class MesaTerminal : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        FTerminal = TTerminaisTeste::Terminal();
        if (FTerminal.isEmpty())
            GTEST_SKIP() << "started by the two-terminal tests only";
        ASSERT_TRUE(FRaiz.isValid());
        FPasta = FRaiz.path();
        SetProgramFolder(FPasta);
        FreezeClock(Agora());
        FDispositivo.Controle("relogio=20261212100000\ncNF=123456\nnserieSAT="
            + QByteArray(FTerminal == QLatin1String("001") ? "900004019" : "900004020") + "\n");
        Escreve("config.ini", demoservido::Config(TTerminaisTeste::Banco()));
        Escreve("ArqVerifica.ini", "[PAFECF]\r\nCAIXA=" + FTerminal.toUtf8() + "\r\n[GERAL]\r\nDECIMAIS=2\r\n");
        {
            auto c = OpenServerDatabase(TTerminaisTeste::Banco());
            AtivaSATDemonstracao(*c);
        }
        gListaPedidos = false;
        FTipoDoc.Instala(2);
        ASSERT_NO_FATAL_FAILURE(IniciaModulos());
        DmPelgrum->PAFECF->gCaixa = FTerminal;
        DmPelgrum->PAFECF->gRestaurante = true;
        DmPelgrum->PAFECF->gAgrupaVenda = false;
        Tela = mesasvenda::AbreTela();
    }

    void TearDown() override
    {
        if (FTerminal.isEmpty())
            return;
        Tela.reset();
        VendaDemoTeste::TearDown();
    }

    // F4 paid in cash with the sale's own total.
    void FechaEmDinheiro()
    {
        const QString total = Tela->EdtTotalCupom->text();
        TModalDriver driver(60000);
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
        driver.OnNext<TFrmValorFormaPag>([total](TFrmValorFormaPag* v) {
            v->EdtValor->setText(total);
            v->BtnConfirmar->click();
        });
        Tela->ActFechamentoCupomExecute();
        EXPECT_EQ(driver.Pending(), 0);
    }

    // The parent's signals sit beside the start signal.
    QString Sinal(const QString& nome) const
    {
        return QFileInfo(TTerminaisTeste::Sinal()).absolutePath() + QLatin1Char('/') + nome;
    }
    QString Outro() const { return FTerminal == QLatin1String("001") ? QStringLiteral("002") : QStringLiteral("001"); }

    QString FTerminal;
    std::unique_ptr<TFrmEmiCupom> Tela;
};

} // namespace

TEST_F(MesaTerminal, DisputaAMesaEOPedido)
{
    TDmPelgrum* dm = DmPelgrum;
    QDir(FPasta).mkpath("txt");
    const QString arquivo = FPasta + QStringLiteral("/txt/dav.txt");
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kArquivoTerminais);
    }
    CriaSinal(Sinal(FTerminal + "-pronto"));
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
        CriaSinal(Sinal(FTerminal + "-mesa"), QByteArray::number(pedido));
        // Sold once the waiters stopped: F4 in cash, the CF-e from this terminal's device; the
        // closing moves what no order took to a new account and says so.
        ASSERT_TRUE(EsperaSinal(Sinal("itens-fim")));
        const int livres = Valor("select count(*) from MESAS_ITENS where ID_MESA = 5 and IDPEDIDO is null").toInt();
        if (livres > 0)
            FDialogos.ExpectKind(mtInformation);
        FechaEmDinheiro();
    } else {
        CriaSinal(Sinal(FTerminal + "-mesa"), "0");
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    const int vendasMesa = VendasNoDispositivo();
    CriaSinal(Sinal(FTerminal + "-cfe-mesa"), QByteArray::number(vendasMesa));

    // Pre-sale 7: F12 on both, each list showing it, then both ask for it at once; one sale opens
    // and is sold, the other terminal is refused.
    dm->PAFECF->gRestaurante = false;
    dm->PAFECF->gDAVPV = true;
    Tela->HabilitaAcoes(true);
    bool listado = false;
    {
        TModalDriver driver(120000);
        driver.OnNext<TFrmCupomDAVPV>([&](TFrmCupomDAVPV* f) {
            listado = DmPelgrum->CdsDavPV->Locate("ID", 7);
            CriaSinal(Sinal(FTerminal + "-lista"));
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
    if (vendeu) {
        FDialogos.Clear();
        EXPECT_EQ(Tela->EdtTotalCupom->text(), "8,99");
        FechaEmDinheiro();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    CriaSinal(Sinal(FTerminal + "-reserva"), vendeu ? "1" : "0");
    CriaSinal(Sinal(FTerminal + "-cfe-dav"), QByteArray::number(VendasNoDispositivo() - vendasMesa));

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
    const QString banco = demoservido::Banco(QStringLiteral("MESAS_TERMINAIS.FDB"));
    ASSERT_FALSE(banco.isEmpty());
    const QString sinais = TestTempFolder() + QStringLiteral("/mesas_terminais");
    QDir(sinais).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(sinais));

    auto conexao = OpenServerDatabase(banco);
    auto executa = [&conexao](const QString& sql) { conexao->ExecuteDirect(sql); };
    auto valor = [&conexao](const QString& sql) {
        TSQLQuery q;
        q.SetSQLConnection(conexao.get());
        q.SQL().SetText(sql);
        q.Open();
        return q.Eof() ? QVariant() : q.Fields(0)->Value();
    };
    executa(QStringLiteral("update CONFIG set NOME_DLL_SAT = '%1', SAT_POS_PORTA = '%2'")
                .arg(satteste::SimuladorLib(), sinais + QStringLiteral("/extrato.txt")));
    executa("insert into DADOS_PDV (CAIXA, DESCRICAO, ATIVO, SINCRONIZADO, IDEMPRESA) values ('002', 'CAIXA 002', 'T', "
            "'S', 1)");
    for (const char* caixa : { "001", "002" })
        executa(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, FECHADO, "
                               "IDEMPRESA, CAIXA, IDOPERADOR) values (gen_id(CAIXA_ID, 1), '2026-12-12', "
                               "'2026-12-12 09:00:00', 100, 2, 'N', 1, '%1', 1)")
                    .arg(QLatin1String(caixa)));
    executa("delete from MESAS_ITENS");
    executa("delete from MESAS_ABERTAS");
    executa("set generator MESAS_ITENS_ID to 100");
    executa("set generator MESAS_ABERTAS_ID to 100");
    executa("insert into MESAS_ABERTAS (ID, ID_MESA, DATA, HORA, VALOR, CER_CONFERENCIA, STATUS, NUMERO_MESA, COO) "
            "values (5, 5, '2026-12-12', '2026-12-12 09:30:00', 15.96, 0, 0, '5', 0)");
    for (int i = 1; i <= 4; ++i)
        executa(QStringLiteral("insert into MESAS_ITENS (ID, ID_MESA, ID_PRODUTO, QUANT, PRECO_UNIT, PRECO_TOTAL, "
                               "CANCELADO, ID_MESA_ORIGEM, DESCRICAO, NUMERO_MESA_ORIG) values (%1, 5, 8, 1, 3.99, "
                               "3.99, 'N', 0, 'CERVEJA PILSEN LATA 350ML', '')")
                    .arg(i));
    executa("insert into PEDIDO (ID, IDEMPRESA, IDCLIENTE, CLIENTE, CNPJCPF, ID_VENDEDOR, ID_CLASSIFICACAO, "
            "ID_FORMAPAG, TIPODOC, NUMDAV, ABASTECIMENTO, CONFIRMADA, CANCELADO, COO, DATA_PEDIDO, VALOR, VALOR_TOTAL, "
            "DESCONTO, ACRESCIMO) values (7, 1, 1, 'CONSUMIDOR', '', 1, 1, 1, 4, '7', 'N', 'S', 'N', 0, "
            "'2026-12-12', 8.99, 8.99, 0, 0)");
    executa("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, NUM_ITEM, DESCRICAO, QUANTIDADE, VALOR, DESCONTO, "
            "ACRESCIMO, VALOR_TOTAL, CANCELADO, EAN13) values (gen_id(PEDIDO_ITENS_ID, 1), 7, 6, 1, "
            "'REFRIGERANTE COLA 2L', 1, 8.99, 0, 0, 8.99, 'N', '7891234000064')");
    executa("set generator PEDIDO_ID to 100");

    TTerminaisTeste terminais(banco, sinais + QStringLiteral("/largada"));
    for (const char* terminal : { "001", "002" }) {
        ASSERT_NO_FATAL_FAILURE(
            terminais.Inicia(QStringLiteral("MesaTerminal.DisputaAMesaEOPedido"), QLatin1String(terminal)));
        // The second starts once the first has activated its device on the shared rows.
        ASSERT_TRUE(EsperaSinal(sinais + QLatin1Char('/') + QLatin1String(terminal) + "-pronto"))
            << (terminais.Ultimo().waitForFinished(1000), terminais.Ultimo().readAll().toStdString());
    }
    terminais.Larga();

    // A waiter keeps adding items to table 5 until both closings are done.
    int acrescentados = 0;
    while (!(QFile::exists(sinais + "/001-mesa") && QFile::exists(sinais + "/002-mesa")) && acrescentados < 2000) {
        executa("insert into MESAS_ITENS (ID, ID_MESA, ID_PRODUTO, QUANT, PRECO_UNIT, PRECO_TOTAL, CANCELADO, "
                "ID_MESA_ORIGEM, DESCRICAO, NUMERO_MESA_ORIG) values (gen_id(MESAS_ITENS_ID, 1), 5, 6, 1, 8.99, 8.99, "
                "'N', 0, 'REFRIGERANTE COLA 2L', '')");
        ++acrescentados;
        QThread::msleep(5);
    }
    CriaSinal(sinais + "/itens-fim");
    ASSERT_NO_FATAL_FAILURE(terminais.Aguarda(240000));

    auto sinal = [&sinais](const char* nome) { return LeSinal(sinais + QLatin1Char('/') + QLatin1String(nome)); };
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
    EXPECT_EQ(valor(QStringLiteral("select char_length(CHAVE_NFE) from PEDIDO where ID = %1").arg(pedido)).toInt(), 44);
    // The devices' logs: the table's sale issued once, by the terminal that held the table.
    EXPECT_EQ(sinal("001-cfe-mesa") + sinal("002-cfe-mesa"), 1);
    EXPECT_EQ(sinal(p1 > 0 ? "001-cfe-mesa" : "002-cfe-mesa"), 1);

    // Pre-sale 7: claimed by one terminal, issued once by its device.
    EXPECT_EQ(sinal("001-reserva") + sinal("002-reserva"), 1);
    EXPECT_EQ(
        valor("select CAIXA_RESERVA from PEDIDO where ID = 7").toString(), sinal("001-reserva") == 1 ? "001" : "002");
    EXPECT_EQ(sinal("001-cfe-dav") + sinal("002-cfe-dav"), 1);
    EXPECT_EQ(sinal(sinal("001-reserva") == 1 ? "001-cfe-dav" : "002-cfe-dav"), 1);
    EXPECT_EQ(valor("select char_length(CHAVE_NFE) from PEDIDO where ID = 7").toInt(), 44);
    EXPECT_EQ(valor("select count(*) from PEDIDO where NUMDAV = '9001'").toInt(), 1);
    EXPECT_EQ(
        valor("select count(*) from PEDIDO_ITENS i join PEDIDO p on p.ID = i.IDPEDIDO where p.NUMDAV = '9001'").toInt(),
        1);
}
