/*
 * Checks the writing, reading and rounding of numbers. Masks and general forms turn doubles and
 * currency amounts into text, the StrTo functions read text back or refuse it, and the rounding
 * functions are checked directly at their ties. The two kinds of tie are the thread through the
 * tables: formatting rounds halves away from zero, while StrToCurr, Round and RoundTo take them to
 * the even neighbour. Calls without a settings argument use the global FormatSettings, expected
 * here to be the Brazilian one with a decimal comma.
 */
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {
struct TFloatCase {
    const char* Mask;
    double Value;
    const char* Expected;
};

// Swaps the two number separators and leaves the rest Brazilian, so a difference in output can
// come only from them.
TFormatSettings Dotted()
{
    TFormatSettings s = TFormatSettings::Brazilian();
    s.DecimalSeparator = QLatin1Char('.');
    s.ThousandSeparator = QLatin1Char(',');
    return s;
}
} // namespace

TEST(FormatFloat, MaskLanguage)
{
    // Masks are written with a dot for decimals and a comma for grouping whatever the settings
    // are. 1.005 is stored slightly below its decimal, but at 15 digits it is a tie and gives
    // 1,01. The section is chosen after rounding: -0.001 becomes zero, so it takes the zero
    // section and shows no minus. An empty negative section falls back to the first one with a
    // minus sign. In exponent forms a carry moves the exponent: 9.999 gives 1,00E+01.
    const TFloatCase cases[] = {
        // halfway values are taken at 15 digits, then rounded away from zero
        { "0.00", 0.125, "0,13" },
        { "0.00", 1.005, "1,01" },
        { "0.00", 2.675, "2,68" },
        { "0.00", -2.675, "-2,68" },
        { "0.", 4.5, "5" },
        { "0.", 5.5, "6" },
        { "0.000", 1234.5678, "1234,568" },
        // thousands grouping
        { "#,##0.00", 1234567.891, "1.234.567,89" },
        { "#,##0.00", -1234.5, "-1.234,50" },
        { "#,##0", 999.5, "1.000" },
        { "#,##0", 12, "12" },
        { "###,###,###,##0.00", 0.5, "0,50" },
        { "###,###,###,###0.000", 1234567.8915, "1.234.567,892" },
        { "0,000", 5, "0.005" },
        // optional and required digits
        { "0.##", 1.5, "1,5" },
        { "0.##", 2, "2" },
        { "0.0#", 1, "1,0" },
        { "0.0#", 1.256, "1,26" },
        { "000", 7, "007" },
        { "#", 0, "" },
        { "#.##", 0.5, ",5" },
        { "00-00", 1234, "12-34" },
        { "00-00", 123456, "1234-56" },
        // sections
        { "0.00;(0.00)", -5.5, "(5,50)" },
        { "0.00;(0.00)", 5.5, "5,50" },
        { "0.00;(0.00);'zero'", 0, "zero" },
        { "0.00;;'zero'", -3, "-3,00" },
        { "0.00;(0.00);'zero'", -0.001, "zero" },
        { "0.00", -0.001, "0,00" },
        { "0.00;(0.00)", -0.004, "0,00" },
        // literals
        { "\"R$ \"#,##0.00", 1500, "R$ 1.500,00" },
        { "'Total: '0.0' un'", 2.25, "Total: 2,3 un" },
        { "R$ 0.00", 3, "R$ 3,00" },
        { "'0.#,;'0", 7, "0.#,;7" },
        // exponent forms
        { "0.00E+00", 1234.5, "1,23E+03" },
        { "0.00E-00", 1234.5, "1,23E03" },
        { "0.00E-00", 0.00012345, "1,23E-04" },
        { "0.00E+0", -0.00012355, "-1,24E-4" },
        { "00.0E+0", 1234.5, "12,3E+2" },
        { "0.0E+00", 0, "0,0E+00" },
        { "0.00E+00", 9.999, "1,00E+01" },
        // no mask: the general form
        { "", 12.5, "12,5" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Mask), c.Value), QString::fromUtf8(c.Expected))
            << c.Mask << " " << c.Value;
}

TEST(FormatFloat, SettingsDecideTheSeparators)
{
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234567.5, Dotted()), QStringLiteral("1,234,567.50"));
    // The calls below pass no settings, so the global has to be changed and then restored for the
    // tests that follow.
    TFormatSettings saved = FormatSettings;
    FormatSettings = Dotted();
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), 2.5), QStringLiteral("2.50"));
    EXPECT_EQ(FloatToStr(0.25), QStringLiteral("0.25"));
    FormatSettings = saved;
}

