// Number helpers of the helper unit, which read and write numbers with the regional settings.
#include "core/uLibrary.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/sys/Rateio.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Every test starts from the Brazilian settings and puts back whatever it changed.
class LibraryRegional : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSalvo = FormatSettings;
        FormatSettings = TFormatSettings::Brazilian();
    }
    void TearDown() override { FormatSettings = FSalvo; }
    static void UsePoint()
    {
        FormatSettings.DecimalSeparator = QLatin1Char('.');
        FormatSettings.ThousandSeparator = QLatin1Char(',');
    }

private:
    TFormatSettings FSalvo;
};

struct TruncCase {
    int decimais;
    double valor;
    qint64 raw; // expected value x 10000
};

// Written from the cut rule: keep the integer part, the separator and Decimais digits of the
// 15-digit text; more than four kept decimals round to four, ties to even.
const TruncCase kTruncCases[] = {
    { 2, 10.239, 102300 },
    { 2, -10.239, -102300 },
    { 0, 7.99, 70000 },
    { 0, -7.99, -70000 },
    { 3, 5, 50000 },
    { 2, 2.675, 26700 },
    { 2, 1.999, 19900 },
    { 2, 0.29999999999999998, 3000 },
    { 2, 0.1 + 0.2, 3000 },
    { 2, 1.005, 10000 },
    { 3, 1.0005, 10000 },
    { 1, 0.05, 0 },
    { 2, -0.001, 0 },
    { 2, 12.0, 120000 },
    { 2, 123456789.129, 1234567891200 },
    { 4, 1.23456, 12345 },
    // Five kept decimals: 1,23455 is a tie and goes to the even 1,2346, as does 1,23465.
    { 5, 1.23455, 12346 },
    { 5, 1.23465, 12346 },
    { 6, 1.2345651, 12346 },
    { 8, 0.00012345, 1 },
    { 2, 0.000001, 0 },
    { 2, -0.000009, 0 },
    { 3, 30000.0, 300000000 },
    { 10, 3.5, 35000 },
};

// A sale's discount or surcharge over its items: by item value, in cents, the shares adding up to
// the whole exactly.
TEST(RateiaValor, SharesBySaleItemValueTheLastTakingTheCents)
{
    struct {
        double valor;
        std::vector<double> itens;
        std::vector<double> partes;
    } const casos[] = {
        { 1.00, { 10, 10 }, { 0.50, 0.50 } },
        { 1.00, { 3.33, 3.33, 3.33 }, { 0.33, 0.33, 0.34 } },
        { 1.00, { 30, 10 }, { 0.75, 0.25 } },
        { 2.00, { 29.00, 1.96 }, { 1.87, 0.13 } },
        { 0.10, { 0.1 + 0.2, 0.3 }, { 0.05, 0.05 } }, // 0.30000000000000004 is 30 cents
        { -1.00, { 10, 10 }, { -0.50, -0.50 } },
        { 0.00, { 10, 10 }, { 0, 0 } },
        { 1.00, { 0, 0 }, { 0, 0 } }, // nothing to share over
        { 1.00, {}, {} },
    };
    for (const auto& c : casos) {
        const std::vector<double> r = RateiaValor(c.valor, c.itens);
        ASSERT_EQ(r.size(), c.partes.size());
        double soma = 0;
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_NEAR(r[i], c.partes[i], 1e-9) << c.valor << " item " << i;
            soma += r[i];
        }
        if (!c.partes.empty() && c.itens[0] != 0) {
            EXPECT_NEAR(soma, c.valor, 1e-9) << c.valor;
        }
    }
}

