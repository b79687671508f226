/*
 * Runs the simulator as a separate process and talks to it through files in one temporary folder.
 * The request and answer folders go to it as arguments and the state folder through an environment
 * variable. A test writes the script with Roteiro, calls Inicia, waits with EsperaLog and then
 * reads what the process left in the state folder. Para ends the process but keeps the files, so a
 * later Inicia on the same object finds the earlier state.
 */
#pragma once
// What the pharmacy-benefit tests share: a fresh simulated VidaLink client per test serving its
// own request and answer folders, with its script, reported sales and request log.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#ifndef TIVENCO_FARMACIASIM_BIN
#error "TIVENCO_FARMACIASIM_BIN is defined by tests/CMakeLists.txt for the benefit test programs"
#endif

namespace farmaciateste {

class Cliente {
public:
    Cliente()
    {
        QDir(FPasta.path()).mkpath(QStringLiteral("ENVIO"));
        QDir(FPasta.path()).mkpath(QStringLiteral("RESPOSTA"));
        QDir(FPasta.path()).mkpath(QStringLiteral("estado"));
    }
    // The process is stopped before the members go, so it is not left running while its folder is
    // removed.
    ~Cliente() { Para(); }
    QString Envio() const { return FPasta.filePath(QStringLiteral("ENVIO")); }
    QString Resposta() const { return FPasta.filePath(QStringLiteral("RESPOSTA")); }
    QString Estado() const { return FPasta.filePath(QStringLiteral("estado")); }
    void Inicia()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIVENCO_FARMACIASIM_DIR"), Estado());
        FProcesso.setProcessEnvironment(env);
        FProcesso.setProgram(QStringLiteral(TIVENCO_FARMACIASIM_BIN));
        FProcesso.setArguments({ Envio(), Resposta() });
        FProcesso.start();
        // A failed ASSERT_TRUE leaves Inicia but not the test that called it. Success means the
        // process was launched, not that it is already serving requests; EsperaLog can wait for
        // that.
        ASSERT_TRUE(FProcesso.waitForStarted(60000));
    }
    void Para()
    {
        if (FProcesso.state() != QProcess::NotRunning) {
            FProcesso.kill();
            // Without this wait the QProcess could still count as running, and a start() on it
            // would be ignored.
            FProcesso.waitForFinished(5000);
        }
    }
    void Roteiro(const QByteArray& linhas) { Grava(QStringLiteral("roteiro"), linhas); }
    // A file that does not exist yet reads as empty, so callers can poll before the simulator has
    // written anything.
    QByteArray Ler(const QString& nome) const
    {
        QFile f(QDir(Estado()).filePath(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Request n (from 1) as the client received it.
    QByteArray Pedido(int n) const { return Ler(QStringLiteral("pedido-%1.txt").arg(n, 4, 10, QLatin1Char('0'))); }
    // Zero while there is no counter file, since toInt() gives 0 for empty text.
    int Pedidos() const { return Ler(QStringLiteral("contador")).trimmed().toInt(); }
    QByteArray Log() const { return Ler(QStringLiteral("farmaciasim.log")); }
    // Searches the whole log on every pass, so text logged before the call satisfies it at once;
    // waiting for a second occurrence needs a text that differs from the first. The log is read
    // before the time is checked, so even Ms = 0 looks once.
    bool EsperaLog(const QByteArray& trecho, int Ms = 60000) const
    {
        QElapsedTimer t;
        t.start();
        while (!Log().contains(trecho)) {
            if (t.elapsed() > Ms)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

private:
    void Grava(const QString& nome, const QByteArray& linhas)
    {
        QFile f(QDir(Estado()).filePath(nome));
        // Truncating makes each call replace the previous script instead of adding to it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(linhas);
    }
    // Declared before FProcesso and so destroyed after it.
    QTemporaryDir FPasta;
    QProcess FProcesso;
};

} // namespace farmaciateste
