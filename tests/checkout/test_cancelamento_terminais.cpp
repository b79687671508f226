// Two terminals on one server database, each with its own SAT device: both issue a CF-e, then
// each cancels its last sale. Each terminal is a process of this test program; the device of
// each cancels that terminal's own sale, and the database must mark that same order, whatever
// order the other terminal wrote since.
#include "tests/checkout/CancelamentoSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TerminaisTeste.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace {

bool EsperaArquivo(const QString& arquivo, int ms = 90000)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(arquivo)) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

void CriaArquivo(const QString& arquivo)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// One terminal: set up on the shared database (the parent starts the second only once the first
// is ready, since the set-up rewrites the master rows), a sale issued, a cancellation of the last
// sale when the other terminal has issued its own.
class CancelamentoTerminal : public CancelamentoTeste {
protected:
    void SetUp() override
    {
        if (TTerminaisTeste::Terminal().isEmpty()) {
            FPulado = true;
            GTEST_SKIP() << "started by the two-terminal cancellation test only";
        }
        CancelamentoTeste::SetUp();
    }
    void TearDown() override
    {
        if (!FPulado)
            CancelamentoTeste::TearDown();
    }
    QString Banco() override { return TTerminaisTeste::Banco(); }

    QString Sinal(const QString& nome) const { return TTerminaisTeste::Sinal() + QLatin1Char('/') + nome; }

    bool FPulado = false;
};

} // namespace

TEST_F(CancelamentoTerminal, EmiteECancelaASuaUltimaVenda)
{
    const QString terminal = TTerminaisTeste::Terminal();
    const QString outro = terminal == QLatin1String("001") ? QStringLiteral("002") : QStringLiteral("001");
    const bool primeiro = terminal == QLatin1String("001");
    Dm()->PAFECF->gCaixa = terminal;
    AtivaSAT(primeiro ? "900004019" : "900004020");
    CriaArquivo(Sinal(terminal + "-pronto"));

    // 001 issues first, then 002; 001 cancels once 002 holds the newest order, then 002.
    ASSERT_TRUE(EsperaArquivo(Sinal(primeiro ? outro + "-pronto" : outro + "-emitida")));
    const int id = VendaEmitida();
    CriaArquivo(Sinal(terminal + "-emitida"));
    ASSERT_TRUE(EsperaArquivo(Sinal(primeiro ? outro + "-emitida" : outro + "-cancelada")));

    const double estoque = Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble();
    FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
    {
        TModalDriver driver;
        Libera(driver);
        RunGuarded([this] { Tela->ActCancelarCupomExecute(); });
    }
    CriaArquivo(Sinal(terminal + "-cancelada"));
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(id)).toString(), "S");
    EXPECT_EQ(Conta(QStringLiteral("select IDUSUARIOCANC from PEDIDO where ID = %1").arg(id)), kSupervisor);
    EXPECT_DOUBLE_EQ(Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 1").toDouble(), estoque + 2);
    EXPECT_EQ(FDispositivo->Ler(QStringLiteral("log")).count("CancelarUltimaVenda sessao"), 1);
    EXPECT_TRUE(FDispositivo->Ler(QStringLiteral("log")).contains("retorno 07000"));
    if (primeiro) {
        EXPECT_EQ(Valor(QStringLiteral("select CANCELADO from PEDIDO where CAIXA = '%1'").arg(outro)).toString(), "N");
    }
}

TEST(CancelamentoTerminais, EachTerminalCancelsItsOwnLastCFe)
{
    QString porque;
    ASSERT_TRUE(EnsureTestServer(&porque)) << porque.toStdString();
    const QString banco = NewServerDatabase(QStringLiteral("CANCELAMENTO_TERMINAIS.FDB"));
    const QString sinais = TestTempFolder() + QStringLiteral("/cancelamento_terminais");
    ASSERT_TRUE(QDir().mkpath(sinais));

    TTerminaisTeste terminais(banco, sinais);
    for (const char* terminal : { "001", "002" }) {
        ASSERT_NO_FATAL_FAILURE(terminais.Inicia(
            QStringLiteral("CancelamentoTerminal.EmiteECancelaASuaUltimaVenda"), QLatin1String(terminal)));
        // The second starts once the first has written the shared rows.
        if (QLatin1String(terminal) == QLatin1String("001")) {
            ASSERT_TRUE(EsperaArquivo(sinais + QLatin1String("/001-pronto")))
                << (terminais.Ultimo().waitForFinished(1000), terminais.Ultimo().readAll().toStdString());
        }
    }
    ASSERT_NO_FATAL_FAILURE(terminais.Aguarda(180000));
    auto conexao = OpenServerDatabase(banco);
    TSQLQuery qry;
    qry.SetSQLConnection(conexao.get());
    qry.SQL().SetText("select CAIXA || '|' || CANCELADO || '|' || IDUSUARIOCANC from PEDIDO order by ID");
    qry.Open();
    QStringList linhas;
    for (; !qry.Eof(); qry.Next())
        linhas << qry.Fields(0)->AsString();
    EXPECT_EQ(linhas, (QStringList { "001|S|2", "002|S|2" }));
}
