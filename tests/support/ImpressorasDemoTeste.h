#pragma once
// The demo's print queues as ./run starts them (scripts/impressoras-demo) for a program folder:
// the slip printer "Cupom" writing cupom.txt and the default queue "Comprovantes" writing
// comprovantes.txt there. This process's print client talks to that server while the object
// lives; the server ends with it.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QThread>
#include <csignal>
#include <cups/cups.h>

#ifndef TIVENCO_SOURCE_DIR
#error "TIVENCO_SOURCE_DIR is defined by tests/CMakeLists.txt"
#endif

class TImpressorasDemo {
public:
    explicit TImpressorasDemo(const QString& Pasta)
        : FPasta(Pasta)
    {
        QProcess script;
        script.start(QStringLiteral(TIVENCO_SOURCE_DIR "/scripts/impressoras-demo"), { Pasta });
        if (!script.waitForFinished(60000) || script.exitCode() != 0) {
            FErro = QString::fromUtf8(script.readAllStandardError());
            return;
        }
        for (const QByteArray& linha : script.readAllStandardOutput().split('\n')) {
            const QByteArray valor = linha.mid(linha.indexOf('=') + 1);
            if (linha.startsWith("CUPS_SERVER="))
                FServidor = QString::fromUtf8(valor);
            else if (linha.startsWith("IMPRESSORAS_PID="))
                FPid = valor.toLongLong();
            else if (linha.startsWith("IMPRESSORAS_DIR="))
                FPastaServidor = QString::fromUtf8(valor);
        }
        qputenv("CUPS_SERVER", FServidor.toUtf8());
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");
        cupsSetServer(FServidor.toUtf8().constData());
    }
    ~TImpressorasDemo()
    {
        cupsSetServer(nullptr);
        qunsetenv("CUPS_SERVER");
        if (FPid > 0) {
            ::kill(pid_t(FPid), SIGTERM);
            QElapsedTimer relogio;
            relogio.start();
            while (QFileInfo::exists(QStringLiteral("/proc/%1").arg(FPid)) && relogio.elapsed() < 5000)
                QThread::msleep(20);
        }
        if (FPastaServidor.startsWith(QDir::tempPath() + QStringLiteral("/tivenco-impressoras-")))
            QDir(FPastaServidor).removeRecursively();
    }
    TImpressorasDemo(const TImpressorasDemo&) = delete;
    TImpressorasDemo& operator=(const TImpressorasDemo&) = delete;

    bool Iniciado() const { return FPid > 0 && !FServidor.isEmpty(); }
    QString Erro() const { return FErro; }
    QString Cupom() const { return FPasta + QStringLiteral("/cupom.txt"); }
    QString Comprovantes() const { return FPasta + QStringLiteral("/comprovantes.txt"); }

    // The file once it holds the text that many times (60 s at most, a limit that only stops a hang): the jobs are
    // printed while the program goes on.
    static QByteArray Espera(const QString& Arquivo, const QByteArray& Texto, int Vezes = 1)
    {
        QElapsedTimer relogio;
        relogio.start();
        QByteArray impresso;
        do {
            QFile f(Arquivo);
            impresso = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            if (impresso.count(Texto) >= Vezes)
                break;
            QThread::msleep(20);
        } while (relogio.elapsed() < 60000);
        return impresso;
    }

private:
    QString FPasta;
    QString FServidor;
    QString FPastaServidor;
    QString FErro;
    qint64 FPid = 0;
};
