#include "tests/support/DbTestSupport.h"

#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kServerHost[] = "127.0.0.1";

// The run's port: ctest gives each build folder one of its own, a run by hand picks a free one
// (TestRunFolder), so that no other server (the machine's service, another build's run) is taken
// for the run's.
quint16 ServerPort()
{
    TestRunFolder();
    bool ok = false;
    const int porta = qEnvironmentVariableIntValue("TIVENCO_TEST_FB_PORT", &ok);
    return ok && porta > 0 && porta < 65536 ? quint16(porta) : quint16(0);
}

QString ServerPidFile(const QString& run)
{
    return run + QStringLiteral("/servidor-firebird.pid");
}

// Ends the server the run started (only if its number is still the server's), as the run's end
// in tests/support/motor-testes does.
void StopServerOf(const QString& run)
{
    QFile arquivo(ServerPidFile(run));
    if (!arquivo.open(QIODevice::ReadOnly))
        return;
    const pid_t pid = pid_t(arquivo.readAll().trimmed().toLongLong());
    arquivo.close();
    if (pid <= 0
        || QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) != QStringLiteral("/usr/sbin/firebird"))
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i)
        QThread::msleep(100);
    ::kill(pid, SIGKILL);
}

// A run that no CTest started (a test program or a benchmark run by hand) gets a folder and a port
// of its own, handed to its child processes through the environment; its server is stopped and its
// folder removed when the process that made them ends.
struct OwnRun {
    QString folder;
    ~OwnRun()
    {
        if (folder.isEmpty())
            return;
        StopServerOf(folder);
        QDir(folder).removeRecursively();
    }
};

quint16 FreePort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 porta = s.serverPort();
    s.close();
    return porta;
}

// Temporary folders of this process, removed when it ends.
struct Folders {
    std::unique_ptr<QTemporaryDir> local;
    std::unique_ptr<QTemporaryDir> served;
    std::unique_ptr<QTemporaryDir> engine;
};

Folders& TheFolders()
{
    static Folders folders;
    return folders;
}

bool ServerListening()
{
    QTcpSocket s;
    s.connectToHost(QString::fromLatin1(kServerHost), ServerPort());
    // Refused at once where nothing listens; a loaded machine may take long to answer where
    // something does, and a listening server taken for none would get its root made anew.
    const bool ok = s.waitForConnected(60000);
    s.abort();
    return ok;
}

// The packaged engine's root (its plug-ins, messages and character sets), which the run's root
// links to.
QString PackagedEngineRoot()
{
    const QStringList raizes = QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& r : raizes) {
        const QString raiz = QStringLiteral("/usr/lib/%1/firebird/3.0").arg(r);
        if (QFileInfo::exists(raiz + QStringLiteral("/firebird.msg")))
            return raiz;
    }
    return QString();
}

QString ServerRoot()
{
    return TestRunFolder() + QStringLiteral("/servidor-firebird");
}

QString ServerPasswordFile()
{
    return TestRunFolder() + QStringLiteral("/servidor-firebird.senha");
}

