/*
 * Checks fixed-point money arithmetic and the conversion of text between Unicode and 8-bit code
 * pages. The money tests mostly compare raw integers, which count ten-thousandths, so an error in
 * the last place shows up directly. The code page tests go both ways through literal bytes, then
 * cover the judgement of unknown bytes: strict UTF-8, plausible text, and decoding with or without
 * a byte order mark. Many are tables of input and expected result run in one loop.
 */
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
    // 0.00005 is half a raw unit and goes to the even 0; 12.34567 is 123456.7 units and goes up to
    // 123457.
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
    // 0.1 + 0.2 is stored slightly above 0.3 yet must give exactly 3000. The last value lies just
    // below the upper limit of 922337203685477.5807.
    for (const auto& c : cases)
        EXPECT_EQ(Currency(c.in).Raw(), c.raw) << c.in;
    // 1e16 would need 1e20 raw units, while a qint64 ends near 9.22e18.
    EXPECT_THROW(Currency(1e16), EInvalidOp);
    EXPECT_THROW((void)Currency(std::numeric_limits<double>::quiet_NaN()), EInvalidOp);
}

TEST(Currency, Arithmetic)
{
    Currency price(12.99);
    Currency qty(3);
    EXPECT_EQ((price * qty).Raw(), 389700);
    EXPECT_EQ((price + Currency(0.01)).Raw(), 130000);
    EXPECT_EQ((price - Currency(13)).Raw(), -100);
    EXPECT_EQ((-price).Raw(), -129900);
    // Starts at zero; each 0.1 is exactly 1000 units, so ten of them make 1 without the drift a
    // sum of doubles would show.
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
    // A character the code page lacks becomes one '?': the euro sign in 850, ã in 437. The same
    // letter can have a different byte in each page, as ã has in 1252, 850 and 860.
    const struct {
        TCodePage Cp;
        const char* Text;
        QByteArray Bytes;
    } cases[] = {
        { TCodePage::cp1252, "ção€", QByteArray("\xE7\xE3o\x80") },
        { TCodePage::cp1252, "ÃÕÇáéíóúâêô", QByteArray("\xC3\xD5\xC7\xE1\xE9\xED\xF3\xFA\xE2\xEA\xF4") },
        { TCodePage::cp850, "ç€ã", QByteArray("\x87?\xC6") },
        { TCodePage::cp437, "çã", QByteArray("\x87?") },
        { TCodePage::cp860, "ãõÃç", QByteArray("\x84\x94\x8E\x87") },
        { TCodePage::cp852, "łąç", QByteArray("\x88\xA5\x87") },
        { TCodePage::utf8, "ç", QByteArray("\xC3\xA7") },
        { TCodePage::cp1252, "a😀b", QByteArray("a?b") }, // one '?' for a character beyond 16 bits
        { TCodePage::cp1252, "Ł", QByteArray("?") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePageFromUnicode(QString::fromUtf8(c.Text), c.Cp), c.Bytes) << c.Text;
    EXPECT_EQ(CodePageToUnicode(QByteArray("\xE7\xE3o\x80"), TCodePage::cp1252), QStringLiteral("ção€"));
    EXPECT_EQ(CodePageToUnicode(QByteArray("\x84\x87"), TCodePage::cp860), QStringLiteral("ãç"));
    EXPECT_EQ(FromAnsi(ToAnsi(QStringLiteral("Pão de açúcar"))), QStringLiteral("Pão de açúcar"));
}

TEST(CodePage, EveryByteOf1252ComesBack)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QString text = CodePageToUnicode(all, TCodePage::cp1252);
    EXPECT_EQ(text.size(), 256);
    // 1252 assigns nothing to 0x81; it becomes the control character of the same number, which
    // lets the byte survive the return trip below.
    EXPECT_EQ(text[0x81], QChar(0x81));
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(CodePageFromUnicode(text, TCodePage::cp1252), all);
    // 0xFF in 850 is a no-break space
    EXPECT_EQ(CodePageToUnicode(QByteArray("\xFF"), TCodePage::cp850), QString(QChar(0xA0)));
}

