#include "platform/sys/CodePage.h"
#include "platform/sys/Currency.h"

#include <gtest/gtest.h>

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

TEST(CodePage, AccentsAndUnrepresentable)
{
    EXPECT_EQ(CodePageFromUnicode(QStringLiteral("ção€"), TCodePage::cp1252), QByteArray("\xE7\xE3o\x80"));
    EXPECT_EQ(CodePageFromUnicode(QStringLiteral("ç€"), TCodePage::cp850), QByteArray("\x87?"));
    EXPECT_EQ(CodePageToUnicode(QByteArray("\xE7\xE3o\x80"), TCodePage::cp1252), QStringLiteral("ção€"));
}
