#pragma once
// The real program started as a process on a fresh demo database in a program folder of its own,
// under the offscreen platform, telling on standard error each window it opens.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TProgramaTeste {
public:
    // The folder with Dados/DADOS.GDB (a copy of the demo database) and a throw-away EAD key.
    TProgramaTeste();

    const QString& Pasta() const { return FPasta; }

    // Starts the program in the folder.
    std::unique_ptr<QProcess> Inicia() const;
    // Waits until the process tells that the window opened (its object name); the process's
    // standard error read so far is added to Erros.
    static bool EsperaJanela(QProcess& Processo, const QString& Janela, int Ms, QByteArray& Erros);

    // The demo database, made once per process (the schema and db/demo.sql, with the build's
    // version and the rows signed as tivenco-initdb writes them).
    static QString ModeloDemo();

private:
    QTemporaryDir FRaiz;
    QString FPasta;
};