// The server's engine root in the run's folder: the packaged engine's files, but a configuration
// whose security database (with a SYSDBA password of the run's, in ServerPasswordFile) is its own,
// beside the server's lock folder and log folder. The machine's security database is opened
// exclusively by whatever server holds it, so no two runs, nor the machine's service, may share it.
bool PrepareServerRoot(uid_t uid, gid_t gid, QString* why)
{
    const QString raiz = ServerRoot();
    QDir(raiz).removeRecursively();
    const QString pacote = PackagedEngineRoot();
    if (pacote.isEmpty()) {
        *why = QStringLiteral("no Firebird 3.0 engine under /usr/lib (package firebird3.0-server)");
        return false;
    }
    if (!QDir().mkpath(raiz + QStringLiteral("/travas")) || !QDir().mkpath(raiz + QStringLiteral("/log"))
        || !QDir().mkpath(raiz + QStringLiteral("/criacao"))) {
        *why = QStringLiteral("cannot create %1").arg(raiz);
        return false;
    }
    const QString configuracao = QStringLiteral("firebird.conf");
    const QString bancos = QStringLiteral("databases.conf");
    for (const QString& nome : QDir(pacote).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (nome != configuracao && nome != bancos)
            QFile::link(pacote + QLatin1Char('/') + nome, raiz + QLatin1Char('/') + nome);
    }
    const QString seguranca = raiz + QStringLiteral("/security3.fdb");
    auto escreve = [&](const QString& nome, const QByteArray& texto) {
        QFile f(raiz + QLatin1Char('/') + nome);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(texto) == texto.size();
    };
    // The port is the configuration's, not the command line's: the server given one with -p
    // listens on every address, whatever RemoteBindAddress says.
    if (!escreve(configuracao,
            "SecurityDatabase = " + QFile::encodeName(seguranca) + "\nRemoteBindAddress = " + kServerHost
                + "\nRemoteServicePort = " + QByteArray::number(ServerPort()) + "\nUdfAccess = None\n")
        || !escreve(bancos, "security.db = " + QFile::encodeName(seguranca) + "\n")) {
        *why = QStringLiteral("cannot write the configuration in %1").arg(raiz);
        return false;
    }

    const QString senha = QString::number(QRandomGenerator::system()->generate64(), 36);
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), raiz);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), raiz + QStringLiteral("/criacao"));
    isql.setProcessEnvironment(env);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), { QStringLiteral("-q"), QStringLiteral("-b") });
    if (!isql.waitForStarted(-1)) {
        *why = QStringLiteral("cannot start isql-fb (package firebird3.0-utils)");
        return false;
    }
    isql.write(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA';\n"
                              "CREATE USER SYSDBA PASSWORD '%2' USING PLUGIN Srp;\nCOMMIT;\nQUIT;\n")
                   .arg(seguranca, senha)
                   .toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(-1);
    if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0) {
        *why = QStringLiteral("cannot create the security database %1: %2")
                   .arg(seguranca, QString::fromLocal8Bit(isql.readAll()));
        return false;
    }
    QDir(raiz + QStringLiteral("/criacao")).removeRecursively();
    for (const QString& nome : { QString(), QStringLiteral("/travas"), QStringLiteral("/log"),
             QStringLiteral("/security3.fdb"), QStringLiteral("/") + configuracao, QStringLiteral("/") + bancos }) {
        const QByteArray caminho = QFile::encodeName(raiz + nome);
        if (::chown(caminho.constData(), uid, gid) != 0) {
            *why = QStringLiteral("cannot give %1 to the server's user").arg(raiz + nome);
            return false;
        }
    }
    ::chmod(QFile::encodeName(raiz).constData(), 0755);
    ::chmod(QFile::encodeName(seguranca).constData(), 0660);
    // Written last: its presence says the root is whole.
    QFile arquivo(ServerPasswordFile() + QStringLiteral(".tmp"));
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate) || arquivo.write(senha.toUtf8()) != senha.size()) {
        *why = QStringLiteral("cannot write %1").arg(arquivo.fileName());
        return false;
    }
    arquivo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    arquivo.close();
    return ::rename(
               QFile::encodeName(arquivo.fileName()).constData(), QFile::encodeName(ServerPasswordFile()).constData())
        == 0;
}

} // namespace

QString SchemaTemplate(const QString& folder)
{
    UseTestEngineLockFolder();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The program writes the version; a new version makes a new template too.
    hash.addData(QByteArray::number(kSchemaVersion));
    for (const QString& path : SchemaScripts(folder)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw EDatabaseError(QStringLiteral("Cannot read %1").arg(path));
        hash.addData(QFileInfo(path).fileName().toUtf8());
        hash.addData(f.readAll());
    }
    const QString name = QStringLiteral("tivenco-schema-%1-%2.fdb")
                             .arg(QString::fromLatin1(hash.result().toHex().left(16)))
                             .arg(::geteuid());
    return SharedTemplate(name, [&folder](const QString& making) {
        CreateDatabaseFromSchema(making, QStringLiteral("SYSDBA"), QString(), false, folder);
    });
}

