#include "platform/comp/FscValidador.h"

#include <gtest/gtest.h>

namespace {

// One published example per state and form; the check digits were worked out by hand with each
// state's rule, and the formatted text is the state's mask.
struct TExemploIE {
    const char* uf;
    const char* formatada;
    const char* digitos;
};

const TExemploIE kExemplos[] = {
    { "AC", "01.004.823/001-12", "0100482300112" },
    { "AL", "240000048", "240000048" },
    { "AP", "030123459", "030123459" },
    { "AM", "99.999.999-0", "999999990" },
    { "BA", "123456-63", "12345663" }, // 8 digits, modulus 10
    { "BA", "1000003-06", "100000306" }, // 9 digits
    { "CE", "06000001-5", "060000015" },
    { "DF", "07.300001.001-09", "0730000100109" },
    { "ES", "999.999.99-0", "999999990" },
    { "GO", "10.987.654-7", "109876547" },
    { "MA", "120000385", "120000385" },
    { "MT", "0013000001-9", "00130000019" },
    { "MS", "280000006", "280000006" },
    { "MG", "062.307.904/0081", "0623079040081" },
    { "PA", "15-999999-5", "159999995" },
    { "PB", "06000001-5", "060000015" },
    { "PR", "12345678-50", "1234567850" },
    { "PE", "0321418-40", "032141840" }, // eFisco
    { "PE", "18.1.001.0000004-9", "18100100000049" }, // the old 14-digit form
    { "PI", "012345679", "012345679" },
    { "RJ", "99.999.99-3", "99999993" },
    { "RN", "20.040.040-1", "200400401" },
    { "RN", "20.0.040.040-0", "2000400400" },
    { "RS", "224/3658792", "2243658792" },
    { "RO", "0000000062521-3", "00000000625213" },
    { "RO", "101.62521-3", "101625213" }, // the old form
    { "RR", "24006628-1", "240066281" },
    { "SC", "251.040.852", "251040852" },
    { "SP", "110.042.490.114", "110042490114" },
    { "SP", "P-01100424.3/002", "P011004243002" }, // rural producer
    { "SE", "27123456-3", "271234563" },
    { "TO", "29.01.022783-6", "29010227836" },
};

TEST(FscValidadorIE, EachStatesPublishedExampleIsValidFormattedAndBareAndOneDigitOffIsNot)
{
    TFscValidador v;
    v.SetTipoDocto(TFscValTipoDocto::docInscEst);
    v.SetIgnorarChar(QStringLiteral("./-"));
    for (const TExemploIE& e : kExemplos) {
        const QString uf = QString::fromLatin1(e.uf);
        EXPECT_TRUE(TFscValidador::InscricaoEstadualValida(QString::fromLatin1(e.formatada), uf)) << e.formatada;
        EXPECT_TRUE(TFscValidador::InscricaoEstadualValida(QString::fromLatin1(e.digitos), uf)) << e.digitos;
        v.SetComplemento(uf);
        v.SetDocumento(QString::fromLatin1(e.digitos));
        EXPECT_EQ(v.Formatar(), QString::fromLatin1(e.formatada)) << e.uf;
        v.SetDocumento(v.Formatar());
        EXPECT_TRUE(v.Validar()) << e.formatada << " " << v.MsgErro().toStdString();

        // A check digit changed (the last one; the rural form's sits before its last three).
        QString errado = QString::fromLatin1(e.digitos);
        QChar& dv = errado.startsWith(QLatin1Char('P')) ? errado[9] : errado.back();
        dv = QChar(dv == QLatin1Char('9') ? '0' : dv.unicode() + 1);
        EXPECT_FALSE(TFscValidador::InscricaoEstadualValida(errado, uf)) << qPrintable(errado) << " " << e.uf;
        v.SetDocumento(errado);
        EXPECT_FALSE(v.Validar()) << qPrintable(errado);
        EXPECT_EQ(v.MsgErro(), QStringLiteral("Inscrição Estadual inválida para %1").arg(uf));
    }
}

TEST(FscValidadorIE, SpecialFormsRangesAndWrongInputs)
{
    struct {
        const char* ie;
        const char* uf;
        bool valida;
    } const casos[] = {
        { "ISENTO", "SP", true },
        { "isento", "BA", true },
        { "ISENTO", "XX", false },
        { "110042490114", "XX", false }, // unknown state
        { "110042490114", "", false },
        { "110042490114", "MG", false }, // another state's number
        { "11004249011", "SP", false }, // wrong length
        { "1100424901140", "SP", false },
        { "11004249011A", "SP", false }, // a letter
        { "P011004243002", "MG", false }, // the rural form is SP's only
        { "P01100424300", "SP", false },
        { "", "SP", false },
        { "...", "SP", false },
        // GO: prefixes 10, 11, 15 and 20-29; 11094402 takes 0 or 1.
        { "110944020", "GO", true },
        { "110944021", "GO", true },
        { "129876547", "GO", false },
        // AP: the three ranges of the number change the sum and the digit for 11.
        { "030170011", "AP", true },
        { "030190231", "AP", true },
        { "040123459", "AP", false },
        // TO: company kinds 01, 02, 03 and 99 only, in the 11-digit form.
        { "29050227836", "TO", false },
        { "290102278", "TO", true }, // the 9-digit form
        // MT: shorter numbers are zero-filled on the left.
        { "130000019", "MT", true },
        // RN and AL must begin with their state's prefix.
        { "210400401", "RN", false },
        { "250000048", "AL", false },
        // BA: 9 digits with the second digit 6 take modulus 11.
        { "062400622", "BA", true },
        { "062400600", "BA", false },
    };
    for (const auto& c : casos)
        EXPECT_EQ(
            TFscValidador::InscricaoEstadualValida(QString::fromLatin1(c.ie), QString::fromLatin1(c.uf)), c.valida)
            << c.ie << " " << c.uf;

    TFscValidador v;
    v.SetTipoDocto(TFscValTipoDocto::docInscEst);
    v.SetComplemento(QStringLiteral("SP"));
    v.SetDocumento(QStringLiteral("12345")); // no mask of that length: left as it is
    EXPECT_EQ(v.Formatar(), QStringLiteral("12345"));
    v.SetDocumento(QStringLiteral("ISENTO"));
    EXPECT_EQ(v.Formatar(), QStringLiteral("ISENTO"));
}

} // namespace
