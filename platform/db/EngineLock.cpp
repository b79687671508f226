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
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace fbc {
// Set by the provider's first use (FbClient.cpp).
extern std::atomic<bool> gEngineStarted;
// The lock folder the engine was started with; empty: its machine-wide default.
QByteArray& EngineLockFolderAtStart();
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
// the first step that failed. The probe has no name (or loses it before it holds a byte): a start
// killed meanwhile leaves nothing taking the room. A file system that cannot reserve is asked how
// much room it has.
int ReservaEspaco(const QString& pasta)
{
    const QByteArray caminho = QFile::encodeName(pasta);
    int fd = ::open(caminho.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: the name goes before anything is reserved.
        QByteArray nome = caminho + "/reserva-XXXXXX";
        fd = ::mkostemp(nome.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(nome.constData());
    }
    if (fd < 0)
        return errno;
    int erro = ::posix_fallocate(fd, 0, kEngineLockFolderBytes);
    if (erro == EOPNOTSUPP || erro == EINVAL) {
        const qint64 livre = Livre(pasta);
        erro = livre >= 0 && livre < kEngineLockFolderBytes ? ENOSPC : 0;
    }
    ::close(fd);
    return erro;
}

// Probes an older version left behind when its start was killed: each took the room it measured,
// and every later start found the disk full of it.
void ApagaReservasAntigas(const QString& pasta)
{
    const QDir dir(pasta);
    for (const QString& nome : dir.entryList({ QStringLiteral("reserva-*") }, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(nome));
}

// Gives a file every block of its length and folga bytes of blocks past its end for it to grow
// into (a growth by truncation keeps them): 0 or the error. Blocks it already has keep their bytes.
int AlocaInteiro(int fd, qint64 folga)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return errno;
    if (st.st_size > 0 && ::fallocate(fd, 0, 0, st.st_size) != 0)
        return errno;
    if (folga > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, folga) != 0)
        return errno;
    return 0;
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
    ApagaReservasAntigas(pasta);
    if (const int erro = ReservaEspaco(pasta))
        recusa(erro);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(pasta));
}

int BackEngineLockFiles()
{
    const QByteArray pasta = fbc::EngineLockFolderAtStart();
    // The machine's default folder holds other programs' files too.
    if (!EngineStarted() || pasta.isEmpty())
        return 0;
    const QDir dir(QFile::decodeName(pasta));
    for (const QString& nome : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const int fd = ::open(QFile::encodeName(dir.filePath(nome)).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Only the lock table grows while a database is open (the monitoring memory, when its
        // tables are read); it grows by a step of its initial size.
        const int erro = AlocaInteiro(fd, nome.startsWith(QLatin1String("fb_lock_")) ? kEngineLockTableGrowth : 0);
        ::close(fd);
        if (erro == ENOSPC || erro == EDQUOT)
            return erro;
    }
    return 0;
}

QString EngineLockFilesFullMessage(const QString& database)
{
    return MensagemPastaCheia(QFileInfo(database).absolutePath(), Livre(QFileInfo(database).absolutePath()));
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
