/*
 * Runs a private cupsd for the life of one object, so that printing can be tested without a
 * printer. The constructor builds a server tree in a temporary folder, writes its configuration
 * and a capture backend, starts the server and points this process at its socket. A queue from
 * AddQueue carries its output file in its device URI; the backend appends the job there and then
 * adds one byte to a second file ending in .jobs. WaitJobs polls the first file for bytes,
 * WaitJobCount the second for finished jobs.
 */
#include "tests/support/PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>
#include <cups/cups.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A wait for the server or a job ends with it; the bound only stops a hang, however loaded the
// machine (the jobs' filters and backend are processes of their own).
constexpr int kPrazoMs = 300000;

// The permissions are set after the close, so they end up exactly as given whatever the process's
// umask took away at creation.
void Escreve(const QString& Caminho, const QByteArray& Texto, QFile::Permissions Perm)
{
    QFile f(Caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("cannot write " + Caminho).toStdString());
    f.write(Texto);
    f.close();
    f.setPermissions(Perm);
}

// Both calls act on the path itself, so it must exist already. The mode is set by chmod rather
// than at creation because mkpath's result is cut down by the umask.
void DoLp(const QString& Caminho, mode_t Modo)
{
    const passwd* lp = ::getpwnam("lp");
    if (!lp)
        throw std::runtime_error("there is no user lp on this machine (package cups-daemon)");
    ::chown(QFile::encodeName(Caminho).constData(), lp->pw_uid, lp->pw_gid);
    ::chmod(QFile::encodeName(Caminho).constData(), Modo);
}
} // namespace

