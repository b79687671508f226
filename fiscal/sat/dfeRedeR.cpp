/*
 * Fills a TRede from the config element of an XML text. The caller sets Leitor.Arquivo first;
 * LerXml then clears the target and asks for each setting in turn, whatever interface or LAN type
 * it has read, whereas TRedeW writes some elements only for certain choices.
 */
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
    // Without config content the settings stay at the defaults that Clear has just set.
    if (L.rExtrai(1, QStringLiteral("config")).isEmpty())
        return true;
    // The three converters need ok, but it decides nothing here: an unknown tipoLan text, for
    // example, simply becomes lanDHCP, the first value.
    bool ok = false;
    r.tipoInter = StrToTipoInterface(ok, L.rCampo(tcStr, QStringLiteral("tipoInter")).toString());
    r.SSID = L.rCampo(tcStr, QStringLiteral("SSID")).toString();
    r.seg = StrToSegSemFio(ok, L.rCampo(tcStr, QStringLiteral("seg")).toString());
    r.codigo = L.rCampo(tcStr, QStringLiteral("codigo")).toString();
    r.tipoLan = StrToTipoLan(ok, L.rCampo(tcStr, QStringLiteral("tipoLan")).toString());
    r.lanIP = L.rCampo(tcStr, QStringLiteral("lanIP")).toString();
    r.lanMask = L.rCampo(tcStr, QStringLiteral("lanMask")).toString();
    r.lanGW = L.rCampo(tcStr, QStringLiteral("lanGW")).toString();
    r.lanDNS1 = L.rCampo(tcStr, QStringLiteral("lanDNS1")).toString();
    r.lanDNS2 = L.rCampo(tcStr, QStringLiteral("lanDNS2")).toString();
    r.usuario = L.rCampo(tcStr, QStringLiteral("usuario")).toString();
    r.senha = L.rCampo(tcStr, QStringLiteral("senha")).toString();
    r.proxy = int(L.rCampo(tcInt, QStringLiteral("proxy")).toLongLong());
    r.proxy_ip = L.rCampo(tcStr, QStringLiteral("proxy_ip")).toString();
    r.proxy_porta = int(L.rCampo(tcInt, QStringLiteral("proxy_porta")).toLongLong());
    r.proxy_user = L.rCampo(tcStr, QStringLiteral("proxy_user")).toString();
    r.proxy_senha = L.rCampo(tcStr, QStringLiteral("proxy_senha")).toString();
    return true;
}

} // namespace dfeRede
