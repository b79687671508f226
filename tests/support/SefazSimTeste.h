#pragma once
// The simulated tax authority for a test or a benchmark: sefazsim on 127.0.0.1 with the test
// PKI's server certificate, its state in a fresh temporary folder (TIVENCO_SEFAZSIM_DIR), the
// fault and taxpayer files, and the request log.

#include "tests/support/DFeTeste.h"
#include "tests/support/TestPki.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace dfeteste {

class TSefazSim {
public:
    TSefazSim() = default;
    TSefazSim(const TSefazSim&) = delete;
    TSefazSim& operator=(const TSefazSim&) = delete;
    ~TSefazSim() { Parar(); }

    // Starts the simulator (port 0: any free one); false with the reason in Erro.
    bool Iniciar(quint16 porta = 0)
    {
        const TTestPki& pki = TTestPki::Instancia();
        const QString certificado = GravarTemp(QStringLiteral("sefazsim-cert.pem"), pki.Servidor127.CertPEM);
        const QString chave = GravarTemp(QStringLiteral("sefazsim-chave.pem"), pki.Servidor127.ChavePEM);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIVENCO_SEFAZSIM_DIR"), Estado());
        FProcesso.setProcessEnvironment(env);
        FProcesso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcesso.start(QStringLiteral(TIVENCO_BINARY_DIR "/bin/sefazsim"),
            { QStringLiteral("--cert"), certificado, QStringLiteral("--key"), chave, QStringLiteral("--ca"),
                pki.CA.ArquivoCertPEM, QStringLiteral("--schemas"), PastaSchemas(), QStringLiteral("--port"),
                QString::number(porta) });
        if (!FProcesso.waitForStarted(60000) || !FProcesso.waitForReadyRead(60000)) {
            Erro = QStringLiteral("sefazsim não iniciou");
            return false;
        }
        const QByteArray linha = FProcesso.readLine();
        if (!linha.startsWith("PORTA ")) {
            Erro = QString::fromLatin1(linha);
            return false;
        }
        Porta = quint16(linha.mid(6).trimmed().toUInt());
        return true;
    }
    void Parar()
    {
        if (FProcesso.state() != QProcess::NotRunning) {
            FProcesso.kill();
            FProcesso.waitForFinished(3000);
        }
    }

    QString Estado() const { return FPasta.path() + QStringLiteral("/sefaz"); }
    // The address table the simulator wrote for itself.
    QString Servicos() const { return Estado() + QStringLiteral("/servicos.ini"); }
    void Falhas(const QByteArray& linhas) { Escrever(QStringLiteral("falhas.ini"), linhas); }
    void Contribuinte(const QByteArray& linhas) { Escrever(QStringLiteral("contribuinte.ini"), linhas); }
    // One file per call, in call order.
    QStringList Log() const { return QDir(Estado() + QStringLiteral("/log")).entryList(QDir::Files, QDir::Name); }
    QByteArray Registro(const QString& nome) const
    {
        QFile f(Estado() + QStringLiteral("/log/") + nome);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The calls logged to that path ("/H/SP/ws/NFeAutorizacao4.asmx").
    int Chamadas(const QByteArray& caminho) const
    {
        int n = 0;
        for (const QString& r : Log())
            n += Registro(r).startsWith("PATH " + caminho + '\n') ? 1 : 0;
        return n;
    }

    quint16 Porta = 0;
    QString Erro;

private:
    void Escrever(const QString& nome, const QByteArray& linhas)
    {
        QDir().mkpath(Estado());
        QFile f(Estado() + u'/' + nome);
        if (f.open(QIODevice::WriteOnly))
            f.write("[General]\n" + linhas);
    }

    QTemporaryDir FPasta;
    QProcess FProcesso;
};

} // namespace dfeteste