QString SharedTemplate(const QString& name, const std::function<void(const QString&)>& make)
{
    UseTestEngineLockFolder();
#ifdef TIVENCO_BINARY_DIR
    const QString templates = QStringLiteral(TIVENCO_BINARY_DIR "/test-databases");
#else
    const QString templates = QDir::tempPath();
#endif
    if (!QDir().mkpath(templates))
        throw EDatabaseError(QStringLiteral("Cannot create %1").arg(templates));
    const QString path = templates + QLatin1Char('/') + name;
    if (QFileInfo::exists(path))
        return path;

    const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
    const int lock = ::open(lockPath.constData(), O_CREAT | O_RDWR, 0600);
    if (lock < 0)
        throw EDatabaseError(QStringLiteral("Cannot open %1").arg(QString::fromLocal8Bit(lockPath)));
    ::flock(lock, LOCK_EX);
    struct Unlock {
        int fd;
        ~Unlock()
        {
            ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    } unlock { lock };
    if (QFileInfo::exists(path))
        return path;
    // Made under another name and renamed, so that nobody copies a half-made file.
    const QString making = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    QFile::remove(making);
    make(making);
    if (::rename(QFile::encodeName(making).constData(), QFile::encodeName(path).constData()) != 0)
        throw EDatabaseError(QStringLiteral("Cannot rename %1").arg(making));
    return path;
}

QString DbFolder()
{
#ifdef TIVENCO_SOURCE_DIR
    const QString source = QStringLiteral(TIVENCO_SOURCE_DIR "/db");
    if (QFileInfo(source + QStringLiteral("/schema")).isDir())
        return source;
#endif
    return DatabaseScriptsFolder();
}

QString TestRunFolder()
{
    static OwnRun own;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!qEnvironmentVariableIsEmpty("TIVENCO_TEST_RUN_DIR"))
            return;
        QByteArray modelo = QFile::encodeName(QDir::tempPath() + QStringLiteral("/tivenco-testes-XXXXXX"));
        if (!::mkdtemp(modelo.data()))
            return;
        own.folder = QFile::decodeName(modelo);
        ::chmod(modelo.constData(), 0755); // the server's user reaches its folder in here
        qputenv("TIVENCO_TEST_RUN_DIR", modelo);
        qputenv("TIVENCO_TEST_FB_PORT", QByteArray::number(FreePort()));
    });
    const QString pasta = qEnvironmentVariable("TIVENCO_TEST_RUN_DIR");
    if (!QFileInfo(pasta).isDir() && QDir().mkpath(pasta)) {
        // The server's user reaches its lock folder in here, whatever the umask.
        ::chmod(QFile::encodeName(pasta).constData(), 0755);
    }
    // Every temporary file of the run's processes and of the programs they start (folders, local
    // sockets) lies in the run's folder, which the run's end removes, and so does the next run's
    // start after a run killed halfway. Everyone's, as /tmp is: a print server's jobs run as its
    // own user.
    static std::once_flag temporaria;
    std::call_once(temporaria, [&pasta] {
        const QString tmp = pasta + QStringLiteral("/tmp");
        if (QDir().mkpath(tmp)) {
            ::chmod(QFile::encodeName(tmp).constData(), 01777);
            qputenv("TMPDIR", QFile::encodeName(tmp));
        }
    });
    return pasta;
}

QString TestEngineLogFolder()
{
    return TestRunFolder() + QStringLiteral("/log-motor");
}

