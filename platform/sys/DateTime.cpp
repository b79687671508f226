/*
 * Converts between Qt dates and times and a double that counts days from an epoch, and does
 * calendar arithmetic on that double. Below zero the fraction still runs forward from midnight, so
 * -1.25 is 06:00 on day -1 and plain addition goes wrong across the epoch. Reading therefore goes
 * through Split, while IncDay and IncMonth take the value apart and rebuild it with Combine. The
 * Try functions report bad input by their result, and their Encode counterparts turn that into
 * EConvertError.
 */
#include "platform/sys/DateTime.h"

#include "platform/sys/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
constexpr qint64 kMsPerDayInt = 86400000;
// Far beyond year 9999 either way; keeps absurd values away from integer overflow.
constexpr double kDayLimit = 100000000.0;

// The calendar day (relative to the epoch) and the millisecond of that day. Negative values
// keep the classic layout: the integral part is the day, the fraction's magnitude the time.
struct TParts {
    qint64 Day = 0;
    qint64 Ms = 0;
};

// NaN and infinity come back as day 0 at midnight, and huge values are clamped before the cast to
// an integer. For -1.25 the result is day -1 and 21600000 ms.
TParts Split(double v)
{
    TParts p;
    if (!std::isfinite(v))
        return p;
    v = std::clamp(v, -kDayLimit, kDayLimit);
    double day = std::trunc(v);
    p.Day = qint64(day);
    p.Ms = std::llround(std::fabs(v - day) * kMsPerDay);
    if (p.Ms >= kMsPerDayInt) {
        // 23:59:59.9995 and later is the next day's midnight.
        p.Ms -= kMsPerDayInt;
        // Adding one is right below zero too: a time on day -1 that rounds up to 24:00 becomes
        // midnight of day 0.
        p.Day += 1;
    }
    return p;
}

// Inverse of the split, with frac as a magnitude: day -1 and 0.25 give -1.25, not -0.75.
TDateTime Combine(qint64 day, double frac)
{
    return day >= 0 ? double(day) + frac : double(day) - frac;
}

// A value whose day number fits the integer day arithmetic; anything else is no date to count from.
bool Countable(double v)
{
    return std::isfinite(v) && std::fabs(v) <= kDayLimit;
}

// Milliseconds on one straight line, also across the epoch.
qint64 LinearMs(double v)
{
    TParts p = Split(v);
    // The time is added even when the day is negative: -1.25 gives -86400000 + 21600000 =
    // -64800000, which is 18 hours before the epoch.
    return p.Day * kMsPerDayInt + p.Ms;
}
} // namespace

TDateTime TDateTime::FromQDate(const QDate& d)
{
    if (!d.isValid())
        return 0;
    return double(kEpoch.daysTo(d));
}

TDateTime TDateTime::FromQTime(const QTime& t)
{
    if (!t.isValid())
        return 0;
    return double(t.msecsSinceStartOfDay()) / kMsPerDay;
}

TDateTime TDateTime::FromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    double days = FromQDate(dt.date());
    double t = FromQTime(dt.time());
    return days >= 0 ? days + t : days - t;
}

QDate TDateTime::ToQDate() const
{
    return kEpoch.addDays(Split(FValue).Day);
}

QTime TDateTime::ToQTime() const
{
    return QTime::fromMSecsSinceStartOfDay(int(Split(FValue).Ms));
}

QDateTime TDateTime::ToQDateTime() const
{
    TParts p = Split(FValue);
    return QDateTime(kEpoch.addDays(p.Day), QTime::fromMSecsSinceStartOfDay(int(p.Ms)));
}

bool IsLeapYear(int year)
{
    return QDate::isLeapYear(year);
}

int DaysInAMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    // The month is tested before DaysInAMonth is called, so the day limit is looked up for a real
    // month only.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    result = TDateTime::FromQDate(QDate(year, month, day));
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // The milliseconds are summed as an integer and divided once, so 12:00 is 43200000 / 86400000
    // = 0.5.
    result = double(((hour * 60 + min) * 60 + sec) * 1000 + msec) / kMsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    QDate d = value.ToQDate();
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    QTime t = value.ToQTime();
    hour = t.hour();
    min = t.minute();
    sec = t.second();
    msec = t.msec();
}

int DayOfWeek(TDateTime value)
{
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and so into 1, and
    // Saturday into 7.
    return value.ToQDate().dayOfWeek() % 7 + 1;
}

TDateTime IncDay(TDateTime value, int days)
{
    if (!Countable(value.Value()))
        return value;
    double day = std::trunc(value.Value());
    // IncDay(-1.25, 2) gives 1.25, still 06:00; adding 2 directly would give 0.75, which is 18:00.
    return Combine(qint64(day) + days, std::fabs(value.Value() - day));
}

TDateTime IncMonth(TDateTime value, int months)
{
    if (!Countable(value.Value()))
        return value;
    double day = std::trunc(value.Value());
    // addMonths falls back to the last day of a shorter month, so 31 January plus one month is the
    // end of February.
    QDate d = kEpoch.addDays(qint64(day)).addMonths(months);
    return Combine(kEpoch.daysTo(d), std::fabs(value.Value() - day));
}

int DaysBetween(TDateTime a, TDateTime b)
{
    qint64 span = LinearMs(a.Value()) - LinearMs(b.Value());
    // Counts full 24-hour spans, whatever the order of the arguments: 1.75 and 3.25 are 1.5 days
    // apart and give 1.
    return int((span < 0 ? -span : span) / kMsPerDayInt);
}

TDateTime DateOf(TDateTime value)
{
    return std::trunc(value.Value());
}

TDateTime TimeOf(TDateTime value)
{
    return std::fabs(value.Value() - std::trunc(value.Value()));
}
