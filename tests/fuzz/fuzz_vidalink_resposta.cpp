// The VidaLink client's answers: the first line of every answer, the consultation's header and
// medicine lines, and the sale's linked receipt, whatever their length.
#include "FuzzSupport.h"
#include "checkout/unitVidaLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    RefusalIsFine([&] {
        for (const QByteArray& l : LinhasVidaLink(bytes))
            LeCabecalhoVidaLink(l);
        TSolicitacao s;
        CarregaConsultaVidaLink(bytes, s);
        ComprovanteVidaLink(bytes, true);
        ComprovanteVidaLink(bytes, false);
    });
    return 0;
}
