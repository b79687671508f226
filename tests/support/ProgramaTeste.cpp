/*
 * Starts the built program on a throw-away copy of the demo database and follows its windows
 * through standard error. ModeloDemo supplies the database template, the constructor copies it
 * into a temporary program folder, Inicia launches the program with that folder as its home, and
 * EsperaJanela waits for the line announcing a window. The object must outlive the process, since
 * its temporary folder goes with it.
 */
#include "tests/support/ProgramaTeste.h"

#include "app/uDemonstracao.h"
#include "platform/comp/FscEAD.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/Schema.h"
#include "tests/support/DbTestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString TProgramaTeste::ModeloDemo()
{
    static const QString caminho = [] {
        // Made once per build folder, not per process (a test process runs one test): its name
        // follows the scripts and the program that writes the version and signs the rows.
        const QString db = QStringLiteral(TIVENCO_SOURCE_DIR "/db");
        QCryptographicHash h(QCryptographicHash::Sha1);
        h.addData(QFileInfo(SchemaTemplate(db)).fileName().toUtf8());
        QFile demo(db + QStringLiteral("/demo.sql"));
        if (demo.open(QIODevice::ReadOnly))
            h.addData(demo.readAll());
        const QFileInfo programa(QCoreApplication::applicationFilePath());
        // Path, size and modification time stand for the running program, so a rebuilt one gets a
        // new name and thus a new template. The name keeps 16 hex digits of the hash.
        h.addData(programa.filePath().toUtf8());
        h.addData(QByteArray::number(programa.size()));
        h.addData(QByteArray::number(programa.lastModified().toMSecsSinceEpoch()));
        const QString nome
            = QStringLiteral("tivenco-demo-%1.fdb").arg(QString::fromLatin1(h.result().toHex().left(16)));
        return SharedTemplate(nome, [&db](const QString& p) {
            CreateDatabaseFromSchema(p, QStringLiteral("SYSDBA"), QString(), true, db);
            TSQLConnection c;
            c.Params.Database = p;
            c.Params.User_Name = QStringLiteral("SYSDBA");
            c.Open();
            GravaVersaoDemonstracao(c);
            AssinaRegistrosDemonstracao(c);
        });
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
    // waitForReadyRead watches the current read channel, so this makes EsperaJanela wake on
    // standard error.
    p->setReadChannel(QProcess::StandardError);
    p->start(QStringLiteral(TIVENCO_BINARY_DIR "/bin/Tivenco"), {});
    return p;
}

bool TProgramaTeste::EsperaJanela(QProcess& Processo, const QString& Janela, int Ms, QByteArray& Erros)
{
    // The closing newline keeps a name from matching a longer one that begins with it.
    const QByteArray linha = "tivenco: janela " + Janela.toUtf8() + "\n";
    QDeadlineTimer prazo(Ms);
    while (!prazo.hasExpired()) {
        // Waits in slices of 1 to 100 ms: 250 ms left gives 100, 40 gives 40, 0 gives 1. Erros
        // accumulates, so a line split between two reads is still found.
        Processo.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(100, prazo.remainingTime()))));
        Erros += Processo.readAllStandardError();
        if (Erros.contains(linha))
            return true;
        if (Processo.state() == QProcess::NotRunning) {
            // Output may have arrived between the read above and the exit, so it is collected once
            // more before answering.
            Erros += Processo.readAllStandardError();
            return Erros.contains(linha);
        }
    }
    return false;
}
