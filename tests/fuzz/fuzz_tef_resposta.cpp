// The TEF manager's answer file: fields, amounts (the approved one too), receipt lines, the
// failed-answer mark and the network number.
#include "FuzzSupport.h"
#include "checkout/uRespostaTEF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    RefusalIsFine([&] {
        for (int tipo : { 0, 1, 2 })
            LeRespostaTEF(bytes, tipo);
        for (int codigo : { 29, 711, 713, 715 })
            ValoresCampoTEF(bytes, codigo);
        NumeroBandeiraTEF(bytes);
        CentavosTEF(bytes);
        for (const TLinhaTEF& l : LinhasTEF(bytes))
            ValorTEF(l.Valor);
    });
    return 0;
}
