// A database that cannot write: with its data folder's disk full no sale starts, the operator
// told in Portuguese which folder and what to do, and once there is room again the sale goes on;
// an opening the database refused leaves no order behind for the next code to sell on.
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/EngineLock.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/DiscoPequenoTeste.h"
#include "tests/support/ProgramaTeste.h"
#include "tests/support/VendaDemoTeste.h"
#include "tests/support/VendaNaTelaTeste.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <optional>
#include <sys/stat.h>

namespace {

const char* const kFeijao = "7891234000026"; // 8.49

class VendaSemGravar : public VendaDemoTeste {
protected:
    void TearDown() override
    {
        Tela.reset();
        VendaDemoTeste::TearDown();
    }
    void AbreTela()
    {
        IniciaModulos();
        AbreCaixa();
        Tela = std::make_unique<TFrmEmiCupom>();
        Tela->TimerItens->stop();
        Tela->PausaFilaMs = 0;
        Tela->FormShow();
        Tela->TimerItens->stop();
    }
    // A code typed on the free screen: the queue's first tick opens the sale before the item.
    void Digita(const char* codigo)
    {
        Tela->EdtProduto->setText(QString::fromLatin1(codigo));
        Tela->EdtProdutoExit();
        Tela->TimerItensTimer();
        Tela->TimerItens->stop();
    }
    int Conta(const char* sql) { return Valor(QString::fromLatin1(sql)).toInt(); }

    std::unique_ptr<TFrmEmiCupom> Tela;
};

// The demo database on a disk of its own, little larger than it.
class PastaDadosCheia : public VendaSemGravar {
protected:
    void SetUp() override
    {
        VendaSemGravar::SetUp();
        FDisco.emplace(QFileInfo(FBanco).size() + 48 * 1024 * 1024);
        if (!FDisco->Montado())
            GTEST_SKIP() << FDisco->Motivo().toStdString();
        const QString banco = FDisco->Pasta() + QStringLiteral("/DADOS.FDB");
        ASSERT_TRUE(QFile::copy(FBanco, banco));
        QFile::remove(FBanco);
        FBanco = banco;
        Escreve("config.ini", "[DADOS]\r\nPATH=" + FBanco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n");
        AbreTela();
    }
    void TearDown() override
    {
        VendaSemGravar::TearDown();
        FDisco.reset();
    }

    std::optional<TDiscoPequeno> FDisco;
};

TEST_F(PastaDadosCheia, NenhumaVendaComecaAteHaverEspacoENaVoltaAVendaSegue)
{
    const int pedidos = Conta("select count(*) from PEDIDO");
    FDisco->Enche(1024 * 1024);
    // F2 and the first code alike: the operator told why, nothing opened, the screen not locked.
    const QRegularExpression aviso(
        QStringLiteral("^Nenhuma venda pode ser iniciada: a pasta de dados \"%1\" tem apenas [01],\\d MB livres, e "
                       "uma venda precisa de pelo menos 16,0 MB livres nela para ser gravada\\.\r\nLibere espaço nesse "
                       "disco \\(apague "
                       "arquivos que não sejam do sistema ou amplie o disco\\) e tente de novo\\.$")
            .arg(QRegularExpression::escape(FDisco->Pasta())));
    FDialogos.ExpectKind(mtError).ExpectKind(mtError);
    {
        // No window of the sale either (the customer's identification).
        TModalDriver nenhuma;
        Tela->ActIncluirCupomExecute();
        Digita(kFeijao);
    }
    ASSERT_EQ(FDialogos.Pending(), 0);
    ASSERT_EQ(FDialogos.Records().size(), 2);
    for (const TDialogRecord& r : FDialogos.Records())
        EXPECT_TRUE(aviso.match(r.Text).hasMatch()) << r.Text.toStdString();
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    EXPECT_TRUE(Tela->CdsListaProd->IsEmpty());
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), pedidos);
    EXPECT_EQ(VendasNoDispositivo(), 0);
    EXPECT_EQ(DmPelgrum->PAFECF->sControleECFAtivo, 0);

