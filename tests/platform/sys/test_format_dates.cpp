/*
 * Checks how dates and times are written through masks and read back, and where the regional
 * settings behind both come from. Moments are built from encoded dates and times, formatted or
 * parsed, and compared with literal text or exact values. Parsing that depends on the current year
 * runs under a frozen clock. The last tests change process-wide state, the environment variables
 * and the global FormatSettings, so they save it first and put it back at the end; they check with
 * EXPECT, since a failed ASSERT would return before the restore.
 */
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"

#include <gtest/gtest.h>

namespace {
// Thursday 5 March 2026, 09:04:03.007
TDateTime Moment()
{
    return EncodeDate(2026, 3, 5).Value() + EncodeTime(9, 4, 3, 7).Value();
}

// Adding the time is right only from 30 December 1899 on; before that day the fraction has to be
// subtracted, as -1.25 stands for 06:00 on the 29th. The one earlier date passed here, in the year
// 26, is at midnight, where the fraction is zero.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDate(y, mo, d).Value() + EncodeTime(h, mi, s, ms).Value();
}

// Holds the clock at 10:00 on 12 December 2026, because a date without a year takes the current
// one and a two-digit year is placed relative to it. TearDown also runs after a failed check, so
// later tests get the running clock back.
class FrozenClock : public ::testing::Test {
protected:
    void SetUp() override { FreezeClock(At(2026, 12, 12, 10, 0)); }
    void TearDown() override { UnfreezeClock(); }
};
} // namespace

TEST(FormatDateTime, EveryToken)
{
    // The moment has one-digit day, month, hour, minute and second, so the padded and unpadded
    // tokens give different text. Tokens work in either case, quoted text is copied as it is, and
    // an empty mask gives the same result as "c". An am/pm marker anywhere in the mask turns the
    // hour to the twelve-hour clock and keeps the marker's own case.
    const struct {
        const char* Mask;
        const char* Expected;
    } cases[] = {
        { "d", "5" },
        { "dd", "05" },
        { "ddd", "qui" },
        { "dddd", "quinta-feira" },
        { "ddddd", "05/03/2026" },
        { "dddddd", "quinta-feira, 5 de março de 2026" },
        { "m", "3" },
        { "mm", "03" },
        { "mmm", "mar" },
        { "mmmm", "março" },
        { "yy", "26" },
        { "yyyy", "2026" },
        { "h", "9" },
        { "hh", "09" },
        { "n", "4" },
        { "nn", "04" },
        { "s", "3" },
        { "ss", "03" },
        { "z", "7" },
        { "zzz", "007" },
        { "t", "09:04" },
        { "tt", "09:04:03" },
        { "c", "05/03/2026 09:04:03" },
        { "", "05/03/2026 09:04:03" },
        { "hh:mm", "09:04" }, // m right after the hour is the minute
        { "dd/mm/yyyy hh:mm", "05/03/2026 09:04" },
        { "DD/MM/YYYY HH:NN:SS", "05/03/2026 09:04:03" },
        { "h am/pm", "9 am" },
        { "hh:nn AM/PM", "09:04 AM" },
        { "h a/p", "9 a" },
        { "yyyymmddhhnnss", "20260305090403" },
        { "'dia' d 'de' mmmm", "dia 5 de março" },
        { "\"hoje: \"dd/mm", "hoje: 05/03" },
        { "dd.mm.yyyy", "05.03.2026" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.Mask), Moment()), QString::fromUtf8(c.Expected)) << c.Mask;
}

