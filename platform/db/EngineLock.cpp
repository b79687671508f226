#include "platform/db/EngineLock.h"

#include "platform/db/SQLConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace fbc {
// Set by the provider's first use (FbClient.cpp).
extern std::atomic<bool> gEngineStarted;
} // namespace fbc

namespace {

QString MensagemPastaTravas(const QString& pasta)
{
    return QStringLiteral("A pasta de travas do banco de dados \"%1\" não pode ser criada ou gravada: o programa "
                          "guarda nela a memória compartilhada do banco de dados e não o abre sem ela.\r\nPeça ao "
                          "responsável técnico que libere a gravação nessa pasta (e na pasta do banco de dados) "
                          "para o usuário do programa e abra o programa de novo.")
        .arg(QDir::toNativeSeparators(pasta));
}

QString MensagemMotorPreso(const QString& banco, int segundos, const QString& pasta)
{
    return QStringLiteral("O banco de dados \"%1\" não respondeu em %2 segundos: um programa que o usava terminou "
                          "no meio de uma operação e deixou presa a memória compartilhada do banco na pasta "
                          "\"%3\".\r\nFeche todos os programas que usam esse banco de dados (ou reinicie o "
                          "computador) e abra o programa de novo. Nada foi gravado.")
        .arg(QDir::toNativeSeparators(banco))
        .arg(segundos)
        .arg(QDir::toNativeSeparators(pasta));
}

} // namespace

QString EngineLockFolderOf(const QString& database)
{
    const QFileInfo arquivo(database);
    return arquivo.absolutePath() + QStringLiteral("/.") + arquivo.fileName() + QStringLiteral("-firebird");
}

bool EngineStarted()
{
    return fbc::gEngineStarted.load();
}

void UseEngineLockFolderOf(const QString& database)
{
    if (database.trimmed().isEmpty() || TSQLConnection::IsServerPath(database) || EngineStarted())
        return;
    const QString pasta = EngineLockFolderOf(database);
    // The engine makes its files group-writable for its own group; the folder is the owner's.
    if (!QDir().mkpath(pasta))
        throw EDatabaseError(MensagemPastaTravas(pasta));
    QTemporaryFile prova(pasta + QStringLiteral("/prova-XXXXXX"));
    if (!QFileInfo(pasta).isDir() || !prova.open())
        throw EDatabaseError(MensagemPastaTravas(pasta));
    prova.close();
    qputenv("FIREBIRD_LOCK", QFile::encodeName(pasta));
}

void RunEngineContactWithin(const QString& database, int ms, const std::function<void()>& fn)
{
    // Shared with the contact's thread, which outlives this call when the engine hangs.
    struct Estado {
        std::mutex m;
        std::condition_variable cv;
        bool fim = false;
        std::exception_ptr erro;
    };
    auto estado = std::make_shared<Estado>();
    std::thread contato([estado, fn] {
        std::exception_ptr erro;
        try {
            fn();
        } catch (...) {
            erro = std::current_exception();
        }
        std::lock_guard<std::mutex> trava(estado->m);
        estado->erro = erro;
        estado->fim = true;
        estado->cv.notify_all();
    });
    std::unique_lock<std::mutex> trava(estado->m);
    if (!estado->cv.wait_for(trava, std::chrono::milliseconds(ms), [&] { return estado->fim; })) {
        trava.unlock();
        contato.detach();
        // The engine's own default when nothing chose a folder.
        const QString pasta = qEnvironmentVariable("FIREBIRD_LOCK", QStringLiteral("/tmp/firebird"));
        throw EEngineHung(MensagemMotorPreso(database, ms / 1000, pasta));
    }
    trava.unlock();
    contato.join();
    if (estado->erro)
        std::rethrow_exception(estado->erro);
}