    // Room again: the same code sells and the sale closes with its CF-e.
    FDisco->Libera();
    FDialogos.Clear();
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        Digita(kFeijao);
    }
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    ASSERT_GT(pedido, 0);
    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
        driver.OnNext<TFrmValorFormaPag>([](TFrmValorFormaPag* v) {
            v->EdtValor->setText(QStringLiteral("8,49"));
            v->BtnConfirmar->click();
        });
        Tela->ActFechamentoCupomExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Valor(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido)).toString(), "S");
    EXPECT_EQ(VendasNoDispositivo(), 1);
}

// The database refuses the opening's order (here a rule of the test's own; a server's full disk
// looks the same from here): the order is not kept in memory, so the next code sells nothing.
TEST_F(VendaSemGravar, AberturaRecusadaPeloBancoNaoDeixaPedidoParaVender)
{
    {
        TSQLConnection c;
        c.Params.Database = FBanco;
        c.Open();
        c.ExecuteDirect(QStringLiteral("create exception TESTE_SEM_GRAVAR 'banco sem gravar'"));
        c.ExecuteDirect(QStringLiteral("create trigger TESTE_SEM_GRAVAR_PEDIDO for PEDIDO before insert as begin "
                                       "exception TESTE_SEM_GRAVAR; end"));
    }
    AbreTela();
    const int pedidos = Conta("select count(*) from PEDIDO");
    const int itens = Conta("select count(*) from PEDIDO_ITENS");
    FDialogos.ExpectContaining(mtCustom, QStringLiteral("banco sem gravar"));
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        Tela->ActIncluirCupomExecute();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    // The failed opening locks the screen as before; the next code meets the lock, not a sale.
    FDialogos.Expect(mtWarning, QStringLiteral("Sistema bloqueado. Tenter entrar novamente!"));
    Digita(kFeijao);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), pedidos);
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), itens);
    EXPECT_TRUE(Tela->Memo->toPlainText().isEmpty());
}

// The operator's refusal of a sale for a folder with less room than a sale needs.
QRegularExpression RecusaSemEspaco(const QString& pasta, const QString& livres)
{
    return QRegularExpression(
        QStringLiteral("^Nenhuma venda pode ser iniciada: a pasta de dados \"%1\" tem apenas %2 MB livres, e uma venda "
                       "precisa de pelo menos 16,0 MB livres nela para ser gravada\\.\r\nLibere espaço nesse disco "
                       "\\(apague arquivos que não sejam do sistema ou amplie o disco\\) e tente de novo\\.$")
            .arg(QRegularExpression::escape(pasta), livres));
}

// F2 pressed on the sale screen, as the operator does: with the disk full no sale opens and no window
// of one either, the operator told why; with room again F2 opens the sale.
TEST_F(PastaDadosCheia, F2PelaTeclaNaoAbreVendaSemEspacoEAbreComEspaco)
{
    ASSERT_TRUE(ShowAndActivate(Tela.get()));
    const int pedidos = Conta("select count(*) from PEDIDO");
    FDisco->Enche(1024 * 1024);
    FDialogos.ExpectKind(mtError);
    {
        TModalDriver nenhuma;
        PressKey(nullptr, Qt::Key_F2);
    }
    ASSERT_EQ(FDialogos.Pending(), 0);
    ASSERT_EQ(FDialogos.Records().size(), 1);
    EXPECT_TRUE(
        RecusaSemEspaco(FDisco->Pasta(), QStringLiteral("[01],\\d")).match(FDialogos.Records()[0].Text).hasMatch())
        << FDialogos.Records()[0].Text.toStdString();
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), pedidos);

    FDisco->Libera();
    FDialogos.Clear();
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        PressKey(nullptr, Qt::Key_F2);
        EXPECT_EQ(driver.Pending(), 0);
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_GT(DmPelgrum->CdsPedidosID->AsInteger(), 0);
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), pedidos + 1);
    Tela->hide();
}

// The folder of a small disk on which a child's engine keeps its lock files beside the database, as
// the program's own do (a test process's engine keeps them in the run's folder from its start).
const char kDiscoDoMotor[] = "TIVENCO_TESTE_DISCO_DO_MOTOR";

// The bytes of the lock folder's files that have no block on the disk yet: pages the engine would
// touch with no write that could fail.
qint64 SemBlocos(const QString& travas)
{
    qint64 total = 0;
    for (const QFileInfo& f : QDir(travas).entryInfoList(QDir::Files | QDir::Hidden)) {
        struct stat st { };
        if (::stat(QFile::encodeName(f.filePath()).constData(), &st) == 0)
            total += qMax<qint64>(0, qint64(st.st_size) - qint64(st.st_blocks) * 512);
    }
    return total;
}

