#include "PrintingSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>
#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

QByteArray H(const char* Hex)
{
    QByteArray r;
    const QByteArray s(Hex);
    for (qsizetype i = 0; i < s.size();) {
        const char c = s.at(i);
        if (c == ' ') {
            ++i;
        } else if (c == '\'') {
            qsizetype fim = s.indexOf('\'', i + 1);
            if (fim < 0)
                fim = s.size(); // an unclosed quote runs to the end instead of scanning again
            r += s.mid(i + 1, fim - i - 1);
            i = fim + 1;
        } else {
            r.append(char(s.mid(i, 2).toInt(nullptr, 16)));
            i += 2;
        }
    }
    return r;
}

// ---------------------------------------------------------------- TCP printer

TFakeTcpPrinter::TFakeTcpPrinter()
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int um = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListen, 4) != 0) {
        ::close(FListen);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    socklen_t len = sizeof addr;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    FThread = std::thread([this] { Run(); });
}

TFakeTcpPrinter::~TFakeTcpPrinter()
{
    FStop = true;
    FThread.join();
    ::close(FListen);
}

void TFakeTcpPrinter::Answer(const QByteArray& Query, const QByteArray& Reply)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FAnswers.insert(Query, Reply);
}

QByteArray TFakeTcpPrinter::Received() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FReceived;
}

QByteArray TFakeTcpPrinter::WaitReceived(int Count) const
{
    QDeadlineTimer prazo(5000);
    while (Received().size() < Count && !prazo.hasExpired())
        QThread::msleep(5);
    return Received();
}

