#include "fiscal/nfce/dfeProcNFe.h"

namespace dfeNFe {

void TProcNFe::Assign(const TPersistent& Source)
{
    const auto* s = &AssignSource<TProcNFe>(Source);
    if (s == this)
        return;
    PathNFe = s->PathNFe;
    PathRetConsReciNFe = s->PathRetConsReciNFe;
    PathRetConsSitNFe = s->PathRetConsSitNFe;
    tpAmb = s->tpAmb;
    verAplic = s->verAplic;
    chNFe = s->chNFe;
    dhRecbto = s->dhRecbto;
    nProt = s->nProt;
    digVal = s->digVal;
    cStat = s->cStat;
    xMotivo = s->xMotivo;
    Versao = s->Versao;
    XML_NFe = s->XML_NFe;
    XML_prot = s->XML_prot;
}

} // namespace dfeNFe
