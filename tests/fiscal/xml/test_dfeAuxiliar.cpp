/*
 * Checks the helpers behind fiscal documents: state codes, 44-digit access keys, document numbers,
 * XML text and time zone offsets. Most tests are tables of inputs with literal expected results,
 * so a changed rule shows up as a named case. The key tests chain the functions: a key is built,
 * validated and then taken apart again. The time zone tests work on one shared configuration and
 * on the TZ environment variable, which GetUTC depends on, so a fixture saves and restores both
 * around each test.
 */
#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeConversao.h"
#include "platform/sys/Clock.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

// Two pairs of converters cover the same table but differ at the edges, so they cannot be swapped
// freely. The loop proves they agree on the ordinary states; the lines after it pin the
// differences.
TEST(dfeAuxiliar, StatesBothWays)
{
    struct Caso {
        const char* uf;
        int codigo;
    };
    const Caso estados[] = { { "AC", 12 }, { "AL", 27 }, { "AP", 16 }, { "AM", 13 }, { "BA", 29 }, { "CE", 23 },
        { "DF", 53 }, { "ES", 32 }, { "GO", 52 }, { "MA", 21 }, { "MT", 51 }, { "MS", 50 }, { "MG", 31 }, { "PA", 15 },
        { "PB", 25 }, { "PR", 41 }, { "PE", 26 }, { "PI", 22 }, { "RJ", 33 }, { "RN", 24 }, { "RS", 43 }, { "RO", 11 },
        { "RR", 14 }, { "SC", 42 }, { "SP", 35 }, { "SE", 28 }, { "TO", 17 } };
    for (const Caso& c : estados) {
        const QString uf = QString::fromLatin1(c.uf);
        EXPECT_EQ(CodigoParaUF(c.codigo), uf);
        EXPECT_EQ(UFParaCodigo(uf), c.codigo);
        EXPECT_EQ(UFtoCUF(uf), c.codigo);
        EXPECT_EQ(CUFtoUF(c.codigo), uf);
        EXPECT_TRUE(ValidarCodigoUF(c.codigo));
        EXPECT_TRUE(ValidarUF(uf));
    }
    // Codes 90 and 91 map to DF here, but only in this direction and only in this function:
    // CUFtoUF gives no state for 90.
    EXPECT_EQ(CodigoParaUF(90), QStringLiteral("DF"));
    EXPECT_EQ(CodigoParaUF(91), QStringLiteral("DF"));
    EXPECT_TRUE(ValidarCodigoUF(90) && ValidarCodigoUF(91));
    EXPECT_EQ(CUFtoUF(90), QString());
    EXPECT_EQ(CodigoParaUF(99), QString());
    EXPECT_FALSE(ValidarCodigoUF(99));
    // EX passes as a state abbreviation yet has no numeric code. The two lookups report that
    // differently, 0 against -1, so a caller has to test for the right one.
    EXPECT_TRUE(ValidarUF(QStringLiteral("EX")));
    EXPECT_EQ(UFParaCodigo(QStringLiteral("EX")), 0);
    EXPECT_EQ(UFtoCUF(QStringLiteral("EX")), -1);
    // Matching is case sensitive: a lower-case abbreviation counts as unknown.
    EXPECT_EQ(UFParaCodigo(QStringLiteral("sp")), 0);
    EXPECT_EQ(UFtoCUF(QStringLiteral("sp")), -1);
    EXPECT_EQ(UFtoCUF(QStringLiteral("XX")), -1);
    EXPECT_FALSE(ValidarUF(QStringLiteral("sp")));
    EXPECT_FALSE(ValidarUF(QStringLiteral("SPX")));
}

