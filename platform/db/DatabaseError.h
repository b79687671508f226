#pragma once
// Errors of the Firebird client arrive as EDatabaseError carrying Firebird's own message text;
// EFirebirdError adds the engine's error codes so that callers can tell a lock conflict from a
// broken constraint without parsing the text.

#include "platform/sys/Exceptions.h"

#include <QList>

class EFirebirdError : public EDatabaseError {
public:
    EFirebirdError(const QString& message, QList<long> errorCodes, int sqlCode)
        : EDatabaseError(message)
        , FCodes(std::move(errorCodes))
        , FSQLCode(sqlCode)
    {
    }
    // The first code of the status vector (isc_deadlock, isc_no_dup, ...); 0 when none.
    long ErrorCode() const { return FCodes.isEmpty() ? 0 : FCodes.first(); }
    // Whether the status vector names the code anywhere: the primary code is often a generic
    // one (isc_deadlock) with the precise one (isc_update_conflict) following it.
    bool HasCode(long code) const { return FCodes.contains(code); }
    int SQLCode() const { return FSQLCode; }
    const QList<long>& Codes() const { return FCodes; }

private:
    QList<long> FCodes;
    int FSQLCode;
};
