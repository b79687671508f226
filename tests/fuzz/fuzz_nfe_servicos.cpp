// Any bytes as the answers of the status, sending (synchronous and by receipt) and polling
// services, read into the component's services and merged into a loaded note.
#include "FuzzSupport.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "fiscal/nfce/FscNFeWebServices.h"

namespace {

const QByteArray kNota
    = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" "
      "Id=\"NFe35261212345678000195650010000001231123456784\"><ide><cUF>35</cUF><nNF>123</nNF><mod>65</mod>"
      "</ide></infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#x\">"
      "<DigestValue>AAAA</DigestValue></Reference></SignedInfo></Signature></NFe>";

struct TStatus : TNFeStatusServico {
    using TNFeStatusServico::TNFeStatusServico;
    void Ler(const QByteArray& b)
    {
        FPRetornoWS = b;
        TratarResposta();
        GerarMsgLog();
    }
};

struct TEnvio : TNFeRecepcao {
    using TNFeRecepcao::TNFeRecepcao;
    void Ler(const QByteArray& b, bool sincrono)
    {
        Sincrono = sincrono;
        FPRetornoWS = b;
        TratarResposta();
        GerarMsgLog();
    }
};

struct TRetorno : TNFeRetRecepcao {
    using TNFeRetRecepcao::TNFeRetRecepcao;
    void Ler(const QByteArray& b)
    {
        FPRetornoWS = b;
        if (TratarResposta() || cStat == 104)
            ProcessarProtocolos();
        GerarMsgLog();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TFscNFe nfe;
    static bool configurado = false;
    if (!configurado) {
        nfe.Configuracoes()->Geral()->SetModeloDF(moNFCe);
        nfe.Configuracoes()->Geral()->VersaoDF = ve400;
        nfe.Configuracoes()->Geral()->Salvar = false;
        nfe.Configuracoes()->Arquivos()->Salvar = false;
        nfe.Configuracoes()->WebServices()->AjustaAguardaConsultaRet = true;
        configurado = true;
    }
    const QByteArray texto = FuzzBytes(data, size);
    TNotasFiscais& notas = nfe.NotasFiscais();
    notas.Clear();
    RefusalIsFine([&] { notas.LoadFromString(kNota, false); });

    TStatus status(&nfe);
    RefusalIsFine([&] { status.Ler(texto); });
    for (bool sincrono : { true, false }) {
        TEnvio envio(&nfe, &notas);
        RefusalIsFine([&] { envio.Ler(texto, sincrono); });
    }
    TRetorno retorno(&nfe, &notas);
    RefusalIsFine([&] { retorno.Ler(texto); });
    return 0;
}