// In the child: the demo database on the small disk, with the engine's lock folder beside it.
class MotorNoDiscoPequeno : public VendaSemGravar {
protected:
    void SetUp() override
    {
        FPastaDisco = qEnvironmentVariable(kDiscoDoMotor);
        if (FPastaDisco.isEmpty())
            GTEST_SKIP() << "started by PastaDadosCheia.OsArquivosDoMotorQueCrescemDepoisDaPartidaContamNoF2 only";
        const QString banco = FPastaDisco + QStringLiteral("/DADOS.FDB");
        // Before the engine's first use in this process: it reads its folder once.
        ASSERT_FALSE(EngineStarted());
        FTravas = EngineLockFolderOf(banco);
        ASSERT_TRUE(QDir().mkpath(FTravas));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(FTravas));
        VendaSemGravar::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QFile::copy(FBanco, banco));
        QFile::remove(FBanco);
        FBanco = banco;
        Escreve("config.ini", "[DADOS]\r\nPATH=" + FBanco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n");
        AbreTela();
    }

    QString FPastaDisco;
    QString FTravas;
};

TEST_F(MotorNoDiscoPequeno, F2ComArquivosDoMotorQueCresceram)
{
    ASSERT_TRUE(ShowAndActivate(Tela.get()));
    // After the start-up gave the engine's files their blocks: the monitoring memory grows to hold a
    // statement megabytes long, pages with no block behind them.
    Valor(
        QStringLiteral("select count(*) from mon$statements /* %1 */").arg(QString(3 * 1024 * 1024, QLatin1Char('x'))));
    const qint64 semBlocos = SemBlocos(FTravas);
    ASSERT_GE(semBlocos, 512 * 1024);
    // Room for a sale as the disk stands, not once those pages have their blocks.
    TDiscoPequeno::EnchePasta(FPastaDisco, 16 * 1024 * 1024 + semBlocos / 2);
    ASSERT_GE(TDiscoPequeno::LivreEm(FPastaDisco), 16 * 1024 * 1024);
    const int pedidos = Conta("select count(*) from PEDIDO");
    FDialogos.ExpectKind(mtError);
    {
        TModalDriver nenhuma;
        PressKey(nullptr, Qt::Key_F2);
    }
    ASSERT_EQ(FDialogos.Pending(), 0);
    ASSERT_EQ(FDialogos.Records().size(), 1);
    EXPECT_TRUE(
        RecusaSemEspaco(FPastaDisco, QStringLiteral("1[0-5],\\d")).match(FDialogos.Records()[0].Text).hasMatch())
        << FDialogos.Records()[0].Text.toStdString();
    EXPECT_LT(SemBlocos(FTravas), semBlocos);
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), pedidos);
    Tela->hide();
}

} // namespace

// The engine's files grow after the start-up gave them their blocks (its monitoring memory, read
// after the start): F2 gives them their blocks before it measures the room a sale needs, so a disk
// that had room only as long as those pages had none refuses the sale. Run in a child, whose engine
// keeps its lock folder on the small disk from its start.
TEST(PastaDadosCheiaMotor, OsArquivosDoMotorQueCrescemDepoisDaPartidaContamNoF2)
{
    QString motivo;
    if (!MontagensProprias(motivo))
        GTEST_SKIP() << motivo.toStdString();
    TDiscoPequeno disco(QFileInfo(TProgramaTeste::ModeloDemo()).size() + 48 * 1024 * 1024);
    if (!disco.Montado())
        GTEST_SKIP() << disco.Motivo().toStdString();
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kDiscoDoMotor), disco.Pasta());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    filho.setProcessEnvironment(env);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    filho.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=MotorNoDiscoPequeno.F2ComArquivosDoMotorQueCresceram") });
    ASSERT_TRUE(filho.waitForFinished(-1));
    const QString saida = QString::fromLocal8Bit(filho.readAll());
    EXPECT_EQ(filho.exitStatus(), QProcess::NormalExit) << saida.toStdString();
    EXPECT_EQ(filho.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("[  PASSED  ] 1 test."))) << saida.toStdString();
}