TEST(FormatDateTime, TwelveHourClockAndNames)
{
    // 14 becomes 2, while both hour 0 and hour 12 are written as 12 and only the marker tells them
    // apart.
    EXPECT_EQ(FormatDateTime(QStringLiteral("h:nn am/pm"), At(2026, 3, 5, 14, 5)), QStringLiteral("2:05 pm"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("h:nn AM/PM"), At(2026, 3, 5, 0, 30)), QStringLiteral("12:30 AM"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("h:nn A/P"), At(2026, 3, 5, 12, 0)), QStringLiteral("12:00 P"));
    // Unlike the literal am/pm and a/p, the token ampm takes its words from the settings.
    TFormatSettings s = TFormatSettings::Brazilian();
    s.TimeAMString = QStringLiteral("da manhã");
    s.TimePMString = QStringLiteral("da tarde");
    EXPECT_EQ(FormatDateTime(QStringLiteral("h ampm"), At(2026, 3, 5, 15, 0), s), QStringLiteral("3 da tarde"));

    // A week from Sunday 1 March 2026, and the months of the year.
    const char* shortDays[] = { "dom", "seg", "ter", "qua", "qui", "sex", "sáb" };
    const char* longDays[]
        = { "domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado" };
    // Day 1 + i runs from Sunday the 1st to Saturday the 7th, matching the arrays' order from
    // Sunday.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(FormatDateTime(QStringLiteral("ddd"), At(2026, 3, 1 + i)), QString::fromUtf8(shortDays[i]));
        EXPECT_EQ(FormatDateTime(QStringLiteral("dddd"), At(2026, 3, 1 + i)), QString::fromUtf8(longDays[i]));
    }
    const char* months[] = { "janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro",
        "outubro", "novembro", "dezembro" };
    const char* shortMonths[] = { "jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez" };
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(FormatDateTime(QStringLiteral("mmmm"), At(2026, m, 1)), QString::fromUtf8(months[m - 1]));
        EXPECT_EQ(FormatDateTime(QStringLiteral("mmm"), At(2026, m, 1)), QString::fromUtf8(shortMonths[m - 1]));
    }
}

TEST(FormatDateTime, SeparatorsComeFromTheSettings)
{
    TFormatSettings s = TFormatSettings::Brazilian();
    s.DateSeparator = QLatin1Char('-');
    s.TimeSeparator = QLatin1Char('.');
    // In a mask, '/' and ':' stand for the separators of the settings and are replaced on output.
    // A dot is plain text, which is why "dd.mm.yyyy" keeps its dots under the Brazilian settings.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), Moment(), s), QStringLiteral("05-03-2026 09.04"));
    EXPECT_EQ(DateToStr(Moment(), s), QStringLiteral("05-03-2026"));
}

TEST(DateTimeToStr, TimeOnlyWhenNotMidnight)
{
    EXPECT_EQ(DateToStr(At(2026, 12, 10, 14, 5, 9)), QStringLiteral("10/12/2026"));
    EXPECT_EQ(TimeToStr(At(2026, 12, 10, 14, 5, 9)), QStringLiteral("14:05:09"));
    EXPECT_EQ(DateTimeToStr(At(2026, 12, 10, 14, 5, 9)), QStringLiteral("10/12/2026 14:05:09"));
    EXPECT_EQ(DateTimeToStr(At(2026, 12, 10)), QStringLiteral("10/12/2026"));
    // One millisecond past midnight is enough to bring the time out, although the seconds shown
    // are all zero: the value decides, not the printed text.
    EXPECT_EQ(DateTimeToStr(At(2026, 12, 10, 0, 0, 0, 1)), QStringLiteral("10/12/2026 00:00:00"));
    // a pure time carries day 0 of the scale
    EXPECT_EQ(DateTimeToStr(EncodeTime(14, 5, 9, 0)), QStringLiteral("30/12/1899 14:05:09"));
    // A default value is 0, midnight of day 0, so the date stands alone.
    EXPECT_EQ(DateTimeToStr(TDateTime()), QStringLiteral("30/12/1899"));
    // 23:59:59.9996 is already the next midnight
    EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 12, 10).Value() + (86400000.0 - 0.4) / 86400000.0),
        QStringLiteral("11/12/2026"));
}

