#pragma once
// One running copy of the program per program folder: a lock file in the folder (released by the
// system when the process dies, so a killed copy never blocks the next start) and a local socket
// named after the application's title, through which a later start asks the running copy to come
// forward.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <functional>
#include <memory>

class TInstanciaUnica : public QObject {
    Q_OBJECT
public:
    TInstanciaUnica(const QString& Pasta, const QString& Titulo);
    ~TInstanciaUnica() override;

    // True for the first copy, which then holds the lock and listens. False when another copy
    // runs: it has been asked to come forward.
    bool Adquire();

    // The running copy: a later start asked it to come forward.
    std::function<void()> OnChamado;

private:
    QLockFile FTrava;
    QString FNome;
    std::unique_ptr<QLocalServer> FServidor;
};
