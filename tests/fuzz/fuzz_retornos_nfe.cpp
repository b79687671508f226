// The tax authority's answers, read by every answer reader, and saved voiding and event files
// read back.
#include "FuzzSupport.h"
#include "fiscal/nfce/dfePedidosNFe.h"
#include "fiscal/nfce/dfeRetornosNFe.h"

using namespace dfeNFe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray texto = FuzzBytes(data, size);
    // The readers refuse by returning False: nothing may escape them.
    auto ler = [&](auto& r, auto metodo) {
        r.Leitor.Arquivo = texto;
        (r.*metodo)();
    };
    TRetConsStatServ sta;
    ler(sta, &TRetConsStatServ::LerXml);
    TretEnvNFe env;
    ler(env, &TretEnvNFe::LerXml);
    TRetConsReciNFe rec;
    ler(rec, &TRetConsReciNFe::LerXML);
    TRetConsSitNFe sit;
    ler(sit, &TRetConsSitNFe::LerXml);
    TRetCancNFe canc;
    ler(canc, &TRetCancNFe::LerXml);
    TRetInutNFe inu;
    ler(inu, &TRetInutNFe::LerXml);
    TRetEventoNFe eve;
    ler(eve, &TRetEventoNFe::LerXml);
    TinutNFe inutNFe;
    inutNFe.LerXMLFromString(texto);
    TEventoNFe evento;
    evento.LerXMLFromString(texto);
    return 0;
}
