#pragma once
// Test equipment for the printing tests: hex byte strings, a printer on a TCP socket, a
// pseudo serial line made with socat; the private print server is in tests/support.

#include "tests/support/PrivateCups.h"

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

// "1B 40 'AB'" -> the bytes 1B 40 41 42: hexadecimal pairs, and text between single quotes.
QByteArray H(const char* Hex);

// A receipt printer on 127.0.0.1 that answers each query it knows with its scripted bytes,
// stays silent on anything else, and keeps every byte it receives.
class TFakeTcpPrinter {
public:
    TFakeTcpPrinter();
    ~TFakeTcpPrinter();
    quint16 Port() const { return FPort; }
    QString PortText() const { return QStringLiteral("TCP:127.0.0.1:%1").arg(FPort); }
    void Answer(const QByteArray& Query, const QByteArray& Reply);
    QByteArray Received() const;
    // Waits until at least Count bytes arrived (or 5 s passed).
    QByteArray WaitReceived(int Count) const;

private:
    void Run();
    int FListen = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop { false };
    mutable std::mutex FMutex;
    QHash<QByteArray, QByteArray> FAnswers;
    QByteArray FReceived;
    std::thread FThread;
};

// Two linked pseudo-terminals made by socat, named /dev/ttyTV<pid><a|b>, so that the device
// layer takes them for serial ports. The test talks on the second one.
class TSocatPty {
public:
    TSocatPty();
    ~TSocatPty();
    QString DevicePort() const { return FA; }
    QString PeerPort() const { return FB; }
    int PeerFd() const { return FPeer; }
    // Returns as soon as Count bytes arrived; the limit only ends a wait for bytes never sent.
    QByteArray ReadPeer(int Count, int TimeOutMs = 60000);
    void WritePeer(const QByteArray& Bytes);

private:
    QProcess FSocat;
    QString FA, FB;
    int FPeer = -1;
};
