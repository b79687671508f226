// The fiscal printer's last-reduction INI text, as the printer (or a damaged copy of it) gives
// it: every value the reduction is stored from, read.
#include "FuzzSupport.h"
#include "core/uDadosUltimaZ.h"
#include "platform/sys/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RefusalIsFine([&] {
        const TIniTexto ini(FromAnsi(FuzzBytes(data, size)));
        const TDadosUltimaZ z = LeDadosUltimaReducaoZ(ini);
        (void)ini.ReadFloat(QStringLiteral("Aliquotas"), QStringLiteral("01T1800"));
        (void)z;
    });
    return 0;
}
