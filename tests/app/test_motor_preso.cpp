// The engine's shared memory under a lock that a dead process holds: by default every program on
// the machine shares one lock folder, where a process killed while holding the user-mapping mutex
// hangs every later attachment for as long as another process keeps that memory mapped. The tool
// and the program keep their database's own folder and go on; where that folder is the one broken,
// they say so. Every engine process here gets a lock folder of the test's, never
// the machine's default one, which other programs of the machine map.
#include "platform/db/EngineLock.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ProgramaTeste.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// What the preloaded library exits with when it ended the process holding the mutex.
const int kMorreuComATrava = 3;

// The environment of an engine process in the given lock folder; empty, this test process's own.
QProcessEnvironment NaPastaDeTravas(const QString& travas = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!travas.isEmpty())
        env.insert(QStringLiteral("FIREBIRD_LOCK"), travas);
    return env;
}

// The lock folder whose user-mapping memory the process keeps mapped; empty when it keeps none.
QString PastaMapeada(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression linha(
        QStringLiteral("\\s(/\\S*)/fb_user_mapping$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = linha.match(QString::fromLocal8Bit(maps.readAll()));
    return m.hasMatch() ? m.captured(1) : QString();
}

// An isql session that creates a database and stays attached, keeping the engine's memory of its
// lock folder mapped.
class Dono {
public:
    explicit Dono(const QString& banco, const QString& travas = QString())
    {
        FIsql.setProcessEnvironment(NaPastaDeTravas(travas));
        FIsql.setProcessChannelMode(QProcess::MergedChannels);
        FIsql.start(QStringLiteral("isql-fb"), { QStringLiteral("-q") });
        FIsql.waitForStarted(-1);
        FIsql.write(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA';\nSHOW DATABASE;\n").arg(banco).toUtf8());
        while (!FSaida.contains("Database:") && FIsql.state() == QProcess::Running) {
            FIsql.waitForReadyRead(-1);
            FSaida += FIsql.readAll();
        }
    }
    ~Dono()
    {
        FIsql.kill();
        FIsql.waitForFinished(-1);
    }
    qint64 Pid() const { return FIsql.processId(); }
    const QByteArray& Saida() const { return FSaida; }

private:
    QProcess FIsql;
    QByteArray FSaida;
};

// A session in the folder runs the statement and dies holding the mutex of the memory whose file
// name starts with memoria: true when it did. With dono, a child of it keeps that memory mapped
// and writes its number there.
bool MorreComATrava(const QString& comando, const QString& travas,
    const QString& memoria = QStringLiteral("fb_user_mapping"), const QString& dono = QString())
{
    QProcess morto;
    QProcessEnvironment env = NaPastaDeTravas(travas);
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TIVENCO_TRAVA_MORTA));
    env.insert(QStringLiteral("TIVENCO_TRAVA_MORTA_MEMORIA"), memoria);
    if (!dono.isEmpty())
        env.insert(QStringLiteral("TIVENCO_TRAVA_MORTA_DONO"), dono);
    morto.setProcessEnvironment(env);
    morto.setProcessChannelMode(QProcess::MergedChannels);
    morto.start(QStringLiteral("isql-fb"), { QStringLiteral("-q") });
    morto.waitForStarted(-1);
    morto.write(comando.toUtf8() + '\n');
    morto.closeWriteChannel();
    morto.waitForFinished(-1);
    EXPECT_EQ(morto.exitCode(), kMorreuComATrava) << morto.readAll().toStdString();
    return morto.exitCode() == kMorreuComATrava;
}

// The start of the operator's message for an engine memory that a dead process left locked.
QString Presa(const QString& banco)
{
    return QStringLiteral("O banco de dados \"%1\" não pode ser aberto: um programa que o usava terminou no meio de "
                          "uma operação e deixou presa a memória compartilhada do banco")
        .arg(QDir::toNativeSeparators(banco));
}

QString Cria(const QString& banco)
{
    return QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA';").arg(banco);
}

// The process the dying one left holding its memory, ended with the test.
struct DonoDaMemoria {
    QString arquivo;
    ~DonoDaMemoria()
    {
        QFile f(arquivo);
        const qint64 pid = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }
};

QByteArray Resumo(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// tivenco-initdb on a new shop's database in the program folder, started in the given lock folder;
// its exit code, its standard error in erros.
int Ferramenta(const QString& programa, const QString& banco, QString& erros, const QString& travas = QString())
{
    QProcess ferramenta;
    QProcessEnvironment env = NaPastaDeTravas(travas);
    env.insert(QStringLiteral("TIVENCO_HOME"), programa);
    env.remove(QStringLiteral("TIVENCO_SATSIM_DIR"));
    ferramenta.setProcessEnvironment(env);
    ferramenta.start(QStringLiteral(TIVENCO_BINARY_DIR "/bin/tivenco-initdb"), { banco, QStringLiteral("--demo") });
    ferramenta.waitForStarted(-1);
    ferramenta.waitForFinished(-1);
    erros = QString::fromUtf8(ferramenta.readAllStandardError());
    return ferramenta.exitStatus() == QProcess::NormalExit ? ferramenta.exitCode() : -1;
}

// A new shop's program folder, with the place of its database, as ./run makes them.
struct Loja {
    QTemporaryDir pasta;
    QString programa = pasta.filePath(QStringLiteral("bin"));
    QString banco = programa + QStringLiteral("/Dados/DADOS.GDB");
    bool Prepara() { return pasta.isValid() && QDir().mkpath(programa + QStringLiteral("/Dados")); }
};

// The folder that the other programs share stands in a folder of the test's, handed to every
// process through FIREBIRD_LOCK as the machine's default would be: the tool and the program must
// leave it for their database's own.
TEST(MotorPreso, ADeadLockInTheSharedLockFolderStopsNeitherTheToolNorTheProgram)
{
    Loja loja;
    ASSERT_TRUE(loja.Prepara());
    QTemporaryDir& pasta = loja.pasta;
    const QString& programa = loja.programa;
    const QString& banco = loja.banco;
    const QString compartilhada = pasta.filePath(QStringLiteral("travas-compartilhadas"));
    ASSERT_TRUE(QDir().mkpath(compartilhada));

    Dono dono(pasta.filePath(QStringLiteral("dono.fdb")), compartilhada);
    ASSERT_EQ(PastaMapeada(dono.Pid()), compartilhada) << dono.Saida().toStdString();
    ASSERT_TRUE(MorreComATrava(Cria(pasta.filePath(QStringLiteral("morto.fdb"))), compartilhada));
    ASSERT_EQ(PastaMapeada(dono.Pid()), compartilhada);

    QString erros;
    EXPECT_EQ(Ferramenta(programa, banco, erros, compartilhada), 0) << erros.toStdString();
    EXPECT_TRUE(QFileInfo(banco).isFile());
    EXPECT_TRUE(QFileInfo(EngineLockFolderOf(banco)).isDir());
    EXPECT_NE(EngineLockFolderOf(banco), compartilhada);

    // The program opens the demo database as far as its login.
    TProgramaTeste instalado;
    const QByteArray propria = qgetenv("FIREBIRD_LOCK");
    qputenv("FIREBIRD_LOCK", QFile::encodeName(compartilhada));
    auto p = instalado.Inicia();
    qputenv("FIREBIRD_LOCK", propria);
    QByteArray saida;
    EXPECT_TRUE(TProgramaTeste::EsperaJanela(*p, QStringLiteral("FrmLoginUsuario"), -1, saida)) << saida.toStdString();
    EXPECT_TRUE(QFileInfo(EngineLockFolderOf(instalado.Pasta() + QStringLiteral("/Dados/DADOS.GDB"))).isDir());
    p->terminate();
    p->waitForFinished(-1);
}

// Where the database's own folder is the one broken, the tool gives up and says
// what is wrong, where, and what to do; nothing is left at the database's name.
TEST(MotorPreso, ADeadLockInTheDatabasesOwnFolderIsToldNotWaitedFor)
{
    Loja loja;
    ASSERT_TRUE(loja.Prepara());
    QTemporaryDir& pasta = loja.pasta;
    const QString& programa = loja.programa;
    const QString& banco = loja.banco;
    const QString travas = EngineLockFolderOf(banco);
    ASSERT_TRUE(QDir().mkpath(travas));

    Dono dono(pasta.filePath(QStringLiteral("dono.fdb")), travas);
    ASSERT_EQ(PastaMapeada(dono.Pid()), travas) << dono.Saida().toStdString();
    ASSERT_TRUE(MorreComATrava(Cria(pasta.filePath(QStringLiteral("morto.fdb"))), travas));

    QString erros;
    EXPECT_EQ(Ferramenta(programa, banco, erros), 1);
    EXPECT_TRUE(erros.contains(Presa(banco))) << erros.toStdString();
    EXPECT_TRUE(erros.contains(QStringLiteral("na pasta \"%1\"").arg(travas))) << erros.toStdString();
    EXPECT_TRUE(erros.contains(QStringLiteral("Feche todos os programas que usam esse banco de dados")))
        << erros.toStdString();
    EXPECT_FALSE(QFileInfo::exists(banco));
}

// A process that died holding the lock table of the program's database
// (another process of the database keeping it mapped) stops its first attachment, which is told,
// not waited for, and nothing is written.
TEST(MotorPreso, ADeadLockInTheProgramsOwnLockTableIsToldNotWaitedFor)
{
    TProgramaTeste instalado;
    const QString banco = instalado.Pasta() + QStringLiteral("/Dados/DADOS.GDB");
    const QString travas = EngineLockFolderOf(banco);
    ASSERT_TRUE(QDir().mkpath(travas));
    DonoDaMemoria dono { instalado.Pasta() + QStringLiteral("/dono.pid") };
    ASSERT_TRUE(MorreComATrava(
        QStringLiteral("CONNECT '%1' USER 'SYSDBA';").arg(banco), travas, QStringLiteral("fb_lock_"), dono.arquivo));
    ASSERT_TRUE(QFileInfo::exists(dono.arquivo));
    const QByteArray antes = Resumo(banco);
    ASSERT_FALSE(antes.isEmpty());

    auto p = instalado.Inicia();
    p->waitForFinished(-1);
    const QString erros = QString::fromUtf8(p->readAllStandardError());
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 1);
    EXPECT_TRUE(erros.contains(Presa(banco))) << erros.toStdString();
    EXPECT_TRUE(erros.contains(QStringLiteral("na pasta \"%1\"").arg(travas))) << erros.toStdString();
    EXPECT_FALSE(erros.contains(QStringLiteral("tivenco: janela FrmLoginUsuario"))) << erros.toStdString();
    EXPECT_EQ(Resumo(banco), antes);
}

// Whether the process is stopped.
bool Parado(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray texto = stat.readAll();
    return texto.mid(texto.lastIndexOf(')') + 2, 1) == "T";
}

// A live program holding a lock of the database's engine memory (here stopped while it holds it, as
// a machine too busy to run it would leave it) is waited for, for as long as it takes, and named;
// when it goes on, the tool finishes.
TEST(MotorPreso, ALiveHolderIsWaitedForAndNamed)
{
    Loja loja;
    ASSERT_TRUE(loja.Prepara());
    const QString travas = EngineLockFolderOf(loja.banco);
    ASSERT_TRUE(QDir().mkpath(travas));

    QProcess dono;
    QProcessEnvironment env = NaPastaDeTravas(travas);
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TIVENCO_TRAVA_MORTA));
    env.insert(QStringLiteral("TIVENCO_TRAVA_MORTA_PARA"), QStringLiteral("1"));
    dono.setProcessEnvironment(env);
    dono.setProcessChannelMode(QProcess::MergedChannels);
    dono.start(QStringLiteral("isql-fb"), { QStringLiteral("-q") });
    ASSERT_TRUE(dono.waitForStarted(-1));
    dono.write(Cria(loja.pasta.filePath(QStringLiteral("dono.fdb"))).toUtf8() + '\n');
    ASSERT_TRUE(dono.waitForBytesWritten(-1));
    while (!Parado(dono.processId()) && dono.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_TRUE(Parado(dono.processId())) << dono.readAll().toStdString();

    QProcess ferramenta;
    QProcessEnvironment envFerramenta = NaPastaDeTravas();
    envFerramenta.insert(QStringLiteral("TIVENCO_HOME"), loja.programa);
    envFerramenta.remove(QStringLiteral("TIVENCO_SATSIM_DIR"));
    ferramenta.setProcessEnvironment(envFerramenta);
    ferramenta.setProcessChannelMode(QProcess::MergedChannels);
    ferramenta.start(
        QStringLiteral(TIVENCO_BINARY_DIR "/bin/tivenco-initdb"), { loja.banco, QStringLiteral("--demo") });
    ASSERT_TRUE(ferramenta.waitForStarted(-1));
    const QByteArray aguardando
        = QStringLiteral("tivenco-initdb: Aguardando o programa \"isql-fb\" (processo %1), que está usando a "
                         "memória compartilhada do banco de dados \"%2\"")
              .arg(dono.processId())
              .arg(loja.banco)
              .toUtf8();
    QByteArray saida;
    while (!saida.contains(aguardando) && ferramenta.state() == QProcess::Running) {
        ferramenta.waitForReadyRead(-1);
        saida += ferramenta.readAll();
    }
    EXPECT_TRUE(saida.contains(aguardando)) << saida.toStdString();

    ::kill(pid_t(dono.processId()), SIGCONT);
    dono.closeWriteChannel();
    dono.waitForFinished(-1);
    ferramenta.waitForFinished(-1);
    saida += ferramenta.readAll();
    EXPECT_EQ(ferramenta.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ferramenta.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(QFileInfo::exists(loja.banco));
}

// A lock folder the tool cannot make is told before anything is created.
TEST(MotorPreso, ALockFolderThatCannotBeMadeIsTold)
{
    Loja loja;
    ASSERT_TRUE(loja.Prepara());
    const QString& programa = loja.programa;
    const QString& banco = loja.banco;
    // A file where the folder should be.
    QFile ocupado(EngineLockFolderOf(banco));
    ASSERT_TRUE(ocupado.open(QIODevice::WriteOnly));
    ocupado.close();

    QString erros;
    EXPECT_EQ(Ferramenta(programa, banco, erros), 1);
    EXPECT_TRUE(erros.contains(QStringLiteral("A pasta de travas do banco de dados \"%1\" não pode ser criada ou "
                                              "gravada")
                                   .arg(EngineLockFolderOf(banco))))
        << erros.toStdString();
    EXPECT_FALSE(QFileInfo::exists(banco));
}

} // namespace
