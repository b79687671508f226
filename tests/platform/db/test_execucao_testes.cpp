// The test run's engines keep to the run's folder: each test process's lock folder and its embedded
// engine's log, the run's server's log, and the server listens on 127.0.0.1 alone. So two suites
// run at once on one machine, nothing of a run reaches the machine's engine files, and no test
// database is reachable from the network.
#include "platform/db/SQLConnection.h"
#include "tests/support/DbTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

bool Dentro(const QString& pasta, const QString& caminho)
{
    return QDir::cleanPath(caminho).startsWith(QDir::cleanPath(pasta) + QLatin1Char('/'));
}

// Every log of the folder, one after the other; nothing when the folder cannot be read.
std::optional<QByteArray> Logs(const QString& pasta)
{
    const QDir dir(pasta);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    QByteArray texto;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files)) {
        QFile arquivo(f.filePath());
        if (!arquivo.open(QIODevice::ReadOnly))
            return std::nullopt;
        texto += arquivo.readAll();
    }
    return texto;
}

// The machine's engine log, where the engine would write it but for the run's log folder put at its
// name in this process's mount namespace.
std::optional<QByteArray> LogDaMaquina()
{
    return Logs(MachineEngineLogFolder());
}

// A database cut short: the engine that opens it writes the failed read to its log.
void Encurta(const QString& arquivo)
{
    ASSERT_TRUE(QFile::resize(arquivo, 5000)) << arquivo.toStdString();
}

// The folders whose engine files this process maps.
QStringList PastasMapeadas()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression linha(QStringLiteral("\\s(/\\S*)/fb_\\S+$"), QRegularExpression::MultilineOption);
    QStringList pastas;
    auto it = linha.globalMatch(QString::fromLocal8Bit(maps.readAll()));
    while (it.hasNext()) {
        const QString p = it.next().captured(1);
        if (!pastas.contains(p))
            pastas << p;
    }
    return pastas;
}

TEST(ExecucaoDosTestes, TheProcessKeepsTheEnginesLockFilesInAFolderOfItsOwnInTheRunsFolder)
{
    const QString travas = qEnvironmentVariable("FIREBIRD_LOCK");
    ASSERT_FALSE(travas.isEmpty());
    EXPECT_TRUE(Dentro(TestRunFolder(), travas)) << travas.toStdString();
    EXPECT_TRUE(QFileInfo(travas).isDir()) << travas.toStdString();
    // The engine takes it: the memory it maps once a database is open lies there, and only there.
    auto c = OpenTestDatabase();
    EXPECT_EQ(PastasMapeadas(), QStringList { travas });
}

TEST(ExecucaoDosTestes, TheEmbeddedEngineLogsIntoTheRunsFolderNotTheMachines)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give the engine the run's log folder";
    const QString banco = NewTestDatabase(QStringLiteral("LOG_EMBUTIDO.FDB"));
    Encurta(banco);
    TSQLConnection c;
    c.Params.Database = banco;
    c.Params.User_Name = QStringLiteral("SYSDBA");
    EXPECT_THROW(c.Open(), EDatabaseError);
    EXPECT_TRUE(Dentro(TestRunFolder(), TestEngineLogFolder()));
    EXPECT_TRUE(Logs(TestEngineLogFolder()).value_or(QByteArray()).contains(QFile::encodeName(banco)));
    const std::optional<QByteArray> maquina = LogDaMaquina();
    ASSERT_TRUE(maquina) << "the machine's engine log cannot be read: " << MachineEngineLogFolder().toStdString();
    EXPECT_FALSE(maquina->contains(QFile::encodeName(banco)));
}

TEST(ExecucaoDosTestes, TheServerLogsIntoTheRunsFolderNotTheMachines)
{
    const QString banco = NewServerDatabase(QStringLiteral("LOG_SERVIDOR.FDB"), false);
    const QString arquivo = banco.mid(banco.indexOf(QLatin1Char(':')) + 1);
    Encurta(arquivo);
    EXPECT_THROW(OpenServerDatabase(banco), EDatabaseError);
    EXPECT_TRUE(Dentro(TestRunFolder(), TestServerLogFolder()));
    const QByteArray servidor = Logs(TestServerLogFolder()).value_or(QByteArray());
    EXPECT_TRUE(servidor.contains(QFile::encodeName(arquivo))) << servidor.toStdString();
    const std::optional<QByteArray> maquina = LogDaMaquina();
    ASSERT_TRUE(maquina) << "the machine's engine log cannot be read: " << MachineEngineLogFolder().toStdString();
    EXPECT_FALSE(maquina->contains(QFile::encodeName(arquivo)));
}

// Whether a connection to the address at the run's port is taken; refused tells why not.
bool Conecta(const QHostAddress& endereco, bool& recusada)
{
    QTcpSocket s;
    s.connectToHost(endereco, quint16(qEnvironmentVariableIntValue("TIVENCO_TEST_FB_PORT")));
    const bool ok = s.waitForConnected(-1);
    recusada = s.error() == QAbstractSocket::ConnectionRefusedError;
    s.abort();
    return ok;
}

TEST(ExecucaoDosTestes, TheServerAnswersOnTheLoopbackAddressAndRefusesTheMachinesOthers)
{
    QString motivo;
    ASSERT_TRUE(EnsureTestServer(&motivo)) << motivo.toStdString();
    bool recusada = false;
    EXPECT_TRUE(Conecta(QHostAddress(QStringLiteral("127.0.0.1")), recusada));
    // Another address of the loopback network, always there, and the machine's network addresses.
    QList<QHostAddress> outros { QHostAddress(QStringLiteral("127.0.0.2")) };
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol)
            outros << a;
    }
    for (const QHostAddress& a : outros) {
        EXPECT_FALSE(Conecta(a, recusada)) << a.toString().toStdString();
        EXPECT_TRUE(recusada) << a.toString().toStdString();
    }
}

} // namespace