// The smallest cases of shares that went below zero or past their item: by the largest remainder
// every share lies between zero and its item, and they add up to what was typed.
TEST(RateiaValor, NeverBelowZeroNorAboveTheItem)
{
    struct {
        const char* caso;
        double valor;
        std::vector<double> itens;
        std::vector<double> partes;
    } const casos[] = {
        // 0,005 each: five cents go to the last five on the tie.
        { "0,05 off ten of 2,50", 0.05, std::vector<double>(10, 2.50),
            { 0, 0, 0, 0, 0, 0.01, 0.01, 0.01, 0.01, 0.01 } },
        { "0,02 over four of 2,49", 0.02, { 2.49, 2.49, 2.49, 2.49 }, { 0, 0, 0.01, 0.01 } },
        // 5 x 150 / 451 = 1,66 each: one cent each, two more to the later two on the tie; the fourth's
        // 0,011 takes nothing.
        { "0,05 off three of 1,50 and one of 0,01", 0.05, { 1.50, 1.50, 1.50, 0.01 }, { 0.01, 0.02, 0.02, 0 } },
        // 6 x 100 / 401 = 1,496 each: one cent each, then one of the two left to the last alike.
        { "0,06 off four of 1,00 and one of 0,01", 0.06, { 1, 1, 1, 1, 0.01 }, { 0.01, 0.01, 0.02, 0.02, 0 } },
        { "a surcharge of 0,05 over ten of 2,50", -0.05, std::vector<double>(10, 2.50),
            { 0, 0, 0, 0, 0, -0.01, -0.01, -0.01, -0.01, -0.01 } },
    };
    for (const auto& c : casos) {
        const std::vector<double> r = RateiaValor(c.valor, c.itens);
        ASSERT_EQ(r.size(), c.partes.size()) << c.caso;
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_NEAR(r[i], c.partes[i], 1e-9) << c.caso << " item " << i;
        }
    }
}

// The bounded rule itself, in cents: an item held at its ceiling passes the rest to the others; a
// sum the ceilings cannot hold is refused.
TEST(Rateia, HoldsEachItemUnderItsCeiling)
{
    struct {
        const char* caso;
        int64_t valor;
        std::vector<int64_t> pesos, tetos;
        std::optional<std::vector<int64_t>> partes;
    } const casos[] = {
        // Beans 8,49 x 2, the first +8,49: by value 13,33 would go on the first, worth 8,49.
        { "15,00 off 16,98 (ceiling 8,49) and 8,49", 1500, { 1698, 849 }, { 849, 849 },
            std::vector<int64_t> { 849, 651 } },
        { "20,00 off the same: past both ceilings", 2000, { 1698, 849 }, { 849, 849 }, std::nullopt },
        { "at the ceilings exactly", 1698, { 1698, 849 }, { 849, 849 }, std::vector<int64_t> { 849, 849 } },
        { "filling both ceilings", 1698, { 1698, 849 }, { 849, 849 + 849 }, std::vector<int64_t> { 849, 849 } },
        // 10 x 300 / 600 = 5 on the first (ceiling 2); the 8 left over the other two by 200 : 100.
        { "held, then shared again", 10, { 300, 200, 100 }, { 2, 200, 100 }, std::vector<int64_t> { 2, 5, 3 } },
        { "no weight", 5, { 0, 0 }, {}, std::nullopt },
        { "nothing to share", 0, { 0, 0 }, {}, std::vector<int64_t> { 0, 0 } },
        { "a negative sum", -1, { 1 }, {}, std::nullopt },
        { "above the weights, no ceiling", 30, { 1, 2 }, {}, std::vector<int64_t> { 10, 20 } },
    };
    for (const auto& c : casos) {
        const auto r = rateio::Rateia(c.valor, c.pesos, c.tetos);
        ASSERT_EQ(r.has_value(), c.partes.has_value()) << c.caso;
        if (r) {
            EXPECT_EQ(*r, *c.partes) << c.caso;
        }
    }
}