TPrivateCups::TPrivateCups()
    : FDir(QDir::tempPath() + QStringLiteral("/tivenco-cups-XXXXXX"))
{
    if (!FDir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    // QTemporaryDir makes its folder for the owner alone (0700); without 0755 here lp could not
    // pass through it to reach out, tmp or the socket.
    const QString base = FDir.path();
    ::chmod(QFile::encodeName(base).constData(), 0755);
    QDir d(base);
    for (const char* sub : { "etc", "spool", "cache", "state", "tmp", "log", "bin", "bin/backend", "out" })
        d.mkpath(QLatin1String(sub));
    // The jobs run as lp: what they write and what the server keeps must be lp's.
    for (const char* sub : { "out", "tmp", "log", "cache", "state", "spool" })
        DoLp(base + QLatin1Char('/') + QLatin1String(sub), 0777);
    // ServerBin is pointed at this bin folder, so cupsd looks for its helper programs here. The
    // stock folders are linked in; backend is a real folder instead, which leaves capture as the
    // one backend on offer.
    for (const char* sub : { "daemon", "filter", "cgi-bin", "monitor", "notifier", "driver" })
        QFile::link(
            QStringLiteral("/usr/lib/cups/") + QLatin1String(sub), base + QStringLiteral("/bin/") + QLatin1String(sub));
    // Called without arguments, a CUPS backend must list its devices. For a job it gets five
    // arguments and reads standard input, or six with the sixth naming the file to print. The URI
    // capture:/d/out/A.bin gives /d/out/A.bin as output and /d/out/A.bin.jobs as the job count.
    // The mode matters too: CUPS runs a backend as root when group and others have no access to
    // it.
    Escreve(base + QStringLiteral("/bin/backend/capture"),
        "#!/bin/sh\n"
        "# Appends each job to the file named in the device URI.\n"
        "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
        "out=\"${DEVICE_URI#capture:}\"\n"
        "if [ $# -ge 6 ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n"
        "# One line per job once its bytes are all there: tests wait for jobs, not bytes.\n"
        "echo >> \"$out.jobs\"\n"
        "exit 0\n",
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther);

    FSocket = base + QStringLiteral("/cups.sock");
    Escreve(base + QStringLiteral("/etc/cupsd.conf"),
        QStringLiteral("Listen %1\n"
                       "LogLevel warn\n"
                       "Browsing No\n"
                       "WebInterface No\n"
                       "DefaultAuthType None\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n"
                       "</Policy>\n")
            .arg(FSocket)
            .toUtf8(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    Escreve(base + QStringLiteral("/etc/cups-files.conf"),
        QStringLiteral("ServerRoot %1/etc\n"
                       "RequestRoot %1/spool\n"
                       "CacheDir %1/cache\n"
                       "StateDir %1/state\n"
                       "TempDir %1/tmp\n"
                       "AccessLog %1/log/access_log\n"
                       "ErrorLog %1/log/error_log\n"
                       "PageLog %1/log/page_log\n"
                       "ServerBin %1/bin\n"
                       "User lp\n"
                       "Group lp\n"
                       "SystemGroup root\n"
                       "FileDevice No\n"
                       "Sandboxing Relaxed\n")
            .arg(base)
            .toUtf8(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    // cupsd's own messages go straight to the test's output, so no pipe has to be drained while it
    // runs.
    FCupsd.setProcessChannelMode(QProcess::ForwardedChannels);
    // With -f the server stays in the foreground and remains the child process that state() and
    // the destructor act on.
    FCupsd.start(QStringLiteral("/usr/sbin/cupsd"),
        { QStringLiteral("-f"), QStringLiteral("-c"), base + QStringLiteral("/etc/cupsd.conf"), QStringLiteral("-s"),
            base + QStringLiteral("/etc/cups-files.conf") });
    if (!FCupsd.waitForStarted(60000))
        throw std::runtime_error("cupsd did not start (package cups-daemon)");
    // A started process is not yet listening: the socket file appears later. The loop also ends
    // when cupsd exits, so a rejected configuration fails at once with the error log instead of
    // using up the whole wait.
    QDeadlineTimer prazo(kPrazoMs);
    while (!QFileInfo::exists(FSocket) && !prazo.hasExpired() && FCupsd.state() == QProcess::Running)
        QThread::msleep(20);
    if (!QFileInfo::exists(FSocket))
        throw std::runtime_error(("cupsd did not open its socket: " + ErrorLog()).toStdString());

    // This process and the programs it starts talk to this server only.
    qputenv("CUPS_SERVER", QFile::encodeName(FSocket));
    // LPDEST and PRINTER would override the default queue that AddQueue sets, so a developer's own
    // settings could send a job to a queue unknown here.
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    cupsSetServer(QFile::encodeName(FSocket).constData());
}

TPrivateCups::~TPrivateCups()
{
    // Passing null makes the client library go back to its default server. The process is ended
    // here, before the members are destroyed and FDir removes the folder cupsd works in.
    cupsSetServer(nullptr);
    qunsetenv("CUPS_SERVER");
    FCupsd.terminate();
    if (!FCupsd.waitForFinished(5000)) {
        FCupsd.kill();
        FCupsd.waitForFinished(3000);
    }
}

QString TPrivateCups::ErrorLog() const
{
    QFile f(FDir.path() + QStringLiteral("/log/error_log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void TPrivateCups::Run(const QString& Program, const QStringList& Args) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), FSocket);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Program, Args);
    // Output and errors are merged, so the exception carries whatever the program said, followed
    // by the server's log.
    if (!p.waitForFinished(kPrazoMs) || p.exitCode() != 0)
        throw std::runtime_error((Program + QLatin1Char(' ') + Args.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
            + QString::fromUtf8(p.readAll()) + ErrorLog())
                                     .toStdString());
}

// The -E comes after -p, where lpadmin takes it as enabling the queue and accepting jobs; ahead of
// it, it would ask for encryption.
QString TPrivateCups::AddQueue(const QString& Name, bool Default)
{
    const QString arquivo = FDir.path() + QStringLiteral("/out/") + Name + QStringLiteral(".bin");
    Run(QStringLiteral("lpadmin"),
        { QStringLiteral("-p"), Name, QStringLiteral("-E"), QStringLiteral("-v"),
            QStringLiteral("capture:") + arquivo });
    if (Default)
        Run(QStringLiteral("lpadmin"), { QStringLiteral("-d"), Name });
    return arquivo;
}

QByteArray TPrivateCups::WaitJobCount(const QString& File, int Jobs) const
{
    QDeadlineTimer prazo(kPrazoMs);
    while (!prazo.hasExpired()) {
        // The backend's echo writes a single newline per job, so the size in bytes is the number
        // of jobs: after three jobs it is 3. A missing file has size 0.
        if (QFileInfo(File + QStringLiteral(".jobs")).size() >= Jobs)
            break;
        QThread::msleep(20);
    }
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Count is in bytes, and reaching it does not mean the job has ended. When time runs out the last
// content read is returned, so the caller must check the size.
QByteArray TPrivateCups::WaitJobs(const QString& File, int Count) const
{
    QDeadlineTimer prazo(kPrazoMs);
    QByteArray r;
    while (!prazo.hasExpired()) {
        QFile f(File);
        if (f.open(QIODevice::ReadOnly))
            r = f.readAll();
        if (r.size() >= Count)
            break;
        QThread::msleep(20);
    }
    return r;
}
