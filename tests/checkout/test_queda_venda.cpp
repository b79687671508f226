// A register that stops dead during the CF-e's emission: the sale is closed by a second process
// of this test program that ends itself with _exit at a fault point (right after the device's
// 06000 answer, or right before the device is called); the program started again on the same
// database and the same device lists the order as pending, and its resend gives exactly one CF-e.
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmNFCePendente.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <chrono>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace {

// "resposta", "envio" or "transacao": the child's fault point
const char* const kModo = "TIVENCO_TESTE_QUEDA";
const char* const kPasta = "TIVENCO_TESTE_QUEDA_PASTA"; // the program folder shared with the parent
constexpr int kSaidaResposta = 3;
constexpr int kSaidaEnvio = 4;
constexpr int kSaidaTransacao = 5;
constexpr int kSaidaAleatoria = 6; // killed by the timer
constexpr int kSaidaCompleta = 7; // the closing ended before the timer
// "aleatorio": microseconds after F4 at which the child kills itself
const char* const kAtraso = "TIVENCO_TESTE_QUEDA_ATRASO_US";

std::unique_ptr<TFrmEmiCupom> AbreTela()
{
    auto tela = std::make_unique<TFrmEmiCupom>();
    tela->TimerItens->stop();
    tela->PausaFilaMs = 0;
    tela->FormShow();
    tela->TimerItens->stop();
    return tela;
}

// F4 paid in cash with that amount; depois, when given, answers the window that opens next.
void Fecha(TFrmEmiCupom& tela, const QString& valor, TModalDriver::TAction depois = {})
{
    TModalDriver driver;
    driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
    driver.OnNext<TFrmValorFormaPag>([valor](TFrmValorFormaPag* v) {
        v->EdtValor->setText(valor);
        v->BtnConfirmar->click();
    });
    if (depois)
        driver.OnNextModal(depois);
    tela.ActFechamentoCupomExecute();
}

} // namespace

// The second process: a sale of one bag of sugar, closed with F4; the process ends at the fault
// point. Skipped unless the parent starts it.
TEST(QuedaVendaProcesso, FechaEParaNoPontoDeFalha)
{
    const QByteArray modo = qgetenv(kModo);
    if (modo.isEmpty())
        GTEST_SKIP() << "started by the register-crash tests only";
    SetProgramFolder(qEnvironmentVariable(kPasta));
    FreezeClock(EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0, 0));
    TScriptedDialogs dialogos;
    std::unique_ptr<TModulosDados> modulos;
    VendaDemoTeste::IniciaModulosDemonstracao(modulos);
    gTipoDocFiscal = 2;
    std::unique_ptr<TFrmEmiCupom> tela = AbreTela();
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        tela->ActIncluirCupomExecute();
    }
    tela->EdtProduto->setText(QStringLiteral("7891234000033"));
    tela->EdtProdutoExit();
    tela->TimerItensTimer();
    // The fault points, on the component's log: the line that starts the sale's command (the
    // session already on the order) and the line of the device's answer.
    QElapsedTimer relogio;
    qint64 chamadaUs = -1; // when the sale's command reached the device, from F4
    DmFsc->FscSAT1->OnGravarLog = [modo, &relogio, &chamadaUs](const QString& linha, bool&) {
        if (chamadaUs < 0 && relogio.isValid() && linha.contains(QLatin1String("Comando: EnviarDadosVenda")))
            chamadaUs = relogio.nsecsElapsed() / 1000;
        if (modo == "envio" && linha.contains(QLatin1String("Comando: EnviarDadosVenda")))
            _exit(kSaidaEnvio);
        if (modo == "resposta" && linha.contains(QLatin1String("Resposta:"))
            && linha.contains(QLatin1String("|06000|")))
            _exit(kSaidaResposta);
    };
    // Inside the one transaction after the answer: the till's credit is being saved, after the
    // key, the stored answer, the confirmation and the stock movement.
    DmPelgrum->CdsCaixaMov->AfterPost = [modo](TDataSet*) {
        if (modo == "transacao")
            _exit(kSaidaTransacao);
    };
    if (modo == "aleatorio") {
        // A kill at any moment of the closing, as a power cut or the operator's task manager.
        const unsigned long atraso = qEnvironmentVariable(kAtraso).toULong();
        std::thread([atraso] {
            std::this_thread::sleep_for(std::chrono::microseconds(atraso));
            _exit(kSaidaAleatoria);
        }).detach();
    }
    relogio.start();
    Fecha(*tela, QStringLiteral("4,59"));
    if (modo == "aleatorio" || modo == "medida") {
        QFile duracao(qEnvironmentVariable(kPasta) + QStringLiteral("/duracao_fechamento"));
        if (duracao.open(QIODevice::WriteOnly | QIODevice::Truncate))
            duracao.write(QByteArray::number(relogio.nsecsElapsed() / 1000) + ' ' + QByteArray::number(chamadaUs));
        duracao.close();
        _exit(kSaidaCompleta);
    }
    ADD_FAILURE() << "the closing ended without reaching the fault point";
}

