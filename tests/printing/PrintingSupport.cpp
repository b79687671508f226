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
            // A quoted run is copied as it stands, so blanks and hex digits inside it stay text.
            // For 'AB' opening at i, the closing quote is at i + 3 and scanning resumes just after
            // it.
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
    // Port 0 lets the kernel pick a free port, so test runs do not clash; getsockname below reads
    // back the number chosen.
    addr.sin_port = 0;
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListen, 4) != 0) {
        ::close(FListen);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    socklen_t len = sizeof addr;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    // Started last, because Run polls FListen at once and the port must be settled before a client
    // can ask for it.
    FThread = std::thread([this] { Run(); });
}

TFakeTcpPrinter::~TFakeTcpPrinter()
{
    // Run checks the flag after each 20 ms poll. The listener is closed only after the join, so
    // the thread cannot poll a descriptor that is gone.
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
    QDeadlineTimer prazo(60000);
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
        // Bytes of this client not yet settled as a query or as plain data. It starts empty for
        // each connection, while FReceived keeps growing across connections.
        QByteArray pendente;
        while (!FStop) {
            pollfd c { cliente, POLLIN, 0 };
            if (::poll(&c, 1, 20) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(cliente, buf, sizeof buf);
            if (n <= 0)
                break;
            // Held to the end of the iteration, so the lookups in FAnswers are covered as well as
            // the append.
            std::lock_guard<std::mutex> lock(FMutex);
            FReceived.append(buf, n);
            pendente.append(buf, n);
            // The printer takes one query at a time: a known query is answered, a piece of one
            // waits for the rest, anything else is taken in silence.
            const auto resposta = FAnswers.constFind(pendente);
            // The whole pending buffer must equal the query, so a test has to let earlier data
            // arrive before it sends one.
            if (resposta != FAnswers.cend()) {
                ::write(cliente, resposta.value().constData(), size_t(resposta.value().size()));
                pendente.clear();
                continue;
            }
            // With the query 10 04 01 known, receiving 10 04 keeps both bytes pending; the 01 then
            // completes the key and the reply goes out.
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
    // The process id keeps runs apart; the removals below clear links left by an earlier process
    // that had the same id.
    const QString base = QStringLiteral("/dev/ttyTV%1").arg(QCoreApplication::applicationPid());
    FA = base + QLatin1Char('a');
    FB = base + QLatin1Char('b');
    QFile::remove(FA);
    QFile::remove(FB);
    FSocat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FSocat.start(QStringLiteral("socat"),
        { QStringLiteral("pty,raw,echo=0,link=") + FA, QStringLiteral("pty,raw,echo=0,link=") + FB });
    if (!FSocat.waitForStarted(60000))
        throw std::runtime_error("socat did not start (is the package installed?)");
    // A started process has not yet made its links, so both names are polled for.
    QDeadlineTimer prazo(60000);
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

// May return more than Count, since each read takes whatever is waiting, or less when the time
// runs out.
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
