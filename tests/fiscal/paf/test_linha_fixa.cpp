// The fixed-width line builder of the fiscal files and the save file behind it.
#include "fiscal/paf/LinhaFixa.h"
#include "platform/sys/Format.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Pins the exact bytes of the fixed-width line builder and the all-or-nothing saving of the file
// that stores its lines. Byte comparisons of fields go through this helper, which starts a line
// with register "P2", lets the caller's function append fields and returns the bytes, so their
// expected values begin with P2. Tests that need the exception or another register construct the
// builder themselves. The save-file tests pass finished lines to a writer in a temporary folder,
// conclude it, then read the result back from disk.
QByteArray Linha(const std::function<void(TLinhaFixa&)>& monta)
{
    TLinhaFixa l(QStringLiteral("P2"));
    monta(l);
    return l.Bytes();
}

TEST(LinhaFixa, TextFieldsAreCutPaddedAndConvertedTo1252)
{
    // Width is counted in converted bytes: "AÇÚCAR ő" fills 8 exactly and gains two blanks at 10,
    // with "?" for the letter that 1252 lacks. CR, LF and tab each turn into one blank, so "linha
    // 1\r\nlinha\t2" makes 16 bytes and four blanks complete the 20.
    const struct {
        QString texto;
        int largura;
        // Some literals are split after \xDA because C and A are hex digits too, and the escape
        // would otherwise swallow the letters that follow.
        QByteArray esperado;
    } casos[] = {
        { "UN", 6, "P2UN    " },
        { QString(60, QLatin1Char('A')) + "B", 50, "P2" + QByteArray(50, 'A') },
        { QString::fromUtf8("AÇÚCAR ő"), 8,
            "P2A\xC7\xDA"
            "CAR ?" },
        { QString::fromUtf8("AÇÚCAR ő"), 10,
            "P2A\xC7\xDA"
            "CAR ?  " },
        { QString::fromUtf8("a\xF0\x9F\x98\x80z"), 4, "P2a?z " }, // one "?" for a character beyond 16 bits
        { "linha 1\r\nlinha\t2", 20, "P2linha 1  linha 2    " },
        { QString::fromUtf8("x\xC2\x85y\x7Fz"), 5, "P2x y z" }, // C1 and DEL
        { "", 3, "P2   " },
        { QString::fromUtf8("ÇÇÇÇ"), 3, "P2\xC7\xC7\xC7" }, // widths are bytes
        // Plain text up to the width, anything else only past it.
        { QString::fromUtf8("ABCÇ"), 3, "P2ABC" },
        { "ABC\n", 3, "P2ABC" },
        { "AB~", 3, "P2AB~" },
        { QString::fromUtf8("ABÇ"), 3, "P2AB\xC7" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        EXPECT_EQ(Linha([&](TLinhaFixa& l) { l.X(c.texto, c.largura); }), c.esperado);
    }
}

TEST(LinhaFixa, NumericFieldsHoldDigitsOnly)
{
    // Punctuation and blanks are dropped before the width is applied, then zeros fill the left:
    // "123.456.789-09" leaves 11 digits, so a field of 14 starts with three zeros. Empty text
    // gives all zeros.
    const struct {
        QString texto;
        int largura;
        QByteArray esperado;
    } casos[] = {
        { "123.456.789-09", 14, "P200012345678909" },
        { "12.345.678/0001-90", 14, "P212345678000190" },
        { " 110.042.490.114 ", 14, "P200110042490114" },
        { "", 6, "P2000000" },
        { "12345678901234", 14, "P212345678901234" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        EXPECT_EQ(Linha([&](TLinhaFixa& l) { l.N(c.texto, c.largura, "CNPJ"); }), c.esperado);
    }
    EXPECT_EQ(Linha([](TLinhaFixa& l) { l.N(42, 9, "COO"); }), "P2000000042");
    // The sign is dropped rather than given a position, so -42 takes two digits and one zero.
    EXPECT_EQ(Linha([](TLinhaFixa& l) { l.N(-42, 3, "COO"); }), "P2042");
    EXPECT_EQ(Linha([](TLinhaFixa& l) { l.N(0, 2, "COO"); }), "P200");
    // Unlike text, a number is not cut to fit: four digits in a field of three must throw, since a
    // shortened number would be a different value.
    EXPECT_THROW(TLinhaFixa("R04").N(1000, 3, "CCF"), EArquivoFiscal);
}

TEST(LinhaFixa, NumberLongerThanItsFieldStopsNamingRegisterFieldAndValue)
{
    TLinhaFixa l(QStringLiteral("R02"));
    try {
        // In cents this is 123456789012345, fifteen digits for a field of 14. The message must
        // quote those digits, not the amount as passed in.
        l.V(1234567890123.45, 14, "venda bruta");
        FAIL() << "no exception";
    } catch (const EArquivoFiscal& e) {
        EXPECT_TRUE(e.Message().contains("R02")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("venda bruta")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("123456789012345")) << e.Message().toStdString();
    }
    // Only digits count towards the width: twelve remain here once the punctuation is gone, one
    // too many.
    EXPECT_THROW(TLinhaFixa("D2").N("123.456.789-091", 11, "CPF"), EArquivoFiscal);
}

// The field names are written in the source as they are read: accents reach the message whole,
// whichever kind of field stops the line.
TEST(LinhaFixa, StopMessageKeepsTheAccentsOfTheFieldName)
{
    const struct {
        const char* caso;
        std::function<void(TLinhaFixa&)> escreve;
        const char* mensagem;
    } casos[] = {
        { "digits of a text", [](TLinhaFixa& l) { l.N(QStringLiteral("12345"), 4, "Número"); },
            "Registro 50, campo Número: o valor \"12345\" não cabe em 4 dígitos." },
        { "a whole number", [](TLinhaFixa& l) { l.N(1000123, 6, "Número"); },
            "Registro 50, campo Número: o valor \"1000123\" não cabe em 6 dígitos." },
        { "money", [](TLinhaFixa& l) { l.V(100, 4, "Alíquota"); },
            "Registro 50, campo Alíquota: o valor \"10000\" não cabe em 4 dígitos." },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        TLinhaFixa l(QStringLiteral("50"));
        try {
            c.escreve(l);
            // Does not leave the test as FAIL would, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const EArquivoFiscal& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensagem));
        }
    }
}
TEST(LinhaFixa, MoneyAndQuantitiesWithoutSign)
{
    // 'V' writes two implied decimals and 'Q' three, with no separator: 12.5 becomes 1250 and 2.5
    // becomes 2500. Rounding may carry into a new digit, as 99999999.995 does, filling all 11
    // positions. NaN is written as zeros.
    const struct {
        char tipo;
        double valor;
        int largura;
        QByteArray esperado;
    } casos[] = {
        { 'V', 12.5, 12, "P2000000001250" },
        { 'V', 0, 8, "P200000000" },
        { 'V', -40, 13, "P20000000004000" },
        { 'Q', 0, 9, "P2000000000" },
        { 'Q', -5, 9, "P2000005000" },
        { 'Q', 2.5, 9, "P2000002500" },
        { 'Q', 1.5, 7, "P20001500" },
        { 'Q', 1234.567, 15, "P2000000001234567" },
        // Rounded as the regional formatter rounds: at 15 significant digits, half away from zero
        // (1.005 and 2.675 lie just below the half in binary).
        { 'V', 1.005, 8, "P200000101" },
        { 'V', 2.675, 8, "P200000268" },
        { 'V', 0.125, 8, "P200000013" },
        { 'V', 0.004, 8, "P200000000" },
        { 'V', 99999999.995, 11, "P210000000000" },
        { 'Q', 0.0005, 7, "P20000001" },
        { 'Q', -0.0004, 7, "P20000000" },
        { 'V', std::numeric_limits<double>::quiet_NaN(), 4, "P20000" },
    };
    // FormatSettings is shared by the whole process, so it is put back at the end. The checks in
    // between are EXPECT, which never leave the test before that line.
    const TFormatSettings antes = FormatSettings;
    FormatSettings.DecimalSeparator = QLatin1Char(','); // the regional separator does not matter
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor);
        EXPECT_EQ(Linha([&](TLinhaFixa& l) {
            if (c.tipo == 'V')
                l.V(c.valor, c.largura, "valor");
            else
                l.Q(c.valor, c.largura, "quantidade");
        }),
            c.esperado);
    }
    // The same value again, as money and as a quantity: each keeps its own digits.
    EXPECT_EQ(Linha([](TLinhaFixa& l) { l.V(1.5, 4, "valor").Q(1.5, 5, "quantidade").V(1.5, 4, "valor"); }),
        "P20150015000150");
    FormatSettings = antes;
}

