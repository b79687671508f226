#include "platform/db/EngineLock.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/SQLConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <fcntl.h>
#include <linux/futex.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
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

// ocupado: the room the lock folder's files held by a live program of the database take.
QString MensagemPastaCheia(const QString& pasta, qint64 livre, const QString& travas = QString(), qint64 ocupado = 0)
{
    QString texto
        = QStringLiteral("Disco cheio: a pasta de dados \"%1\" tem apenas %2 MB livres, e o banco de dados "
                         "precisa de pelo menos %3 MB nela para abrir os seus arquivos de travas.")
              .arg(QDir::toNativeSeparators(pasta), MegabytesDown(livre), MegabytesUp(kEngineLockFolderBytes));
    if (ocupado > 0)
        texto += QStringLiteral(" Os arquivos de travas desse banco de dados na pasta \"%1\" ocupam %2 MB desse disco "
                                "e estão em uso por outro programa aberto com ele: feche esse programa.")
                     .arg(QDir::toNativeSeparators(travas), MegabytesUp(ocupado));
    return texto
        + QStringLiteral("\r\nLibere espaço nesse disco (apague arquivos que não sejam do sistema ou amplie o disco) "
                         "e tente de novo. Nada foi gravado.");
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

// The engine files of the lock folder that no live process holds, taken away with their room: what
// a process that died inside the engine left (their blocks all given, they would take the room every
// later start measures), and the memories of a database file that no longer stands at the name (a
// restore puts a file of another inode there, and the engine names them after the inode). Every
// engine holds a shared lock on each memory file it maps for as long as it maps it, and opens, makes
// or removes one only under its exclusive lock on fb_init: under that lock, a file this process can
// lock alone is nobody's. The bytes the files that stay take (held by a live program of the
// database).
qint64 ApagaArquivosSoltos(const QString& pasta)
{
    const QDir dir(pasta);
    qint64 ocupado = 0;
    const QStringList nomes = dir.entryList({ QStringLiteral("fb*") }, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    // A folder no engine used yet holds nothing to take away.
    const int inicio = ::open(
        QFile::encodeName(dir.filePath(QStringLiteral("fb_init"))).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // An engine opening its memory right now: left as it is, and its files counted.
    const bool sozinho = inicio >= 0 && ::flock(inicio, LOCK_EX | LOCK_NB) == 0;
    // The trace's own files are named in its memory: free only with it.
    bool rastroSolto = true;
    QStringList rastros;
    for (const QString& nome : nomes) {
        if (nome == QLatin1String("fb_init"))
            continue;
        if (nome.startsWith(QLatin1String("fb_trace_"))) {
            rastros << nome;
            continue;
        }
        const int fd = ::open(QFile::encodeName(dir.filePath(nome)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat st { };
        if (sozinho && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(QFile::encodeName(dir.filePath(nome)).constData());
        } else {
            if (::fstat(fd, &st) == 0)
                ocupado += qint64(st.st_blocks) * 512;
            if (nome.endsWith(QLatin1String("_trace")))
                rastroSolto = false;
        }
        ::close(fd);
    }
    for (const QString& nome : rastros) {
        if (sozinho && rastroSolto)
            QFile::remove(dir.filePath(nome));
    }
    if (inicio >= 0)
        ::close(inicio);
    return ocupado;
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

QString MensagemMotorPreso(const QString& banco, const QString& pasta)
{
    return QStringLiteral("O banco de dados \"%1\" não pode ser aberto: um programa que o usava terminou no meio de "
                          "uma operação e deixou presa a memória compartilhada do banco na pasta \"%2\".\r\nFeche "
                          "todos os programas que usam esse banco de dados (ou reinicie o computador) e abra o "
                          "programa de novo. Nada foi gravado.")
        .arg(QDir::toNativeSeparators(banco), QDir::toNativeSeparators(pasta));
}

QString MensagemAguardando(const QString& banco, const QString& programa, qint64 processo)
{
    return QStringLiteral("Aguardando o programa \"%1\" (processo %2), que está usando a memória compartilhada do "
                          "banco de dados \"%3\": o banco será aberto assim que ele a liberar.")
        .arg(programa)
        .arg(processo)
        .arg(QDir::toNativeSeparators(banco));
}

// A file mapped by this process: its path and its identity ("device inode" as the maps tell it).
struct TMapeado {
    QString arquivo;
    QByteArray identidade;
    qint64 deslocamento = 0; // of the address looked up, in the file
};

// The mapping of this process that holds the address; false when none of a file does.
bool MapeamentoDe(quintptr endereco, TMapeado& m)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& linha : maps.readAll().split('\n')) {
        // start-end perms offset device inode path
        const QList<QByteArray> campos = linha.simplified().split(' ');
        const int barra = linha.indexOf('/');
        if (campos.size() < 6 || barra < 0)
            continue;
        const QList<QByteArray> faixa = campos[0].split('-');
        bool ok1 = false, ok2 = false, ok3 = false;
        const quintptr inicio = faixa.value(0).toULongLong(&ok1, 16);
        const quintptr fim = faixa.value(1).toULongLong(&ok2, 16);
        const qint64 base = campos[2].toLongLong(&ok3, 16);
        if (!ok1 || !ok2 || !ok3 || endereco < inicio || endereco >= fim)
            continue;
        m.arquivo = QFile::decodeName(linha.mid(barra));
        m.identidade = campos[3] + ' ' + campos[4];
        m.deslocamento = base + qint64(endereco - inicio);
        return true;
    }
    return false;
}

// Whether the thread's process has the file of that identity mapped: a live holder of its lock. A
// process gone (its number free, or taken since by one that never mapped it, or a zombie) has not;
// one this process may not look into is taken for live.
bool MapeiaAinda(qint64 tid, const QByteArray& identidade)
{
    const int fd = ::open(QByteArray("/proc/" + QByteArray::number(tid) + "/maps").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT && errno != ESRCH;
    QFile maps;
    QByteArray texto;
    if (maps.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        texto = maps.readAll();
    else
        ::close(fd);
    for (const QByteArray& linha : texto.split('\n')) {
        const QList<QByteArray> campos = linha.simplified().split(' ');
        if (campos.size() >= 5 && campos[3] + ' ' + campos[4] == identidade)
            return true;
    }
    return false;
}

// The program a thread belongs to (its executable's name) and its process number.
QString ProgramaDe(qint64 tid, qint64& processo)
{
    processo = tid;
    QString nome;
    QFile status(QStringLiteral("/proc/%1/status").arg(tid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& linha : status.readAll().split('\n')) {
            if (linha.startsWith("Tgid:"))
                processo = linha.mid(5).trimmed().toLongLong();
            else if (linha.startsWith("Name:"))
                nome = QString::fromLocal8Bit(linha.mid(5).trimmed());
        }
    }
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(processo)).symLinkTarget();
    return exe.isEmpty() ? nome : QFileInfo(exe).fileName();
}

// What the threads of this process wait on in the engine's shared memory of the lock folder.
struct TEsperaMotor {
    bool presa = false; // a lock whose holder died: it is never let go
    qint64 dono = 0; // a live thread holding a lock waited on (0: none)
};

// A thread blocked taking a process-shared mutex waits in the kernel on the mutex's first word with
// the value 2 (taken, with waiters); the mutex tells the thread that holds it. Read from the file,
// not through this process's mapping, which the engine may let go meanwhile.
TEsperaMotor EsperaNaMemoria(const QString& pasta)
{
    TEsperaMotor espera;
    const QString propria = QFileInfo(pasta).canonicalFilePath();
    if (propria.isEmpty())
        return espera;
    const QStringList tarefas = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& tarefa : tarefas) {
        QFile chamada(QStringLiteral("/proc/self/task/%1/syscall").arg(tarefa));
        if (!chamada.open(QIODevice::ReadOnly))
            continue;
        // number, six arguments, stack and instruction pointers; "running" outside a call
        const QList<QByteArray> campos = chamada.readAll().simplified().split(' ');
        if (campos.size() < 4 || campos[0].toLong() != SYS_futex)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false;
        const quintptr endereco = campos[1].toULongLong(&ok1, 0);
        const int operacao = int(campos[2].toLongLong(&ok2, 0));
        const qint64 valor = campos[3].toLongLong(&ok3, 0);
        if (!ok1 || !ok2 || !ok3 || (operacao & FUTEX_CMD_MASK) != FUTEX_WAIT || valor != 2)
            continue;
        TMapeado m;
        if (!MapeamentoDe(endereco, m) || QFileInfo(QFileInfo(m.arquivo).absolutePath()).canonicalFilePath() != propria)
            continue;
        const int fd = ::open(QFile::encodeName(m.arquivo).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        int dono = 0;
        const ssize_t lido = ::pread(
            fd, &dono, sizeof dono, off_t(m.deslocamento + qint64(offsetof(pthread_mutex_t, __data.__owner))));
        ::close(fd);
        if (lido != ssize_t(sizeof dono) || dono <= 0)
            continue;
        if (!MapeiaAinda(dono, m.identidade)) {
            espera.presa = true;
            return espera;
        }
        espera.dono = dono;
    }
    return espera;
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
    qint64 ocupado = 0;
    auto recusa = [&](int erro) {
        if (!existia)
            QDir().rmdir(pasta);
        const qint64 livre = Livre(dados);
        if (erro == ENOSPC || erro == EDQUOT || (livre >= 0 && livre < kEngineLockFolderBytes))
            throw EDatabaseError(MensagemPastaCheia(dados, livre, pasta, ocupado));
        throw EDatabaseError(MensagemPastaTravas(pasta));
    };
    // The engine makes its files group-writable for its own group; the folder is the owner's.
    if (!QDir().mkpath(pasta) || !QFileInfo(pasta).isDir())
        recusa(0);
    ApagaReservasAntigas(pasta);
    ocupado = ApagaArquivosSoltos(pasta);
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

void RunEngineContact(
    const QString& database, const std::function<void()>& fn, const std::function<void(const QString&)>& aguardando)
{
    // Shared with the contact's thread, which outlives this call when the engine is stuck.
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
    // The engine's own default when nothing chose a folder.
    const QString pasta = qEnvironmentVariable("FIREBIRD_LOCK", QStringLiteral("/tmp/firebird"));
    QString avisado;
    std::unique_lock<std::mutex> trava(estado->m);
    while (!estado->cv.wait_for(trava, std::chrono::seconds(1), [&] { return estado->fim; })) {
        trava.unlock();
        const TEsperaMotor espera = EsperaNaMemoria(pasta);
        if (espera.presa) {
            contato.detach();
            throw EEngineHung(MensagemMotorPreso(database, pasta));
        }
        if (espera.dono > 0 && aguardando) {
            qint64 processo = 0;
            const QString programa = ProgramaDe(espera.dono, processo);
            // This process's own engine thread is no program to wait for.
            const QString texto = processo == ::getpid() ? QString() : MensagemAguardando(database, programa, processo);
            if (!texto.isEmpty() && texto != avisado)
                aguardando(texto);
            avisado = texto;
        }
        trava.lock();
    }
    trava.unlock();
    contato.join();
    if (estado->erro)
        std::rethrow_exception(estado->erro);
}
