// A register that stops dead while a sale's linked cards are with the TEF manager: a second
// process of this test program closes the sale and is killed by the parent when the simulated
// manager's log shows the scripted request; the program started again on the same database,
// folders and simulators settles the cards as its start-up does.
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uTEFVenda.h"
#include "core/uDmFsc.h"
#include "fiscal/sat/FscSAT.h"
#include "platform/sys/Clock.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/LinhaPresaTeste.h"
#include "tests/support/TefSimTeste.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <unistd.h>

namespace {

const char* const kPastaQuedaTEF = "TIVENCO_TESTE_QUEDA_TEF_PASTA"; // the program folder shared with the parent
// "sat": the child ends itself as the sale's command reaches the SAT (the session already on the
// order); "06000": as the device's answer of the issued sale comes back; otherwise the parent
// kills it.
const char* const kModoQuedaTEF = "TIVENCO_TESTE_QUEDA_TEF_MODO";
constexpr int kSaidaSAT = 4;

QByteArray ArqVerificaQuedaTEF(const QString& pastaGerenciador)
{
    return "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n[TEF]\r\nTEF=1\r\nNumCartoes=2\r\nTIPOTEF=0\r\nVIAS="
           "0\r\nPathTEFDial="
        + pastaGerenciador.toUtf8() + "\r\n";
}

} // namespace

// The second process: beans (8,49) paid with two linked cards, 4,00 and 4,49; the parent kills it.
// Skipped unless the parent starts it.
TEST(QuedaTEFProcesso, VendeComDoisCartoes)
{
    const QString pasta = qEnvironmentVariable(kPastaQuedaTEF);
    if (pasta.isEmpty())
        GTEST_SKIP() << "started by the TEF crash tests only";
    SetProgramFolder(pasta);
    FreezeClock(EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0, 0));
    ScaleSleeps(0.01);
    TScriptedDialogs dialogos;
    const QString vinculado = QString::fromUtf8("Deseja emitir documento vinculado para o pagamento?");
    dialogos.Expect(mtConfirmation, vinculado, mbYes).Expect(mtConfirmation, vinculado, mbYes);
    std::unique_ptr<TModulosDados> modulos;
    VendaDemoTeste::IniciaModulosDemonstracao(modulos);
    if (qgetenv(kModoQuedaTEF) == "sat")
        DmFsc->FscSAT1->OnGravarLog = [](const QString& linha, bool&) {
            if (linha.contains(QLatin1String("Comando: EnviarDadosVenda")))
                _exit(kSaidaSAT);
        };
    if (qgetenv(kModoQuedaTEF) == "06000")
        DmFsc->FscSAT1->OnGravarLog = [](const QString& linha, bool&) {
            static bool enviada = false;
            enviada = enviada || linha.contains(QLatin1String("Comando: EnviarDadosVenda"));
            if (enviada && linha.contains(QLatin1String("Resposta:")) && linha.contains(QLatin1String("|06000|")))
                _exit(kSaidaSAT);
        };
    gTipoDocFiscal = 2;
    auto tela = std::make_unique<TFrmEmiCupom>();
    tela->TimerItens->stop();
    tela->PausaFilaMs = 0;
    tela->FormShow();
    tela->TimerItens->stop();
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        tela->ActIncluirCupomExecute();
    }
    tela->EdtProduto->setText(QStringLiteral("7891234000026"));
    tela->EdtProdutoExit();
    tela->TimerItensTimer();
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) {
            for (int i = 0; i < 2; ++i) {
                f->CbxPrazo->setCurrentIndex(f->CbxPrazo->findData(4));
                f->ActCartao->trigger();
            }
        });
        for (const char* valor : { "4,00", "4,49" })
            driver.OnNext<TFrmValorFormaPag>([valor](TFrmValorFormaPag* v) {
                v->EdtValor->setText(QString::fromLatin1(valor));
                v->BtnConfirmar->click();
            });
        tela->ActFechamentoCupomExecute();
    }
    ADD_FAILURE() << "the sale ended before the parent stopped it";
}

