/*
 * Fills a cancellation from the text in Leitor.Arquivo, group by group. rExtrai picks a group, the
 * field and attribute reads after it work on that group, and a group that isn't found leaves its
 * part as it stood after Clear. The order matters: the closing tag is checked before the document
 * is cleared, and the signature comes last, read over the whole text.
 */
#include "fiscal/sat/dfeCFeCancR.h"

#include "fiscal/sat/dfeCFeR.h"
#include "platform/sys/Exceptions.h"

namespace dfeCFeCanc {

// Keeps a plain pointer to the caller's document, which must outlive the reader.
TCFeCancR::TCFeCancR(TCFeCanc* AOwner)
    : CFeCanc(AOwner)
{
}

bool TCFeCancR::LerXml()
{
    TLeitor& L = Leitor;
    const QByteArray texto = L.Arquivo;
    if (!texto.contains("</CFeCanc>"))
        throw EConvertError(QStringLiteral("XML do cancelamento do CF-e incompleto: falta o fechamento </CFeCanc>"));
    TCFeCanc& c = *CFeCanc;
    c.Clear();

    if (!L.rExtrai(1, QStringLiteral("infCFe")).isEmpty()) {
        // Upper-casing first lets one remove take off the prefix in whatever case it came: CFe3524
        // becomes CFE3524 and then 3524.
        c.infCFe.ID = L.rAtributo(QStringLiteral("Id")).toString().toUpper().remove(QStringLiteral("CFE"));
        QString v = L.rAtributo(QStringLiteral("versao")).toString().trimmed();
        v.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double versao = v.toDouble(&ok);
        c.infCFe.versao = ok ? versao : 0;
        c.infCFe.chCanc = L.rAtributo(QStringLiteral("chCanc")).toString();
        // Date and time come as two tags but share one stored moment, each setter replacing its
        // own half. infCFe.Clear leaves that moment alone, so it is these two calls that replace
        // it.
        c.infCFe.SetdEmi(L.rCampo(tcDatCFe, QStringLiteral("dEmi")).toDouble());
        c.infCFe.SethEmi(L.rCampo(tcHorCFe, QStringLiteral("hEmi")).toDouble());
    }

    if (!L.rExtrai(1, QStringLiteral("ide")).isEmpty()) {
        Tide& ide = c.ide;
        ide.cUF = int(L.rCampo(tcInt, QStringLiteral("cUF")).toLongLong());
        ide.cNF = int(L.rCampo(tcInt, QStringLiteral("cNF")).toLongLong());
        ide.modelo = int(L.rCampo(tcInt, QStringLiteral("mod")).toLongLong());
        ide.nserieSAT = int(L.rCampo(tcInt, QStringLiteral("nserieSAT")).toLongLong());
        ide.nCFe = int(L.rCampo(tcInt, QStringLiteral("nCFe")).toLongLong());
        ide.SetdEmi(L.rCampo(tcDatCFe, QStringLiteral("dEmi")).toDouble());
        ide.SethEmi(L.rCampo(tcHorCFe, QStringLiteral("hEmi")).toDouble());
        ide.cDV = int(L.rCampo(tcInt, QStringLiteral("cDV")).toLongLong());
        ide.CNPJ = L.rCampo(tcEsp, QStringLiteral("CNPJ")).toString();
        ide.signAC = L.rCampo(tcStr, QStringLiteral("signAC")).toString();
        ide.assinaturaQRCODE = L.rCampo(tcStr, QStringLiteral("assinaturaQRCODE")).toString();
        ide.numeroCaixa = int(L.rCampo(tcInt, QStringLiteral("numeroCaixa")).toLongLong());
    }

    if (!L.rExtrai(1, QStringLiteral("emit")).isEmpty()) {
        c.Emit.CNPJ = L.rCampoCNPJCPF();
        c.Emit.xNome = L.rCampo(tcStr, QStringLiteral("xNome")).toString();
        c.Emit.xFant = L.rCampo(tcStr, QStringLiteral("xFant")).toString();
        c.Emit.IE = L.rCampo(tcStr, QStringLiteral("IE")).toString();
        c.Emit.IM = L.rCampo(tcStr, QStringLiteral("IM")).toString();
    }
    // The address is a group of level 2 inside emit: emit is taken again, then narrowed to
    // enderEmit, so that the reads below see the address alone.
    if (!L.rExtrai(1, QStringLiteral("emit")).isEmpty() && !L.rExtrai(2, QStringLiteral("enderEmit")).isEmpty()) {
        TenderEmit& a = c.Emit.EnderEmit;
        a.xLgr = L.rCampo(tcStr, QStringLiteral("xLgr")).toString();
        a.nro = L.rCampo(tcStr, QStringLiteral("nro")).toString();
        a.xCpl = L.rCampo(tcStr, QStringLiteral("xCpl")).toString();
        a.xBairro = L.rCampo(tcStr, QStringLiteral("xBairro")).toString();
        a.xMun = L.rCampo(tcStr, QStringLiteral("xMun")).toString();
        a.CEP = int(L.rCampo(tcInt, QStringLiteral("CEP")).toLongLong());
    }

    if (!L.rExtrai(1, QStringLiteral("dest")).isEmpty())
        c.Dest.CNPJCPF = L.rCampoCNPJCPF();

    if (!L.rExtrai(1, QStringLiteral("total")).isEmpty())
        c.Total.vCFe = Currency(L.rCampo(tcDe2, QStringLiteral("vCFe")).toDouble());

    if (!L.rExtrai(1, QStringLiteral("infAdic")).isEmpty()) {
        // Occurrences count from 1 and the first one not found ends the loop: two entries take
        // three extractions.
        for (int n = 1; !L.rExtrai(2, QStringLiteral("obsFisco"), QString(), n).isEmpty(); ++n) {
            TobsFiscoCollectionItem& o = c.InfAdic.obsFisco.Add();
            o.xCampo = L.rAtributo(QStringLiteral("xCampo")).toString();
            o.xTexto = L.rCampo(tcStr, QStringLiteral("xTexto")).toString();
        }
    }

    // The signature stands after the end of infCFe, so the search area goes back to the whole
    // text; it would otherwise still be the last group extracted.
    L.Grupo = texto;
    c.signature.URI = L.rAtributo(QStringLiteral("Reference URI=")).toString();
    c.signature.DigestValue = L.rCampo(tcStr, QStringLiteral("DigestValue")).toString();
    c.signature.SignatureValue = L.rCampo(tcStr, QStringLiteral("SignatureValue")).toString();
    c.signature.X509Certificate = L.rCampo(tcStr, QStringLiteral("X509Certificate")).toString();
    return true;
}

} // namespace dfeCFeCanc