// Builds keys by each way of supplying the numeric code, then reads the parts back. A positive
// code is used as given, -2 gives zeros, -1 derives it from the document number and 0 draws a
// random one.
TEST(dfeAuxiliar, AccessKeyBuildAndParts)
{
    const TDateTime marco2016 = EncodeDate(2016, 3, 5);
    QString chave;
    ASSERT_TRUE(
        MontarChaveAcesso(chave, 35, 98765432, QStringLiteral("11.222.333/0001-81"), marco2016, 1, 123456, 1, 65));
    // Reads as NFe, state 35, year and month 1603, the CNPJ without punctuation, model 65, series
    // 001, number 000123456, emission type 1, code 98765432 and check digit 0.
    EXPECT_EQ(chave, QStringLiteral("NFe35160311222333000181650010001234561987654320"));
    EXPECT_TRUE(ValidarChave(chave));
    EXPECT_EQ(ExtrairCNFChaveAcesso(chave, 4.0), 98765432);
    // For layout 1.1 the code is nine digits long, so the digit 1 in front of the eight-digit code
    // is read as part of it.
    EXPECT_EQ(ExtrairCNFChaveAcesso(chave, 1.1), 198765432);
    EXPECT_EQ(ExtrairDVChaveAcesso(chave), 0);
    EXPECT_EQ(ExtrairModeloChaveAcesso(chave), QStringLiteral("65"));
    EXPECT_EQ(ExtrairUFChaveAcesso(chave), 35);
    EXPECT_EQ(ExtrairUFChaveAcesso(QStringLiteral("NFe")), 0);
    // A text without digits gives 0 for the state but raises an exception for the check digit, so
    // callers must allow for both.
    EXPECT_THROW(ExtrairDVChaveAcesso(QStringLiteral("NFe")), EConvertError);

    ASSERT_TRUE(
        MontarChaveAcessoAnterior(chave, 35, 98765432, QStringLiteral("11222333000181"), marco2016, 123456, 1, 65));
    // The older layout has no emission type and pads the code to nine digits, 098765432. Replacing
    // that 1 (weight 2) with 0 lowers the weighted sum from 704 to 702; 702 mod 11 is 9, so the
    // check digit is 11 - 9 = 2.
    EXPECT_EQ(chave, QStringLiteral("NFe35160311222333000181650010001234560987654322"));

    ASSERT_TRUE(MontarChaveAcesso(chave, 35, -2, QStringLiteral("11222333000181"), marco2016, 1, 123456, 1, 65));
    EXPECT_EQ(chave, QStringLiteral("NFe35160311222333000181650010001234561000000009"));

    // The derived code: the same for the same number.
    EXPECT_EQ(CodigoNumericoDoNumero(1), 17204277);
    ASSERT_TRUE(MontarChaveAcesso(chave, 35, -1, QStringLiteral("11222333000181"), marco2016, 1, 1, 1, 65));
    // Skips the three letters of the prefix and 35 digits (2 + 4 + 14 + 2 + 3 + 9 + 1) to reach
    // the eight-digit code.
    EXPECT_EQ(chave.mid(38, 8), QStringLiteral("17204277"));

    // A random code keeps its leading zeros and makes a valid key.
    for (int i = 0; i < 20; ++i) {
        // Repeated because the code is random. A code with leading zeros written without padding
        // would shorten the key below 47 characters, which is 3 letters plus 44 digits.
        ASSERT_TRUE(MontarChaveAcesso(chave, 35, 0, QStringLiteral("11222333000181"), marco2016, 1, 7, 1, 65));
        EXPECT_EQ(chave.size(), 47);
        EXPECT_TRUE(ValidarChave(chave)) << chave.toStdString();
    }
}

// The check digit uses weights 2 to 9, repeated from the right, and modulo 11. Validation then
// adds rules on the length, the month and the state.
TEST(dfeAuxiliar, AccessKeyCheckDigitAndValidation)
{
    const QString k43 = QStringLiteral("3516031122233300018165001000123456198765432");
    // Starts at -1 so that the expected 0 must have been written by the call. The weighted sum is
    // 704, an exact multiple of 11, and that remainder gives digit 0.
    int dv = -1;
    EXPECT_TRUE(DigitoChaveAcesso(dv, k43));
    EXPECT_EQ(dv, 0);
    // Exactly 43 digits are required; 44 and 42 are both refused. Since 0 is also a real check
    // digit, the return value is what tells failure from success.
    EXPECT_FALSE(DigitoChaveAcesso(dv, k43 + QLatin1Char('0')));
    EXPECT_EQ(dv, 0);
    EXPECT_FALSE(DigitoChaveAcesso(dv, k43.left(42)));
    EXPECT_EQ(dv, 0);
    // Position 5 turned from 0 to 1 (weight 8): sum 712, remainder 8, digit 3.
    EXPECT_TRUE(DigitoChaveAcesso(dv, QStringLiteral("3516131122233300018165001000123456198765432")));
    EXPECT_EQ(dv, 3);

    struct Caso {
        const char* chave;
        bool valida;
    };
    // The month 13 key carries the check digit that matches its altered digits, the 3 worked out
    // above, so only the month can make it fail.
    const Caso casos[] = {
        { "35160311222333000181650010001234561987654320", true },
        { "NFe35160311222333000181650010001234561987654320", true },
        { "35160311222333000181650010001234561987654321", false }, // last digit off by one
        { "35161311222333000181650010001234561987654323", false }, // month 13
        { "NFe3516031122233300018165001000123456198765432", false }, // one digit missing
        { "99160311222333000181650010001234561987654320", false }, // no such state
        { "", false },
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ValidarChave(QString::fromLatin1(c.chave)), c.valida) << c.chave;
    // The model is not simply cut out of the text: this key has a wrong last digit and yields
    // nothing.
    EXPECT_EQ(ExtrairModeloChaveAcesso(QStringLiteral("35160311222333000181650010001234561987654321")), QString());
}