namespace {

class QuedaTEF : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        ScaleSleeps(0.01);
        VendaDemoTeste::SetUp();
        Escreve("ArqVerifica.ini", ArqVerificaQuedaTEF(FGer.Pasta()));
        IniciaModulos();
        AbreCaixa();
        // The embedded engine lets one process at a time open the file.
        FModulos.reset();
        FGer.Inicia();
    }
    void TearDown() override
    {
        VendaDemoTeste::TearDown();
        ScaleSleeps(1);
    }
    // The child sells until the manager's log shows trecho, and is killed there; the manager
    // then finishes what it was doing (depois, when given) and the program starts again.
    // With no trecho the child ends itself at the SAT call.
    void Interrompe(
        const QByteArray& roteiro, const QByteArray& trecho, const QByteArray& depois, const QString& modoSAT = "sat")
    {
        FGer.Roteiro(roteiro);
        QProcess filho;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kPastaQuedaTEF), FPasta);
        if (trecho.isEmpty())
            env.insert(QLatin1String(kModoQuedaTEF), modoSAT);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        filho.setProcessEnvironment(env);
        filho.setProcessChannelMode(QProcess::MergedChannels);
        filho.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=QuedaTEFProcesso.VendeComDoisCartoes") });
        ASSERT_TRUE(filho.waitForStarted(10000));
        if (trecho.isEmpty()) {
            ASSERT_TRUE(filho.waitForFinished(120000));
            ASSERT_EQ(filho.exitCode(), kSaidaSAT) << filho.readAll().toStdString() << FGer.Log().toStdString();
        } else {
            const bool chegou = FGer.EsperaLog(trecho, 60000);
            filho.kill();
            filho.waitForFinished(10000);
            ASSERT_TRUE(chegou) << filho.readAll().toStdString() << FGer.Log().toStdString();
        }
        if (!depois.isEmpty()) {
            ASSERT_TRUE(FGer.EsperaLog(depois)) << FGer.Log().toStdString();
        }
        FAntes = FGer.Pedidos();
        IniciaModulos();
    }
    // The operations the manager received since the program started again.
    QString OperacoesDepois() const { return FGer.Operacoes().section(QLatin1Char(' '), FAntes); }
    QStringList Cartoes()
    {
        QStringList r;
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(QStringLiteral("select CONFIRMADO || ' ' || coalesce(NSU_DOC, '') from PEDIDO_FORMAPAG where "
                                       "IDPEDIDO = (select max(ID) from PEDIDO) order by ID"));
        for (q.Open(); !q.Eof(); q.Next())
            r << q.Fields(0)->AsString();
        return r;
    }

    // The start-up of a sale never issued: the pending second card undone, the confirmed first
    // cancelled and its cancellation confirmed; nothing left awaiting settlement.
    void PrimeiroCanceladoSegundoDesfeito()
    {
        FDialogos
            .Expect(
                mtWarning, QString::fromUtf8("Cancelada a Transação\r\rRede:   MASTER\rNSU:    000002\rValor:  4,49"))
            .Expect(mtInformation, QStringLiteral("CANCELADA"));
        ResolvePendenciasTEFInicio(nullptr);
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;X;400\n000002;MASTER;D;449\n000003;VISA;C;400\n");
    }

    tefteste::Gerenciador FGer;
    int FAntes = 0;
};

TEST_F(QuedaTEF, SegundaAprovacaoACaminhoDesfeitaEPrimeiroCartaoCancelado)
{
    // ATV CRT ATV CNF ATV CRT: killed while the second approval is on its way.
    Interrompe("CRT rede=VISA;linhas=0\nCRT rede=MASTER;linhas=0;atraso=1500\nCNC linhas=0;mensagem=CANCELADA\n",
        "pedido 6 CRT", "respondido 6 ");
    // The approval nobody recorded is undone from the answer folder.
    PrimeiroCanceladoSegundoDesfeito();
    EXPECT_NE(Valor("select CONFIRMADA from PEDIDO where ID = (select max(ID) from PEDIDO)").toString(), "S");
    EXPECT_EQ(VendasNoDispositivo(), 0);
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS2.001"));
}

TEST_F(QuedaTEF, DepoisDoUltimoCNFAntesDaLimpezaSoConfirmaDeNovo)
{
    // ATV CRT ATV CNF ATV CRT, the CF-e, ATV CNF: killed while the last confirmation's status
    // is awaited, its copies still kept.
    Interrompe(
        "CRT rede=VISA;linhas=0\nCRT rede=MASTER;linhas=0\nCNF\nCNF atraso=3000\n", "pedido 8 CNF", QByteArray());
    EXPECT_EQ(VendasNoDispositivo(), 1);
    FDialogos.Expect(mtWarning,
        QString::fromUtf8("Transação TEF efetuada. Favor re-imprimir último cupom.\r\nNSU(s): 000001,000002"));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    // Confirmed again at most; never undone nor cancelled.
    EXPECT_FALSE(OperacoesDepois().contains(QLatin1String("NCN")));
    EXPECT_FALSE(OperacoesDepois().contains(QLatin1String("CNC")));
    EXPECT_LE(OperacoesDepois().count(QLatin1String("CNF")), 2);
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;C;400\n000002;MASTER;C;449\n");
    EXPECT_EQ(Cartoes(), QStringList({ "S 000001", "S 000002" }));
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS2.001"));
}

TEST_F(QuedaTEF, DepoisDasAprovacoesAntesDoSATOsCartoesSaoDesfeitos)
{
    // Both approvals recorded, the session on the order, the device never reached.
    Interrompe("CRT rede=VISA;linhas=0\nCRT rede=MASTER;linhas=0\nCNC linhas=0;mensagem=CANCELADA\n", QByteArray(),
        QByteArray());
    ASSERT_GT(Valor("select NUMEROSESSAO from PEDIDO where ID = (select max(ID) from PEDIDO)").toInt(), 0);
    EXPECT_EQ(VendasNoDispositivo(), 0);
    // The device knows no sale of that session: the pending card undone, the confirmed one
    // cancelled.
    PrimeiroCanceladoSegundoDesfeito();
    EXPECT_EQ(VendasNoDispositivo(), 0);
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS2.001"));
}

