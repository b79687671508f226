#include "fiscal/sat/dfeRedeR.h"

#include "fiscal/sat/dfeCFeR.h"

namespace dfeRede {

TRedeR::TRedeR(TRede* AOwner)
    : Rede(AOwner)
{
}

bool TRedeR::LerXml()
{
    TLeitor& L = Leitor;
    TRede& r = *Rede;
    r.Clear();
    if (L.rExtrai(1, QStringLiteral("config")).isEmpty())
        return true;
    const dfeCFe::TTextoXML T(L.Arquivo);
    bool ok = false;
    r.tipoInter = StrToTipoInterface(ok, L.rCampo(tcStr, QStringLiteral("tipoInter")).toString());
    r.SSID = T.Campo(L, QStringLiteral("SSID"));
    r.seg = StrToSegSemFio(ok, L.rCampo(tcStr, QStringLiteral("seg")).toString());
    r.codigo = T.Campo(L, QStringLiteral("codigo"));
    r.tipoLan = StrToTipoLan(ok, L.rCampo(tcStr, QStringLiteral("tipoLan")).toString());
    r.lanIP = T.Campo(L, QStringLiteral("lanIP"));
    r.lanMask = T.Campo(L, QStringLiteral("lanMask"));
    r.lanGW = T.Campo(L, QStringLiteral("lanGW"));
    r.lanDNS1 = T.Campo(L, QStringLiteral("lanDNS1"));
    r.lanDNS2 = T.Campo(L, QStringLiteral("lanDNS2"));
    r.usuario = T.Campo(L, QStringLiteral("usuario"));
    r.senha = T.Campo(L, QStringLiteral("senha"));
    r.proxy = int(L.rCampo(tcInt, QStringLiteral("proxy")).toLongLong());
    r.proxy_ip = T.Campo(L, QStringLiteral("proxy_ip"));
    r.proxy_porta = int(L.rCampo(tcInt, QStringLiteral("proxy_porta")).toLongLong());
    r.proxy_user = T.Campo(L, QStringLiteral("proxy_user"));
    r.proxy_senha = T.Campo(L, QStringLiteral("proxy_senha"));
    return true;
}

} // namespace dfeRede
