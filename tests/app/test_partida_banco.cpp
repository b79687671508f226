// The program's and the tool's start on a database that cannot serve them: missing, held by
// another program, with a lock folder that cannot be made, or on a full data folder. Each is told
// in Portuguese as the other start-up errors are, the process ends by itself (no signal) and
// nothing is written; a database merely in use is never called damaged.
#include "platform/db/EngineLock.h"
#include "tests/support/DiscoPequenoTeste.h"
#include "tests/support/DonoDoBancoTeste.h"
#include "tests/support/ProgramaTeste.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>

namespace {

// How the program's message reaches standard error where nobody can answer it.
QString Dialogo(const QString& texto, const QString& titulo)
{
    return QStringLiteral("Dialog shown with nobody to answer it: \"%1\" captioned \"%2\"").arg(texto, titulo);
}

struct TFim {
    bool normal = false; // ended by itself, not by a signal
    int codigo = -1;
    QString erros;
};

// Waits for a started process to end by itself.
TFim Termina(QProcess& p)
{
    TFim f;
    p.waitForFinished(-1);
    f.normal = p.exitStatus() == QProcess::NormalExit;
    f.codigo = p.exitCode();
    f.erros = QString::fromUtf8(p.readAllStandardError());
    return f;
}

// The program in its folder, to its end.
TFim Programa(const TProgramaTeste& instalado)
{
    const auto p = instalado.Inicia();
    return Termina(*p);
}

// tivenco-initdb as ./run calls it in the program's folder, to its end.
TFim Ferramenta(const QString& banco, const QStringList& extra = { QStringLiteral("--demo") })
{
    QProcess p;
    p.start(QStringLiteral(TIVENCO_BINARY_DIR "/bin/tivenco-initdb"), QStringList { banco } + extra);
    return Termina(p);
}

QByteArray Resumo(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

void EscreveConfig(const TProgramaTeste& instalado, const QString& banco)
{
    QFile f(instalado.Pasta() + QStringLiteral("/config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[DADOS]\r\nPATH=" + banco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n");
}

TEST(PartidaBanco, AMissingDatabaseIsToldWithHowToCreateIt)
{
    TProgramaTeste instalado;
    const QString banco = instalado.Pasta() + QStringLiteral("/Dados/DADOS.GDB");
    ASSERT_TRUE(QFile::remove(banco));
    const TFim f = Programa(instalado);
    EXPECT_TRUE(f.normal);
    EXPECT_EQ(f.codigo, 1);
    EXPECT_TRUE(f.erros.contains(Dialogo(QStringLiteral("O banco de dados \"%1\" não existe.\r\nSe ele existia e "
                                                        "sumiu, restaure nesse caminho a última cópia de segurança "
                                                        "dele (o README do programa diz como, em \"Restoring a "
                                                        "backup\"). Para começar um banco novo, crie-o com o "
                                                        "programa tivenco-initdb (\"tivenco-initdb %1\" cria um banco "
                                                        "vazio; com --demo, o de demonstração, que o ./run cria "
                                                        "sozinho). Ou corrija o caminho na chave PATH da seção DADOS "
                                                        "de config.ini. Depois, abra o programa de novo.")
                                             .arg(banco),
        QStringLiteral("Erro"))))
        << f.erros.toStdString();
    EXPECT_FALSE(f.erros.contains(QStringLiteral("I/O error"))) << f.erros.toStdString();
    EXPECT_FALSE(QFileInfo::exists(banco));
    EXPECT_FALSE(QFileInfo::exists(EngineLockFolderOf(banco)));
}

// The lock folder's message is an error of the start as the others, not an "Erro: " warning.
TEST(PartidaBanco, ALockFolderThatCannotBeMadeIsAnErrorOfTheStart)
{
    TProgramaTeste instalado;
    const QString banco = instalado.Pasta() + QStringLiteral("/Dados/DADOS.GDB");
    const QByteArray antes = Resumo(banco);
    QFile ocupado(EngineLockFolderOf(banco));
    ASSERT_TRUE(ocupado.open(QIODevice::WriteOnly));
    ocupado.close();
    const TFim f = Programa(instalado);
    EXPECT_TRUE(f.normal);
    EXPECT_EQ(f.codigo, 1);
    EXPECT_TRUE(
        f.erros.contains(QStringLiteral("Dialog shown with nobody to answer it: \"A pasta de travas do banco de "
                                        "dados \"%1\" não pode ser criada ou gravada")
                             .arg(EngineLockFolderOf(banco))))
        << f.erros.toStdString();
    EXPECT_TRUE(f.erros.contains(QStringLiteral("abra o programa de novo.\" captioned \"Erro\"")))
        << f.erros.toStdString();
    EXPECT_FALSE(f.erros.contains(QStringLiteral("\"Erro: "))) << f.erros.toStdString();
    EXPECT_EQ(Resumo(banco), antes);
}

// The running program's database: the tool that ./run calls says it is in use, never that it is
// damaged, and leaves it as it is; so too after the lock folder was deleted under the program.
TEST(PartidaBanco, TheToolOnTheDatabaseTheProgramHoldsSaysItIsInUse)
{
    TProgramaTeste instalado;
    const QString banco = instalado.Pasta() + QStringLiteral("/Dados/DADOS.GDB");
    const auto p = instalado.Inicia();
    QByteArray saida;
    ASSERT_TRUE(TProgramaTeste::EsperaJanela(*p, QStringLiteral("FrmLoginUsuario"), -1, saida)) << saida.toStdString();
    const QString emUso
        = QStringLiteral("O banco de dados \"%1\" está em uso por outro programa: feche-o antes e tente "
                         "de novo.\nO banco de dados local atende um programa de cada vez")
              .arg(banco);
    for (const bool semPasta : { false, true }) {
        SCOPED_TRACE(semPasta ? "lock folder deleted" : "lock folder in place");
        if (semPasta) {
            ASSERT_TRUE(QDir(EngineLockFolderOf(banco)).removeRecursively());
        }
        const TFim f = Ferramenta(banco, { QStringLiteral("--demo"), QStringLiteral("--replace-old-demo") });
        EXPECT_TRUE(f.normal);
        EXPECT_EQ(f.codigo, 1);
        EXPECT_TRUE(f.erros.contains(emUso)) << f.erros.toStdString();
        EXPECT_FALSE(f.erros.contains(QStringLiteral("Restaure"))) << f.erros.toStdString();
        EXPECT_FALSE(f.erros.contains(QStringLiteral("não pôde ser lido"))) << f.erros.toStdString();
        EXPECT_FALSE(QFileInfo::exists(instalado.Pasta() + QStringLiteral("/Dados/.DADOS.GDB.novo")));
    }
    EXPECT_EQ(p->state(), QProcess::Running); // the program itself is unharmed
    p->terminate();
    p->waitForFinished(-1);
}

// Another process holding the database, as a program of the shop's own would.
TEST(PartidaBanco, TheToolOnADatabaseAnotherProcessHoldsSaysItIsInUse)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString banco = pasta.filePath(QStringLiteral("LOJA.GDB"));
    ASSERT_TRUE(QFile::copy(TProgramaTeste::ModeloDemo(), banco));
    ASSERT_TRUE(QDir().mkpath(pasta.filePath(QStringLiteral("travas"))));
    TDonoDoBanco outro(banco, pasta.filePath(QStringLiteral("travas")));
    ASSERT_TRUE(outro.Anexado()) << outro.Saida().toStdString();
    const TFim f = Ferramenta(banco, { QStringLiteral("--demo"), QStringLiteral("--replace-old-demo") });
    EXPECT_TRUE(f.normal);
    EXPECT_EQ(f.codigo, 1);
    EXPECT_TRUE(f.erros.contains(
        QStringLiteral("O banco de dados \"%1\" está em uso por outro programa: feche-o antes e tente de novo.")
            .arg(banco)))
        << f.erros.toStdString();
    EXPECT_FALSE(f.erros.contains(QStringLiteral("Restaure"))) << f.erros.toStdString();
}

// The data folder on a full disk: the program and the tool say so, naming the folder and the room
// the engine's files need, end by themselves and write nothing.
TEST(PartidaBanco, AFullDataFolderIsToldNotABusError)
{
    QString motivo;
    if (!MontagensProprias(motivo))
        GTEST_SKIP() << motivo.toStdString();
    const qint64 demo = QFileInfo(TProgramaTeste::ModeloDemo()).size();
    TDiscoPequeno disco(demo + 16 * 1024 * 1024);
    if (!disco.Montado())
        GTEST_SKIP() << disco.Motivo().toStdString();
    const QString dados = disco.Pasta();
    const QString banco = dados + QStringLiteral("/DADOS.GDB");
    ASSERT_TRUE(QFile::copy(TProgramaTeste::ModeloDemo(), banco));
    const QByteArray antes = Resumo(banco);
    disco.Enche();
    const QString cheio = QStringLiteral("Disco cheio: a pasta de dados \"%1\" tem apenas ").arg(dados);
    const QString precisa
        = QStringLiteral(" MB livres, e o banco de dados precisa de pelo menos 5,0 MB nela para abrir "
                         "os seus arquivos de travas.");

    TProgramaTeste instalado;
    EscreveConfig(instalado, banco);
    const TFim programa = Programa(instalado);
    EXPECT_TRUE(programa.normal) << programa.erros.toStdString();
    EXPECT_EQ(programa.codigo, 1);
    EXPECT_TRUE(programa.erros.contains(QStringLiteral("Dialog shown with nobody to answer it: \"") + cheio))
        << programa.erros.toStdString();
    EXPECT_TRUE(programa.erros.contains(precisa)) << programa.erros.toStdString();
    EXPECT_TRUE(programa.erros.contains(QStringLiteral("Nada foi gravado.\" captioned \"Erro\"")))
        << programa.erros.toStdString();

    const QString novo = dados + QStringLiteral("/NOVO.GDB");
    const TFim ferramenta = Ferramenta(novo);
    EXPECT_TRUE(ferramenta.normal) << ferramenta.erros.toStdString();
    EXPECT_EQ(ferramenta.codigo, 1);
    EXPECT_TRUE(ferramenta.erros.contains(QStringLiteral("tivenco-initdb: ") + cheio))
        << ferramenta.erros.toStdString();
    EXPECT_TRUE(ferramenta.erros.contains(precisa)) << ferramenta.erros.toStdString();

    EXPECT_EQ(Resumo(banco), antes);
    QStringList resto = QDir(dados).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    resto.sort();
    EXPECT_EQ(resto, QStringList({ QStringLiteral("DADOS.GDB"), QStringLiteral("enchimento") }));

    // With room again the program reaches its login.
    disco.Libera();
    const auto p = instalado.Inicia();
    QByteArray saida;
    EXPECT_TRUE(TProgramaTeste::EsperaJanela(*p, QStringLiteral("FrmLoginUsuario"), -1, saida)) << saida.toStdString();
    p->terminate();
    p->waitForFinished(-1);
}

// A start of an older version killed between its probe's reservation and the probe's removal left
// the probe in the lock folder, taking the room every later start measured: the next start removes
// it and reaches the login, and its own probe leaves no file.
TEST(PartidaBanco, AProbeAKilledStartLeftBehindDoesNotStopTheNextStart)
{
    QString motivo;
    if (!MontagensProprias(motivo))
        GTEST_SKIP() << motivo.toStdString();
    constexpr qint64 kMB = 1024 * 1024;
    TDiscoPequeno disco(QFileInfo(TProgramaTeste::ModeloDemo()).size() + 16 * kMB);
    if (!disco.Montado())
        GTEST_SKIP() << disco.Motivo().toStdString();
    const QString banco = disco.Pasta() + QStringLiteral("/DADOS.GDB");
    ASSERT_TRUE(QFile::copy(TProgramaTeste::ModeloDemo(), banco));
    const QString travas = EngineLockFolderOf(banco);
    ASSERT_TRUE(QDir().mkpath(travas));
    {
        QFile sobra(travas + QStringLiteral("/reserva-q3ZxY1"));
        ASSERT_TRUE(sobra.open(QIODevice::WriteOnly));
        ASSERT_EQ(sobra.write(QByteArray(4 * kMB, '\0')), 4 * kMB);
    }
    // Less room than a start needs, unless the leftover goes.
    disco.Enche(3 * kMB);
    ASSERT_LT(disco.Livre(), kEngineLockFolderBytes);
    ASSERT_GE(disco.Livre() + 4 * kMB, kEngineLockFolderBytes);

    TProgramaTeste instalado;
    EscreveConfig(instalado, banco);
    const auto p = instalado.Inicia();
    QByteArray saida;
    EXPECT_TRUE(TProgramaTeste::EsperaJanela(*p, QStringLiteral("FrmLoginUsuario"), -1, saida)) << saida.toStdString();
    EXPECT_TRUE(QDir(travas).entryList({ QStringLiteral("reserva-*") }, QDir::AllEntries | QDir::Hidden).isEmpty());
    p->kill();
    p->waitForFinished(-1);
    EXPECT_TRUE(QDir(travas).entryList({ QStringLiteral("reserva-*") }, QDir::AllEntries | QDir::Hidden).isEmpty());
}

} // namespace

namespace {

// The engine's files in a lock folder (its initialisation lock aside, which takes no room).
QStringList ArquivosDoMotor(const QString& travas)
{
    QStringList nomes = QDir(travas).entryList({ QStringLiteral("fb*") }, QDir::Files | QDir::Hidden);
    nomes.removeAll(QStringLiteral("fb_init"));
    return nomes;
}

// The program started in its folder as far as its login, then killed as a power cut would.
void CaiNoLogin(const TProgramaTeste& instalado)
{
    const auto p = instalado.Inicia();
    QByteArray saida;
    EXPECT_TRUE(TProgramaTeste::EsperaJanela(*p, QStringLiteral("FrmLoginUsuario"), -1, saida)) << saida.toStdString();
    p->kill();
    p->waitForFinished(-1);
}

} // namespace

// A till killed on a nearly full disk leaves its engine's files, each with all its blocks: the next
// start takes back the files no live program holds and opens with what the disk has beside them.
// A database put back from a copy (a file of another inode at the name, whose files the engine names
// anew) leaves none of the old file's behind.
TEST(PartidaBanco, ACrashOnANearlyFullDiskStopsNoStartAndARestoreLeavesNoOrphans)
{
    QString motivo;
    if (!MontagensProprias(motivo))
        GTEST_SKIP() << motivo.toStdString();
    constexpr qint64 kMB = 1024 * 1024;
    const qint64 demo = QFileInfo(TProgramaTeste::ModeloDemo()).size();
    TDiscoPequeno disco(2 * demo + 24 * kMB);
    if (!disco.Montado())
        GTEST_SKIP() << disco.Motivo().toStdString();
    const QString banco = disco.Pasta() + QStringLiteral("/DADOS.GDB");
    const QString travas = EngineLockFolderOf(banco);
    ASSERT_TRUE(QFile::copy(TProgramaTeste::ModeloDemo(), banco));
    TProgramaTeste instalado;
    EscreveConfig(instalado, banco);

    // A till started with 6 MB free, killed: its files keep their room, leaving about 2 MB free.
    disco.Enche(6 * kMB);
    ASSERT_LT(disco.Livre(), 6 * kMB + kMB / 2);
    CaiNoLogin(instalado);
    const QStringList deixados = ArquivosDoMotor(travas);
    const QStringList tabela = deixados.filter(QStringLiteral("fb_lock_"));
    ASSERT_EQ(tabela.size(), 1) << deixados.join(QLatin1Char(' ')).toStdString();
    ASSERT_LT(disco.Livre(), kEngineLockFolderBytes);
    CaiNoLogin(instalado);

    // Put back from a copy, with the files of the file that was there still in the lock folder.
    disco.Libera();
    const QString copia = disco.Pasta() + QStringLiteral("/COPIA.GDB");
    ASSERT_TRUE(QFile::copy(banco, copia));
    ASSERT_TRUE(QFile::remove(banco));
    ASSERT_TRUE(QFile::rename(copia, banco));
    disco.Enche(6 * kMB);
    const auto p = instalado.Inicia();
    QByteArray saida;
    EXPECT_TRUE(TProgramaTeste::EsperaJanela(*p, QStringLiteral("FrmLoginUsuario"), -1, saida)) << saida.toStdString();
    // The old file's memories are named after its inode, which no file has now.
    const QString antigo = tabela.first().mid(QStringLiteral("fb_lock_").size());
    const QStringList agora = ArquivosDoMotor(travas);
    EXPECT_TRUE(agora.filter(antigo).isEmpty()) << agora.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(agora.filter(QStringLiteral("fb_lock_")).size(), 1) << agora.join(QLatin1Char(' ')).toStdString();
    p->terminate();
    p->waitForFinished(-1);
}
