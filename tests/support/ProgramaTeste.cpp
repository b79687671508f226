#include "tests/support/ProgramaTeste.h"

#include "app/uDemonstracao.h"
#include "platform/comp/FscEAD.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/Schema.h"
#include "tests/support/DbTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

QString TProgramaTeste::ModeloDemo()
{
    static const QString caminho = [] {
        const QString p = TestTempFolder() + QStringLiteral("/DEMO_MODELO.FDB");
        CreateDatabaseFromSchema(
            p, QStringLiteral("SYSDBA"), QString(), true, QStringLiteral(TIVENCO_SOURCE_DIR "/db"));
        TSQLConnection c;
        c.Params.Database = p;
        c.Params.User_Name = QStringLiteral("SYSDBA");
        c.Open();
        GravaVersaoDemonstracao(c);
        AssinaRegistrosDemonstracao(c);
        return p;
    }();
    return caminho;
}

TProgramaTeste::TProgramaTeste()
{
    FPasta = FRaiz.filePath(QStringLiteral("bin"));
    QDir().mkpath(FPasta + QStringLiteral("/Dados"));
    QFile::copy(ModeloDemo(), FPasta + QStringLiteral("/Dados/DADOS.GDB"));
    TFscEAD::GeraChavePrivada(FPasta + QStringLiteral("/chave_ead.pem"));
}

std::unique_ptr<QProcess> TProgramaTeste::Inicia() const
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIVENCO_HOME"), FPasta);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TIVENCO_SINALIZA_JANELAS"), QStringLiteral("1"));
    p->setProcessEnvironment(env);
    p->setReadChannel(QProcess::StandardError);
    p->start(QStringLiteral(TIVENCO_BINARY_DIR "/bin/Tivenco"), {});
    return p;
}

bool TProgramaTeste::EsperaJanela(QProcess& Processo, const QString& Janela, int Ms, QByteArray& Erros)
{
    const QByteArray linha = "tivenco: janela " + Janela.toUtf8() + "\n";
    QDeadlineTimer prazo(Ms);
    while (!prazo.hasExpired()) {
        Processo.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(100, prazo.remainingTime()))));
        Erros += Processo.readAllStandardError();
        if (Erros.contains(linha))
            return true;
        if (Processo.state() == QProcess::NotRunning) {
            Erros += Processo.readAllStandardError();
            return Erros.contains(linha);
        }
    }
    return false;
}
