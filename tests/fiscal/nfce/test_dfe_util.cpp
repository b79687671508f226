// Formatting, foreign-trade document checks and the two XML probes of the fiscal layer.
#include "fiscal/nfce/FscDFeUtil.h"
#include "platform/sys/Clock.h"

#include <gtest/gtest.h>

namespace {

struct TCongelar {
    explicit TCongelar(TDateTime t) { FreezeClock(t); }
    ~TCongelar() { UnfreezeClock(); }
};

TEST(DFeUtil, FormatarNumeros)
{
    struct Caso {
        const char* entrada;
        const char* fiscal;
        const char* comAno;
    } casos[] = {
        { "4567", "000.004.567", "0000.00000004567" },
        { " 123456789 ", "123.456.789", "0000.00123456789" },
        { "1234567890", "123.456.789", "0000.01234567890" }, // longer texts keep their first digits
        { "", "000.000.000", "0000.00000000000" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.entrada);
        EXPECT_EQ(FormatarNumeroDocumentoFiscal(QString::fromLatin1(c.entrada)), QLatin1String(c.fiscal));
        EXPECT_EQ(FormatarNumeroDocumentoComAno(QString::fromLatin1(c.entrada)), QLatin1String(c.comAno));
    }
}

TEST(DFeUtil, DocumentosDeComercioExteriorConferemOAnoComORelogio)
{
    TCongelar relogio(EncodeDate(2026, 6, 15));
    // Check digits worked out by hand in DigitoModulo11 below.
    struct Caso {
        const char* numero;
        bool (*fn)(const QString&);
        bool esperado;
    } casos[] = {
        { "22612345670", ValidaDIDSI, true },
        { "22612345671", ValidaDIDSI, false }, // wrong digit
        { "32612345670", ValidaDIDSI, false }, // first digit neither 2 nor 4
        { "22312345670", ValidaDIDSI, false }, // three years back: whatever the digit
        { "22312345671", ValidaDIDSI, false },
        { "22312345672", ValidaDIDSI, false },
        { "22312345673", ValidaDIDSI, false },
        { "25/1234567-0", ValidaDIDSI, false },
        { "261234567890", ValidaDIRE, true },
        { "241234567890", ValidaDIRE, false },
        { "261234567001", ValidaRE, true },
        { "261234567000", ValidaRE, false }, // sequence 000
        { "271234567999", ValidaRE, true },
        { "251234568", ValidaDrawback, true },
        { "20251234568", ValidaDrawback, true }, // eleven digits: the last nine count
        { "251234564", ValidaDrawback, false },
        { "221234568", ValidaDrawback, false }, // four years back
        { "11111111111111111154", ValidaRECOPI, true },
        { "11111111111111111155", ValidaRECOPI, false },
        { "11111111111111111144", ValidaRECOPI, false },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.numero);
        EXPECT_EQ(c.fn(QString::fromLatin1(c.numero)), c.esperado);
    }
    EXPECT_TRUE(ValidaNVE(QStringLiteral("qualquer")));
}

TEST(DFeUtil, DigitoModulo11)
{
    // 2261234567 from the right with weights 2..9 then 2, 3:
    // 7*2+6*3+5*4+4*5+3*6+2*7+1*8+6*9+2*2+2*3 = 176; 176 % 11 = 0 -> digit 0
    EXPECT_EQ(DigitoModulo11(QStringLiteral("2261234567"), 2, 9), 0);
    // 25123456: 6*2+5*3+4*4+3*5+2*6+1*7+5*8+2*9 = 135; 135 % 11 = 3 -> 11-3 = 8
    EXPECT_EQ(DigitoModulo11(QStringLiteral("25123456"), 2, 9), 8);
    // 1..18 weights over 18 ones: 171 % 11 = 6 -> 5; with the 5 appended, 19 weights: 4
    EXPECT_EQ(DigitoModulo11(QString(18, u'1'), 1, 18), 5);
    EXPECT_EQ(DigitoModulo11(QString(18, u'1') + u'5', 1, 19), 4);
}

TEST(DFeUtil, ExtraiURI)
{
    EXPECT_EQ(ExtraiURI("<NFe><infNFe versao=\"4.00\" Id=\"NFe123\">"), QStringLiteral("NFe123"));
    EXPECT_EQ(ExtraiURI("<NFe><infNFe versao=\"4.00\">"), QString()); // the whole document
    EXPECT_EQ(ExtraiURI("Id=\"x\"<a Id=\"y\"/>"), QStringLiteral("y")); // from the sixth character on
    try {
        ExtraiURI("<NFe><infNFe Id=NFe123>");
        FAIL() << "sem aspas";
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Não encontrei inicio do URI: aspas inicial"));
    }
    try {
        ExtraiURI("<NFe><infNFe Id=\"NFe123>");
        FAIL() << "sem aspas finais";
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Não encontrei inicio do URI: aspas final"));
    }
}

TEST(DFeUtil, XmlEstaAssinadoEmQualquerCaixa)
{
    EXPECT_TRUE(XmlEstaAssinado("<NFe><SIGNATURE/></NFe>"));
    EXPECT_TRUE(XmlEstaAssinado("<NFe><Signature xmlns=\"x\"/></NFe>"));
    EXPECT_FALSE(XmlEstaAssinado("<ds:Signature/>")); // the probe looks for the plain tag only
    EXPECT_FALSE(XmlEstaAssinado("<NFe/>"));
}

} // namespace