// Covers the document validators, mostly with values that sit just on either side of a rule.
TEST(dfeAuxiliar, DocumentAndCodeChecks)
{
    struct Doc {
        const char* texto;
        bool cnpj, cpf;
    };
    // The CNPJ and CPF checks expect bare digits, so the punctuated CNPJ fails. The CPF of eleven
    // ones satisfies the check digit arithmetic and has to be refused as a repeated digit.
    const Doc docs[] = {
        { "11222333000181", true, false },
        { "11222333000182", false, false },
        { "11.222.333/0001-81", false, false },
        { "11144477735", false, true },
        { "11144477736", false, false },
        { "11111111111", false, false },
        { "", false, false },
        { "1114447773", false, false },
    };
    for (const Doc& d : docs) {
        EXPECT_EQ(ValidarCNPJ(QString::fromLatin1(d.texto)), d.cnpj) << d.texto;
        EXPECT_EQ(ValidarCPF(QString::fromLatin1(d.texto)), d.cpf) << d.texto;
    }

    // Accepted as a special value, although its last digit does not fit the rule: six nines give
    // 54, which would call for 6.
    EXPECT_TRUE(ValidarMunicipio(9999999));
    // Weights 1 and 2 alternate over the first six digits, and the digits of each product are
    // added: 3 + 1 + 5 + 0 + 3 + 0 = 12, and 20 - 12 = 8.
    EXPECT_TRUE(ValidarMunicipio(3550308));
    EXPECT_FALSE(ValidarMunicipio(3550309));
    EXPECT_FALSE(ValidarMunicipio(3500000));
    EXPECT_FALSE(ValidarMunicipio(355030));
    // These codes break the check digit rule but are accepted as exceptions. For 2201919 the sum
    // is 19, which would call for 1 instead of 9. Removing one from the exceptions would reject
    // that municipality.
    for (int m : { 2201919, 2202251, 2201988, 2611533, 3117836, 3152131, 4305871, 5203939, 5203962 })
        EXPECT_TRUE(ValidarMunicipio(m)) << m;
    EXPECT_FALSE(ValidarMunicipio(2201918));
    EXPECT_FALSE(ValidarMunicipio(5203961));

    // The result has three values, so it cannot be used as a boolean: -1 would count as true. 1236
    // and 1237 differ only in the last digit, yet give 0 and -1.
    EXPECT_EQ(ValidarCodigoPais(1058), 1);
    EXPECT_EQ(ValidarCodigoPais(132), 1);
    EXPECT_EQ(ValidarCodigoPais(1236), 0);
    EXPECT_EQ(ValidarCodigoPais(1237), -1);

    EXPECT_TRUE(ValidarCListServ(101));
    EXPECT_TRUE(ValidarCListServ(4001));
    EXPECT_FALSE(ValidarCListServ(100));
    // Whether model 2 is accepted depends on the layout version, while model 1 already passes with
    // 3.1.
    EXPECT_TRUE(ValidarModeloNF(2, 4.0));
    EXPECT_FALSE(ValidarModeloNF(2, 3.1));
    EXPECT_TRUE(ValidarModeloNF(1, 3.1));
    // Takes the year first, then the month. Only the month has a range here, 01 to 12, so year 99
    // passes.
    EXPECT_TRUE(ValidarAnoMes(QStringLiteral("9912")));
    EXPECT_FALSE(ValidarAnoMes(QStringLiteral("1613")));
    EXPECT_FALSE(ValidarAnoMes(QStringLiteral("1600")));
    EXPECT_FALSE(ValidarAnoMes(QStringLiteral("161")));
    EXPECT_FALSE(ValidarAnoMes(QStringLiteral("16a2")));

    EXPECT_TRUE(ValidarSuframa(QStringLiteral("100000001")));
    EXPECT_FALSE(ValidarSuframa(QStringLiteral("100000002")));
    EXPECT_FALSE(ValidarSuframa(QStringLiteral("12345678")));
    // A letter raises an exception, whereas a text that is merely too short returns false.
    EXPECT_THROW(ValidarSuframa(QStringLiteral("12345678a9")), EConvertError);

    EXPECT_TRUE(ValidarDigitos(QStringLiteral("0123")));
    EXPECT_FALSE(ValidarDigitos(QStringLiteral("")));
    EXPECT_FALSE(ValidarDigitos(QStringLiteral("12 3")));

    EXPECT_TRUE(ValidarInscricaoEstadual(QStringLiteral("ISENTO"), QStringLiteral("SP")));
    // Punctuation is accepted here, unlike in the CNPJ check. The state selects the rule, so the
    // same digits fail under an unknown state.
    EXPECT_TRUE(ValidarInscricaoEstadual(QStringLiteral("110.042.490.114"), QStringLiteral("SP")));
    EXPECT_FALSE(ValidarInscricaoEstadual(QStringLiteral("ABC"), QStringLiteral("SP")));
    EXPECT_FALSE(ValidarInscricaoEstadual(QStringLiteral("110042490114"), QStringLiteral("XX")));
}

