// Any text loaded as notes: bare NFe, authorised-note envelopes, several in a row.
#include "FuzzSupport.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TFscNFe nfe;
    TNotasFiscais& notas = nfe.NotasFiscais();
    notas.Clear();
    RefusalIsFine([&] { notas.LoadFromString(FuzzBytes(data, size), false); });
    for (int i = 0; i < notas.Count(); ++i)
        RefusalIsFine([&] { notas[i].ValidarConcatChave(); });
    return 0;
}