TEST(LinhaFixa, DatesTimesAndFixedParts)
{
    const TDateTime quando = EncodeDate(2024, 2, 29) + EncodeTime(23, 10, 5, 0);
    EXPECT_EQ(Linha([&](TLinhaFixa& l) { l.Data(quando).Hora(quando).Fixo("T").Brancos(2).Zeros(3); }),
        "P220240229231005T  000");
    // Day zero, a year of three digits, the last millisecond of a day (seconds are not rounded up)
    // and a moment before day zero (its fraction, counted away from zero, still the time of day).
    const struct {
        // Dates before day zero are negative and their fraction counts away from zero. That is why
        // one second is subtracted from the year 999 date to reach 00:00:01, and why -1.25 is
        // 06:00 on 29/12/1899.
        TDateTime valor;
        const char* esperado;
    } casos[] = {
        { 0, "P218991230000000" },
        { EncodeDate(999, 1, 2) - EncodeTime(0, 0, 1, 0), "P209990102000001" },
        { EncodeDate(2026, 12, 31) + EncodeTime(23, 59, 59, 999), "P220261231235959" },
        { -1.25, "P218991229060000" },
    };
    for (const auto& c : casos)
        EXPECT_EQ(Linha([&](TLinhaFixa& l) { l.Data(c.valor).Hora(c.valor); }), c.esperado) << double(c.valor);
}

