// The simulated benefit client's reading of a request file and its layout checks.
#include "FuzzSupport.h"
#include "sim/farmacia/farmaciasim_pedido.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const farmaciasim::Pedido p = farmaciasim::LePedido(FuzzBytes(data, size));
    p.falhaTeste();
    p.falhaConsulta();
    p.falhaVenda();
    return 0;
}
