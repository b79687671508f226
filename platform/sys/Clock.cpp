#include "platform/sys/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <cmath>

namespace {
std::optional<TDateTime> gFrozen;
double gSleepScale = 1.0;
QRandomGenerator& Rng()
{
    static QRandomGenerator rng(QRandomGenerator::global()->generate());
    return rng;
}
} // namespace

TDateTime Now()
{
    if (gFrozen)
        return *gFrozen;
    return TDateTime::FromQDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    return std::trunc(Now().Value());
}

TDateTime Time()
{
    // Through whole milliseconds: the fraction of a large day number carries noise.
    return TDateTime::FromQTime(Now().ToQTime());
}

void FreezeClock(TDateTime moment)
{
    gFrozen = moment;
}

void UnfreezeClock()
{
    gFrozen.reset();
}

int Random(int range)
{
    if (range <= 0)
        return 0;
    return int(Rng().bounded(quint32(range)));
}

double RandomFloat()
{
    return Rng().generateDouble();
}

void Randomize()
{
    Rng().seed(QRandomGenerator::global()->generate());
}

void SetRandomSeed(quint32 seed)
{
    Rng().seed(seed);
}

void ScaleSleeps(double factor)
{
    gSleepScale = factor >= 0 ? factor : 1.0;
}

void Sleep(int ms)
{
    const double scaled = ms * gSleepScale;
    if (scaled >= 1)
        QThread::msleep(ulong(scaled));
}

void ProcessMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SleepProcessingEvents(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        ProcessMessages();
        qint64 left = ms - timer.elapsed();
        if (left > 0)
            QThread::msleep(ulong(qMin<qint64>(left, 10)));
    } while (timer.elapsed() < ms);
}