TEST_F(FrozenClock, StrToDateFollowsTheShortDateFormat)
{
    // Blanks around the text are accepted and a missing year is filled in. Two-digit years fall in
    // the hundred years that start 50 back, at 1976: 80 gives 1980, but 75 would be 1975, too
    // early, and becomes 2075. Four digits are taken as written, so 0026 is the year 26.
    const struct {
        const char* Text;
        TDateTime Expected;
    } good[] = {
        { "10/12/2026", At(2026, 12, 10) },
        { " 1/2/2026 ", At(2026, 2, 1) },
        { "29/02/2024", At(2024, 2, 29) },
        { "10/12", At(2026, 12, 10) }, // the current year
        { "10/12/26", At(2026, 12, 10) },
        { "10/12/80", At(1980, 12, 10) },
        { "10/12/75", At(2075, 12, 10) }, // window of 50 years back from 2026
        { "01/01/0026", At(26, 1, 1) },
    };
    for (const auto& c : good)
        EXPECT_EQ(StrToDate(QString::fromUtf8(c.Text)).Value(), c.Expected.Value()) << c.Text;
    // Refused are days and months outside the calendar, a separator other than the one set, text
    // left over after the date, and a day without a month.
    const char* bad[]
        = { "", "31/02/2026", "29/02/2026", "10-12-2026", "10/12/2026 14:00", "10", "a/b/c", "0/1/2026", "10/13/2026" };
    for (const char* text : bad) {
        EXPECT_THROW(StrToDate(QString::fromUtf8(text)), EConvertError) << text;
        // The Def form swallows the same failures and returns the caller's value.
        EXPECT_EQ(StrToDateDef(QString::fromUtf8(text), 5).Value(), 5) << text;
    }

    // The order of the parts in ShortDateFormat decides how the numbers are read: here 12/10 is 10
    // December, not 12 October.
    TFormatSettings us = TFormatSettings::Brazilian();
    us.ShortDateFormat = QStringLiteral("m/d/yyyy");
    EXPECT_EQ(StrToDate(QStringLiteral("12/10/2026"), us).Value(), At(2026, 12, 10).Value());
    // The format keeps its slashes and the separator alone changes, so the text is both read and
    // written with hyphens.
    TFormatSettings iso = TFormatSettings::Brazilian();
    iso.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    iso.DateSeparator = QLatin1Char('-');
    EXPECT_EQ(StrToDate(QStringLiteral("2026-12-10"), iso).Value(), At(2026, 12, 10).Value());
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), At(2026, 12, 10), iso), QStringLiteral("2026-12-10"));
}

TEST_F(FrozenClock, StrToTimeAndStrToDateTime)
{
    // Seconds may be left out. Digits after the decimal separator are a fraction of a second, so
    // ,25 is 250 ms and not 25. 12:00 am is the start of the day.
    const struct {
        const char* Text;
        TDateTime Expected;
    } times[] = {
        { "14:05", EncodeTime(14, 5, 0, 0) },
        { "14:05:09", EncodeTime(14, 5, 9, 0) },
        { "14:05:09,25", EncodeTime(14, 5, 9, 250) },
        { "2:05 PM", EncodeTime(14, 5, 0, 0) },
        { "12:00 am", EncodeTime(0, 0, 0, 0) },
        { " 9:30 ", EncodeTime(9, 30, 0, 0) },
    };
    for (const auto& c : times)
        EXPECT_EQ(StrToTime(QString::fromUtf8(c.Text)).Value(), c.Expected.Value()) << c.Text;
    // An hour alone isn't a time, and 13 can't go with PM because the marker limits the hour to
    // the twelve-hour clock.
    for (const char* text : { "", "25:00", "14", "14:60", "14:05:61", "13:00 PM", "14h05" })
        EXPECT_THROW(StrToTime(QString::fromUtf8(text)), EConvertError) << text;

    EXPECT_EQ(StrToDateTime(QStringLiteral("10/12/2026 14:05:09")).Value(), At(2026, 12, 10, 14, 5, 9).Value());
    EXPECT_EQ(StrToDateTime(QStringLiteral("10/12/2026")).Value(), At(2026, 12, 10).Value());
    // A time alone lands on day 0, the same value EncodeTime gives.
    EXPECT_EQ(StrToDateTime(QStringLiteral("14:05")).Value(), EncodeTime(14, 5, 0, 0).Value());
    EXPECT_THROW(StrToDateTime(QStringLiteral("10/12/2026 x")), EConvertError);
    // what DateTimeToStr writes reads back
    TDateTime moment = At(2026, 12, 10, 14, 5, 9);
    // Holds for whole seconds; DateTimeToStr writes no milliseconds, so a moment with some would
    // come back without them.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(moment)).Value(), moment.Value());
}