void TFakeTcpPrinter::Run()
{
    while (!FStop) {
        pollfd p { FListen, POLLIN, 0 };
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int cliente = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (cliente < 0)
            continue;
        QByteArray pendente;
        while (!FStop) {
            pollfd c { cliente, POLLIN, 0 };
            if (::poll(&c, 1, 20) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(cliente, buf, sizeof buf);
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> lock(FMutex);
            FReceived.append(buf, n);
            pendente.append(buf, n);
            // The printer takes one query at a time: a known query is answered, a piece of one
            // waits for the rest, anything else is taken in silence.
            const auto resposta = FAnswers.constFind(pendente);
            if (resposta != FAnswers.cend()) {
                ::write(cliente, resposta.value().constData(), size_t(resposta.value().size()));
                pendente.clear();
                continue;
            }
            bool pedaco = false;
            for (auto it = FAnswers.cbegin(); it != FAnswers.cend() && !pedaco; ++it)
                pedaco = it.key().startsWith(pendente);
            if (!pedaco)
                pendente.clear();
        }
        ::close(cliente);
    }
}

// ---------------------------------------------------------------- socat pseudo-terminals

TSocatPty::TSocatPty()
{
    const QString base = QStringLiteral("/dev/ttyTV%1").arg(QCoreApplication::applicationPid());
    FA = base + QLatin1Char('a');
    FB = base + QLatin1Char('b');
    QFile::remove(FA);
    QFile::remove(FB);
    FSocat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FSocat.start(QStringLiteral("socat"),
        { QStringLiteral("pty,raw,echo=0,link=") + FA, QStringLiteral("pty,raw,echo=0,link=") + FB });
    if (!FSocat.waitForStarted(5000))
        throw std::runtime_error("socat did not start (is the package installed?)");
    QDeadlineTimer prazo(5000);
    while (!(QFileInfo::exists(FA) && QFileInfo::exists(FB)) && !prazo.hasExpired())
        QThread::msleep(10);
    if (!QFileInfo::exists(FA) || !QFileInfo::exists(FB))
        throw std::runtime_error("socat made no pseudo-terminals in /dev (tests must run as root)");
    FPeer = ::open(QFile::encodeName(FB).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FPeer < 0)
        throw std::runtime_error("cannot open the peer pseudo-terminal");
    termios t {};
    ::tcgetattr(FPeer, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(FPeer, TCSANOW, &t);
}

TSocatPty::~TSocatPty()
{
    if (FPeer >= 0)
        ::close(FPeer);
    FSocat.terminate();
    if (!FSocat.waitForFinished(3000)) {
        FSocat.kill();
        FSocat.waitForFinished(3000);
    }
    QFile::remove(FA);
    QFile::remove(FB);
}

QByteArray TSocatPty::ReadPeer(int Count, int TimeOutMs)
{
    QByteArray r;
    QDeadlineTimer prazo(TimeOutMs);
    while (r.size() < Count && !prazo.hasExpired()) {
        pollfd p { FPeer, POLLIN, 0 };
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = ::read(FPeer, buf, sizeof buf);
        if (n > 0)
            r.append(buf, n);
    }
    return r;
}

void TSocatPty::WritePeer(const QByteArray& Bytes)
{
    ASSERT_EQ(::write(FPeer, Bytes.constData(), size_t(Bytes.size())), Bytes.size());
}

// ---------------------------------------------------------------- private print server

namespace {
void Escreve(const QString& Caminho, const QByteArray& Texto, QFile::Permissions Perm)
{
    QFile f(Caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("cannot write " + Caminho).toStdString());
    f.write(Texto);
    f.close();
    f.setPermissions(Perm);
}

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
    : FDir(QStringLiteral("/tmp/tivenco-cups-XXXXXX"))
{
    if (!FDir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    const QString base = FDir.path();
    ::chmod(QFile::encodeName(base).constData(), 0755);
    QDir d(base);
    for (const char* sub : { "etc", "spool", "cache", "state", "tmp", "log", "bin", "bin/backend", "out" })
        d.mkpath(QLatin1String(sub));
    // The jobs run as lp: what they write and what the server keeps must be lp's.
    for (const char* sub : { "out", "tmp", "log", "cache", "state", "spool" })
        DoLp(base + QLatin1Char('/') + QLatin1String(sub), 0777);
    for (const char* sub : { "daemon", "filter", "cgi-bin", "monitor", "notifier", "driver" })
        QFile::link(
            QStringLiteral("/usr/lib/cups/") + QLatin1String(sub), base + QStringLiteral("/bin/") + QLatin1String(sub));
    Escreve(base + QStringLiteral("/bin/backend/capture"),
        "#!/bin/sh\n"
        "# Appends each job to the file named in the device URI.\n"
        "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
        "out=\"${DEVICE_URI#capture:}\"\n"
        "if [ $# -ge 6 ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n"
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

    FCupsd.setProcessChannelMode(QProcess::ForwardedChannels);
    FCupsd.start(QStringLiteral("/usr/sbin/cupsd"),
        { QStringLiteral("-f"), QStringLiteral("-c"), base + QStringLiteral("/etc/cupsd.conf"), QStringLiteral("-s"),
            base + QStringLiteral("/etc/cups-files.conf") });
    if (!FCupsd.waitForStarted(5000))
        throw std::runtime_error("cupsd did not start (package cups-daemon)");
    QDeadlineTimer prazo(15000);
    while (!QFileInfo::exists(FSocket) && !prazo.hasExpired() && FCupsd.state() == QProcess::Running)
        QThread::msleep(20);
    if (!QFileInfo::exists(FSocket))
        throw std::runtime_error(("cupsd did not open its socket: " + ErrorLog()).toStdString());

    // This process and the programs it starts talk to this server only.
    qputenv("CUPS_SERVER", QFile::encodeName(FSocket));
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    cupsSetServer(QFile::encodeName(FSocket).constData());
}

TPrivateCups::~TPrivateCups()
{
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
    if (!p.waitForFinished(15000) || p.exitCode() != 0)
        throw std::runtime_error((Program + QLatin1Char(' ') + Args.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
            + QString::fromUtf8(p.readAll()) + ErrorLog())
                                     .toStdString());
}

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

QByteArray TPrivateCups::WaitJobs(const QString& File, int Count) const
{
    QDeadlineTimer prazo(15000);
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