namespace {

class QuedaVenda : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        IniciaModulos();
        AbreCaixa();
        // The embedded engine lets one process at a time open the file.
        FModulos.reset();
    }

    void TearDown() override
    {
        Tela.reset();
        VendaDemoTeste::TearDown();
    }

    // The second process closes a sale and stops at the fault point.
    void VendeEPara(const char* modo, int saida, qint64 atrasoUs = 0)
    {
        QProcess filho;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kModo), QLatin1String(modo));
        env.insert(QLatin1String(kPasta), FPasta);
        env.insert(QLatin1String(kAtraso), QString::number(atrasoUs));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        filho.setProcessEnvironment(env);
        filho.setProcessChannelMode(QProcess::MergedChannels);
        filho.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=QuedaVendaProcesso.FechaEParaNoPontoDeFalha") });
        ASSERT_TRUE(filho.waitForFinished(120000)) << filho.readAll().toStdString();
        ASSERT_EQ(filho.exitStatus(), QProcess::NormalExit) << filho.readAll().toStdString();
        if (saida != 0)
            ASSERT_EQ(filho.exitCode(), saida) << filho.readAll().toStdString();
        else
            ASSERT_TRUE(filho.exitCode() == kSaidaAleatoria || filho.exitCode() == kSaidaCompleta)
                << filho.exitCode() << filho.readAll().toStdString();
    }

    // The program again: the pending list, the order picked and closed again with F4.
    int Reenvia()
    {
        IniciaModulos();
        const int pedido = Valor("select max(ID) from PEDIDO").toInt();
        {
            TFrmNFCePendente lista;
            lista.AbreLista();
            EXPECT_EQ(Coluna(lista.CdsLista, QStringLiteral("ID")), QStringList { QString::number(pedido) });
        }
        Tela = AbreTela();
        {
            TModalDriver driver;
            driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) { l->EscolheLinha(); });
            Tela->ReenviarPendentes1->trigger();
        }
        EXPECT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), pedido);
        Fecha(*Tela, QStringLiteral("4,59"));
        return pedido;
    }

    static QStringList Coluna(TClientDataSet* cds, const QString& campo)
    {
        QStringList valores;
        for (cds->First(); !cds->Eof(); cds->Next())
            valores << cds->FieldByName(campo)->AsString();
        return valores;
    }

    QString DoPedido(int pedido, const char* coluna)
    {
        return Valor(QStringLiteral("select %1 from PEDIDO where ID = %2").arg(QLatin1String(coluna)).arg(pedido))
            .toString();
    }

    std::unique_ptr<TFrmEmiCupom> Tela;
};

} // namespace

TEST_F(QuedaVenda, StoppedAfterTheDevicesAnswerTheResendRecoversTheSameCFe)
{
    VendeEPara("resposta", kSaidaResposta);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    const int pedido = Reenvia();
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    const QString chave = DoPedido(pedido, "CHAVE_NFE");
    ASSERT_EQ(chave.size(), 44);
    // The key the device issued in the first run, read from its own record of that session.
    const QByteArray sessoes = FDispositivo.Ler(QStringLiteral("sessoes"));
    EXPECT_TRUE(sessoes.contains(DoPedido(pedido, "NUMEROSESSAO").toUtf8() + "\t"));
    EXPECT_TRUE(sessoes.contains("|CFe" + chave.toUtf8() + "|"));
    EXPECT_EQ(FDispositivo.Ler(QStringLiteral("log")).count("EnviarDadosVenda sessao"), 1);
    TFrmNFCePendente lista;
    lista.AbreLista();
    EXPECT_TRUE(lista.CdsLista->IsEmpty());
}