// Each flag switches one step of the filter: joining and trimming blanks, folding accents, and
// turning line breaks into semicolons. Escaping of markup is expected whichever flags are set.
TEST(dfeAuxiliar, TextFilter)
{
    struct Caso {
        const char* nome;
        QByteArray entrada;
        bool espacos, acentos, quebras;
        QByteArray esperado;
    };
    // Order matters among the steps. In the blanked case, \xBA and the tab both become blanks and
    // are then joined into one, as are the real blank and \xC5. A CRLF pair gives one semicolon,
    // and a text that is only a break gives none.
    const Caso casos[] = {
        { "accents, ampersand, blanks", "  Jos\xE9  &  Cia  ", true, true, true, "Jose &amp; Cia" },
        { "every folded letter",
            "\xC0\xC1\xC2\xC3\xC4\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD1\xD2\xD3\xD4\xD5\xD6\xD9\xDA"
            "\xDB\xDC",
            true, true, true, "AAAAACEEEEIIIINOOOOOUUUU" },
        { "small letters",
            "\xE0\xE1\xE2\xE3\xE4\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF1\xF2\xF3\xF4\xF5\xF6\xF9\xFA\xFB"
            "\xFC",
            true, true, true, "aaaaaceeeeiiiinooooouuuu" },
        { "other characters blanked", "n\xBA\t5 \xC5x", true, true, true, "n 5 x" },
        { "line breaks", "a\r\nb\nc\rd", true, true, true, "a;b;c;d" },
        { "escaping", "<a href='x'>\"", true, true, true, "&lt;a href=&#39;x&#39;&gt;&quot;" },
        { "blanks kept", "a  b", false, true, true, "a  b" },
        { "accents kept", "\xC3\xA9  \xC2\xBA \xC5\x91\xE2\x82\xAC\xF0\x9D\x84\x9E", true, false, true,
            "\xC3\xA9 \xC2\xBA \xC5\x91\xE2\x82\xAC\xF0\x9D\x84\x9E" },
        // One blank for each character, however many bytes it takes in UTF-8.
        { "one blank per character", "Caf\xC3\xA9\xC5\x91\xE2\x82\xAC\xE2\x98\x83\xF0\x9D\x84\x9Ex", false, true, true,
            "Cafe    x" },
        { "UTF-8 letters folded", "S\xC3\x83O JOS\xC3\x89 \xC3\xA7\xC3\xBC", true, true, true, "SAO JOSE cu" },
        // Bytes that are not UTF-8 are Windows-1252 text and come out as UTF-8.
        { "8-bit text kept as UTF-8", "Jos\xE9 \x80", true, false, true, "Jos\xC3\xA9 \xE2\x82\xAC" },
        { "breaks kept", "a\r\nb", true, true, false, "a\r\nb" },
        { "only a break", "\r\n", true, true, true, "" },
    };
    for (const Caso& c : casos)
        EXPECT_EQ(FiltrarTextoXML(c.espacos, c.entrada, c.acentos, c.quebras), c.esperado) << c.nome;
    // The QString overload, called without the last two flags, folds accents by default.
    EXPECT_EQ(FiltrarTextoXML(true, QStringLiteral("São  Paulo & cia")), QStringLiteral("Sao Paulo &amp; cia"));
}

