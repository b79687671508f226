#include "platform/sys/CodePage.h"
#include "platform/sys/Currency.h"
#include "platform/sys/Exceptions.h"

#include <gtest/gtest.h>
#include <limits>

TEST(Currency, ConversionAndProductsRoundHalfToEven)
{
    struct Case {
        double in;
        qint64 raw;
    };
    const Case cases[] = { { 1.0, 10000 }, { 0.00005, 0 }, { -2.5, -25000 }, { 12.34567, 123457 } };
    for (const auto& c : cases)
        EXPECT_EQ(Currency(c.in).Raw(), c.raw) << c.in;
    // 0.0005 * 0.0001 = 0.00000005 -> 0; 1.5 * 0.0003 = 0.00045 -> 0.0004 (tie to even)
    EXPECT_EQ((Currency::FromRaw(15000) * Currency::FromRaw(3)).Raw(), 4);
    EXPECT_EQ((Currency::FromRaw(25000) * Currency::FromRaw(3)).Raw(), 8); // 0.00075 -> 0.0008
    EXPECT_EQ((Currency(3) * Currency(2.5)).Raw(), 75000);
}

TEST(Currency, DoublesAreReadAsTheirDecimals)
{
    struct Case {
        double in;
        qint64 raw;
    };
    // 1.00005 and 2.00015 are ties in decimal: they go to the even neighbour
    const Case cases[] = { { 0.125, 1250 }, { 1.00005, 10000 }, { 2.00015, 20002 }, { -1.00005, -10000 },
        { 0.1 + 0.2, 3000 }, { 922337203685477.0, 9223372036854770000 } };
    for (const auto& c : cases)
        EXPECT_EQ(Currency(c.in).Raw(), c.raw) << c.in;
    EXPECT_THROW(Currency(1e16), EInvalidOp);
    EXPECT_THROW(Currency(std::numeric_limits<double>::quiet_NaN()), EInvalidOp);
}

TEST(Currency, Arithmetic)
{
    Currency price(12.99);
    Currency qty(3);
    EXPECT_EQ((price * qty).Raw(), 389700);
    EXPECT_EQ((price + Currency(0.01)).Raw(), 130000);
    EXPECT_EQ((price - Currency(13)).Raw(), -100);
    EXPECT_EQ((-price).Raw(), -129900);
    Currency total;
    for (int i = 0; i < 10; ++i)
        total += Currency(0.1);
    EXPECT_EQ(total, Currency(1));
    // 1,2345 x 0,5 = 0,61725 -> 0,6172 (even); 1,2347 x 0,5 = 0,61735 -> 0,6174 (even)
    EXPECT_EQ((Currency::FromRaw(12345) * Currency::FromRaw(5000)).Raw(), 6172);
    EXPECT_EQ((Currency::FromRaw(12347) * Currency::FromRaw(5000)).Raw(), 6174);
    EXPECT_EQ((Currency::FromRaw(-12345) * Currency::FromRaw(5000)).Raw(), -6172);
    EXPECT_EQ(Currency(10) / Currency(4), 2.5);
    EXPECT_LT(Currency(-1), Currency(0));
    EXPECT_EQ(Currency::FromRaw(25000).ToDouble(), 2.5);
    EXPECT_THROW(Currency::FromRaw(std::numeric_limits<qint64>::max()) * Currency(2), EInvalidOp);
}

TEST(CodePage, AccentsAndUnrepresentable)
{
    EXPECT_EQ(CodePageFromUnicode(QStringLiteral("ção€"), TCodePage::cp1252), QByteArray("\xE7\xE3o\x80"));
    EXPECT_EQ(CodePageFromUnicode(QStringLiteral("ç€"), TCodePage::cp850), QByteArray("\x87?"));
    EXPECT_EQ(CodePageToUnicode(QByteArray("\xE7\xE3o\x80"), TCodePage::cp1252), QStringLiteral("ção€"));
}
