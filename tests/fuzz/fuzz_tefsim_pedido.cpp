// The simulated TEF manager's reading of a request file.
#include "FuzzSupport.h"
#include "sim/tef/tefsim_pedido.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const tefsim::Pedido p = tefsim::lePedido(FuzzBytes(data, size));
    for (const tefsim::Campo& c : p.campos)
        p.conta(c.codigo, c.sub);
    p.valor(3);
    return 0;
}