TEST_F(QuedaTEF, LogoDepoisDo06000AVendaEGuardadaEOsCartoesConfirmados)
{
    // The device issued the CF-e; the program died before storing its answer, the first card
    // confirmed at its approval, the second awaiting.
    Interrompe("CRT rede=VISA;linhas=0\nCRT rede=MASTER;linhas=0\n", QByteArray(), QByteArray(), "06000");
    const QString pedido = QStringLiteral("(select max(ID) from PEDIDO)");
    ASSERT_EQ(VendasNoDispositivo(), 1);
    ASSERT_NE(Valor("select CONFIRMADA from PEDIDO where ID = " + pedido).toString(), "S");
    ASSERT_EQ(Valor("select coalesce(CHAVE_NFE, '') from PEDIDO where ID = " + pedido).toString(), "");
    FDialogos.Expect(mtWarning,
        QString::fromUtf8("Transação TEF efetuada. Favor re-imprimir último cupom.\r\nNSU(s): 000001,000002"));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    // The session's sale stored on the order as the closing stores it, its stock moved once.
    EXPECT_EQ(Valor("select CONFIRMADA || trim(MODELO) from PEDIDO where ID = " + pedido).toString(), "S59");
    EXPECT_EQ(Valor("select char_length(CHAVE_NFE) from PEDIDO where ID = " + pedido).toInt(), 44);
    // Only the card still awaiting is confirmed; nothing undone or cancelled.
    EXPECT_EQ(OperacoesDepois(), "ATV CNF");
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;C;400\n000002;MASTER;C;449\n");
    EXPECT_EQ(Cartoes(), QStringList({ "S 000001", "S 000002" }));
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS1.001"));
    EXPECT_FALSE(QFile::exists(FPasta + "/INTPOS2.001"));
    // A second start finds nothing to settle.
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(OperacoesDepois(), "ATV CNF");
}

// The device issued the CF-e and the program died before storing it; at the start another
// terminal holds the stock rows the sale moves and does not let them go. The start's record waits
// a bounded time and gives up whole, and the cashier reads what the closing says of it: the CF-e
// is valid, not to be sold again, finished from the pending list; the cards wait for the order.
TEST_F(QuedaTEF, LogoDepoisDo06000ComOEstoquePresoAvisaComoOFechamento)
{
    Interrompe("CRT rede=VISA;linhas=0\nCRT rede=MASTER;linhas=0\n", QByteArray(), QByteArray(), "06000");
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_EQ(VendasNoDispositivo(), 1);
    {
        TLinhaPresa presa(FBanco, QStringLiteral("update ESTOQUE set QUANTIDADE = QUANTIDADE"));
        FDialogos
            .ExpectContaining(mtWarning,
                QString::fromUtf8("mas a venda do pedido %1 não foi gravada: outro terminal está gravando os mesmos "
                                  "registros e não os liberou a tempo.\r\nO CF-e é válido: não registre a venda de "
                                  "novo. Finalize-a pela opção de pendentes")
                    .arg(pedido))
            .ExpectContaining(mtWarning, QStringLiteral("as transações TEF aguardam a conclusão do pedido"));
        ResolvePendenciasTEFInicio(nullptr);
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
    EXPECT_EQ(Valor(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido)).toString(), "N");
    EXPECT_EQ(
        Valor(QStringLiteral("select coalesce(CHAVE_NFE, '') from PEDIDO where ID = %1").arg(pedido)).toString(), "");
    EXPECT_EQ(OperacoesDepois(), "");
    EXPECT_EQ(VendasNoDispositivo(), 1);
}

TEST_F(QuedaTEF, SATMudoNoInicioAvisaUmaVezENaoEnviaNada)
{
    Interrompe("CRT rede=VISA;linhas=0\nCRT rede=MASTER;linhas=0\n", QByteArray(), QByteArray());
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\nforcar.ConsultarNumeroSessao=11099\n");
    const int sessao = Valor("select NUMEROSESSAO from PEDIDO where ID = (select max(ID) from PEDIDO)").toInt();
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    // Both copies belong to the order: the operator is told once which NSUs wait.
    FDialogos.Expect(mtWarning,
        QString::fromUtf8("Venda %1 com sessão SAT sem resposta: as transações TEF aguardam a conclusão do pedido "
                          "(use a opção de pendentes).\r\nNSU(s): 000001, 000002")
            .arg(pedido));
    ResolvePendenciasTEFInicio(nullptr);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_GT(sessao, 0);
    EXPECT_EQ(OperacoesDepois(), "");
    EXPECT_TRUE(QFile::exists(FPasta + "/INTPOS1.001"));
    EXPECT_TRUE(QFile::exists(FPasta + "/INTPOS2.001"));
    EXPECT_EQ(FGer.Ler("transacoes"), "000001;VISA;C;400\n000002;MASTER;P;449\n");
}

} // namespace
