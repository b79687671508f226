// A command file of the other program, of any bytes: the command and the answer built from it.
#include "FuzzSupport.h"
#include "fuel/uFuncoesKerbavin.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray arquivo = FuzzBytes(data, size);
    const uFuncoesKerbavin::TComandoVwc c = uFuncoesKerbavin::InterpretaComandoVwc(arquivo);
    // A nozzle only from two digits; the answer always ends in its letter and a zero byte.
    if (c.Numero < 0 || c.Numero > 99 || c.Bico.size() > 2 || c.Preco.size() > 4)
        std::abort();
    const QByteArray r = uFuncoesKerbavin::RespostaComandoVwc(c, 'e');
    if (r.size() < 2 || r.size() > 5 || r.at(r.size() - 1) != '\0' || r.at(r.size() - 2) != 'e')
        std::abort();
    return 0;
}
