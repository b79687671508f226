/*
 * Turns a device's network settings into XML and back, and maps their three enumerations to the
 * texts used in that XML. TRede holds the values and leaves the work to short-lived helpers:
 * GetXMLString runs a TRedeW over this object, and SetXMLString runs a TRedeR that overwrites it.
 * The file methods only add disk access around those two.
 */
#include "fiscal/sat/dfeRede.h"

#include "fiscal/sat/dfeCFe.h"
#include "fiscal/sat/dfeRedeR.h"
#include "fiscal/sat/dfeRedeW.h"
#include "fiscal/xml/dfeConversao.h"

namespace dfeRede {

namespace {
// Each text list runs parallel to its enumerator list below: infWIFI is second in kInterfaces, so
// its text is the second one here, WIFI. A new value must go into both lists at the same position.
const QStringList& TextosInterface()
{
    static const QStringList t = { QStringLiteral("ETHE"), QStringLiteral("WIFI") };
    return t;
}
const QStringList& TextosSeg()
{
    static const QStringList t = { QString(), QStringLiteral("WEP"), QStringLiteral("WPA"), QStringLiteral("WPA2"),
        QStringLiteral("WPAPERSONAL"), QStringLiteral("WPAENTERPRISE") };
    return t;
}
const QStringList& TextosLan()
{
    static const QStringList t = { QStringLiteral("DHCP"), QStringLiteral("PPPoE"), QStringLiteral("IPFIX") };
    return t;
}
const QList<TTipoInterface> kInterfaces = { infETHE, infWIFI };
const QList<TSegSemFio> kSeg = { segNONE, segWEP, segWPA, segWPA2, segWPA_PERSONAL, segWPA_ENTERPRISE };
const QList<TTipoLan> kLan = { lanDHCP, lanPPPoE, lanIPFIX };
} // namespace

QString TipoInterfaceToStr(TTipoInterface t)
{
    return EnumeradoToStr(t, TextosInterface(), kInterfaces);
}
TTipoInterface StrToTipoInterface(bool& ok, const QString& s)
{
    return StrToEnumerado(ok, s, TextosInterface(), kInterfaces);
}
QString SegSemFioToStr(TSegSemFio t)
{
    return EnumeradoToStr(t, TextosSeg(), kSeg);
}
TSegSemFio StrToSegSemFio(bool& ok, const QString& s)
{
    return StrToEnumerado(ok, s, TextosSeg(), kSeg);
}
QString TipoLanToStr(TTipoLan t)
{
    return EnumeradoToStr(t, TextosLan(), kLan);
}
TTipoLan StrToTipoLan(bool& ok, const QString& s)
{
    return StrToEnumerado(ok, s, TextosLan(), kLan);
}

TRede::TRede() = default;

// Sets the same values as the member initialisers in the class. A new setting needs both, because
// TRedeR::LerXml relies on this to drop earlier contents.
void TRede::Clear()
{
    tipoInter = infETHE;
    SSID.clear();
    seg = segNONE;
    codigo.clear();
    tipoLan = lanDHCP;
    lanIP.clear();
    lanMask.clear();
    lanGW.clear();
    lanDNS1.clear();
    lanDNS2.clear();
    usuario.clear();
    senha.clear();
    proxy = 0;
    proxy_ip.clear();
    proxy_porta = 0;
    proxy_user.clear();
    proxy_senha.clear();
}

QByteArray TRede::GetXMLString() const
{
    TRedeW w(this);
    w.Gerador.Opcoes.IdentarXML = true;
    w.Gerador.Opcoes.TamanhoIdentacao = 3;
    w.GerarXml();
    return w.Gerador.ArquivoFormatoXML;
}

void TRede::SetXMLString(const QByteArray& AValue)
{
    TRedeR r(this);
    r.Leitor.Arquivo = XMLEmUtf8(AValue);
    r.LerXml();
}

bool TRede::LoadFromFile(const QString& AFileName)
{
    // The file is read before SetXMLString starts, so a read that raises leaves the current
    // settings untouched.
    SetXMLString(dfeCFe::LerArquivoXML(AFileName));
    return true;
}

bool TRede::SaveToFile(const QString& AFileName, bool) const
{
    dfeCFe::GravarArquivoXML(AFileName, dfeCFe::LinhasCrLf(GetXMLString()));
    return true;
}

} // namespace dfeRede
