// The simulated authority's reading of HTTP requests, fed as the network delivers: in two pieces.
#include "FuzzSupport.h"
#include "sim/sefaz/PedidoHttp.h"

// Parses the buffer after each piece arrives, so requests cut off at any point are exercised as
// well as complete ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray texto = FuzzBytes(data, size);
    // A first byte of 7 cuts a 5-byte input at 7 % 6 = 1; the + 1 lets the cut fall after the last
    // byte.
    const qsizetype corte = texto.isEmpty() ? 0 : quint8(texto.at(0)) % (texto.size() + 1);
    QByteArray buffer = texto.left(corte);
    sefazsim::TPedidoHttp pedido;
    // The empty part makes the parser face the first piece alone.
    for (const QByteArray& parte : { QByteArray(), texto.mid(corte) }) {
        buffer += parte;
        sefazsim::TLeitura l;
        while ((l = sefazsim::LerPedidoHttp(buffer, pedido)) == sefazsim::TLeitura::Pronto)
            if (pedido.Corpo.size() > sefazsim::kMaxCorpoHttp || !pedido.Caminho.startsWith('/'))
                __builtin_trap();
        if (l == sefazsim::TLeitura::Invalido)
            break;
    }
    return 0;
}
