#include "platform/sys/Exceptions.h"

Exception::Exception(const QString& message)
    : FMessage(message)
    , FUtf8(message.toUtf8())
{
}

void Exception::SetMessage(const QString& message)
{
    FMessage = message;
    FUtf8 = message.toUtf8();
}

void Abort()
{
    throw EAbort();
}