// What the till charges for an item, worked by hand on the decimals: no binary noise reaches the cut.
TEST(ValorCobradoItem, ExactThenCutToTheTillsDecimals)
{
    struct {
        double quantidade, unitario, desconto, acrescimo;
        int decimais;
        qint64 raw;
    } const casos[] = {
        { 2, 24.90, 49.57, 0, 2, 2300 },
        { 3, 4.59, 13.24, 0, 2, 5300 },
        { 0.333, 9.99, 0, 0, 2, 33200 },
        { 0.333, 9.99, 0, 0, 3, 33260 },
        { 1.5, 3.339, 0, 0, 2, 50000 }, // 5,0085
        { 1.5, 3.339, 0, 0, 4, 50085 },
        { 3, 10, 1, 0.5, 2, 295000 },
        { 1, 8.49, 0, 8.49, 2, 169800 },
        { 3, 10.99, 0, 0, 1, 329000 }, // 32,97 cut to 32,9
        { 0.001, 0.01, 0, 0, 2, 0 },
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ValorCobradoItem(c.quantidade, c.unitario, c.desconto, c.acrescimo, c.decimais).Raw(), c.raw)
            << c.quantidade << " x " << c.unitario << " - " << c.desconto << " + " << c.acrescimo;
    }
}

// A sale's items as its note states them, worked by hand: gross = quantity x price rounded to the
// cent; discount = own + share of the sale's (over the totals cut to the till's decimals) + the
// cent the cut left off; surcharge likewise. Each item nets the charged total less its share.
TEST_F(LibraryRegional, ValoresDosItensStateWhatTheNoteStates)
{
    struct {
        const char* caso;
        std::vector<TItemVenda> itens;
        double desconto, acrescimo;
        int decimais;
        std::vector<TValoresItem> esperado;
    } const casos[] = {
        // 1.665: the till charges 1.66, the note rounds the gross to 1.67 and gives the cent off.
        { "weighed 0.333 kg x 5.00", { { 1, 0.333, 5.00, 1.665, 0, 0 } }, 0, 0, 2, { { 167, 1, 0 } } },
        { "weighed, stored cut", { { 1, 0.333, 5.00, 1.66, 0, 0 } }, 0, 0, 2, { { 167, 1, 0 } } },
        // 4.2957 rounds to 4.30 over the 4.29 charged.
        { "weighed 0.333 kg x 12.90", { { 1, 0.333, 12.90, 4.2957, 0, 0 } }, 0, 0, 2, { { 430, 1, 0 } } },
        // Charged 1.66 + 4.99 = 6.65; 1.00 shared 25 (100 x 166 / 665 = 24.96) and 75; each item's
        // gross half a cent up (1.67, 5.00) adds its cent: the note nets 5.65.
        { "sale discount over sub-cent totals", { { 1, 0.333, 5.00, 1.665, 0, 0 }, { 2, 1.5, 3.33, 4.995, 0, 0 } },
            1.00, 0, 2, { { 167, 26, 0 }, { 500, 76, 0 } } },
        // Three decimals: 2.469 is charged 2.47, as the gross; two decimals charge 2.46.
        { "three-decimal till", { { 1, 2, 1.2345, 2.469, 0, 0 } }, 0, 0, 3, { { 247, 0, 0 } } },
        { "two-decimal till", { { 1, 2, 1.2345, 2.469, 0, 0 } }, 0, 0, 2, { { 247, 1, 0 } } },
        // 3 x 10.00 less 1.00 and 5.00 plus 0.50; 2.00 off the sale: 168 (200 x 2900 / 3450 = 168.1)
        // and 32.
        { "own discount and surcharge, sale discount", { { 1, 3, 10, 29, 1, 0 }, { 2, 1, 5, 5.50, 0, 0.50 } }, 2.00, 0,
            2, { { 3000, 268, 0 }, { 500, 32, 50 } } },
        { "sale surcharge over three of 3.33",
            { { 1, 1, 3.33, 3.33, 0, 0 }, { 2, 1, 3.33, 3.33, 0, 0 }, { 3, 1, 3.33, 3.33, 0, 0 } }, 0, 1.00, 2,
            { { 333, 0, 33 }, { 333, 0, 33 }, { 333, 0, 34 } } },
        // A total stored above the gross (1.66167 rounded up by the till): the note adds the cent.
        { "total above the gross", { { 1, 0.333, 4.99, 1.67, 0, 0 } }, 0, 0, 2, { { 166, 0, 1 } } },
        { "no decimals given: two", { { 1, 0.333, 5.00, 1.665, 0, 0 } }, 0, 0, 0, { { 167, 1, 0 } } },
        { "no items", {}, 1.00, 1.00, 2, {} },
        // Beans 8,49 x 2, the first +8,49, 20,00 off the sale: 13,33 and 6,67 by value. The first's
        // vDesc stops at its vProd of 8,49 and the 4,84 left comes off its vOutro: 8,49 - 8,49 + 3,65
        // is the 16,98 it charged less its 13,33.
        { "sale discount past an item's surcharge", { { 1, 1, 8.49, 16.98, 0, 8.49 }, { 2, 1, 8.49, 8.49, 0, 0 } },
            20.00, 0, 2, { { 849, 849, 365 }, { 849, 667, 0 } } },
        // 15,00 alike: 10,00 and 5,00, the first's 1,51 past its vProd off its vOutro.
        { "sale discount past an item's gross", { { 1, 1, 8.49, 16.98, 0, 8.49 }, { 2, 1, 8.49, 8.49, 0, 0 } }, 15.00,
            0, 2, { { 849, 849, 698 }, { 849, 500, 0 } } },
        // Given out of order, the last by ID (ID 3, given first) still takes the remaining cent.
        { "shares by ID order", { { 3, 1, 3.33, 3.33, 0, 0 }, { 2, 1, 3.33, 3.33, 0, 0 }, { 1, 1, 3.33, 3.33, 0, 0 } },
            0, 1.00, 2, { { 333, 0, 34 }, { 333, 0, 33 }, { 333, 0, 33 } } },
    };
    for (const auto& c : casos) {
        const std::vector<TValoresItem> r = ValoresDosItens(c.itens, c.desconto, c.acrescimo, c.decimais);
        ASSERT_EQ(r.size(), c.esperado.size()) << c.caso;
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].Bruto, c.esperado[i].Bruto) << c.caso << " item " << i;
            EXPECT_EQ(r[i].Desconto, c.esperado[i].Desconto) << c.caso << " item " << i;
            EXPECT_EQ(r[i].Acrescimo, c.esperado[i].Acrescimo) << c.caso << " item " << i;
        }
    }
}

