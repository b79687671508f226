// The authorised-files component's file as someone may have left it: read as the ciphered file
// under a fixed key and as its text. A text the reader accepts must save and read back whole.
#include "FuzzSupport.h"
#include "platform/comp/FscAAC.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    const QByteArray chave = QByteArrayLiteral("chave do alvo");
    RefusalIsFine([&] { TFscAAC::LeTexto(TFscAAC::Decifra(bytes, chave)); });
    RefusalIsFine([&] {
        const TFscECFIdentificacaoPAF lida = TFscAAC::LeTexto(bytes);
        const TFscECFIdentificacaoPAF relida
            = TFscAAC::LeTexto(TFscAAC::Decifra(TFscAAC::Cifra(TFscAAC::Texto(lida), chave), chave));
        if (relida.NumeroLaudo != lida.NumeroLaudo || relida.Empresa.RazaoSocial != lida.Empresa.RazaoSocial
            || relida.Paf.PrincipalExe.MD5 != lida.Paf.PrincipalExe.MD5
            || relida.OutrosArquivos.size() != lida.OutrosArquivos.size()
            || relida.ECFsAutorizados != lida.ECFsAutorizados || relida.Parametros != lida.Parametros)
            std::abort();
    });
    return 0;
}
