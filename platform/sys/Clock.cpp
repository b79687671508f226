/*
 * Supplies the program's time, random numbers and pauses, each governed by state that tests can
 * replace: a frozen moment, a seed and a sleep factor. Date and Time derive from Now, so freezing
 * the clock fixes all three, while LocalTimeOf converts the instant it is given and ignores the
 * freeze. The pauses that serve events share one loop and differ in the events they let through.
 */
#include "platform/sys/Clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <cmath>
#include <limits>

namespace {
std::optional<TDateTime> gFrozen;
double gSleepScale = 1.0;
QRandomGenerator& Rng()
{
    // Created and seeded at first use, so it doesn't depend on the order in which globals are
    // initialised.
    static QRandomGenerator rng(QRandomGenerator::global()->generate());
    return rng;
}
} // namespace

TDateTime LocalTimeOf(qint64 msecsSinceEpoch)
{
    // Asking the zone re-reads its file each time; its offset is kept for the UTC minute it was
    // found in (offsets change on whole minutes), per thread.
    constexpr qint64 kMsPorMinuto = 60000;
    constexpr qint64 kMsPorDia = 86400000;
    // No real minute equals this value, so the first call on each thread asks the zone.
    thread_local qint64 minutoDoDeslocamento = std::numeric_limits<qint64>::min();
    thread_local qint64 deslocamentoMs = 0;
    // Division rounding down, for instants before 1970: -1 ms belongs to minute -1, whereas plain
    // division would give 0.
    auto divideParaBaixo = [](qint64 a, qint64 b) { return a / b - (a % b < 0 ? 1 : 0); };
    const qint64 minuto = divideParaBaixo(msecsSinceEpoch, kMsPorMinuto);
    if (minuto != minutoDoDeslocamento) {
        deslocamentoMs = qint64(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime).offsetFromUtc()) * 1000;
        minutoDoDeslocamento = minuto;
    }
    const qint64 local = msecsSinceEpoch + deslocamentoMs;
    const qint64 dia = divideParaBaixo(local, kMsPorDia);
    // The wall clock's date and time, as FromQDateTime takes them from a local QDateTime.
    const double dias = TDateTime::FromQDate(QDate(1970, 1, 1).addDays(dia)).Value();
    const double hora = TDateTime::FromQTime(QTime::fromMSecsSinceStartOfDay(int(local - dia * kMsPorDia))).Value();
    // With a negative day number the time is subtracted: day -1 at 06:00 is -1.25.
    return dias >= 0 ? dias + hora : dias - hora;
}

TDateTime Now()
{
    if (gFrozen)
        return *gFrozen;
    return LocalTimeOf(QDateTime::currentMSecsSinceEpoch());
}

TDateTime Date()
{
    // Truncation matches that form: -1.25 gives day -1, where rounding down would give -2.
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
    // A factor of 0 removes the pauses; a negative one or NaN restores the normal length.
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

namespace {

void PausaComEventos(qint64 ms, QEventLoop::ProcessEventsFlags flags)
{
    QElapsedTimer timer;
    timer.start();
    // Events are served at least once, even when ms is 0. The sleep is cut into slices of at most
    // 10 ms so that new events don't wait for the whole pause; handlers that run long can stretch
    // it beyond ms.
    do {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(flags);
        qint64 left = ms - timer.elapsed();
        if (left > 0)
            QThread::msleep(ulong(qMin<qint64>(left, 10)));
    } while (timer.elapsed() < ms);
}

} // namespace

void SleepProcessingEvents(int ms)
{
    // Not scaled by gSleepScale.
    PausaComEventos(ms, QEventLoop::AllEvents);
}

void SleepPainting(int ms)
{
    PausaComEventos(qint64(ms * gSleepScale), QEventLoop::ExcludeUserInputEvents);
}
