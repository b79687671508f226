#pragma once
// Internal to platform/db: the Firebird client's object API and the turning of its errors into
// EDatabaseError. Nothing outside platform/db includes this header.

#include "platform/db/DatabaseError.h"

#include <QByteArray>
#include <QString>
#include <firebird/Interface.h>

namespace fbc {

Firebird::IMaster* Master();
Firebird::IUtil* Util();
Firebird::IProvider* Provider();

// A status wrapper that throws Firebird::FbException; Guard() turns it into EFirebirdError.
class Status : public Firebird::ThrowStatusWrapper {
public:
    Status()
        : Firebird::ThrowStatusWrapper(Master()->getStatus())
    {
    }
    ~Status() { dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
};

// Firebird's own text of a status vector, lines joined by line breaks.
QString FormatStatus(const Firebird::IStatus* status);
[[noreturn]] void Raise(const Firebird::FbException& e);

// Runs fn, raising EFirebirdError with Firebird's text when the client reports an error.
template <typename Fn> auto Guard(Fn&& fn) -> decltype(fn())
{
    try {
        return fn();
    } catch (const Firebird::FbException& e) {
        Raise(e);
    }
}

// A string for the client library (UTF-8, the connection character set).
inline QByteArray Bytes(const QString& s)
{
    return s.toUtf8();
}

} // namespace fbc