namespace {

const char kLogPacote[] = "/var/log/firebird";

// The machine's log folder, held open before the run's folder is put at its name.
int& LogDaMaquina()
{
    static int fd = -1;
    return fd;
}

// The engine writes its log where it was built to (/var/log/firebird), whatever its root or its
// environment: in a mount namespace of the process's own, which the programs it starts inherit,
// the run's log folder stands there, as it does for the run's server. Only root may; elsewhere the
// machine's folder is not writable by the suite anyway. Called while the process has one thread.
void UseRunEngineLog()
{
    if (::geteuid() != 0 || !QFileInfo(QString::fromLatin1(kLogPacote)).isDir())
        return;
    LogDaMaquina() = ::open(kLogPacote, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QString log = TestEngineLogFolder();
    if (!QDir().mkpath(log))
        return;
    if (::unshare(CLONE_NEWNS) != 0)
        return;
    // Nothing mounted here reaches the machine (the small disks of the disk-full tests too, which
    // go with the process however it ends).
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return;
    ::mount(QFile::encodeName(log).constData(), kLogPacote, nullptr, MS_BIND, nullptr);
}

} // namespace

QString MachineEngineLogFolder()
{
    return LogDaMaquina() >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(LogDaMaquina())
                               : QString::fromLatin1(kLogPacote);
}

void UseTestEngineLockFolder()
{
    Folders& f = TheFolders();
    if (f.engine)
        return;
    UseRunEngineLog();
    // Even a child that inherited its parent's folder gets one of its own: killed inside the
    // engine, it must not leave its parent a lock that is never let go.
    f.engine = std::make_unique<QTemporaryDir>(TestRunFolder() + QStringLiteral("/motor-XXXXXX"));
    if (f.engine->isValid())
        qputenv("FIREBIRD_LOCK", QFile::encodeName(f.engine->path()));
}

// Every process of the suite (a benchmark too, whatever engine use comes first in it) has its own
// lock folder before its engine starts, never the machine's default one.
[[maybe_unused]] const bool kPastaDeTravasPropria = (UseTestEngineLockFolder(), true);

QString TestTempFolder()
{
    // The benchmarks, which have no test main, make their databases through here.
    UseTestEngineLockFolder();
    Folders& f = TheFolders();
    if (!f.local) {
        f.local = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tivenco-test-XXXXXX"));
        if (!f.local->isValid())
            throw EDatabaseError(QStringLiteral("Cannot create a temporary folder: %1").arg(f.local->errorString()));
    }
    return f.local->path();
}

QString NewTestDatabase(const QString& name, bool schema)
{
    const QString path = TestTempFolder() + QLatin1Char('/') + name;
    if (QFileInfo::exists(path))
        throw EDatabaseError(QStringLiteral("Test database %1 exists").arg(path));
    if (schema) {
        if (!QFile::copy(SchemaTemplate(DbFolder()), path))
            throw EDatabaseError(QStringLiteral("Cannot copy the schema database to %1").arg(path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        TSQLConnection::CreateDatabase(path, QStringLiteral("SYSDBA"), QString());
    }
    return path;
}

QString TestDatabaseFile()
{
    static QString path;
    if (path.isEmpty())
        path = NewTestDatabase(QStringLiteral("TEST.FDB"));
    return path;
}

std::unique_ptr<TSQLConnection> OpenTestDatabase()
{
    auto conn = std::make_unique<TSQLConnection>();
    conn->Params.Database = TestDatabaseFile();
    conn->Params.User_Name = QStringLiteral("SYSDBA");
    conn->Open();
    return conn;
}

bool EnsureTestServer(QString* why)
{
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (ServerListening())
        return true;

    // One process starts the server; the others wait on the lock and then find it listening.
    const int lock = ::open(QFile::encodeName(TestRunFolder() + QStringLiteral("/servidor-firebird.lock")).constData(),
        O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lock < 0)
        return fail(
            QStringLiteral("cannot open the server lock file: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    ::flock(lock, LOCK_EX);
    struct Unlock {
        int fd;
        ~Unlock()
        {
            ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    } unlock { lock };
    if (ServerListening())
        return true;

    const QString server = QStringLiteral("/usr/sbin/firebird");
    if (!QFileInfo(server).isExecutable())
        return fail(QStringLiteral("%1 not found (package firebird3.0-server)").arg(server));

    QProcess p;
    QString why2;
    const QString raiz = ServerRoot();
    const QString log = TestServerLogFolder();
    // The engine writes its log where it was built to, whatever its root: the server's own mount
    // namespace puts the run's log folder there, so that its log is the run's and one it can write.
    const QString logPacote = QStringLiteral("/var/log/firebird");
    if (::geteuid() == 0) {
        // The packaged server runs as its own user, as the system service would.
        const passwd* pw = ::getpwnam("firebird");
        if (!pw)
            return fail(QStringLiteral("no 'firebird' user (package firebird3.0-server)"));
        if (!PrepareServerRoot(pw->pw_uid, pw->pw_gid, &why2))
            return fail(why2);
        p.setProgram(QStringLiteral("unshare"));
        p.setArguments({ QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
            QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("[ -d \"$1\" ] && mount --bind \"$2\" \"$1\"; shift 2; exec \"$@\""), QStringLiteral("sh"),
            logPacote, log, QStringLiteral("setpriv"), QStringLiteral("--reuid=firebird"),
            QStringLiteral("--regid=firebird"), QStringLiteral("--init-groups"), server });
    } else {
        if (!PrepareServerRoot(::geteuid(), ::getegid(), &why2))
            return fail(why2);
        p.setProgram(server);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), raiz);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), raiz + QStringLiteral("/travas"));
    p.setProcessEnvironment(env);
    // The server outlives this process; it must not hold the test runner's output open.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setWorkingDirectory(QStringLiteral("/"));
    qint64 pid = 0;
    if (!p.startDetached(&pid))
        return fail(QStringLiteral("cannot start %1").arg(server));
    // The run's end stops it (tests/support/motor-testes, or the end of a run by hand). The
    // wrappers replace themselves with the server: the number is the server's.
    QFile pidArquivo(ServerPidFile(TestRunFolder()));
    if (pidArquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        pidArquivo.write(QByteArray::number(pid) + '\n');

    // Until it listens or ends; the bound only stops a hang, whatever the machine's load.
    QDeadlineTimer deadline(600000);
    while (!deadline.hasExpired()) {
        if (ServerListening())
            return true;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            return fail(QStringLiteral("the Firebird server ended before listening on %1:%2; its log is in %3")
                            .arg(QString::fromLatin1(kServerHost))
                            .arg(ServerPort())
                            .arg(TestServerLogFolder()));
        QThread::msleep(100);
    }
    return fail(QStringLiteral("the Firebird server did not start listening on %1:%2")
                    .arg(QString::fromLatin1(kServerHost))
                    .arg(ServerPort()));
}

QString TestServerLogFolder()
{
    return ServerRoot() + QStringLiteral("/log");
}

QString TestServerUser()
{
    return QStringLiteral("SYSDBA");
}

QString TestServerPassword()
{
    static QString password;
    if (!password.isEmpty())
        return password;
    // Made with the server's security database.
    if (!QFileInfo::exists(ServerPasswordFile()))
        EnsureTestServer();
    QFile f(ServerPasswordFile());
    if (f.open(QIODevice::ReadOnly))
        password = QString::fromUtf8(f.readAll()).trimmed();
    return password;
}

QString NewServerDatabase(const QString& name, bool schema)
{
    QString why;
    if (!EnsureTestServer(&why))
        throw EDatabaseError(QStringLiteral("Test server: %1").arg(why));
    Folders& f = TheFolders();
    if (!f.served) {
        f.served = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tivenco-served-XXXXXX"));
        if (!f.served->isValid())
            throw EDatabaseError(QStringLiteral("Cannot create a temporary folder: %1").arg(f.served->errorString()));
        // The server's user creates and opens the files in it.
        QFile::setPermissions(f.served->path(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
                | QFileDevice::ExeOther);
    }
    const QString database = QStringLiteral("%1/%2:%3/%4")
                                 .arg(QString::fromLatin1(kServerHost))
                                 .arg(ServerPort())
                                 .arg(f.served->path(), name);
    if (schema)
        CreateDatabaseFromSchema(database, TestServerUser(), TestServerPassword(), false, DbFolder());
    else
        TSQLConnection::CreateDatabase(database, TestServerUser(), TestServerPassword());
    return database;
}

std::unique_ptr<TSQLConnection> OpenServerDatabase(const QString& database)
{
    auto conn = std::make_unique<TSQLConnection>();
    conn->Params.Database = database;
    conn->Params.User_Name = TestServerUser();
    conn->Params.Password = TestServerPassword();
    conn->Open();
    return conn;
}