// Decoding is a single pass, so the result of one entity is not read again: &amp;lt; stops at
// &lt;. Repeating the pass would turn text that was escaped on purpose into markup.
TEST(dfeAuxiliar, RestoringTextDecodesOnce)
{
    struct Caso {
        QByteArray entrada, esperado;
    };
    // References that are malformed, unknown, unterminated or name no valid character stay as
    // written, and so do references to character zero. Code points above FFFF become four UTF-8
    // bytes.
    const Caso casos[] = {
        { "&amp;lt;", "&lt;" },
        { "&lt;b&gt; &quot;x&quot; &#39;y&#39; &apos;", "<b> \"x\" 'y' '" },
        { "&#xE9;&#xe9;&#233;", "\xC3\xA9\xC3\xA9\xC3\xA9" },
        { "&#x20AC;&#8364;", "\xE2\x82\xAC\xE2\x82\xAC" },
        { "&#x4E2D;&#x1D11E;", "\xE4\xB8\xAD\xF0\x9D\x84\x9E" },
        // No character: stays as written rather than becoming '?'.
        { "&#xD800;&#x110000;", "&#xD800;&#x110000;" },
        { "a &unknown; &#xZZ; &#; &", "a &unknown; &#xZZ; &#; &" },
        { "&#x41", "&#x41" },
        { "a&#0;b&#x00;c", "a&#0;b&#x00;c" },
        { "  x  ", "x" },
    };
    for (const Caso& c : casos)
        EXPECT_EQ(RestaurarTextoXML(c.entrada), c.esperado) << c.entrada.constData();
    // The QString overload must carry characters outside the 8-bit range, such as ő, through
    // unchanged while decoding the entities beside it.
    EXPECT_EQ(RestaurarTextoXML(QStringLiteral("&#xE9; ő&amp;")), QStringLiteral("é ő&"));
}

