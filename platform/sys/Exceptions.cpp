/*
 * Stores each message as QString and as UTF-8 bytes, so that what() can return a pointer into
 * memory the exception owns.
 */
#include "platform/sys/Exceptions.h"

Exception::Exception(const QString& message)
    : FMessage(message)
    , FUtf8(message.toUtf8())
{
}

void Exception::SetMessage(const QString& message)
{
    FMessage = message;
    // Both copies must change together, or what() and Message() would disagree.
    FUtf8 = message.toUtf8();
}

void Abort()
{
    throw EAbort();
}

QString ExceptionMessage(const std::exception& e)
{
    const auto* own = dynamic_cast<const Exception*>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}