// Killed inside the transaction that follows the answer: none of its rows stand, only the session
// committed before the device was called; F4 finishes the sale with the one CF-e, every row once.
TEST_F(QuedaVenda, StoppedInsideTheTransactionAfterTheAnswerLeavesNoneOfItsRows)
{
    VendeEPara("transacao", kSaidaTransacao);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    IniciaModulos();
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    const QString sessao = DoPedido(pedido, "NUMEROSESSAO");
    EXPECT_GT(sessao.toInt(), 0);
    struct Contagem {
        const char* Sql;
        int DepoisDaQueda, DepoisDoF4;
    };
    const QString id = QString::number(pedido);
    const Contagem contagens[] = {
        { "select count(*) from PEDIDO where ID = %1 and CHAVE_NFE is not null", 0, 1 },
        { "select count(*) from PEDIDO where ID = %1 and CONFIRMADA = 'S'", 0, 1 },
        { "select count(*) from NFE_XML", 0, 1 },
        { "select count(*) from MOVIMENTO_EST where IDPRODUTO = 3", 0, 1 },
        { "select count(*) from CAIXA_MOV where IDPEDIDO = %1", 0, 1 },
    };
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    for (const Contagem& c : contagens) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(Valor(QString::fromLatin1(c.Sql).replace(QStringLiteral("%1"), id)).toInt(), c.DepoisDaQueda);
    }
    FModulos.reset();

    EXPECT_EQ(Reenvia(), pedido);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(FDispositivo.Ler(QStringLiteral("log")).count("EnviarDadosVenda sessao"), 1);
    EXPECT_EQ(DoPedido(pedido, "NUMEROSESSAO"), sessao);
    for (const Contagem& c : contagens) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(Valor(QString::fromLatin1(c.Sql).replace(QStringLiteral("%1"), id)).toInt(), c.DepoisDoF4);
    }
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoque - 1);
    TFrmNFCePendente lista;
    lista.AbreLista();
    EXPECT_TRUE(lista.CdsLista->IsEmpty());
}

TEST_F(QuedaVenda, StoppedBeforeTheDeviceWasCalledTheResendIssuesOnce)
{
    VendeEPara("envio", kSaidaEnvio);
    EXPECT_EQ(VendasNoDispositivo(), 0);
    const int pedido = Reenvia();
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    EXPECT_EQ(DoPedido(pedido, "CHAVE_NFE").size(), 44);
    EXPECT_EQ(FDispositivo.Ler(QStringLiteral("log")).count("EnviarDadosVenda sessao"), 1);
}

