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

} // namespace
