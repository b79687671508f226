#pragma once
// What the TEF tests share: a fresh simulated manager per test, serving a manager folder of its
// own through the link the terminal starts, and its request log.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#ifndef TIVENCO_TEFSIM_BIN
#error "TIVENCO_TEFSIM_BIN is defined by tests/CMakeLists.txt for the TEF test programs"
#endif

namespace tefteste {

// A manager folder with Req/ and Resp/, a link named after the manager pointing at the
// simulator, and the simulator's state folder. The simulator leaves when the folder goes.
class Gerenciador {
public:
    explicit Gerenciador(const QString& pExecutavel = QStringLiteral("Tef_dial.exe"))
        : FExecutavel(pExecutavel)
    {
        QDir(FPasta.path()).mkpath(QStringLiteral("tef/Req"));
        QDir(FPasta.path()).mkpath(QStringLiteral("tef/Resp"));
        QDir(FPasta.path()).mkpath(QStringLiteral("estado"));
        qputenv("TIVENCO_TEFSIM_DIR", Estado().toUtf8());
        Liga();
    }
    ~Gerenciador()
    {
        Para();
        qunsetenv("TIVENCO_TEFSIM_DIR");
    }
    // The manager folder (with a trailing '/'), as PathTEFDial takes it.
    QString Pasta() const { return FPasta.filePath(QStringLiteral("tef")) + QLatin1Char('/'); }
    QString Estado() const { return FPasta.filePath(QStringLiteral("estado")); }
    QString Link() const { return Pasta() + FExecutavel; }
    // Places the link the terminal starts; without it the manager "is not installed".
    void Liga() { QFile::link(QStringLiteral(TIVENCO_TEFSIM_BIN), Link()); }
    void Desliga() { QFile::remove(Link()); }
    // Starts the simulator as the terminal would find it running.
    void Inicia()
    {
        FProcesso.setProgram(Link());
        FProcesso.setWorkingDirectory(Pasta());
        FProcesso.start();
        ASSERT_TRUE(FProcesso.waitForStarted(60000));
    }
    void Para()
    {
        if (FProcesso.state() != QProcess::NotRunning) {
            FProcesso.kill();
            FProcesso.waitForFinished(5000);
        }
    }
    bool Rodando() const { return FProcesso.state() == QProcess::Running; }
    void Roteiro(const QByteArray& linhas) { Grava(QStringLiteral("roteiro"), linhas); }
    void Config(const QByteArray& linhas) { Grava(QStringLiteral("config"), linhas); }
    // An answer of the test's own, handed by the script's "forjada=NOME" ("@ID@" becomes the
    // request's identification).
    void Forja(const QString& nome, const QByteArray& bytes) { Grava(nome, bytes); }
    // The manager's own record as a stopped terminal left it: its transactions and last NSU.
    void Transacoes(const QByteArray& linhas, qint64 ultimoNsu)
    {
        Grava(QStringLiteral("transacoes"), linhas);
        Grava(QStringLiteral("nsu"), QByteArray::number(ultimoNsu));
    }
    QByteArray Ler(const QString& nome) const
    {
        QFile f(QDir(Estado()).filePath(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Request n (from 1) as the manager received it.
    QByteArray Pedido(int n) const { return Ler(QStringLiteral("pedido-%1.txt").arg(n, 4, 10, QLatin1Char('0'))); }
    int Pedidos() const { return Ler(QStringLiteral("contador")).trimmed().toInt(); }
    QByteArray Log() const { return Ler(QStringLiteral("tefsim.log")); }
    // The operations of every request received, in order ("ATV CRT CNF").
    QString Operacoes() const
    {
        QStringList ops;
        for (int i = 1; i <= Pedidos(); ++i) {
            const QByteArray p = Pedido(i);
            ops << QString::fromLatin1(p.mid(10, p.indexOf('\r') - 10));
        }
        return ops.join(QLatin1Char(' '));
    }
    // Waits until the log holds the fragment; false after Ms.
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
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(linhas);
    }
    QString FExecutavel;
    QTemporaryDir FPasta;
    QProcess FProcesso;
};

} // namespace tefteste
