/*
 * Holds one process-wide handler that receives each failure report; with none set, the message
 * goes to the critical log.
 */
#include "platform/ui/UiTestFailure.h"

#include <QDebug>

namespace {
TUiFailureHandler& Handler()
{
    static TUiFailureHandler handler;
    return handler;
}
} // namespace

void SetUiTestFailureHandler(TUiFailureHandler handler)
{
    Handler() = std::move(handler);
}

void ReportUiTestFailure(const QString& message)
{
    if (Handler())
        Handler()(message);
    else
        qCritical().noquote() << message;
}
