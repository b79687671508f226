// Reduction Z totalisers as stored from the printer and as imported from a SPED file read into
// the same kinds.
#include "fiscal/paf/TotalizadorZ.h"

#include <gtest/gtest.h>

namespace {

TEST(TotalizadorZ, StoredAndImportedCodesGiveTheSameKinds)
{
    using T = TTipoTotalizadorZ;
    const struct {
        const char* codigo;
        T tipo;
        const char* aliquota;
    } casos[] = {
        { "1800", T::Aliquota, "1800" },
        { "01T1800", T::Aliquota, "1800" },
        { "02T0700", T::Aliquota, "0700" },
        { "F", T::Substituicao, "" },
        { "F1", T::Substituicao, "" },
        { "I", T::Isencao, "" },
        { "I1", T::Isencao, "" },
        { "N", T::NaoTributado, "" },
        { "N1", T::NaoTributado, "" },
        { "CANC", T::Cancelamento, "" },
        { "Can-T", T::Cancelamento, "" },
        { "DESC", T::Desconto, "" },
        { "DT", T::Desconto, "" },
        { "ACRE", T::Acrescimo, "" },
        { "AT", T::Acrescimo, "" },
        { "OPNF", T::NaoFiscal, "" },
        { " 1200 ", T::Aliquota, "1200" },
        { "f", T::Desconhecido, "" }, // the letters are compared exactly
        { "18", T::Desconhecido, "" },
        { "01S0500", T::Desconhecido, "" },
        { "", T::Desconhecido, "" },
        { "XYZ", T::Desconhecido, "" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        const TTotalizadorZ t = ClassificaTotalizadorZ(QLatin1String(c.codigo));
        EXPECT_EQ(t.Tipo, c.tipo);
        EXPECT_EQ(t.Aliquota, QLatin1String(c.aliquota));
    }
}

// A service totaliser of a reduction read from a SPED file: the PAF-ECF table's code for R03, and
// the one "ISS" of Sintegra's 60A, where a service's cancellations and discounts join the day's.
TEST(TotalizadorZ, ServiceTotalisersAsEachLayoutWritesThem)
{
    const struct {
        const char* codigo;
        const char* r03; // empty: not a service totaliser
        const char* sintegra;
    } casos[] = {
        { "01S0500", "01S0500", "ISS" },
        { "02s0200", "02S0200", "ISS" },
        { "FS1", "FS1", "ISS" },
        { "IS1", "IS1", "ISS" },
        { "NS1", "NS1", "ISS" },
        { "NS", "NS1", "ISS" },
        { "Can-S", "Can-S", "CANC" },
        { "DS", "DS", "DESC" },
        { "AS", "AS", "AS" }, // the layout has no surcharge: as stored, like "AT"
        { "1800", "", "1800" },
        { "01T1200", "", "1200" },
        { "F", "", "F" },
        { "F1", "", "F" },
        { "I", "", "I" },
        { "N1", "", "N" },
        { "CANC", "", "CANC" },
        { "Can-T", "", "CANC" },
        { "DESC", "", "DESC" },
        { "DT", "", "DESC" },
        { "AT", "", "AT" },
        { "OPNF", "", "OPNF" },
        { "S1", "", "S1" },
        { "01S05", "", "01S05" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        EXPECT_EQ(TotalizadorISS(QLatin1String(c.codigo)), QLatin1String(c.r03));
        EXPECT_EQ(SituacaoTributaria60A(QLatin1String(c.codigo)), QLatin1String(c.sintegra));
    }
}

} // namespace