TEST(CodePage, StrictUtf8)
{
    struct Caso {
        QByteArray bytes;
        bool valido;
    };
    const Caso casos[] = {
        { "plain ASCII text of more than eight bytes", true },
        { "Caf\xC3\xA9 \xC5\x91 \xE2\x82\xAC \xE2\x98\x83 \xF0\x9D\x84\x9E", true },
        { "Jos\xE9", false }, // Windows-1252
        { "\xC0\xAF", false }, // overlong "/"
        { "\xE0\x80\xAF", false }, // overlong, three bytes
        { "\xED\xA0\x80", false }, // a surrogate
        { "\xF4\x90\x80\x80", false }, // past U+10FFFF
        { "abc\xE2\x82", false }, // cut short
        { "\xE2\x28\xA1", false }, // a continuation byte missing
    };
    for (const Caso& c : casos)
        EXPECT_EQ(Utf8Valido(c.bytes), c.valido) << c.bytes.toHex().constData();
}

TEST(CodePage, WhatCanBeATextFile)
{
    struct Caso {
        QByteArray bytes;
        bool texto;
    };
    // The zero byte needs an explicit length, or the array would end before it. 0x81 counts
    // against a text here although the 1252 conversion keeps it.
    const Caso casos[] = {
        { "[DADOS]\r\nPATH=/x/DADOS.GDB\r\n", true }, { "", true },
        { "a\tb\fc\x1A", true }, // tab, page break, the old end-of-file mark
        { "PATH=Jos\xE9\r\n", true }, // Windows-1252
        { "\xEF\xBB\xBFPATH=Jos\xC3\xA9", true }, { QByteArray("PATH\0=x", 8), false }, { "PATH=\x01\x02", false },
        { "PATH=\x81", false }, // undefined in Windows-1252 and not UTF-8
        { "\xEF\xBB\xBFPATH=Jos\xE9", false }, // marked UTF-8 that is not
        { "\x7F\x45\x4C\x46\x02\x01\x01\x00", false }, // the start of a program
    };
    for (const Caso& c : casos)
        EXPECT_EQ(PareceTexto(c.bytes), c.texto) << c.bytes.toHex().constData();
}

TEST(CodePage, TextWithOrWithoutAByteOrderMark)
{
    const QString texto = QStringLiteral("é€𝄞");
    QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
    // The last character lies beyond 16 bits, so the loop meets it as two surrogate units and
    // writes each one separately, low byte first for utf16le and high byte first for utf16be.
    for (QChar c : texto) {
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    EXPECT_EQ(TextoComMarca("\xEF\xBB\xBF" + texto.toUtf8()), texto);
    EXPECT_EQ(TextoComMarca(texto.toUtf8()), texto);
    EXPECT_EQ(TextoComMarca(utf16le), texto);
    EXPECT_EQ(TextoComMarca(utf16be), texto);
    // Without a mark, bytes that aren't valid UTF-8 are read in the code page given, 1252 by
    // default.
    EXPECT_EQ(TextoComMarca("\xE9\x80"), QStringLiteral("é€"));
    EXPECT_EQ(TextoComMarca("\x82", TCodePage::cp850), QStringLiteral("é"));
}

TEST(CodePage, SettingNumbersAndBaseLetters)
{
    // 0 and a number with no page of its own, such as 1251, both fall back to 1252.
    EXPECT_EQ(CodePageDoNumero(0), TCodePage::cp1252);
    EXPECT_EQ(CodePageDoNumero(1252), TCodePage::cp1252);
    EXPECT_EQ(CodePageDoNumero(850), TCodePage::cp850);
    EXPECT_EQ(CodePageDoNumero(437), TCodePage::cp437);
    EXPECT_EQ(CodePageDoNumero(852), TCodePage::cp852);
    EXPECT_EQ(CodePageDoNumero(860), TCodePage::cp860);
    EXPECT_EQ(CodePageDoNumero(65001), TCodePage::utf8);
    EXPECT_EQ(CodePageDoNumero(1251), TCodePage::cp1252);
    QByteArray base;
    // The literal's closing zero is part of the range and is skipped. LetraBase gives zero where
    // it has no base letter, shown as a dot: that includes Å and ÿ, and also the plain A at the
    // end.
    for (char32_t c : U"ÀÃÇÉÍÑÕÚÜàãçéíñõúüÅÆÐØÝßåýÿŐ€A")
        if (c)
            base.append(LetraBase(c) ? LetraBase(c) : '.');
    EXPECT_EQ(base, "AACEINOUUaaceinouu............");
}