TEST_F(QuedaVenda, RefusedSaleResentFromThePendingListIsIssuedOnce)
{
    IniciaModulos();
    Tela = AbreTela();
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        Tela->ActIncluirCupomExecute();
    }
    Tela->EdtProduto->setText(QStringLiteral("7891234000033"));
    Tela->EdtProdutoExit();
    Tela->TimerItensTimer();
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\nforcar.EnviarDadosVenda=06098\n");
    FDialogos.ExpectContaining(mtCustom, "Messagem do retorno: ");
    QString barra;
    Fecha(*Tela, QStringLiteral("4,59"), [&barra](QWidget* w) {
        barra = w->findChild<QLabel*>(QStringLiteral("PnMensagem"))->text();
        qobject_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(barra, QString::fromUtf8("Erro ao emitir o SAT. Use a opção de pendentes!"));
    EXPECT_EQ(VendasNoDispositivo(), 0);
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\n");
    Tela.reset();
    FModulos.reset();

    const int pedido = Reenvia();
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    EXPECT_EQ(DoPedido(pedido, "CHAVE_NFE").size(), 44);
}

// Kills at random moments of the closing, each followed by a restart that finishes the pending
// sale: after every one, every CF-e the device issued is on exactly one order, no confirmed order
// lacks its key, stock movement or till credit, and the stock is the sum of the confirmed sales.
TEST_F(QuedaVenda, RandomKillsNeitherLoseNorDoubleASale)
{
    VendeEPara("medida", kSaidaCompleta);
    QFile arquivo(FPasta + QStringLiteral("/duracao_fechamento"));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const QList<QByteArray> medida = arquivo.readAll().split(' ');
    arquivo.close();
    const qint64 duracao = medida.value(0).toLongLong();
    const qint64 chamada = medida.value(1).toLongLong();
    ASSERT_GT(duracao, 0);
    ASSERT_GT(chamada, 0);

    IniciaModulos();
    const double estoqueInicial = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble()
        + Valor("select count(*) from PEDIDO where CONFIRMADA = 'S'").toInt();
    FModulos.reset();

    auto confere = [&](int volta) {
        SCOPED_TRACE(volta);
        const int confirmados = Valor("select count(*) from PEDIDO where CONFIRMADA = 'S'").toInt();
        EXPECT_EQ(
            Valor("select count(*) from PEDIDO where CONFIRMADA = 'S' and coalesce(CHAVE_NFE, '') = ''").toInt(), 0);
        EXPECT_EQ(Valor("select count(*) from PEDIDO where CONFIRMADA is distinct from 'S'").toInt(), 0);
        EXPECT_EQ(VendasNoDispositivo(), confirmados);
        for (const QByteArray& linha : FDispositivo.Ler(QStringLiteral("sessoes")).split('\n')) {
            const QList<QByteArray> campos = linha.split('\t').value(1).split('|');
            if (campos.value(1) != "06000")
                continue;
            const QString chave = QString::fromLatin1(campos.value(8)).mid(3);
            EXPECT_EQ(Valor(QStringLiteral("select count(*) from PEDIDO where CHAVE_NFE = '%1'").arg(chave)).toInt(), 1)
                << chave.toStdString();
        }
        EXPECT_EQ(Valor("select count(*) from MOVIMENTO_EST where IDPRODUTO = 3").toInt(), confirmados);
        EXPECT_EQ(Valor("select count(*) from CAIXA_MOV where IDPEDIDO is not null").toInt(), confirmados);
        EXPECT_EQ(
            Valor("select count(distinct IDPEDIDO) from CAIXA_MOV where IDPEDIDO is not null").toInt(), confirmados);
        EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoqueInicial - confirmados);
    };

    // Where the kills landed: the order's state found by the restart.
    QMap<QString, int> onde;
    QRandomGenerator sorteio(20261213);
    constexpr int kQuedas = 40;
    for (int volta = 0; volta < kQuedas && !HasFatalFailure(); ++volta) {
        // Every other kill aimed at the 20 ms after the device was called, where the answer is
        // being taken in; the others anywhere in the closing.
        const qint64 atraso = volta % 2 ? chamada + qint64(sorteio.bounded(20000))
                                        : qint64(sorteio.bounded(quint64(duracao + duracao / 5 + 1)));
        VendeEPara("aleatorio", 0, atraso);
        IniciaModulos();
        const int pedido = Valor("select max(ID) from PEDIDO").toInt();
        const bool confirmado = DoPedido(pedido, "CONFIRMADA") == QLatin1String("S");
        const bool comSessao = DoPedido(pedido, "NUMEROSESSAO").toInt() > 0;
        onde[confirmado     ? QStringLiteral("concluída")
                : comSessao ? QStringLiteral("pendente com sessão")
                            : QStringLiteral("pendente sem sessão")]++;
        if (!confirmado) {
            FModulos.reset();
            EXPECT_EQ(Reenvia(), pedido);
            Tela.reset();
        }
        confere(volta);
        FModulos.reset();
    }
    QStringList resumo;
    for (auto it = onde.cbegin(); it != onde.cend(); ++it)
        resumo << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    RecordProperty("quedas", resumo.join(QStringLiteral("; ")).toStdString());
    std::cout << "closing " << duracao << " us, device called at " << chamada
              << " us; kills: " << resumo.join(QStringLiteral("; ")).toStdString() << "\n";
}
