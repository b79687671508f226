// The transport's reading of the server's HTTP answer, whole, one byte at a time and cut in two:
// how the network splits the bytes never changes the verdict nor what was read.
#include "FuzzSupport.h"
#include "fiscal/nfce/FscDFeHttp.h"

namespace {

void Conferir(const TDFeHttpLeitor& a, const TDFeHttpLeitor& b)
{
    if (a.Estado() != b.Estado())
        __builtin_trap();
    if (a.Estado() == TDFeHttpLeitor::Completo
        && (a.Corpo() != b.Corpo() || a.Status() != b.Status() || a.ManterConexao() != b.ManterConexao()))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray texto = FuzzBytes(data, size);
    TDFeHttpLeitor inteiro;
    inteiro.Alimentar(texto);
    inteiro.FimDaConexao();
    TDFeHttpLeitor aos_poucos;
    for (char c : texto)
        aos_poucos.Alimentar(QByteArray(1, c));
    aos_poucos.FimDaConexao();
    TDFeHttpLeitor em_dois;
    const qsizetype corte = texto.isEmpty() ? 0 : quint8(texto.back()) * texto.size() / 256;
    em_dois.Alimentar(texto.left(corte));
    em_dois.Alimentar(texto.mid(corte));
    em_dois.FimDaConexao();
    Conferir(inteiro, aos_poucos);
    Conferir(inteiro, em_dois);
    return 0;
}
