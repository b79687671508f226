#include "app/uInstanciaUnica.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

TInstanciaUnica::TInstanciaUnica(const QString& Pasta, const QString& Titulo)
    : FTrava(QDir(Pasta).filePath(QStringLiteral("Tivenco.lock")))
{
    // Copies in other folders (other installs, tests) are other programs: the folder is in the name.
    const QByteArray pasta = QDir(Pasta).canonicalPath().toUtf8();
    FNome = Titulo + QLatin1Char('-')
        + QString::fromLatin1(QCryptographicHash::hash(pasta, QCryptographicHash::Sha1).toHex().left(12));
    // A live copy keeps its lock however long it runs; only a dead owner makes it stale.
    FTrava.setStaleLockTime(0);
}

TInstanciaUnica::~TInstanciaUnica()
{
    if (FServidor)
        FServidor->close();
}

bool TInstanciaUnica::Adquire()
{
    if (!FTrava.tryLock(0)) {
        QLocalSocket socket;
        socket.connectToServer(FNome);
        if (socket.waitForConnected(500)) {
            socket.write("mostrar\n");
            socket.waitForBytesWritten(500);
            socket.disconnectFromServer();
        }
        return false;
    }
    // The lock is ours: a socket file left by a killed copy is stale.
    QLocalServer::removeServer(FNome);
    FServidor = std::make_unique<QLocalServer>();
    FServidor->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServidor.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = FServidor->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            if (OnChamado)
                OnChamado();
        }
    });
    FServidor->listen(FNome); // without it a later start is still refused by the lock
    return true;
}
