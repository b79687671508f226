// The engine's shared memory under a lock that a dead process holds: by default every program on
// the machine shares one lock folder, where a process killed while holding the user-mapping mutex
// hangs every later attachment for as long as another process keeps that memory mapped. The tool
// and the program keep their database's own folder and go on.
#include "platform/db/EngineLock.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ProgramaTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What the preloaded library exits with when it ended the process holding the mutex.
const int kMorreuComATrava = 3;

// The environment of an engine process in the given lock folder; empty, the machine's default.
QProcessEnvironment NaPastaDeTravas(const QString& travas = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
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

// A second session in the folder dies holding the user-mapping mutex: true when it did.
bool MorreComATrava(const QString& banco, const QString& travas = QString())
{
    QProcess morto;
    QProcessEnvironment env = NaPastaDeTravas(travas);
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TIVENCO_TRAVA_MORTA));
    morto.setProcessEnvironment(env);
    morto.setProcessChannelMode(QProcess::MergedChannels);
    morto.start(QStringLiteral("isql-fb"), { QStringLiteral("-q") });
    morto.waitForStarted(-1);
    morto.write(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA';\n").arg(banco).toUtf8());
    morto.closeWriteChannel();
    morto.waitForFinished(-1);
    EXPECT_EQ(morto.exitCode(), kMorreuComATrava) << morto.readAll().toStdString();
    return morto.exitCode() == kMorreuComATrava;
}

// tivenco-initdb on a new shop's database in the program folder; its exit code, its standard error
// in erros.
int Ferramenta(const QString& programa, const QString& banco, QString& erros)
{
    QProcess ferramenta;
    QProcessEnvironment env = NaPastaDeTravas();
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

TEST(MotorPreso, ADeadLockInTheDefaultLockFolderStopsNeitherTheToolNorTheProgram)
{
    Loja loja;
    ASSERT_TRUE(loja.Prepara());
    QTemporaryDir& pasta = loja.pasta;
    const QString& programa = loja.programa;
    const QString& banco = loja.banco;

    Dono dono(pasta.filePath(QStringLiteral("dono.fdb")));
    const QString padrao = PastaMapeada(dono.Pid());
    ASSERT_FALSE(padrao.isEmpty()) << dono.Saida().toStdString();
    ASSERT_TRUE(MorreComATrava(pasta.filePath(QStringLiteral("morto.fdb"))));
    ASSERT_EQ(PastaMapeada(dono.Pid()), padrao);

    QString erros;
    EXPECT_EQ(Ferramenta(programa, banco, erros), 0) << erros.toStdString();
    EXPECT_TRUE(QFileInfo(banco).isFile());
    EXPECT_TRUE(QFileInfo(EngineLockFolderOf(banco)).isDir());
    EXPECT_NE(EngineLockFolderOf(banco), padrao);

    // The program opens the demo database as far as its login.
    TProgramaTeste instalado;
    const QByteArray propria = qgetenv("FIREBIRD_LOCK");
    qunsetenv("FIREBIRD_LOCK");
    auto p = instalado.Inicia();
    qputenv("FIREBIRD_LOCK", propria);
    QByteArray saida;
    EXPECT_TRUE(TProgramaTeste::EsperaJanela(*p, QStringLiteral("FrmLoginUsuario"), -1, saida)) << saida.toStdString();
    EXPECT_TRUE(QFileInfo(EngineLockFolderOf(instalado.Pasta() + QStringLiteral("/Dados/DADOS.GDB"))).isDir());
    p->terminate();
    p->waitForFinished(-1);
}

// Where the database's own folder is the one broken, the tool gives up within its bound and says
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
    ASSERT_TRUE(MorreComATrava(pasta.filePath(QStringLiteral("morto.fdb")), travas));

    QString erros;
    EXPECT_EQ(Ferramenta(programa, banco, erros), 1);
    EXPECT_TRUE(erros.contains(QStringLiteral("O banco de dados \"%1\" não respondeu em %2 segundos")
                                   .arg(QDir::toNativeSeparators(banco))
                                   .arg(kEngineContactMs / 1000)))
        << erros.toStdString();
    EXPECT_TRUE(erros.contains(QStringLiteral("na pasta \"%1\"").arg(travas))) << erros.toStdString();
    EXPECT_TRUE(erros.contains(QStringLiteral("Feche todos os programas que usam esse banco de dados")))
        << erros.toStdString();
    EXPECT_FALSE(QFileInfo::exists(banco));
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
