#pragma once
// The simulated postal web services for a test: cepsim on 127.0.0.1 with one of the test PKI's
// server certificates, its state in a fresh temporary folder (TIVENCO_CEPSIM_DIR), the fault
// file and the call log.

#include "tests/support/DFeTeste.h"
#include "tests/support/TestPki.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class TCepSim {
public:
    TCepSim() = default;
    TCepSim(const TCepSim&) = delete;
    TCepSim& operator=(const TCepSim&) = delete;
    ~TCepSim() { Parar(); }

    // Starts the simulator on a free port with the certificate given (the trusted 127.0.0.1 one
    // by default); false with the reason in Erro.
    bool Iniciar(const TTestCertificado* certificado = nullptr)
    {
        const TTestPki& pki = TTestPki::Instancia();
        const TTestCertificado& c = certificado ? *certificado : pki.Servidor127;
        const QString cert = dfeteste::GravarTemp(QStringLiteral("cepsim-cert-%1.pem").arg(c.Serie), c.CertPEM);
        const QString chave = dfeteste::GravarTemp(QStringLiteral("cepsim-chave-%1.pem").arg(c.Serie), c.ChavePEM);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIVENCO_CEPSIM_DIR"), Estado());
        FProcesso.setProcessEnvironment(env);
        FProcesso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcesso.start(QStringLiteral(TIVENCO_BINARY_DIR "/bin/cepsim"),
            { QStringLiteral("--cert"), cert, QStringLiteral("--key"), chave });
        if (!FProcesso.waitForStarted(60000) || !FProcesso.waitForReadyRead(60000)) {
            Erro = QStringLiteral("cepsim não iniciou");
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

    QString Endereco() const { return QStringLiteral("https://127.0.0.1:%1").arg(Porta); }
    QString Estado() const { return FPasta.path() + QStringLiteral("/cep"); }
    void Falhas(const QByteArray& linhas) { Escrever(QStringLiteral("falhas.ini"), "[General]\n" + linhas); }
    void Enderecos(const QByteArray& linhas) { Escrever(QStringLiteral("enderecos.txt"), linhas); }
    // One file per call, in call order.
    QStringList Log() const { return QDir(Estado() + QStringLiteral("/log")).entryList(QDir::Files, QDir::Name); }
    QByteArray Registro(const QString& nome) const
    {
        QFile f(Estado() + QStringLiteral("/log/") + nome);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The body of a logged call (after the empty line).
    QByteArray CorpoRegistrado(const QString& nome) const
    {
        const QByteArray r = Registro(nome);
        const qsizetype p = r.indexOf("\n\n");
        return p < 0 ? QByteArray() : r.mid(p + 2);
    }

    quint16 Porta = 0;
    QString Erro;

private:
    void Escrever(const QString& nome, const QByteArray& conteudo)
    {
        QDir().mkpath(Estado());
        QFile f(Estado() + u'/' + nome);
        if (f.open(QIODevice::WriteOnly))
            f.write(conteudo);
    }

    QTemporaryDir FPasta;
    QProcess FProcesso;
};