// 25,48 off the same beans is more than the 25,47 they charged: no share can state it, and the
// refusal says so before any note is written.
TEST_F(LibraryRegional, ValoresDosItensRefuseADiscountTheItemsCannotTake)
{
    const std::vector<TItemVenda> feijao { { 1, 1, 8.49, 16.98, 0, 8.49 }, { 2, 1, 8.49, 8.49, 0, 0 } };
    try {
        ValoresDosItens(feijao, 25.48, 0, 2);
        FAIL() << "shared a discount above the items";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("O desconto da venda (25,48) é maior que o valor dos itens (25,47): não há como "
                           "dividi-lo entre os itens."));
    }
}

TEST_F(LibraryRegional, TruncaValorCutsWithCommaSettings)
{
    for (const auto& c : kTruncCases)
        EXPECT_EQ(TruncaValor(c.decimais, c.valor).Raw(), c.raw) << c.decimais << " " << c.valor;
}

TEST_F(LibraryRegional, TruncaValorCutsTheSameWithPointSettings)
{
    // The cut reads and writes the text with the process settings; with "." settings it must
    // find the separator and read it back just the same.
    UsePoint();
    for (const auto& c : kTruncCases)
        EXPECT_EQ(TruncaValor(c.decimais, c.valor).Raw(), c.raw) << c.decimais << " " << c.valor;
}

TEST_F(LibraryRegional, TruncaValorFindsAnUnusualRegionalSeparator)
{
    // A separator other than "," or "." still switches the decimal count on.
    FormatSettings.DecimalSeparator = QChar(0x00B7);
    EXPECT_EQ(TruncaValor(2, 10.239).Raw(), 102300);
    EXPECT_EQ(TruncaValor(0, -7.99).Raw(), -70000);
}

