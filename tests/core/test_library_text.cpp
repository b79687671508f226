// Text, number, date and check-digit helpers of the helper unit.
#include "core/uLibrary.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"

#include <gtest/gtest.h>

namespace {

struct PadCase {
    QString texto;
    int tamanho;
    QString esperado;
};

// The text is trimmed first and tamanho is only a minimum: " 12 " becomes "12" and then gets three
// zeros to reach 5. A size of zero, a negative one or one already reached adds nothing, and inner
// blanks as in "A B" stay.
TEST(LibraryText, ZerosEsquerdaTrimsPadsAndNeverCuts)
{
    const PadCase cases[] = {
        { " 12 ", 5, "00012" },
        { "123456", 3, "123456" },
        { "", 3, "000" },
        { "\t7\r\n", 2, "07" },
        { "12", 2, "12" },
        { "A B", 5, "00A B" },
        { "5", 0, "5" },
        { "5", -1, "5" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZerosEsquerda(c.texto, c.tamanho), c.esperado) << c.texto.toStdString() << " " << c.tamanho;
}

// QString::trimmed() could not stand in here: it strips U+00A0 and leaves 0x01 in place. The cut
// lies at 0x20, so 0x21 is the first code that survives at either end.
TEST(LibraryText, TrimBrancosDropsControlCodesAndSpacesButKeepsNoBreakSpace)
{
    const QString nbsp(QChar(0x00A0));
    const std::pair<QString, QString> cases[] = {
        { "  ab c  ", "ab c" },
        { QString(QChar(0x01)) + "x" + QChar(0x1F) + QChar(0x20), "x" },
        { "\t\r\n", "" },
        { "", "" },
        { nbsp + "7" + nbsp, nbsp + "7" + nbsp },
        { QString(QChar(0x21)) + " ", "!" },
    };
    for (const auto& [texto, esperado] : cases)
        EXPECT_EQ(TrimBrancos(texto), esperado) << texto.toStdString();
}

TEST(LibraryText, CompletaEspacosPadsOnTheChosenSideOnly)
{
    // lado 0 puts the blanks on the left and 1 on the right; with 2 or -1 the text comes back
    // unpadded. Unlike ZerosEsquerda, existing blanks count towards the length, so " a " needs
    // just two more to reach 5.
    struct Case {
        QString texto;
        int lado;
        int tamanho;
        QString esperado;
    };
    const Case cases[] = {
        { "ab", 0, 4, "  ab" },
        { "ab", 1, 4, "ab  " },
        { "abcdef", 1, 4, "abcdef" },
        { "abcdef", 0, 4, "abcdef" },
        { "ab", 2, 4, "ab" },
        { "ab", -1, 4, "ab" },
        { " a ", 1, 5, " a   " },
        { "", 0, 3, "   " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompletaEspacos(c.texto, c.lado, c.tamanho), c.esperado)
            << c.texto.toStdString() << " " << c.lado << " " << c.tamanho;
}

TEST(LibraryText, SomenteNumerosKeepsAsciiDigitsInOrder)
{
    // QChar::isDigit() also accepts Arabic-Indic and full-width digits, so a filter built on it
    // would fail the three Unicode rows.
    const std::pair<QString, QString> cases[] = {
        { "4.5/6-7", "4567" },
        { "abc", "" },
        { "", "" },
        { "123.456.789-09", "12345678909" },
        { " 0a0 ", "00" },
        // Arabic-Indic and full-width digits are not "0".."9".
        { QString::fromUtf8("1\u0663\uFF15 2"), "12" },
        { QString::fromUtf8("\u0661\u0662\u0663"), "" },
        { QString::fromUtf8("\uFF11\uFF12\uFF13"), "" },
        { "a1b2-3", "123" },
    };
    for (const auto& [texto, esperado] : cases)
        EXPECT_EQ(SomenteNumeros(texto), esperado) << texto.toStdString();
}

TEST(LibraryText, SubstituiCaractereReplacesSingleCharacterOnly)
{
    struct Case {
        QString texto, caractere, novo, esperado;
    };
    // caractere must be exactly one character long, otherwise the text returns unchanged, as for
    // "-b" and "". novo may have any length, and an empty one deletes the match.
    const Case cases[] = {
        { "1,50", ",", ".", "1.50" },
        { "a-b-c", "-", "", "abc" },
        { "a-b", "-", "--", "a--b" },
        { "a-b", "-b", "x", "a-b" },
        { "a-b", "", "x", "a-b" },
        { "", "-", "x", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubstituiCaractere(c.texto, c.caractere, c.novo), c.esperado) << c.texto.toStdString();
}

TEST(LibraryText, RemoveEComercialDoublesAFirstCharacterThatIsNotAmpersand)
{
    // The expected text is all characters other than & in their order, preceded by one extra copy
    // of the first character unless that is itself &. So "A&&b" gives "A" plus "Ab".
    const std::pair<QString, QString> cases[] = {
        { "&Vendas", "Vendas" },
        { "Ca&dastro", "CCadastro" },
        { "-", "--" },
        { "", "" },
        { "&", "" },
        { "&&a", "a" },
        { "A&&b", "AAb" },
    };
    for (const auto& [texto, esperado] : cases)
        EXPECT_EQ(RemoveEComercial(texto), esperado) << texto.toStdString();
}

TEST(LibraryText, RetornaCampoWalksFieldsAndFallsBackToTheLast)
{
    struct Case {
        QString texto, separador;
        int posicao;
        QString esperado;
    };
    // Positions count from 1, and 0, -1 and 5 all yield the last field. Neighbouring or trailing
    // separators delimit empty fields, so "a|b|" has three fields and the third is empty.
    const Case cases[] = {
        { "a|b|c", "|", 1, "a" },
        { "a|b|c", "|", 2, "b" },
        { "a|b|c", "|", 3, "c" },
        { "a|b|c", "|", 5, "c" },
        { "a|b|c", "|", 0, "c" },
        { "a|b|c", "|", -1, "c" },
        { "abc", "|", 1, "abc" },
        { "a||c", "|", 2, "" },
        { "a|b|", "|", 3, "" },
        { "|b", "|", 1, "" },
        { "", "|", 1, "" },
        { "30/60/90", "/", 2, "60" },
        // A separator of more than one character never matches.
        { "a||b", "||", 1, "a||b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RetornaCampo(c.texto, c.separador, c.posicao), c.esperado)
            << c.texto.toStdString() << " " << c.posicao;
}

TEST(LibraryNumbers, RetornaFatorPercentualBySurchargeOrDiscount)
{
    // "P" gives 1 + p/100 and "N" gives 1 - p/100, so a negative surcharge of -25 acts as a
    // discount: 0.75. Any other type, lowercase "p" included, gives 0.0 and not a neutral 1.0,
    // which would turn a multiplied price into zero.
    EXPECT_DOUBLE_EQ(RetornaFatorPercentual("P", 10), 1.10);
    EXPECT_DOUBLE_EQ(RetornaFatorPercentual("N", 10), 0.90);
    EXPECT_DOUBLE_EQ(RetornaFatorPercentual("N", 100), 0.0);
    EXPECT_DOUBLE_EQ(RetornaFatorPercentual("P", -25), 0.75);
    EXPECT_DOUBLE_EQ(RetornaFatorPercentual("p", 10), 0.0);
    EXPECT_DOUBLE_EQ(RetornaFatorPercentual("", 10), 0.0);
    EXPECT_DOUBLE_EQ(RetornaFatorPercentual("X", 10), 0.0);
}

// ---- Dates ----

class LibraryDates : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a frozen clock cannot leak into later tests of the
    // same process.
    void TearDown() override { UnfreezeClock(); }
};

TEST_F(LibraryDates, DataAtualAndHoraAtualSplitTheClock)
{
    // 10/12/2026 14:05:09.250
    const TDateTime agora = EncodeDate(2026, 12, 10).Value() + EncodeTime(14, 5, 9, 250).Value();
    FreezeClock(agora);
    // Day 0 of TDateTime is 30/12/1899. Whole day numbers are exact in a double, so plain equality
    // also proves that no time fraction is left.
    EXPECT_EQ(DataAtual().Value(), 46366.0);
    EXPECT_EQ(DataAtual().ToQDate(), QDate(2026, 12, 10));
    EXPECT_EQ(HoraAtual().ToQTime(), QTime(14, 5, 9, 250));
    EXPECT_LT(HoraAtual().Value(), 1.0);
    // Near 46366 a double resolves about 7e-12 of a day, so the fraction split from it is not
    // bit-exact. The tolerance of 1e-9 day is about 0.09 ms, still finer than the clock's
    // milliseconds.
    EXPECT_NEAR(HoraAtual().Value(), (14 * 3600 + 5 * 60 + 9.25) / 86400.0, 1e-9);
}

TEST_F(LibraryDates, FirstAndLastDayKeepTheTimeOfDay)
{
    struct Case {
        QDate data;
        QDate primeiro;
        QDate ultimo;
    };
    // The February rows cover the leap year, the century that is not one (2100) and the one that
    // is (2000). Other rows start on the first or last day of the month, where the date must map
    // to itself.
    const Case cases[] = {
        { QDate(2024, 2, 10), QDate(2024, 2, 1), QDate(2024, 2, 29) },
        { QDate(2100, 2, 14), QDate(2100, 2, 1), QDate(2100, 2, 28) },
        { QDate(2000, 2, 1), QDate(2000, 2, 1), QDate(2000, 2, 29) },
        { QDate(2026, 2, 28), QDate(2026, 2, 1), QDate(2026, 2, 28) },
        { QDate(2026, 1, 31), QDate(2026, 1, 1), QDate(2026, 1, 31) },
        { QDate(2026, 4, 15), QDate(2026, 4, 1), QDate(2026, 4, 30) },
        { QDate(2026, 6, 1), QDate(2026, 6, 1), QDate(2026, 6, 30) },
        { QDate(2026, 9, 9), QDate(2026, 9, 1), QDate(2026, 9, 30) },
        { QDate(2026, 11, 2), QDate(2026, 11, 1), QDate(2026, 11, 30) },
        { QDate(2026, 12, 10), QDate(2026, 12, 1), QDate(2026, 12, 31) },
    };
    const TDateTime hora = EncodeTime(14, 0, 0, 0);
    for (const auto& c : cases) {
        // The day number and the fraction of a day simply add up, which gives every date the same
        // 14:00 to carry through.
        const TDateTime d = TDateTime::FromQDate(c.data).Value() + hora.Value();
        const TDateTime p = PrimeiroDiaMes(d);
        const TDateTime u = UltimoDiaMes(d);
        EXPECT_EQ(p.ToQDate(), c.primeiro) << c.data.toString().toStdString();
        EXPECT_EQ(u.ToQDate(), c.ultimo) << c.data.toString().toStdString();
        EXPECT_EQ(p.ToQTime(), QTime(14, 0)) << c.data.toString().toStdString();
        EXPECT_EQ(u.ToQTime(), QTime(14, 0)) << c.data.toString().toStdString();
    }
    // 10/02/2024 14:00 is day 45332 plus 14/24; the 29th is 19 days later.
    const TDateTime fev = 45332.0 + 14.0 / 24.0;
    EXPECT_DOUBLE_EQ(UltimoDiaMes(fev).Value(), 45351.0 + 14.0 / 24.0);
    // The 1st is 9 days before the 10th: 45332 - 9 = 45323. These two lines compare the raw value,
    // where the loop above sees it only after conversion to QDate and QTime.
    EXPECT_DOUBLE_EQ(PrimeiroDiaMes(fev).Value(), 45323.0 + 14.0 / 24.0);
}

TEST_F(LibraryDates, AnoBissextoIsTheGregorianRule)
{
    // 1900 and 2100 divide by 100 but not by 400, so they are common years; 2000 and 2400 divide
    // by 400 and are leap years.
    const std::pair<int, bool> cases[] = {
        { 2024, true },
        { 2023, false },
        { 2000, true },
        { 1900, false },
        { 2100, false },
        { 2400, true },
        { 1996, true },
    };
    for (const auto& [ano, bissexto] : cases)
        EXPECT_EQ(AnoBissexto(EncodeDate(ano, 6, 15)), bissexto) << ano;
}

// ---- Check digits ----

TEST(LibraryCheckDigits, CpfWithAndWithoutSeparators)
{
    // Worked for 529982247: weights 10 to 2 sum to 295, remainder 9 by 11, digit 11 - 9 = 2. With
    // that 2 appended, weights 11 to 2 sum to 347, remainder 6, digit 5. Hence "25", while the
    // swapped "52" fails.
    const std::pair<QString, bool> cases[] = {
        { "529.982.247-25", true },
        { "52998224725", true },
        { "529982247-25", true },
        { "529.982.247-26", false },
        { "529.982.247-52", false },
        { "52998224715", false },
        { "111.444.777-35", true },
        // 123.456.789-09: the first check digit is 0 (remainder 1).
        { "12345678909", true },
        { "12345678900", false },
        // The count of digits is not the check's business.
        { "00", true },
        { "", false },
    };
    for (const auto& [cpf, valido] : cases)
        EXPECT_EQ(ValidaCPF(cpf), valido) << cpf.toStdString();
}

TEST(LibraryCheckDigits, CnpjWithAndWithoutSeparators)
{
    // Worked for 112223330001: weights 5 to 2 then 9 to 2 sum to 102, remainder 3 by 11, digit 8.
    // With the 8 appended and weights starting at 6, the sum is 120, remainder 10, digit 1.
    const std::pair<QString, bool> cases[] = {
        { "11.222.333/0001-81", true },
        { "11222333000181", true },
        { "11222333/0001-81", true },
        { "11.222.333/0001-80", false },
        { "11.222.333/0001-18", false },
        { "11.222.333/0002-81", false },
        // 60.701.190/0001-04: the first check digit is 0 (remainder 1).
        { "60.701.190/0001-04", true },
        { "60701190000104", true },
    };
    for (const auto& [cnpj, valido] : cases)
        EXPECT_EQ(ValidaCNPJ(cnpj), valido) << cnpj.toStdString();
}

TEST(LibraryCheckDigits, StrayCharacterBeforeCheckDigitsIsAConversionError)
{
    // A blank or letter among the leading digits raises instead of returning false, so a caller
    // with raw input has to expect both outcomes.
    EXPECT_THROW(ValidaCPF("529 982 247-25"), EConvertError);
    EXPECT_THROW(ValidaCNPJ("11.222.333A0001-81"), EConvertError);
    // Only the characters before the last two are read as digits.
    EXPECT_FALSE(ValidaCPF("529.982.247-2X"));
}

TEST(LibraryCheckDigits, Ean13)
{
    // Weights alternate 1 and 3 from the left. For 789100010010 that is 17 + 3 * 10 = 47, and 3
    // more reach the next ten, so the last digit is 3. Wrong lengths and letters return false
    // here, without an exception.
    const std::pair<QString, bool> cases[] = {
        { "4006381333931", true },
        { "7891000100103", true },
        { "7891000100104", false },
        { "789100010010", false },
        { "78910001001030", false },
        { "789100010010X", false },
        { "78910001O0103", false },
        { "0000000000000", true },
        { "", false },
    };
    for (const auto& [codigo, valido] : cases)
        EXPECT_EQ(ValidaEAN13(codigo), valido) << codigo.toStdString();
}

TEST(LibraryCheckDigits, Cep)
{
    // Eight digits must remain once outer blanks, dot and dash are gone. An inner blank is
    // refused, and so is a code made up of zeros.
    const std::pair<QString, bool> cases[] = {
        { "01310-100", true },
        { "01310100", true },
        { "01.310-100", true },
        { " 88015-600 ", true },
        { "0131010", false },
        { "013101000", false },
        { "01310-10A", false },
        { "00000-000", false },
        { "", false },
        { "01310 100", false },
    };
    for (const auto& [cep, valido] : cases)
        EXPECT_EQ(ValidaCEP(cep), valido) << cep.toStdString();
}

} // namespace
