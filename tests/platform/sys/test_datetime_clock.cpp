#include "platform/sys/Clock.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include "tests/support/ZonaDaMaquina.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

TEST(DateTime, EncodeAndDecode)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30).Value(), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1).Value(), 2);
    EXPECT_EQ(EncodeDate(2026, 12, 10).Value(), 46366);
    EXPECT_EQ(EncodeDate(1899, 12, 29).Value(), -1);
    EXPECT_EQ(EncodeTime(18, 0, 0, 0).Value(), 0.75);
    EXPECT_THROW(EncodeDate(2026, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2026, 13, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2024, 2, 29));

    int y, m, d, h, n, s, ms;
    TDateTime v = EncodeDate(2026, 12, 10).Value() + EncodeTime(14, 5, 9, 7).Value();
    DecodeDate(v, y, m, d);
    DecodeTime(v, h, n, s, ms);
    EXPECT_EQ(QList<int>({ y, m, d, h, n, s, ms }), QList<int>({ 2026, 12, 10, 14, 5, 9, 7 }));
    EXPECT_EQ(DayOfWeek(v), 5); // Thursday
    EXPECT_EQ(DaysInAMonth(2100, 2), 28);
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_TRUE(IsLeapYear(2000));
}

TEST(DateTime, BeforeTheEpochTheFractionIsTheTimeOfDay)
{
    // -1.25 is 29 December 1899 at 06:00
    TDateTime v(-1.25);
    EXPECT_EQ(v.ToQDateTime(), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(TDateTime::FromQDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))).Value(), -1.25);
    EXPECT_EQ(DayOfWeek(v), 6); // Friday
    EXPECT_EQ(IncDay(v, 1).Value(), 0.25);
    EXPECT_EQ(IncDay(TDateTime(0.25), -1).Value(), -1.25);
    // 29 Dec 18:00 to 30 Dec 06:00 is half a day
    EXPECT_EQ(DaysBetween(TDateTime(-1.75), TDateTime(0.25)), 0);
    EXPECT_EQ(DateOf(v).Value(), -1);
    EXPECT_EQ(TimeOf(v).Value(), 0.25);
}

TEST(DateTime, MonthsDaysAndQtConversions)
{
    const double noon = 0.5;
    EXPECT_EQ(IncMonth(EncodeDate(2026, 1, 31).Value() + noon, 1).Value(), EncodeDate(2026, 2, 28).Value() + noon);
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31), 1).Value(), EncodeDate(2024, 2, 29).Value());
    EXPECT_EQ(IncMonth(EncodeDate(2026, 12, 31), 2).Value(), EncodeDate(2027, 2, 28).Value());
    EXPECT_EQ(IncMonth(EncodeDate(2026, 3, 15), -3).Value(), EncodeDate(2025, 12, 15).Value());
    EXPECT_EQ(IncDay(EncodeDate(2026, 12, 31).Value() + noon, 1).Value(), EncodeDate(2027, 1, 1).Value() + noon);
    EXPECT_EQ(DaysBetween(EncodeDate(2026, 1, 1).Value() + 0.75, EncodeDate(2026, 1, 3).Value() + 0.25), 1);
    EXPECT_EQ(DaysBetween(EncodeDate(2026, 1, 3), EncodeDate(2026, 1, 1)), 2);
    // Values far outside any calendar come back unchanged instead of overflowing the day count.
    EXPECT_EQ(IncDay(TDateTime(1e300), 1).Value(), 1e300);
    EXPECT_EQ(IncMonth(TDateTime(-1e300), 1).Value(), -1e300);

    QDateTime qt(QDate(2026, 12, 10), QTime(14, 5, 9, 7));
    TDateTime v = TDateTime::FromQDateTime(qt);
    EXPECT_EQ(v.ToQDateTime(), qt);
    EXPECT_EQ(v.ToQDate(), QDate(2026, 12, 10));
    EXPECT_EQ(v.ToQTime(), QTime(14, 5, 9, 7));
    EXPECT_EQ(TDateTime::FromQDateTime(QDateTime()).Value(), 0);
}

TEST(Clock, FrozenMomentAndRepeatableRandom)
{
    TDateTime moment = EncodeDate(2026, 12, 10).Value() + EncodeTime(14, 5, 9, 0).Value();
    FreezeClock(moment);
    EXPECT_EQ(Now().Value(), moment.Value());
    EXPECT_EQ(Date().Value(), EncodeDate(2026, 12, 10).Value());
    EXPECT_EQ(Time().Value(), EncodeTime(14, 5, 9, 0).Value());
    UnfreezeClock();
    EXPECT_NEAR(Now().Value(), TDateTime::FromQDateTime(QDateTime::currentDateTime()).Value(), 1.0 / 86400);

    SetRandomSeed(42);
    QList<int> first;
    for (int i = 0; i < 5; ++i)
        first << Random(1000);
    SetRandomSeed(42);
    QList<int> again;
    for (int i = 0; i < 5; ++i)
        again << Random(1000);
    EXPECT_EQ(first, again);
    for (int v : first)
        EXPECT_TRUE(v >= 0 && v < 1000);
    EXPECT_EQ(Random(0), 0);
}

// The zone's offset is kept between readings of the clock: each reading across a change of
// daylight saving time, in the order a running program makes them, still gets the new offset.
TEST(Clock, WallClockFollowsDaylightSavingChanges)
{
    struct TCasoRelogio {
        const char* zona;
        qint64 utc; // ms since 1970-01-01 UTC
        int ano, mes, dia, h, m, s, ms; // the wall clock there
    };
    const TCasoRelogio casos[] = {
        // Berlin springs forward at 01:00 UTC on 2024-03-31 (02:00 CET becomes 03:00 CEST)...
        { "Europe/Berlin", 1711846799500, 2024, 3, 31, 1, 59, 59, 500 },
        { "Europe/Berlin", 1711846800000, 2024, 3, 31, 3, 0, 0, 0 },
        { "Europe/Berlin", 1711846801250, 2024, 3, 31, 3, 0, 1, 250 },
        // ...and falls back at 01:00 UTC on 2024-10-27 (03:00 CEST becomes 02:00 CET).
        { "Europe/Berlin", 1729990799000, 2024, 10, 27, 2, 59, 59, 0 },
        { "Europe/Berlin", 1729990800000, 2024, 10, 27, 2, 0, 0, 0 },
        // Sao Paulo's last daylight saving time began at 03:00 UTC on 2018-11-04: local midnight
        // became 01:00, the date changing with the offset.
        { "America/Sao_Paulo", 1541300399999, 2018, 11, 3, 23, 59, 59, 999 },
        { "America/Sao_Paulo", 1541300400000, 2018, 11, 4, 1, 0, 0, 0 },
        // Before 1899-12-30 the fraction counts the time of day from the day's start.
        { "UTC", -2209161600000 - 86400000 + 43200000, 1899, 12, 29, 12, 0, 0, 0 },
    };
    for (const TCasoRelogio& c : casos) {
        TZonaDaMaquina zona(c.zona);
        const double dia = EncodeDate(c.ano, c.mes, c.dia).Value();
        const double hora = EncodeTime(c.h, c.m, c.s, c.ms).Value();
        EXPECT_EQ(LocalTimeOf(c.utc).Value(), dia >= 0 ? dia + hora : dia - hora) << c.zona << " " << c.utc;
    }
}

TEST(Clock, SleepKeepsProcessingEvents)
{
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    QElapsedTimer t;
    t.start();
    SleepProcessingEvents(80);
    EXPECT_TRUE(fired);
    EXPECT_GE(t.elapsed(), 80);
}