TEST_F(LibraryRegional, TruncaValorRejectsWhatHasNoMoneyValue)
{
    EXPECT_THROW(TruncaValor(2, std::numeric_limits<double>::quiet_NaN()), EConvertError);
    EXPECT_THROW(TruncaValor(2, std::numeric_limits<double>::infinity()), EConvertError);
    EXPECT_THROW(TruncaValor(2, -std::numeric_limits<double>::infinity()), EConvertError);
    EXPECT_THROW(TruncaValor(2, 1e15), EConvertError);
    EXPECT_THROW(TruncaValor(2, -3e20), EConvertError);
    // Fifteen integer digits are written without exponent but exceed the Currency range.
    EXPECT_THROW(TruncaValor(2, 950000000000000.0), EConvertError);
    EXPECT_THROW(TruncaValor(-1, 7.99), EConvertError);
}

TEST_F(LibraryRegional, FormataValorEsquerdaRoundsAndPadsLeft)
{
    struct Case {
        int tamanho, decimais;
        double valor;
        QString esperado;
    };
    const Case cases[] = {
        { 10, 2, 1234.5, "   1234,50" },
        { 3, 2, 1234.5, "1234,50" },
        { 8, 3, 2.0004, "   2,000" },
        { 8, 3, 2.0006, "   2,001" },
        { 6, 2, -1.5, " -1,50" },
        { 4, 0, 7.4, "   7" },
        { 12, 2, 1234567.891, "  1234567,89" },
        { 0, 2, 0.0, "0,00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormataValorEsquerda(c.tamanho, c.decimais, c.valor), c.esperado)
            << c.tamanho << " " << c.decimais << " " << c.valor;
    UsePoint();
    EXPECT_EQ(FormataValorEsquerda(8, 2, 3.14159), "    3.14");
}

TEST_F(LibraryRegional, FormataEstoqueTanqueSplitsAfterTwoDigits)
{
    const std::pair<double, QString> cases[] = {
        { 1234.567, "01.234,567" },
        { 0.0, "00.000,000" },
        { 5.5, "00.005,500" },
        { 12345.6784, "12.345,678" },
        { 99999.9994, "99.999,999" },
        // Six integer digits keep all of them.
        { 123456.789, "123.456,789" },
        { 99999.9996, "100.000,000" },
        // A negative volume keeps its sign in front.
        { -1.5, "-00.001,500" },
        { -12345.5, "-12.345,500" },
    };
    for (const auto& [valor, esperado] : cases)
        EXPECT_EQ(FormataEstoqueTanque(valor), esperado) << valor;
    UsePoint();
    EXPECT_EQ(FormataEstoqueTanque(1234.567), "01.234.567");
}

TEST_F(LibraryRegional, VerificaInteiroAcceptsThirtyTwoBitIntegers)
{
    const std::pair<QString, bool> cases[] = {
        { "123", true },
        { "-5", true },
        { "0", true },
        { " 12", true },
        { "2147483647", true },
        { "-2147483648", true },
        { "2147483648", false },
        { "-2147483649", false },
        { "", false },
        { "1,5", false },
        { "1.5", false },
        { "abc", false },
        { "12a", false },
        { "-", false },
    };
    for (const auto& [texto, ok] : cases)
        EXPECT_EQ(VerificaInteiro(texto), ok) << texto.toStdString();
}

TEST_F(LibraryRegional, RetornaNumeroPosicaoReadsInstalmentDays)
{
    const std::tuple<int, QString, int> cases[] = {
        { 1, "30/60/90", 30 },
        { 2, "30/60/90", 60 },
        { 3, "30/60/90", 90 },
        { 4, "30/60/90", 90 },
        { 0, "30/60/90", 90 },
        { 1, "28", 28 },
        { 2, "0/-5", -5 },
    };
    for (const auto& [posicao, texto, dias] : cases)
        EXPECT_EQ(RetornaNumeroPosicao(posicao, texto), dias) << posicao << " " << texto.toStdString();
    EXPECT_THROW(RetornaNumeroPosicao(2, "30//90"), EConvertError);
    EXPECT_THROW(RetornaNumeroPosicao(1, "trinta/60"), EConvertError);
    EXPECT_THROW(RetornaNumeroPosicao(1, ""), EConvertError);
    EXPECT_THROW(RetornaNumeroPosicao(3, "30/60/"), EConvertError);
}

} // namespace
