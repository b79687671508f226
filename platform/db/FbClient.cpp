#include "platform/db/FbClient.h"

#include <QFileInfo>
#include <QStringList>
#include <atomic>
#include <firebird/Interface.h>
#include <ibase.h>

namespace fbc {

std::atomic<bool> gEngineStarted { false };

QByteArray& EngineLockFolderAtStart()
{
    static QByteArray pasta;
    return pasta;
}

Firebird::IMaster* Master()
{
    static Firebird::IMaster* master = Firebird::fb_get_master_interface();
    return master;
}

Firebird::IUtil* Util()
{
    static Firebird::IUtil* util = Master()->getUtilInterface();
    return util;
}

Firebird::IProvider* Provider()
{
    // The dispatcher picks the provider (embedded engine, remote) from the database string and
    // the configuration; it lives as long as the process.
    // The engine fixes its lock folder at its first use, which starts here.
    static Firebird::IProvider* provider = [] {
        EngineLockFolderAtStart() = qgetenv("FIREBIRD_LOCK");
        return Master()->getDispatcher();
    }();
    gEngineStarted = true;
    return provider;
}

QString FormatStatus(const Firebird::IStatus* status)
{
    char buffer[4096];
    unsigned n = Util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus*>(status));
    QString text = QString::fromUtf8(buffer, qMin<int>(int(n), int(sizeof buffer) - 1)).trimmed();
    return text;
}

void Raise(const Firebird::FbException& e)
{
    const Firebird::IStatus* st = e.getStatus();
    QList<long> codes;
    QList<long> sistema;
    QStringList arquivoIO; // the arguments of an I/O error: the operation, then the file
    const ISC_STATUS* v = st->getErrors();
    // The vector is a list of (kind, value) clusters ending with isc_arg_end.
    for (int i = 0; v[i] != isc_arg_end;) {
        ISC_STATUS kind = v[i];
        if (kind == isc_arg_gds)
            codes.append(long(v[i + 1]));
        if (kind == isc_arg_unix)
            sistema.append(long(v[i + 1]));
        if (kind == isc_arg_string && !codes.isEmpty() && codes.last() == isc_io_error)
            arquivoIO << QString::fromLocal8Bit(reinterpret_cast<const char*>(v[i + 1]));
        if (kind == isc_arg_cstring)
            i += 3;
        else
            i += 2;
    }
    int sqlCode = codes.isEmpty() ? 0 : int(isc_sqlcode(const_cast<ISC_STATUS*>(v)));
    QString text = FormatStatus(st);
    if (text.isEmpty())
        text = QStringLiteral("Firebird error %1").arg(codes.isEmpty() ? 0 : codes.first());
    EFirebirdError erro(text, codes, sqlCode, sistema);
    // The engine's English names neither the folder nor a remedy; the operator needs both.
    if (erro.DiskFull() && arquivoIO.size() >= 2)
        erro.SetMessage(DiskFullMessage(QFileInfo(arquivoIO.at(1)).absolutePath()));
    throw erro;
}

} // namespace fbc
