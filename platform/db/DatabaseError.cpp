/*
 * Classifies engine errors by their codes and tells the operator about disk room.
 * DatabaseFreeSpace starts from DatabaseFolder, whose empty result becomes -1 rather than 0, so an
 * unknown room is not taken for a full disk. The two megabyte texts count in whole tenths before
 * any formatting.
 */
#include "platform/db/DatabaseError.h"

#include "platform/db/SQLConnection.h"
#include "platform/sys/Format.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <ibase.h>

bool EFirebirdError::DiskFull() const
{
    // A quota spent is a full disk for this database's owner.
    return HasCode(isc_io_error) && (FSystemErrors.contains(ENOSPC) || FSystemErrors.contains(EDQUOT));
}

bool EFirebirdError::LockConflict() const
{
    return HasCode(isc_deadlock) || HasCode(isc_update_conflict) || HasCode(isc_lock_conflict)
        || HasCode(isc_lock_timeout);
}

QString DiskFullMessage(const QString& folder)
{
    return QStringLiteral("Disco cheio: não há espaço para o banco de dados gravar na pasta \"%1\". Nada desta "
                          "operação foi gravado.\r\nLibere espaço nesse disco (apague arquivos que não sejam do "
                          "sistema ou amplie o disco) e repita a operação.")
        .arg(QDir::toNativeSeparators(folder));
}

QString DatabaseFolder(const QString& database)
{
    // QFileInfo would take a server's path for a local one and name a folder of this machine.
    if (database.trimmed().isEmpty() || TSQLConnection::IsServerPath(database))
        return QString();
    return QFileInfo(database).absolutePath();
}

qint64 DatabaseFreeSpace(const QString& database)
{
    const QString folder = DatabaseFolder(database);
    if (folder.isEmpty())
        return -1;
    const QStorageInfo disco(folder);
    if (!disco.isValid() || !disco.isReady())
        return -1;
    // Leaves out the blocks a file system reserves for root.
    return disco.bytesAvailable();
}

namespace {

QString Decimos(qint64 decimos)
{
    return FormatFloat(QStringLiteral("0.0"), double(decimos) / 10);
}

constexpr qint64 kMB = 1024 * 1024;

} // namespace

QString MegabytesDown(qint64 bytes)
{
    // Multiplying first keeps the tenth: 1,100,000 bytes give 10 tenths, the rest cut off.
    return Decimos(qMax<qint64>(bytes, 0) * 10 / kMB);
}

QString MegabytesUp(qint64 bytes)
{
    // Adding kMB - 1 lifts any remainder to the next tenth: the same 1,100,000 bytes give 11,
    // while an exact multiple stays put.
    return Decimos((qMax<qint64>(bytes, 0) * 10 + kMB - 1) / kMB);
}
