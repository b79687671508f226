#pragma once
// Terminals on one server database: each a child process of this test program running one of its
// tests, released together by a signal file so that their work overlaps.

#include <QProcess>
#include <QString>
#include <memory>
#include <vector>

class TTerminaisTeste {
public:
    // In a terminal: the database, empty when this process was not started as a terminal (its
    // test then skips).
    static QString Banco();
    // In a terminal: the name the parent gave it.
    static QString Terminal();
    // In a terminal: the signal file (or folder of signals) the parent named.
    static QString Sinal();
    // In a terminal: waits (at most 15 s) until the parent releases the terminals.
    static void AguardaLargada();

    // In the parent: the terminals' database and the signal that releases them.
    TTerminaisTeste(const QString& Banco, const QString& Sinal);
    // Starts a terminal running the tests of Filtro.
    void Inicia(const QString& Filtro, const QString& Terminal = {});
    // The terminal started last, for a failure message.
    QProcess& Ultimo() { return *FTerminais.back(); }
    // Releases the terminals once they have had time to set up.
    void Larga();
    // Waits at most Ms for each terminal; each must pass.
    void Aguarda(int Ms);

private:
    QString FBanco;
    QString FSinal;
    std::vector<std::unique_ptr<QProcess>> FTerminais;
};