TEST(RegionalSettings, FromTheLocaleEnvironment)
{
    // Nothing said, or nothing known: the Brazilian conventions.
    for (const char* name : { "", "C", "POSIX", "C.UTF-8", "pt_BR.UTF-8", "xx_QQ" }) {
        // The first argument decides the number settings and the second the date and time
        // settings; the mixed case at the end tells them apart.
        TFormatSettings s = FormatSettingsForLocale(QString::fromLatin1(name), QString::fromLatin1(name));
        EXPECT_EQ(s.DecimalSeparator, QLatin1Char(',')) << name;
        EXPECT_EQ(s.ThousandSeparator, QLatin1Char('.')) << name;
        EXPECT_EQ(s.ShortDateFormat, QStringLiteral("dd/mm/yyyy")) << name;
        EXPECT_EQ(s.LongTimeFormat, QStringLiteral("hh:nn:ss")) << name;
        EXPECT_EQ(s.LongMonthNames.value(2), QStringLiteral("março")) << name;
    }

    // The German format has the same slashes as the Brazilian one; the dots in 05.03.2026 come
    // from DateSeparator. Month names count from January at 0 and day names from Sunday at 0.
    TFormatSettings de = FormatSettingsForLocale(QStringLiteral("de_DE.UTF-8"), QStringLiteral("de_DE.UTF-8"));
    EXPECT_EQ(de.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(de.ThousandSeparator, QLatin1Char('.'));
    EXPECT_EQ(de.DateSeparator, QLatin1Char('.'));
    EXPECT_EQ(de.ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(de.LongTimeFormat, QStringLiteral("hh:nn:ss"));
    EXPECT_EQ(de.LongMonthNames.value(2), QStringLiteral("März"));
    EXPECT_EQ(de.LongDayNames.value(0), QStringLiteral("Sonntag"));
    EXPECT_EQ(DateToStr(EncodeDate(2026, 3, 5), de), QStringLiteral("05.03.2026"));

    TFormatSettings us = FormatSettingsForLocale(QStringLiteral("en_US.UTF-8"), QStringLiteral("en_US"));
    EXPECT_EQ(us.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(us.ThousandSeparator, QLatin1Char(','));
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5, us), QStringLiteral("1,234.50"));
    // The American format has single m and d, so neither number is padded.
    EXPECT_EQ(DateToStr(EncodeDate(2026, 3, 5), us), QStringLiteral("3/5/2026"));
    EXPECT_EQ(us.LongDayNames.value(0), QStringLiteral("Sunday"));
    EXPECT_EQ(StrToDate(QStringLiteral("12/10/2026"), us).Value(), EncodeDate(2026, 12, 10).Value());

    // numbers and dates follow their own categories
    TFormatSettings mixed = FormatSettingsForLocale(QStringLiteral("en_US.UTF-8"), QStringLiteral("pt_BR.UTF-8"));
    EXPECT_EQ(mixed.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(mixed.ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
}

TEST(RegionalSettings, EnvironmentVariablesInPosixOrder)
{
    // FormatSettings is shared by the whole program, and later tests that pass no settings read
    // it.
    const TFormatSettings saved = FormatSettings;
    const char* vars[] = { "LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG" };
    QByteArray old[4];
    for (int i = 0; i < 4; ++i) {
        old[i] = qgetenv(vars[i]);
        qunsetenv(vars[i]);
    }
    LoadFormatSettingsFromEnvironment();
    EXPECT_EQ(FormatSettings.DecimalSeparator, QLatin1Char(','));

    // LANG alone would give a decimal point, so the comma below can only come from LC_NUMERIC;
    // dates have no variable of their own here and follow LANG.
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_NUMERIC", "de_DE.UTF-8");
    LoadFormatSettingsFromEnvironment();
    EXPECT_EQ(FormatSettings.DecimalSeparator, QLatin1Char(',')); // LC_NUMERIC over LANG
    EXPECT_EQ(FormatSettings.ShortDateFormat, QStringLiteral("m/d/yyyy"));

    // LC_ALL outranks the other two, and its value C counts as no locale, so numbers and dates
    // both return to the Brazilian conventions.
    qputenv("LC_ALL", "C");
    LoadFormatSettingsFromEnvironment();
    EXPECT_EQ(FormatSettings.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(FormatSettings.ShortDateFormat, QStringLiteral("dd/mm/yyyy"));

    for (int i = 0; i < 4; ++i) {
        // A null array marks a variable that was not set and is removed again; one that was set
        // but empty is written back as empty.
        if (old[i].isNull())
            qunsetenv(vars[i]);
        else
            qputenv(vars[i], old[i]);
    }
    FormatSettings = saved;
}

// Where the environment names no locale, the toolkit's windows get the Brazilian one, as the regional
// settings do; a locale that is named stays, and categories set on their own keep theirs.
TEST(RegionalSettings, TheToolkitGetsTheBrazilianLocaleWhereTheEnvironmentNamesNone)
{
    const char* vars[] = { "LC_ALL", "LC_TIME", "LANG" };
    QByteArray old[3];
    for (int i = 0; i < 3; ++i)
        old[i] = qgetenv(vars[i]);
    struct Caso {
        const char* Nome;
        const char* Antes[3]; // LC_ALL, LC_TIME, LANG; nullptr: unset
        const char* Depois[3];
    };
    const char* const br = "pt_BR.UTF-8";
    // The variable that governs is the one replaced. With LC_ALL unset or empty that is LANG, and
    // an empty LC_ALL stays as it was. With LC_ALL at C, LC_ALL itself changes, because it would
    // hide any new LANG, and the English LANG under it is kept. LC_TIME is left alone even when
    // LANG is replaced.
    const Caso casos[] = {
        { "nothing set", { nullptr, nullptr, nullptr }, { nullptr, nullptr, br } },
        { "C.UTF-8", { nullptr, nullptr, "C.UTF-8" }, { nullptr, nullptr, br } },
        { "POSIX", { nullptr, nullptr, "POSIX" }, { nullptr, nullptr, br } },
        { "empty", { "", nullptr, "" }, { "", nullptr, br } },
        { "a time of its own", { nullptr, "en_US.UTF-8", "C" }, { nullptr, "en_US.UTF-8", br } },
        { "English", { nullptr, nullptr, "en_US.UTF-8" }, { nullptr, nullptr, "en_US.UTF-8" } },
        { "Brazilian", { nullptr, nullptr, "pt_BR.ISO-8859-1" }, { nullptr, nullptr, "pt_BR.ISO-8859-1" } },
        { "LC_ALL C over English", { "C", nullptr, "en_US.UTF-8" }, { br, nullptr, "en_US.UTF-8" } },
        { "LC_ALL German", { "de_DE.UTF-8", nullptr, nullptr }, { "de_DE.UTF-8", nullptr, nullptr } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        // Both branches are needed: a variable left over from the previous case would change the
        // outcome of this one.
        for (int i = 0; i < 3; ++i)
            if (c.Antes[i])
                qputenv(vars[i], c.Antes[i]);
            else
                qunsetenv(vars[i]);
        UseBrazilianLocaleWhereUnset();
        for (int i = 0; i < 3; ++i) {
            // An unset variable and an empty one both read as an empty array, so the value alone
            // couldn't tell LC_ALL kept empty from LC_ALL removed.
            EXPECT_EQ(qEnvironmentVariableIsSet(vars[i]), c.Depois[i] != nullptr) << vars[i];
            EXPECT_EQ(qgetenv(vars[i]), QByteArray(c.Depois[i])) << vars[i];
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (old[i].isNull())
            qunsetenv(vars[i]);
        else
            qputenv(vars[i], old[i]);
    }
}
