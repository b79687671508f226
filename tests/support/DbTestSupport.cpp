#include "tests/support/DbTestSupport.h"

#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kServerHost[] = "127.0.0.1";

// The run's port: ctest gives each build folder one of its own, so that no other server (the
// machine's service, another build's run) is taken for the run's.
quint16 ServerPort()
{
    bool ok = false;
    const int porta = qEnvironmentVariableIntValue("TIVENCO_TEST_FB_PORT", &ok);
    return ok && porta > 0 && porta < 65536 ? quint16(porta) : quint16(3050);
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
    const bool ok = s.waitForConnected(500);
    s.abort();
    return ok;
}

// The server's lock folder: its own, which the server's user must be able to write.
QString PrepareServerLockFolder(uid_t uid, gid_t gid)
{
    const QString dir = TestRunFolder() + QStringLiteral("/servidor-firebird");
    QDir().mkpath(dir);
    const QByteArray nome = QFile::encodeName(dir);
    if (::chown(nome.constData(), uid, gid) == 0)
        ::chmod(nome.constData(), 0770);
    return dir;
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
#ifdef TIVENCO_BINARY_DIR
    const QString templates = QStringLiteral(TIVENCO_BINARY_DIR "/test-databases");
#else
    const QString templates = QDir::tempPath();
#endif
    if (!QDir().mkpath(templates))
        throw EDatabaseError(QStringLiteral("Cannot create %1").arg(templates));
    const QString name = QStringLiteral("tivenco-schema-%1-%2.fdb")
                             .arg(QString::fromLatin1(hash.result().toHex().left(16)))
                             .arg(::geteuid());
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
    CreateDatabaseFromSchema(making, QStringLiteral("SYSDBA"), QString(), false, folder);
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
    QString pasta = qEnvironmentVariable("TIVENCO_TEST_RUN_DIR");
    if (pasta.isEmpty())
        pasta = QDir::tempPath() + QStringLiteral("/tivenco-testes-%1").arg(::geteuid());
    if (!QFileInfo(pasta).isDir() && QDir().mkpath(pasta)) {
        // The server's user reaches its lock folder in here, whatever the umask.
        QFile::setPermissions(pasta,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    return pasta;
}

void UseTestEngineLockFolder()
{
    Folders& f = TheFolders();
    if (f.engine)
        return;
    // Even a child that inherited its parent's folder gets one of its own: killed inside the
    // engine, it must not leave its parent a lock that is never let go.
    f.engine = std::make_unique<QTemporaryDir>(TestRunFolder() + QStringLiteral("/motor-XXXXXX"));
    if (f.engine->isValid())
        qputenv("FIREBIRD_LOCK", QFile::encodeName(f.engine->path()));
}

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
    QString travas;
    if (::geteuid() == 0) {
        // The packaged server runs as its own user, as the system service would.
        const passwd* pw = ::getpwnam("firebird");
        if (!pw)
            return fail(QStringLiteral("no 'firebird' user (package firebird3.0-server)"));
        travas = PrepareServerLockFolder(pw->pw_uid, pw->pw_gid);
        ::mkdir("/run/firebird3.0", 0770);
        if (::chown("/run/firebird3.0", pw->pw_uid, pw->pw_gid) != 0) {
            // Only the guardian's pid file lives there; the server runs without it.
        }
        p.setProgram(QStringLiteral("setpriv"));
        p.setArguments({ QStringLiteral("--reuid=firebird"), QStringLiteral("--regid=firebird"),
            QStringLiteral("--init-groups"), server });
    } else {
        travas = PrepareServerLockFolder(::geteuid(), ::getegid());
        p.setProgram(server);
    }
    p.setArguments(
        p.arguments() << QStringLiteral("-p") << QString::number(ServerPort()) << QStringLiteral("-el") << travas);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), travas);
    p.setProcessEnvironment(env);
    // The server outlives this process; it must not hold the test runner's output open.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setWorkingDirectory(QStringLiteral("/"));
    qint64 pid = 0;
    if (!p.startDetached(&pid))
        return fail(QStringLiteral("cannot start %1").arg(server));
    // The run's end stops it (tests/support/motor-testes).
    QFile pidArquivo(TestRunFolder() + QStringLiteral("/servidor-firebird.pid"));
    if (pidArquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        pidArquivo.write(QByteArray::number(pid) + '\n');

    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (ServerListening())
            return true;
        QThread::msleep(100);
    }
    return fail(QStringLiteral("the Firebird server did not start listening on %1:%2")
                    .arg(QString::fromLatin1(kServerHost))
                    .arg(ServerPort()));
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
    QFile f(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
    if (f.open(QIODevice::ReadOnly)) {
        static const QRegularExpression line(
            QStringLiteral("^\\s*ISC_PASSWORD\\s*=\\s*\"?([^\"\\n]*)\"?\\s*$"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(f.readAll()));
        if (m.hasMatch())
            password = m.captured(1);
    }
    if (password.isEmpty())
        password = qEnvironmentVariable("ISC_PASSWORD");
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
