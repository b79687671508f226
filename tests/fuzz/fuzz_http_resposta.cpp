// The transport's reading of the server's HTTP answer, whole and one byte at a time.
#include "FuzzSupport.h"
#include "fiscal/nfce/FscDFeHttp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray texto = FuzzBytes(data, size);
    TDFeHttpLeitor inteiro;
    inteiro.Alimentar(texto);
    inteiro.FimDaConexao();
    TDFeHttpLeitor aos_poucos;
    for (char c : texto)
        if (aos_poucos.Alimentar(QByteArray(1, c)) != TDFeHttpLeitor::Lendo)
            break;
    aos_poucos.FimDaConexao();
    // Delivery in pieces never changes what was read.
    if (inteiro.Estado() == TDFeHttpLeitor::Completo && aos_poucos.Estado() == TDFeHttpLeitor::Completo
        && (inteiro.Corpo() != aos_poucos.Corpo() || inteiro.Status() != aos_poucos.Status()))
        __builtin_trap();
    return 0;
}