TEST(FormatCurr, ExactDigitsRoundedAwayFromZero)
{
    // Raw counts ten-thousandths: 12350 is 1.2350, a tie at two places, and gives 1,24, while
    // 12349 stays at 1,23. -5 is -0.0005, which rounds to zero and loses its sign. The smallest
    // raw value has no positive counterpart in 64 bits, so it can't simply be negated before its
    // digits are written.
    const struct {
        const char* Mask;
        qint64 Raw;
        const char* Expected;
    } cases[] = {
        { "#,##0.00", 12345678900, "1.234.567,89" },
        { "0.00", 12350, "1,24" },
        { "0.00", -12350, "-1,24" },
        { "0.00", 12349, "1,23" },
        { "0.00", -5, "0,00" },
        { "0.0000", 1, "0,0001" },
        { "0.00;(0.00);-", 0, "-" },
        { "#,##0.00", std::numeric_limits<qint64>::max(), "922.337.203.685.477,58" },
        { "0.0000", std::numeric_limits<qint64>::min(), "-922337203685477,5808" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCurr(QString::fromUtf8(c.Mask), Currency::FromRaw(c.Raw)), QString::fromUtf8(c.Expected))
            << c.Mask << " " << c.Raw;
}

TEST(FloatToStr, ShortestGeneralForm)
{
    // At most 15 significant digits are kept, which turns 0.1 + 0.2 into 0,3. The exponent form
    // takes over below 0.00001 and from 1E15 up; 999999999999999 is still written in full.
    // Negative zero has no sign.
    const struct {
        double Value;
        const char* Expected;
    } cases[] = {
        { 0.1, "0,1" },
        { 12.5, "12,5" },
        { 3, "3" },
        { -2.5, "-2,5" },
        { 0, "0" },
        { -0.0, "0" },
        { 100, "100" },
        { 0.1 + 0.2, "0,3" },
        { 1.0 / 3, "0,333333333333333" },
        { 2.0 / 3, "0,666666666666667" },
        { 1234567.125, "1234567,125" },
        { 0.00001, "0,00001" },
        { 0.000012345, "0,000012345" },
        { 0.000001, "1E-6" },
        { -0.0000015, "-1,5E-6" },
        { 999999999999999.0, "999999999999999" },
        { 1e15, "1E15" },
        { 123456789012345678.0, "1,23456789012346E17" },
        { std::numeric_limits<double>::quiet_NaN(), "NAN" },
        { -std::numeric_limits<double>::infinity(), "-INF" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.Value), QString::fromUtf8(c.Expected)) << c.Expected;
}

TEST(CurrToStr, AllFourDecimalsWithoutTrailingZeros)
{
    EXPECT_EQ(CurrToStr(Currency(12.5)), QStringLiteral("12,5"));
    EXPECT_EQ(CurrToStr(Currency::FromRaw(1)), QStringLiteral("0,0001"));
    EXPECT_EQ(CurrToStr(Currency::FromRaw(-123456789)), QStringLiteral("-12345,6789"));
    EXPECT_EQ(CurrToStr(Currency()), QStringLiteral("0"));
    EXPECT_EQ(CurrToStr(Currency(7)), QStringLiteral("7"));
}

TEST(StrToFloat, AcceptsTheSettingsSeparatorOnly)
{
    // Blanks around the number are accepted, and so is a separator with digits on one side only. A
    // value too small for a double becomes 0, while one too large is refused below.
    const struct {
        const char* Text;
        double Expected;
    } good[] = {
        { "12,5", 12.5 },
        { " -0,25 ", -0.25 },
        { "1E3", 1000 },
        { "1,5e-2", 0.015 },
        { ",5", 0.5 },
        { "5,", 5 },
        { "+3", 3 },
        { "0", 0 },
        { "2,675", 2.675 },
        { "1e-400", 0 },
    };
    for (const auto& c : good)
        EXPECT_EQ(StrToFloat(QString::fromUtf8(c.Text)), c.Expected) << c.Text;
    // Thousand separators are not skipped: "1.234,5" fails although formatting would write such
    // text.
    const char* bad[]
        = { "", " ", "abc", "1.5", "1.234,5", "1,2,3", "e5", "1e", "12a", "INF", "NAN", "1e400", "-", "," };
    for (const char* text : bad) {
        // 99 is a marker: a failed attempt must leave the caller's variable as it was.
        double v = 99;
        EXPECT_FALSE(TryStrToFloat(QString::fromUtf8(text), v)) << text;
        EXPECT_EQ(v, 99) << text;
        EXPECT_THROW(StrToFloat(QString::fromUtf8(text)), EConvertError) << text;
        EXPECT_EQ(StrToFloatDef(QString::fromUtf8(text), 7), 7) << text;
    }
    EXPECT_EQ(StrToFloat(QStringLiteral("1.5"), Dotted()), 1.5);
    try {
        StrToFloat(QStringLiteral("1x"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'1x' is not a valid floating point value"));
    }
}

TEST(StrToCurr, ExactWithTiesToEven)
{
    // 1,23455 is 12345.5 units and goes to the even 12346; 1,23445 is 12344.5 and goes to 12344;
    // 1,234451 is past the tie and goes up to 12345. The two limits have 19 digits, more than a
    // double can carry, so they come out right only if the text is converted without one.
    const struct {
        const char* Text;
        qint64 Raw;
    } cases[] = {
        { "12", 120000 },
        { "1,23455", 12346 },
        { "1,23445", 12344 },
        { "1,234451", 12345 },
        { "-0,00005", 0 },
        { "-7,5", -75000 },
        { "1,5E2", 1500000 },
        { "922337203685477,5807", std::numeric_limits<qint64>::max() },
        { "-922337203685477,5808", std::numeric_limits<qint64>::min() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToCurr(QString::fromUtf8(c.Text)).Raw(), c.Raw) << c.Text;
    // One ten-thousandth above the maximum; the parser reports overflow as a conversion error.
    EXPECT_THROW(StrToCurr(QStringLiteral("922337203685477,5808")), EConvertError);
    EXPECT_THROW(StrToCurr(QStringLiteral("1e30")), EConvertError);
    EXPECT_THROW(StrToCurr(QStringLiteral("1.5")), EConvertError);
}

TEST(StrToInt, DecimalAndHexadecimalWithin32Bits)
{
    // Hexadecimal text fills the 32-bit pattern, so $FFFFFFFF is -1, while decimal text stops at
    // 2147483647. A leading blank is accepted, but the trailing one in "12 " is not. The minimum
    // is written as a subtraction because 2147483648 doesn't fit an int.
    const struct {
        const char* Text;
        int Expected;
    } good[] = {
        { "42", 42 },
        { " -17", -17 },
        { "+5", 5 },
        { "$FF", 255 },
        { "0x1f", 31 },
        { "$FFFFFFFF", -1 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "007", 7 },
    };
    for (const auto& c : good)
        EXPECT_EQ(StrToInt(QString::fromUtf8(c.Text)), c.Expected) << c.Text;
    const char* bad[] = { "", "2147483648", "-2147483649", "12 ", "1.5", "abc", "0x", "$", "$100000000", "1 2" };
    for (const char* text : bad) {
        EXPECT_THROW(StrToInt(QString::fromUtf8(text)), EConvertError) << text;
        EXPECT_EQ(StrToIntDef(QString::fromUtf8(text), 9), 9) << text;
    }
    EXPECT_EQ(IntToStr(-5), QStringLiteral("-5"));
    EXPECT_EQ(IntToStr(qint64(9000000000000000000)), QStringLiteral("9000000000000000000"));
    EXPECT_EQ(IntToStr(qsizetype(12)), QStringLiteral("12"));
    EXPECT_EQ(IntToStr(quint64(18446744073709551615ULL)), QStringLiteral("18446744073709551615"));
}

TEST(Rounding, BankersRoundAndTruncation)
{
    // 1000000000000000.5 is exact in a double, so it is a true tie and goes to the even number
    // below.
    const struct {
        double Value;
        qint64 Expected;
    } rounds[] = {
        { 0.5, 0 },
        { 1.5, 2 },
        { 2.5, 2 },
        { -2.5, -2 },
        { -0.5, 0 },
        { -1.5, -2 },
        { 3.5, 4 },
        { 2.4999999, 2 },
        { 2.6, 3 },
        { -2.6, -3 },
        { 1000000000000000.5, 1000000000000000 },
    };
    for (const auto& c : rounds)
        EXPECT_EQ(Round(c.Value), c.Expected) << c.Value;
    EXPECT_EQ(Trunc(2.9), 2);
    EXPECT_EQ(Trunc(-2.9), -2);
    EXPECT_THROW(Round(std::numeric_limits<double>::quiet_NaN()), EInvalidOp);
    // 1e19 is beyond the largest qint64, about 9.22e18.
    EXPECT_THROW(Round(1e19), EInvalidOp);
    EXPECT_THROW(Trunc(-1e19), EInvalidOp);
}

TEST(Rounding, RoundToAndSimpleRoundTo)
{
    // Digit is a power of ten: -2 keeps hundredths and 3 keeps thousands. Even and Away differ
    // only where a tie lies above an even digit: 1250 at digit 2 is 12.5 hundreds, giving 1200 or
    // 1300, while 1.235 is 123.5 hundredths and gives 1.24 both ways.
    const struct {
        double Value;
        int Digit;
        double Even;
        double Away;
    } cases[] = {
        { 1.234, -2, 1.23, 1.23 },
        { 1.235, -2, 1.24, 1.24 },
        { 1.245, -2, 1.24, 1.25 },
        { -1.245, -2, -1.24, -1.25 },
        { 2.675, -2, 2.68, 2.68 },
        { 2.5, 0, 2, 3 },
        { 1234567, 3, 1235000, 1235000 },
        { 1250, 2, 1200, 1300 },
        { 0.004, -2, 0, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundTo(c.Value, c.Digit), c.Even) << c.Value << " " << c.Digit;
        EXPECT_EQ(SimpleRoundTo(c.Value, c.Digit), c.Away) << c.Value << " " << c.Digit;
    }
    // Without a digit argument the result is rounded to hundredths.
    EXPECT_EQ(SimpleRoundTo(10.005), 10.01);
}
