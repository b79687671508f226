#include "platform/db/EngineLock.h"

#include "platform/db/SQLConnection.h"
#include "platform/sys/Format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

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

QString MB(qint64 bytes)
{
    return FormatFloat(QStringLiteral("0.0"), double(bytes) / (1024 * 1024));
}

QString MensagemPastaCheia(const QString& pasta, qint64 livre)
{
    return QStringLiteral("Disco cheio: a pasta de dados \"%1\" tem apenas %2 MB livres, e o banco de dados precisa "
                          "de pelo menos %3 MB nela para abrir os seus arquivos de travas.\r\nLibere espaço nesse "
                          "disco (apague arquivos que não sejam do sistema ou amplie o disco) e tente de novo. Nada "
                          "foi gravado.")
        .arg(QDir::toNativeSeparators(pasta), MB(qMax<qint64>(livre, 0)), MB(kEngineLockFolderBytes));
}

// The room left on the disk of a folder, in bytes; -1 when it cannot be told.
qint64 Livre(const QString& pasta)
{
    struct statvfs s { };
    if (::statvfs(QFile::encodeName(pasta).constData(), &s) != 0)
        return -1;
    return qint64(s.f_bavail) * qint64(s.f_frsize);
}

// Reserves the room the engine's files take in the folder and gives it back: 0, or the error of
// the first step that failed. A file system that cannot reserve is asked how much room it has.
int ReservaEspaco(const QString& pasta)
{
    QByteArray nome = QFile::encodeName(pasta + QStringLiteral("/reserva-XXXXXX"));
    const int fd = ::mkostemp(nome.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int erro = ::posix_fallocate(fd, 0, kEngineLockFolderBytes);
    if (erro == EOPNOTSUPP || erro == EINVAL) {
        const qint64 livre = Livre(pasta);
        erro = livre >= 0 && livre < kEngineLockFolderBytes ? ENOSPC : 0;
    }
    ::close(fd);
    ::unlink(nome.constData());
    return erro;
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
    const QString dados = QFileInfo(database).absolutePath();
    const bool existia = QFileInfo(pasta).isDir();
    // The engine maps its files there and touches their pages with no write that could fail: a
    // disk that cannot back them ends the process with a bus error, so their room is checked first.
    auto recusa = [&](int erro) {
        if (!existia)
            QDir().rmdir(pasta);
        const qint64 livre = Livre(dados);
        if (erro == ENOSPC || erro == EDQUOT || (livre >= 0 && livre < kEngineLockFolderBytes))
            throw EDatabaseError(MensagemPastaCheia(dados, livre));
        throw EDatabaseError(MensagemPastaTravas(pasta));
    };
    // The engine makes its files group-writable for its own group; the folder is the owner's.
    if (!QDir().mkpath(pasta) || !QFileInfo(pasta).isDir())
        recusa(0);
    if (const int erro = ReservaEspaco(pasta))
        recusa(erro);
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