TEST(dfeAuxiliar, SomenteDigitosKeepsAsciiDigitsOnly)
{
    const std::pair<QString, QString> casos[] = {
        { "a1b2-3", "123" },
        // Digits of other scripts would be refused in a document.
        { QString::fromUtf8("\u0661\u0662\u0663"), "" },
        { QString::fromUtf8("\uFF11\uFF12\uFF13"), "" },
        { "", "" },
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(SomenteDigitos(texto), esperado) << texto.toStdString();
}

TEST(dfeAuxiliar, SmallTextHelpers)
{
    EXPECT_EQ(SomenteDigitos(QStringLiteral("a1-2.3")), QStringLiteral("123"));
    // The width is exact, not a minimum: 1234 in two places loses its high digits and gives 34.
    EXPECT_EQ(IntToStrZeros(1234, 2), QStringLiteral("34"));
    EXPECT_EQ(IntToStrZeros(5, 3), QStringLiteral("005"));
    EXPECT_EQ(DateTimeTodh(EncodeDate(2016, 3, 5) + EncodeTime(8, 7, 6, 0)), QStringLiteral("2016-03-05T08:07:06"));
    EXPECT_EQ(ExecutarAjusteTagNro(true, QStringLiteral("5")), QStringLiteral("005"));
    // With the flag on, a number is trimmed and padded to three digits. Longer numbers and texts
    // that are not numbers come back unchanged.
    EXPECT_EQ(ExecutarAjusteTagNro(true, QStringLiteral(" 12 ")), QStringLiteral("012"));
    EXPECT_EQ(ExecutarAjusteTagNro(true, QStringLiteral("S/N")), QStringLiteral("S/N"));
    EXPECT_EQ(ExecutarAjusteTagNro(true, QStringLiteral("1234")), QStringLiteral("1234"));
    EXPECT_EQ(ExecutarAjusteTagNro(false, QStringLiteral("5")), QStringLiteral("5"));
    // Stops at the first closing mark after the opening one, so the later bracket plays no part.
    // If either mark is missing, the result is empty.
    EXPECT_EQ(
        RetornarConteudoEntre(QStringLiteral("a[b]c]"), QStringLiteral("["), QStringLiteral("]")), QStringLiteral("b"));
    EXPECT_EQ(RetornarConteudoEntre(QStringLiteral("a[b"), QStringLiteral("["), QStringLiteral("]")), QString());
    EXPECT_EQ(RetornarConteudoEntre(QStringLiteral("ab]"), QStringLiteral("["), QStringLiteral("]")), QString());
    EXPECT_EQ(IIf(true, QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a"));
    EXPECT_EQ(IIf(false, QVariant(1), QVariant(2)).toInt(), 2);
    EXPECT_EQ(HexParaInteiro(QStringLiteral("FF")), 255);
    EXPECT_THROW(HexParaInteiro(QStringLiteral("zz")), EConvertError);
    EXPECT_EQ(HexParaTexto(QStringLiteral("414243")), QByteArray("ABC"));
    // The attribute's value is ignored: the tag matches the entry infNFe versao whatever version
    // follows.
    EXPECT_TRUE(TagNaLista(QStringLiteral("infNFe versao=\"4.00\""),
        QStringLiteral("|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|")));
    EXPECT_FALSE(TagNaLista(QStringLiteral("det"), QStringLiteral("|?xml version|NFe xmlns|")));
    EXPECT_FALSE(TagNaLista(QStringLiteral("det"), QString()));
    // Positions count from 1, and the search includes the starting position: from the n at 3, the
    // next a is at 4. A return of 0 means not found.
    EXPECT_EQ(PosAnsiAPartirDe("a", "banana", 3), 4);
    EXPECT_EQ(PosAnsiAPartirDe("x", "banana", 1), 0);
}

// ---------------------------------------------------------------- time zone

namespace {
// Isolates tests that change state shared by the whole process: the global time zone configuration
// and TZ. Without the restore, a later test would inherit the mode or zone left by an earlier one.
class FusoHorario : public ::testing::Test {
protected:
    void SetUp() override
    {
        FAntes.Assign(TimeZoneConf());
        const char* tz = std::getenv("TZ");
        // Remembers whether TZ existed at all, because an unset variable and an empty one are
        // different states to restore.
        FTinhaTZ = tz != nullptr;
        // Copies the text, since the pointer returned by getenv may become invalid once a test
        // calls setenv.
        if (tz)
            FTZ = tz;
    }
    void TearDown() override
    {
        TimeZoneConf().Assign(FAntes);
        if (FTinhaTZ)
            setenv("TZ", FTZ.c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library read TZ again; changing the variable alone does not refresh its
        // stored zone.
        tzset();
    }
    TTimeZoneConf FAntes;
    bool FTinhaTZ = false;
    std::string FTZ;
};

// Uses noon so that a table row is not affected by the exact minute at which a season begins or
// ends.
TDateTime Dia(int a, int m, int d)
{
    return EncodeDate(a, m, d) + EncodeTime(12, 0, 0, 0);
}
} // namespace

// In this mode the offset comes from the state and the date, not from the machine. Summer time
// adds one hour only in the states that used it, so in January 2018 MS goes from -04:00 to -03:00
// while AM stays at -04:00.
TEST_F(FusoHorario, StateTableMode)
{
    TimeZoneConf().SetModoDeteccao(tzDFE);
    struct Caso {
        const char* uf;
        TDateTime quando;
        const char* esperado;
    };
    // The codes 90 and 91 follow DF, summer time included. Unrecognised abbreviations, lower-case
    // ones among them, get a plain -03:00. The rows from November 2019 onwards show that no
    // further season begins.
    const Caso casos[] = {
        { "SP", Dia(2018, 1, 15), "-02:00" },
        { "SP", Dia(2018, 3, 15), "-03:00" },
        { "AM", Dia(2018, 1, 15), "-04:00" },
        { "MS", Dia(2018, 1, 15), "-03:00" },
        { "MS", Dia(2018, 3, 15), "-04:00" },
        { "AC", Dia(2018, 1, 15), "-05:00" },
        { "BA", Dia(2018, 1, 15), "-03:00" },
        { "DF", Dia(2018, 1, 15), "-02:00" },
        { "", Dia(2018, 1, 15), "-02:00" },
        { "90", Dia(2018, 1, 15), "-02:00" },
        { "91", Dia(2018, 1, 15), "-02:00" },
        { "sp", Dia(2018, 1, 15), "-03:00" },
        { "XX", Dia(2018, 1, 15), "-03:00" },
        { "SP", Dia(2019, 1, 15), "-02:00" }, // the season begun in 2018
        { "SP", Dia(2020, 1, 15), "-03:00" },
        { "SP", Dia(2019, 11, 15), "-03:00" },
        { "MT", Dia(2020, 1, 15), "-04:00" },
        { "RS", Dia(2026, 12, 12), "-03:00" },
    };
    for (const Caso& c : casos)
        EXPECT_EQ(GetUTC(QString::fromLatin1(c.uf), c.quando), QString::fromLatin1(c.esperado))
            << c.uf << " " << c.quando.ToQDate().toString(Qt::ISODate).toStdString();
    // A document issued today carries today's offset: no summer time any more.
    EXPECT_EQ(GetUTC(QStringLiteral("SP"), Now()), QStringLiteral("-03:00"));
}

// The season starts on the third Sunday of October and ends on the third Sunday of February, or a
// week later when that is Carnival Sunday.
TEST_F(FusoHorario, SummerTimeSeasonBounds)
{
    EXPECT_EQ(DataInicioVerao(2017), EncodeDate(2017, 10, 15));
    EXPECT_EQ(DataFimVerao(2018), EncodeDate(2018, 2, 18));
    // In 2012 Carnival Tuesday fell on 21 February, so the third Sunday, the 19th, was Carnival
    // Sunday and the end moves to the 26th.
    EXPECT_EQ(DataFimVerao(2012), EncodeDate(2012, 2, 26));
    EXPECT_EQ(TerceiroDomingo(2012, 2), EncodeDate(2012, 2, 19));
    EXPECT_EQ(DataPascoa(2018), EncodeDate(2018, 4, 1));
    // Carnival is 47 days before Easter: 1 April 2018 gives 13 February.
    EXPECT_EQ(DataCarnaval(2018), EncodeDate(2018, 2, 13));
    const QString sp = QStringLiteral("SP");
    EXPECT_FALSE(IsHorarioDeVerao(sp, EncodeDate(2017, 10, 14) + EncodeTime(23, 59, 0, 0)));
    EXPECT_TRUE(IsHorarioDeVerao(sp, EncodeDate(2017, 10, 15)));
    // The closing bound is inclusive at midnight: 00:00 on the last day still counts as summer
    // time, and 00:01 does not.
    EXPECT_TRUE(IsHorarioDeVerao(sp, EncodeDate(2018, 2, 18)));
    EXPECT_FALSE(IsHorarioDeVerao(sp, EncodeDate(2018, 2, 18) + EncodeTime(0, 1, 0, 0)));
    EXPECT_FALSE(IsHorarioDeVerao(QStringLiteral("BA"), EncodeDate(2018, 1, 15)));
    // This is the third Sunday of October 2019, where a season would have started under the old
    // rule.
    EXPECT_FALSE(IsHorarioDeVerao(sp, EncodeDate(2019, 10, 20)));
}

// The test changes TZ without calling tzset, so the functions themselves must pick up the new
// value on each call.
TEST_F(FusoHorario, SystemModeFollowsTheMachine)
{
    TimeZoneConf().SetModoDeteccao(tzSistema);
    // POSIX zone strings count hours west of Greenwich, so the sign is reversed: 3 means -03:00
    // and -5:30 means +05:30.
    setenv("TZ", "<-03>3", 1);
    EXPECT_EQ(UTCDoSistema(), QStringLiteral("-03:00"));
    // The state table would give AM -04:00, so this shows that the state and date are ignored in
    // system mode.
    EXPECT_EQ(GetUTC(QStringLiteral("AM"), Dia(2018, 1, 15)), QStringLiteral("-03:00"));
    setenv("TZ", "<+0530>-5:30", 1);
    EXPECT_EQ(UTCDoSistema(), QStringLiteral("+05:30"));
    setenv("TZ", "UTC0", 1);
    EXPECT_EQ(UTCDoSistema(), QStringLiteral("+00:00"));
}

// Follows one local configuration through its modes: text set outside manual mode is not kept,
// entering manual mode starts from the system offset, and rejected values leave the current one in
// place.
TEST_F(FusoHorario, ManualModeAndItsMessages)
{
    TTimeZoneConf c;
    c.SetTimeZoneStr(QStringLiteral("-03:00"));
    EXPECT_EQ(c.TimeZoneStr(), QString()); // not in manual mode

    setenv("TZ", "<-04>4", 1);
    c.SetModoDeteccao(tzManual);
    EXPECT_EQ(c.TimeZoneStr(), QStringLiteral("-04:00"));
    c.SetTimeZoneStr(QStringLiteral("-03:00"));
    EXPECT_EQ(c.TimeZoneStr(), QStringLiteral("-03:00"));

    struct Caso {
        const char* valor;
        const char* mensagem;
    };
    // Each value passes the checks before the one it targets, in the order length, sign, colon,
    // hour, minute. For instance, 003:00 has six characters and so reaches the sign check. Hours
    // that are not numbers share the range message.
    const Caso casos[] = {
        { "-3:00", "Tamanho de TimeZone deve ser 6. Ex: -03:00" },
        { "003:00", "Primeiro caractere deve ser \"+,-\". Ex: -03:00" },
        { "-03-00", "Quarto caractere deve ser \":\". Ex: -03:00" },
        { "+15:00", "Hora deve estar entre -11 a +14. Ex: -03:00" },
        { "-xx:00", "Hora deve estar entre -11 a +14. Ex: -03:00" },
        { "-03:60", "Minuto deve estar entre 0 a 59. Ex: -03:00" },
    };
    for (const Caso& k : casos) {
        try {
            c.SetTimeZoneStr(QString::fromLatin1(k.valor));
            // Reached only if the setter did not throw; without it, an accepted bad value would
            // pass through the try block unnoticed.
            ADD_FAILURE() << k.valor << " accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(k.mensagem)) << k.valor;
        }
        EXPECT_EQ(c.TimeZoneStr(), QStringLiteral("-03:00")) << k.valor;
    }
    // Blank text is not an error: it goes back to the machine's offset, still -04:00 from TZ
    // above.
    c.SetTimeZoneStr(QStringLiteral("   "));
    EXPECT_EQ(c.TimeZoneStr(), QStringLiteral("-04:00"));

    TimeZoneConf().Assign(c);
    c.SetTimeZoneStr(QStringLiteral("+05:30"));
    // Once copied to the shared configuration, the manual offset applies to SP even in January
    // 2018, when the state table would say -02:00.
    TimeZoneConf().Assign(c);
    EXPECT_EQ(GetUTC(QStringLiteral("SP"), Dia(2018, 1, 15)), QStringLiteral("+05:30"));

    c.SetModoDeteccao(tzSistema);
    // Leaving manual mode drops the stored text.
    EXPECT_EQ(c.TimeZoneStr(), QString());
}

// Old separators are stripped before the digits are grouped in fours, so 44 digits give eleven
// groups whatever the input spacing. A shorter text is not refused; its last group is just
// incomplete.
TEST(DFeUtil, FormatarChaveAcessoEmOnzeGrupos)
{
    EXPECT_EQ(FormatarChaveAcesso(QStringLiteral("3526.1212.3456.7800.0195 6500 1000 0001 2311 2345 6784")),
        QStringLiteral("3526 1212 3456 7800 0195 6500 1000 0001 2311 2345 6784"));
    EXPECT_EQ(FormatarChaveAcesso(QStringLiteral("123456")), QStringLiteral("1234 56"));
    EXPECT_EQ(FormatarChaveAcesso(QString()), QString());
    // A full-width zero is no digit of a key.
    EXPECT_EQ(FormatarChaveAcesso(QString::fromUtf8("3516 \uFF10311")), QStringLiteral("3516 311"));
}
