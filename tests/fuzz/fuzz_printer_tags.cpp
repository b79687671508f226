// Text with formatting tags, as a layout file or the operator writes it, decoded by the tag
// processor of every printer family.
#include "FuzzSupport.h"
#include "printing/FscPosPrinter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    for (TFscPosPrinterModelo modelo :
        { ppTexto, ppEscPosEpson, ppEscBematech, ppEscDaruma, ppEscElgin, ppEscDiebold }) {
        RefusalIsFine([&] {
            TFscPosPrinter impressora;
            impressora.SetModelo(modelo);
            impressora.TagProcessor().DecodificarTagsFormatacao(bytes);
        });
    }
    return 0;
}
