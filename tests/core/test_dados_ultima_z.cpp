// The last reduction Z as the printer's INI text gives it.
#include "core/uDadosUltimaZ.h"
#include "platform/sys/Format.h"

#include <gtest/gtest.h>

namespace {

// Each field is checked from a single read of one text that mixes spellings: the lower-case
// section with spaces round its value must still give Substituicao 3.
TEST(DadosUltimaZ, ValuesOfTheVirtualPrintersText)
{
    const TIniTexto ini(QStringLiteral("[ECF]\r\nNumCRO=001\r\nNumCRZ=0003\r\nNumCOO=000042\r\n"
                                       "DataMovimento=09/12/2026\r\nDataHoraEmissao=10/12/2026 00:10:05\r\n"
                                       "[Totalizadores]\r\nVendaBruta=150,25\r\nGrandeTotal=1.500,75\r\n"
                                       "TotalDescontos=1,00\r\nTotalDescontosISSQN=0,50\r\nTotalDescontosOPNF=0,25\r\n"
                                       "TotalCancelamentos=2,5\r\nTotalAcrescimosOPNF=4\r\n"
                                       "[outrasicms]\r\ntotalsubstituicaotributaria = 3,00 \r\nTotalIsencao=1.25\r\n"
                                       "[NaoFiscais]\r\n01_SANGRIA=20,00\r\n02_Suprimento=30,00\r\n"));
    const TDadosUltimaZ z = LeDadosUltimaReducaoZ(ini);
    // The counters stay text, so their leading zeros survive: "001" is not 1.
    EXPECT_EQ(z.NumCRO, "001");
    EXPECT_EQ(z.NumCRZ, "0003");
    EXPECT_EQ(z.NumCOO, "000042");
    EXPECT_EQ(z.DataMovimento, EncodeDate(2026, 12, 9));
    // A day plus the fraction of a day makes one TDateTime; the emission at 00:10:05 falls on the
    // day after DataMovimento.
    EXPECT_EQ(z.DataHoraEmissao, EncodeDate(2026, 12, 10) + EncodeTime(0, 10, 5, 0));
    EXPECT_DOUBLE_EQ(z.VendaBruta, 150.25);
    // Grouped thousands are no number of the printer's: missing, so 0.
    EXPECT_DOUBLE_EQ(z.GrandeTotal, 0);
    // Three keys are added up: 1,00 + 0,50 + 0,25 = 1.75.
    EXPECT_DOUBLE_EQ(z.Descontos, 1.75);
    EXPECT_DOUBLE_EQ(z.Cancelamentos, 2.5);
    EXPECT_DOUBLE_EQ(z.Acrescimos, 4);
    EXPECT_DOUBLE_EQ(z.Substituicao, 3);
    EXPECT_DOUBLE_EQ(z.Isencao, 1.25); // a point as the separator is read too
    // The text has no key for this total, and a missing one reads as 0.
    EXPECT_DOUBLE_EQ(z.NaoTributado, 0);
    // The non-fiscal keys carry a number before the name, "01_SANGRIA" and "02_Suprimento", in
    // differing case.
    EXPECT_DOUBLE_EQ(z.Sangria, 20);
    EXPECT_DOUBLE_EQ(z.Suprimento, 30);
}

TEST(DadosUltimaZ, AnythingElseReadsAsNothing)
{
    // Keys before the first section header do not count, 31/02 is no date, and 1e400 is beyond the
    // range of a double; each must end as an empty or zero field.
    const struct {
        const char* nome;
        const char* texto;
    } casos[] = {
        { "empty", "" },
        { "no sections", "NumCRZ=5\nVendaBruta=10" },
        { "damaged values",
            "[ECF]\nDataMovimento=31/02/2026\nDataHoraEmissao=ontem\n[Totalizadores]\n"
            "VendaBruta=1e400\nTotalDescontos=abc\nTotalDescontosISSQN==\n" },
        { "unclosed header, empty keys", "[ECF\n=7\nNumCRZ\n[]\n=\n" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const TDadosUltimaZ z = LeDadosUltimaReducaoZ(TIniTexto(QString::fromLatin1(c.texto)));
        EXPECT_TRUE(z.NumCRZ.isEmpty());
        EXPECT_EQ(z.DataMovimento, TDateTime(0));
        EXPECT_EQ(z.DataHoraEmissao, TDateTime(0));
        EXPECT_EQ(z.VendaBruta, 0);
        EXPECT_EQ(z.Descontos, 0);
    }
}

} // namespace
