#include "platform/sys/DateTime.h"

#include "platform/sys/Exceptions.h"

#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

// Whole milliseconds since the epoch; negative values keep the classic layout
// (the integral part is the day, the fraction's magnitude the time of day).
qint64 ToMs(double v)
{
    double day = std::trunc(v);
    double frac = std::fabs(v - day);
    return qint64(day) * qint64(kMsPerDay) + qint64(std::llround(frac * kMsPerDay));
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
    return kEpoch.addDays(ToMs(FValue) / qint64(kMsPerDay));
}

QTime TDateTime::ToQTime() const
{
    qint64 ms = ToMs(FValue);
    qint64 inDay = std::llabs(ms % qint64(kMsPerDay));
    return QTime::fromMSecsSinceStartOfDay(int(inDay));
}

QDateTime TDateTime::ToQDateTime() const
{
    return QDateTime(ToQDate(), ToQTime());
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
    return value.ToQDate().dayOfWeek() % 7 + 1;
}

TDateTime IncDay(TDateTime value, int days)
{
    return value.Value() + days;
}

TDateTime IncMonth(TDateTime value, int months)
{
    QDate d = value.ToQDate().addMonths(months);
    double frac = value.Value() - std::trunc(value.Value());
    double day = TDateTime::FromQDate(d);
    return day + frac;
}

int DaysBetween(TDateTime a, TDateTime b)
{
    return int(std::trunc(std::fabs(a.Value() - b.Value()) + 1e-9));
}

TDateTime DateOf(TDateTime value)
{
    return std::trunc(value.Value());
}

TDateTime TimeOf(TDateTime value)
{
    return std::fabs(value.Value() - std::trunc(value.Value()));
}
