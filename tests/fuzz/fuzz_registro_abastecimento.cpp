// The Companytec dispensing record: the first byte picks the layout (even: A, odd: B), the rest
// is the record as the controller left it, of any length.
#include "FuzzSupport.h"
#include "fuel/uFuncoesPosto.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto layout = data[0] % 2 ? uFuncoesPosto::laIdentificado : uFuncoesPosto::laSimples;
    RefusalIsFine([&] {
        const uFuncoesPosto::TAbastecimentoCBC a
            = uFuncoesPosto::DecodificaAbastecimento(FuzzBytes(data + 1, size - 1), layout);
        // A record is read whole or not at all, and its fields stay inside their places.
        if (a.Bico.size() > 2 || a.Data.size() > 10 || a.Hora.size() > 104)
            std::abort();
        if (a.Encontrado && (!std::isfinite(a.Litros) || !std::isfinite(a.Encerrante)))
            std::abort();
    });
    return 0;
}
