/*
 * Runs further copies of the current test executable as child processes and tells each its role
 * through three environment variables. The parent calls Inicia for each child, then Larga, then
 * Aguarda. A child reads the variables back through the static methods and polls in AguardaLargada
 * for the file Larga creates, so that file must not exist earlier.
 */
#include "tests/support/TerminaisTeste.h"

#include "tests/support/DbTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const char* const kTerminal = "TIVENCO_TESTE_TERMINAL";
const char* const kBanco = "TIVENCO_TESTE_TERMINAL_BANCO";
const char* const kSinal = "TIVENCO_TESTE_TERMINAL_SINAL";

} // namespace

QString TTerminaisTeste::Banco()
{
    return qEnvironmentVariable(kBanco);
}

QString TTerminaisTeste::Terminal()
{
    return qEnvironmentVariable(kTerminal);
}

QString TTerminaisTeste::Sinal()
{
    return qEnvironmentVariable(kSinal);
}

void TTerminaisTeste::AguardaLargada()
{
    const QString sinal = Sinal();
    // 3000 turns of 5 ms make the limit; running out returns just as a release does.
    for (int i = 0; i < 3000 && !QFile::exists(sinal); ++i)
        QThread::msleep(5);
}

TTerminaisTeste::TTerminaisTeste(const QString& Banco, const QString& Sinal)
    : FBanco(Banco)
    , FSinal(Sinal)
{
}

void TTerminaisTeste::Inicia(const QString& Filtro, const QString& Terminal)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kTerminal), Terminal);
    env.insert(QLatin1String(kBanco), FBanco);
    env.insert(QLatin1String(kSinal), FSinal);
    // A terminal's own modules connect as the program does, with the server's user.
    env.insert(QStringLiteral("ISC_USER"), TestServerUser());
    env.insert(QStringLiteral("ISC_PASSWORD"), TestServerPassword());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    // Joins stderr to stdout so that readAll in Aguarda shows both.
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + Filtro });
    FTerminais.push_back(std::move(p));
    ASSERT_TRUE(FTerminais.back()->waitForStarted());
}

void TTerminaisTeste::Larga()
{
    QThread::msleep(300);
    // Opening for writing creates the file; its existence alone is the signal.
    QFile f(FSinal);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

void TTerminaisTeste::Aguarda(int Ms)
{
    for (auto& p : FTerminais) {
        // Ms starts anew for each child: two children and 60000 can take 120 s.
        ASSERT_TRUE(p->waitForFinished(Ms));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
}