TEST(LinhaFixa, QuestionMarkFillingAndRates)
{
    EXPECT_EQ(PreencheInterrogacao("UN", 6, true), "UN????");
    EXPECT_EQ(PreencheInterrogacao("UN", 6, false), "UN");
    // Text already longer than the width comes back whole; this function fills but does not cut.
    EXPECT_EQ(PreencheInterrogacao("ABCDEFG", 6, true), "ABCDEFG");
    EXPECT_EQ(AliquotaQuatroDigitos(18), "1800");
    // The rate is in hundredths of a percent, padded to four digits: 7 gives 700, then 0700.
    EXPECT_EQ(AliquotaQuatroDigitos(7), "0700");
    EXPECT_EQ(AliquotaQuatroDigitos(12.5), "1250");
    EXPECT_EQ(AliquotaQuatroDigitos(0), "0000");
}

TEST(ArquivoFixo, LinesEndWithCrLfAndReachTheNameOnlyWhenConcluded)
{
    QTemporaryDir pasta;
    const QString nome = pasta.filePath("REG.TXT");
    {
        TArquivoFixo a(nome);
        a.Escreve(TLinhaFixa("U1").X("A", 2));
        // Raw bytes bypass the line builder but still receive the CR LF ending.
        a.EscreveBytes("|001|");
        EXPECT_FALSE(QFile::exists(nome));
        a.Conclui();
    }
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("U1A \r\n|001|\r\n"));
}

TEST(ArquivoFixo, FailureHalfWayLeavesNoFileAndKeepsAnOlderOne)
{
    QTemporaryDir pasta;
    const QString nome = pasta.filePath("REG.TXT");
    {
        // The inner block closes this file, so its content is on disk before the writer starts.
        QFile antigo(nome);
        ASSERT_TRUE(antigo.open(QIODevice::WriteOnly));
        antigo.write("antigo");
    }
    try {
        TArquivoFixo a(nome);
        a.Escreve(TLinhaFixa("U1").X("A", 2));
        // Three digits in a field of two throw while the argument is being built, so neither this
        // write nor Conclui runs. Unwinding destroys the writer before the checks below.
        a.Escreve(TLinhaFixa("P2").N("123", 2, "codigo"));
        a.Conclui();
        FAIL() << "no exception";
    } catch (const EArquivoFiscal&) {
    }
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("antigo"));
    // A working file left behind under another name would show up in this list.
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files), QStringList { "REG.TXT" });
    // The constructor itself reports a folder that does not exist, before any line is written.
    EXPECT_THROW(TArquivoFixo(pasta.filePath("nao/existe/REG.TXT")), EInOutError);
}

} // namespace
