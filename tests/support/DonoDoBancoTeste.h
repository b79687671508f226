#pragma once
// Another program holding a local database: an isql session attached to it, with its engine's
// lock files in a folder of the test's own, until the object goes.

#include <QByteArray>
#include <QProcess>
#include <QString>

class TDonoDoBanco {
public:
    TDonoDoBanco(const QString& banco, const QString& pastaDeTravas)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD_LOCK"), pastaDeTravas);
        FIsql.setProcessEnvironment(env);
        FIsql.setProcessChannelMode(QProcess::MergedChannels);
        FIsql.start(QStringLiteral("isql-fb"),
            { QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), banco });
        FIsql.write("select 'anexado' from rdb$database;\n");
        while (!FSaida.contains("anexado") && FIsql.state() != QProcess::NotRunning && FIsql.waitForReadyRead(-1))
            FSaida += FIsql.readAll();
        FSaida += FIsql.readAll();
    }
    ~TDonoDoBanco()
    {
        FIsql.closeWriteChannel();
        if (!FIsql.waitForFinished(60000))
            FIsql.kill();
        FIsql.waitForFinished(-1);
    }
    TDonoDoBanco(const TDonoDoBanco&) = delete;
    TDonoDoBanco& operator=(const TDonoDoBanco&) = delete;

    // Whether the session is attached; otherwise Saida() says why.
    bool Anexado() const { return FIsql.state() == QProcess::Running && FSaida.contains("anexado"); }
    QByteArray Saida() const { return FSaida; }

private:
    QProcess FIsql;
    QByteArray FSaida;
};
