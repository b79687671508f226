// A SPED EFD file read back for its reductions Z, as the import reads it line by line: the
// printer's C400, each reduction's C405 and its totalisers' C420, from any bytes.
#include "FuzzSupport.h"
#include "fiscal/paf/uReducoesSPED.h"
#include "platform/sys/CodePage.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString texto = FromAnsi(FuzzBytes(data, size));
    for (QString linha : texto.split(QLatin1Char('\n'))) {
        while (linha.endsWith(QLatin1Char('\r')))
            linha.chop(1);
        const QString registro = RegistroLinhaSPED(linha);
        RefusalIsFine([&] {
            if (registro == QLatin1String("C400"))
                (void)SerieC400(linha);
            else if (registro == QLatin1String("C405"))
                (void)LeC405(linha);
            else if (registro == QLatin1String("C420"))
                (void)LeC420(linha);
        });
    }
    return 0;
}
