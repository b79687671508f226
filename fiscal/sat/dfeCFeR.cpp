/*
 * Turns the text of a CF-e into the fields of a TCFe. LerXml drives it: it checks that the text is
 * whole, empties the lists, then calls one reader per group. The readers share one TLeitor as
 * their state: rExtrai cuts a group at a given level, and rCampo and rAtributo look in the group
 * last cut, so a reader takes a group's own leaves before cutting a deeper one. LerXml swaps
 * Leitor.Arquivo between the part before the items, each item and the part after them, so the
 * order of its calls matters.
 */
#include "fiscal/sat/dfeCFeR.h"

#include "fiscal/sat/dfeCFePisCofins.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/Exceptions.h"

#include <cmath>
#include <cstring>

namespace dfeCFe {

namespace {
// Position of s in b from de, -1 when absent: memmem, much quicker than QByteArray::indexOf
// over a whole document.
qsizetype Posicao(const QByteArray& b, QByteArrayView s, qsizetype de = 0)
{
    // A start below zero or past the end counts as not found; without this test the size handed to
    // memmem would wrap to a huge number. A start equal to the size is allowed and searches an
    // empty rest.
    if (de < 0 || de > b.size())
        return -1;
    const void* p = memmem(b.constData() + de, size_t(b.size() - de), s.data(), size_t(s.size()));
    // The offset counts from the start of b, not from de: looking for "ab" in "abcab" from 1 gives
    // 3.
    return p ? qsizetype(static_cast<const char*>(p) - b.constData()) : -1;
}

// Takes a comma or a point as the decimal mark, so "0,08" and "0.08" both give 0.08. Empty or
// unreadable text gives 0 with ok false, and LerInfCFe then leaves the old version in place.
double NumeroVersao(const QString& s, bool& ok)
{
    QString t = s.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = t.toDouble(&ok);
    return ok ? v : 0;
}

// Goes through 64 bits and narrows to int; a variant that cannot be converted gives 0.
int Inteiro(const QVariant& v)
{
    return int(v.toLongLong());
}

// StrToInt of the item number.
int NumeroItem(const QByteArray& texto)
{
    bool ok = false;
    const int n = texto.trimmed().toInt(&ok);
    // The size test refuses blanks around the digits: "12" passes, while "12 " has 3 bytes against
    // 2 once trimmed and raises. Empty text already fails in toInt.
    if (!ok || texto.trimmed().size() != texto.size())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(texto)));
    return n;
}
// Stops before the quote, so it finds items written with either kind. It is the only mark of an
// item's start, so nItem has to be the first attribute, one blank after det.
const QByteArray kAbreItem = "<det nItem=";
} // namespace

// Keeps the pointer without owning it: the TCFe must not be null and must outlive the calls, since
// the readers write straight through it.
TCFeR::TCFeR(TCFe* AOwner)
    : CFe(AOwner)
{
}

bool TCFeR::LerXml()
{
    TLeitor& L = Leitor;
    // The whole text is kept here because L.Arquivo is narrowed several times below and put back
    // at the end.
    const QByteArray texto = L.Arquivo;
    // A text cut short (an answer truncated on its way) changes nothing.
    if (Posicao(texto, "</CFe>") < 0)
        throw EConvertError(QStringLiteral("XML do CF-e incompleto: falta o fechamento </CFe>"));

    // One look at the versao attribute settles the quote for every item: versao='0.08' selects the
    // single quote, anything else the double one. LerDet needs it to find where an item number
    // ends.
    FAspa = Posicao(texto, "versao='") >= 0 ? '\'' : '"';
    // The writer puts nserieSAT in the full document only, so the tag tells the two forms apart: a
    // full document starts from an emptied TCFe, while the application's part is read over the
    // values already there.
    if (Posicao(texto, "<nserieSAT>") >= 0)
        CFe->Clear();
    // Reading a document replaces its lists, whatever form it has.
    CFe->Det.Clear();
    // The qualified call runs the collection base's Clear and not one that the class of Pagto may
    // declare. vTroco is a field beside the items, and LerPagto sets it when it finds the group.
    CFe->Pagto.TColecao<TMPCollectionItem>::Clear();
    CFe->InfAdic.obsFisco.Clear();

    // Runs first, while L.Arquivo is still the whole text, and sets the layout version that
    // LerDetProd tests before it reads CEST.
    LerInfCFe();

    // The item area: from the first item up to the totals. The groups before it and after it
    // are cut from their own part of the text (the same groups, without scanning the items
    // again for each of them).
    const qsizetype inicio = Posicao(texto, kAbreItem);
    // Without items there is no area to bound: inicio is -1, LerDet's loop does not start, and the
    // readers before and after it both get the whole text.
    const qsizetype total = inicio < 0 ? -1 : Posicao(texto, "<total");
    // With the first item at 900 and the totals at 5000 the area is [900, 5000). If no totals
    // follow the first item, the area is empty and the last part begins at that item.
    const qsizetype fimArea = total > inicio ? total : inicio;
    L.Arquivo = inicio < 0 ? texto : texto.left(inicio);
    LerIde();
    LerEmit();
    LerEnderEmit();
    LerDest();
    LerEntrega();
    LerDet(texto, inicio, fimArea);
    // Has to follow LerDet, which leaves L.Arquivo holding the last item it read.
    L.Arquivo = inicio < 0 ? texto : texto.mid(fimArea);
    LerTotal();
    LerPagto();
    LerInfAdic();
    LerSignature();
    // Gives the reader its whole text back, so that another LerXml starts from the full document.
    L.Arquivo = texto;
    return true;
}

void TCFeR::LerInfCFe()
{
    TLeitor& L = Leitor;
    if (L.rExtrai(1, QStringLiteral("infCFe")).isEmpty())
        return;
    TInfCFe& inf = CFe->infCFe;
    // Raising the case first lets one removal cover "CFe", "cfe" and "CFE": "CFe3519" becomes
    // "3519". The writer puts the prefix back.
    inf.ID = L.rAtributo(QStringLiteral("Id")).toString().toUpper().remove(QStringLiteral("CFE"));
    bool ok = false;
    double v = NumeroVersao(L.rAtributo(QStringLiteral("versao")).toString(), ok);
    // A version that is absent or unreadable leaves the old one. The application's part carries
    // versaoDadosEnt only, so versao and versaoSB survive reading it.
    if (ok)
        inf.versao = v;
    // Leading zeros go with the conversion, "010100" becoming 10100; the writer pads the number
    // back to six digits.
    const int sb = L.rAtributo(QStringLiteral("versaoSB")).toString().trimmed().toInt(&ok);
    if (ok)
        inf.versaoSB = sb;
    v = NumeroVersao(L.rAtributo(QStringLiteral("versaoDadosEnt")).toString(), ok);
    if (ok)
        inf.versaoDadosEnt = v;
}

void TCFeR::LerIde()
{
    TLeitor& L = Leitor;
    if (L.rExtrai(1, QStringLiteral("ide")).isEmpty())
        return;
    Tide& ide = CFe->ide;
    ide.cUF = Inteiro(L.rCampo(tcInt, QStringLiteral("cUF")));
    ide.cNF = Inteiro(L.rCampo(tcInt, QStringLiteral("cNF")));
    ide.modelo = Inteiro(L.rCampo(tcInt, QStringLiteral("mod")));
    ide.nserieSAT = Inteiro(L.rCampo(tcInt, QStringLiteral("nserieSAT")));
    ide.nCFe = Inteiro(L.rCampo(tcInt, QStringLiteral("nCFe")));
    ide.SetdEmi(L.rCampo(tcDatCFe, QStringLiteral("dEmi")).toDouble());
    ide.SethEmi(L.rCampo(tcHorCFe, QStringLiteral("hEmi")).toDouble());
    ide.cDV = Inteiro(L.rCampo(tcInt, QStringLiteral("cDV")));
    bool ok = false;
    ide.tpAmb = StrToTpAmb(ok, L.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
    ide.CNPJ = L.rCampo(tcEsp, QStringLiteral("CNPJ")).toString();
    ide.signAC = L.rCampo(tcStr, QStringLiteral("signAC")).toString();
    ide.assinaturaQRCODE = L.rCampo(tcStr, QStringLiteral("assinaturaQRCODE")).toString();
    ide.numeroCaixa = Inteiro(L.rCampo(tcInt, QStringLiteral("numeroCaixa")));
}

void TCFeR::LerEmit()
{
    TLeitor& L = Leitor;
    if (L.rExtrai(1, QStringLiteral("emit")).isEmpty())
        return;
    TEmit& e = CFe->Emit;
    // Keeps what the emitter already has when the tag is absent or blank. Only the test trims; the
    // value is stored as it was read.
    auto manter = [](QString& campo, const QString& lido) {
        if (!lido.trimmed().isEmpty())
            campo = lido;
    };
    manter(e.CNPJ, L.rCampoCNPJCPF());
    manter(e.xNome, L.rCampo(tcStr, QStringLiteral("xNome")).toString());
    manter(e.xFant, L.rCampo(tcStr, QStringLiteral("xFant")).toString());
    manter(e.IE, L.rCampo(tcStr, QStringLiteral("IE")).toString());
    manter(e.IM, L.rCampo(tcStr, QStringLiteral("IM")).toString());
    bool ok = false;
    QString s = L.rCampo(tcStr, QStringLiteral("cRegTrib")).toString();
    // Empty text never reaches the converter, so the earlier regime stays. This matters because
    // the writer puts cRegTrib in the full document only, yet chooses the tax groups by it. The
    // two codes below follow the same rule.
    if (!s.isEmpty())
        e.cRegTrib = StrToRegTrib(ok, s);
    s = L.rCampo(tcStr, QStringLiteral("cRegTribISSQN")).toString();
    if (!s.isEmpty())
        e.cRegTribISSQN = StrToRegTribISSQN(ok, s);
    s = L.rCampo(tcStr, QStringLiteral("indRatISSQN")).toString();
    if (!s.isEmpty())
        e.indRatISSQN = StrToindRatISSQN(ok, s);
}

void TCFeR::LerEnderEmit()
{
    TLeitor& L = Leitor;
    // The emit group is cut again so that the level 2 cut looks for enderEmit inside it. Once the
    // address is found its fields are all assigned, without the blank test of LerEmit.
    if (L.rExtrai(1, QStringLiteral("emit")).isEmpty() || L.rExtrai(2, QStringLiteral("enderEmit")).isEmpty())
        return;
    TenderEmit& a = CFe->Emit.EnderEmit;
    a.xLgr = L.rCampo(tcStr, QStringLiteral("xLgr")).toString();
    a.nro = L.rCampo(tcStr, QStringLiteral("nro")).toString();
    a.xCpl = L.rCampo(tcStr, QStringLiteral("xCpl")).toString();
    a.xBairro = L.rCampo(tcStr, QStringLiteral("xBairro")).toString();
    a.xMun = L.rCampo(tcStr, QStringLiteral("xMun")).toString();
    a.CEP = Inteiro(L.rCampo(tcInt, QStringLiteral("CEP")));
}

void TCFeR::LerDest()
{
    TLeitor& L = Leitor;
    if (L.rExtrai(1, QStringLiteral("dest")).isEmpty())
        return;
    CFe->Dest.CNPJCPF = L.rCampoCNPJCPF();
    CFe->Dest.xNome = L.rCampo(tcStr, QStringLiteral("xNome")).toString();
}

void TCFeR::LerEntrega()
{
    TLeitor& L = Leitor;
    if (L.rExtrai(1, QStringLiteral("entrega")).isEmpty())
        return;
    TEntrega& e = CFe->Entrega;
    e.xLgr = L.rCampo(tcStr, QStringLiteral("xLgr")).toString();
    e.nro = L.rCampo(tcStr, QStringLiteral("nro")).toString();
    e.xCpl = L.rCampo(tcStr, QStringLiteral("xCpl")).toString();
    e.xBairro = L.rCampo(tcStr, QStringLiteral("xBairro")).toString();
    e.xMun = L.rCampo(tcStr, QStringLiteral("xMun")).toString();
    e.UF = L.rCampo(tcStr, QStringLiteral("UF")).toString();
}

void TCFeR::LerDet(const QByteArray& texto, qsizetype inicio, qsizetype fimArea)
{
    // Each item is cut out of the text and read on its own.
    TLeitor& L = Leitor;
    const QByteArray fecha = "</det>";
    qsizetype p = inicio;
    // Ends when no item is left (p is -1) or when the next match lies beyond the area.
    while (p >= 0 && p < fimArea) {
        const qsizetype f = Posicao(texto, fecha, p);
        // An item whose closing tag is missing or ends past the area is cut at the area's end. The
        // tag has 6 bytes: with fimArea 5000, a tag at 4990 ends the item at 4996, one at 4996
        // would reach 5002 and gives 5000.
        const qsizetype fimItem = (f < 0 || f + fecha.size() > fimArea) ? fimArea : f + fecha.size();
        const QByteArray item = texto.mid(p, fimItem - p);
        L.Arquivo = "Item " + item;

        // Skips the 6 characters of nItem= and the quote. In <det nItem="12"> the name is at 5, so
        // a is 12, the closing quote is at 14 and the 2 characters between them are the number.
        const qsizetype a = item.indexOf("nItem=") + 7;
        const qsizetype b = item.indexOf(FAspa, a);
        const QByteArray numeroTexto = b < 0 ? item.mid(a) : item.mid(a, b - a);
        // Converted before the item is added, so a bad number raises without leaving an empty item
        // in the list.
        const int numero = NumeroItem(numeroTexto);

        // The opening text includes the number exactly as written, quotes and all, so the closing
        // name has to be given apart.
        L.rExtrai(1,
            QStringLiteral("det nItem=") + QLatin1Char(FAspa) + QString::fromUtf8(numeroTexto) + QLatin1Char(FAspa),
            QStringLiteral("det"));
        TDetCollectionItem& it = CFe->Det.Add();
        it.nItem = numero;
        // Read while the det group is the current one; LerDetProd cuts prod and would hide this
        // leaf.
        it.infAdProd = L.rCampo(tcStr, QStringLiteral("infAdProd")).toString();
        LerDetProd(it.Prod);
        LerDetImposto(it.Imposto);

        // Searching from the end of this item, not from p, is what moves the loop on.
        p = Posicao(texto, kAbreItem, fimItem);
    }
}

void TCFeR::LerDetProd(TProd& pr)
{
    TLeitor& L = Leitor;
    L.rExtrai(2, QStringLiteral("prod"));
    pr.cProd = L.rCampo(tcStr, QStringLiteral("cProd")).toString();
    pr.cEAN = L.rCampo(tcStr, QStringLiteral("cEAN")).toString();
    pr.xProd = L.rCampo(tcStr, QStringLiteral("xProd")).toString();
    pr.NCM = L.rCampo(tcStr, QStringLiteral("NCM")).toString();
    if (VersaoAoMenos(CFe->infCFe.versao, 0.08))
        pr.CEST = L.rCampo(tcStr, QStringLiteral("CEST")).toString();
    pr.CFOP = L.rCampo(tcEsp, QStringLiteral("CFOP")).toString();
    pr.uCom = L.rCampo(tcStr, QStringLiteral("uCom")).toString();
    pr.qCom = Moeda(L.rCampo(tcDe4, QStringLiteral("qCom")));
    pr.vUnCom = L.rCampo(tcDe10, QStringLiteral("vUnCom")).toDouble();
    // The price is read again as text because the number loses its count of decimals: "5.790" and
    // "5.79" are the same double.
    const QString unitario = L.rCampo(tcStr, QStringLiteral("vUnCom")).toString().trimmed();
    pr.vProd = Moeda(L.rCampo(tcDe2, QStringLiteral("vProd")));
    bool ok = false;
    pr.indRegra = StrToindRegra(ok, L.rCampo(tcStr, QStringLiteral("indRegra")).toString());
    pr.vDesc = Moeda(L.rCampo(tcDe2, QStringLiteral("vDesc")));
    pr.vOutro = Moeda(L.rCampo(tcDe2, QStringLiteral("vOutro")));
    pr.vItem = Moeda(L.rCampo(tcDe2, QStringLiteral("vItem")));
    pr.vRatDesc = Moeda(L.rCampo(tcDe2, QStringLiteral("vRatDesc")));
    pr.vRatAcr = Moeda(L.rCampo(tcDe2, QStringLiteral("vRatAcr")));
    // Any item may be cut; fuel is the one cut with a price of three decimals.
    pr.Truncado = pr.indRegra == irTruncamento;
    const qsizetype ponto = unitario.indexOf(u'.');
    // "5.789" has its point at 1 and 5 characters, so 5 - 1 - 1 = 3 decimals, and a truncated item
    // is taken as fuel. "12.50" gives 2 and is not. GerarDetProd goes the other way, from the
    // flags to the rule and the decimals.
    pr.EhCombustivel = pr.Truncado && ponto >= 0 && unitario.size() - ponto - 1 == 3;
    // Occurrences count from 1, and the first empty cut ends the loop.
    for (int n = 1; !L.rExtrai(3, QStringLiteral("obsFiscoDet"), QString(), n).isEmpty(); ++n) {
        TobsFiscoDetCollectionItem& o = pr.obsFiscoDet.Add();
        o.xCampoDet = L.rAtributo(QStringLiteral("xCampoDet")).toString();
        o.xTextoDet = L.rCampo(tcStr, QStringLiteral("xTextoDet")).toString();
    }
}

void TCFeR::LerDetImposto(TImposto& im)
{
    TLeitor& L = Leitor;
    L.rExtrai(2, QStringLiteral("imposto"));
    // Taken before the calls below, each of which cuts its own level 3 group out of imposto.
    im.vItem12741 = Moeda(L.rCampo(tcDe2, QStringLiteral("vItem12741")));
    LerDetImpostoICMS(im.ICMS);
    LerDetImpostoPIS(im);
    LerDetImpostoCOFINS(im);
    LerDetImpostoISSQN(im.ISSQN);
}

void TCFeR::LerDetImpostoICMS(TICMS& c)
{
    TLeitor& L = Leitor;
    if (L.rExtrai(3, QStringLiteral("ICMS")).isEmpty())
        return;
    bool ok = false;
    // The leaves are read straight from the ICMS group, so the inner group's name (ICMS00,
    // ICMSSN102 and so on) does not have to be known.
    c.orig = StrToOrig(ok, L.rCampo(tcStr, QStringLiteral("Orig")).toString());
    c.CST = StrToCSTICMS(ok, L.rCampo(tcStr, QStringLiteral("CST")).toString());
    c.CSOSN = StrToCSOSNIcms(ok, QString::number(L.rCampo(tcInt, QStringLiteral("CSOSN")).toLongLong()));
    c.pICMS = Moeda(L.rCampo(tcDe2, QStringLiteral("pICMS")));
    c.vICMS = Moeda(L.rCampo(tcDe2, QStringLiteral("vICMS")));
}

void TCFeR::LerDetImpostoPIS(TImposto& im)
{
    LerFamilia(
        kFamiliaPIS,
        [&im](const TValoresPisCofins& v) {
            bool ok = false;
            // The values are matched to the fields of TPIS by position, and five of them are
            // Currency, so a swap would still compile. The orders differ between the types: PISST
            // takes Valor last.
            im.PIS = { StrToCSTPIS(ok, v.CST), v.vBC, v.Aliquota, v.Valor, v.qBCProd, v.vAliqProd };
        },
        [&im](const TValoresPisCofins& v) {
            im.PISST = { v.vBC, v.Aliquota, v.qBCProd, v.vAliqProd, v.Valor };
        });
}

void TCFeR::LerDetImpostoCOFINS(TImposto& im)
{
    LerFamilia(
        kFamiliaCOFINS,
        [&im](const TValoresPisCofins& v) {
            bool ok = false;
            // Unlike TPIS, this type takes vAliqProd before qBCProd.
            im.COFINS = { StrToCSTCOFINS(ok, v.CST), v.vBC, v.Aliquota, v.Valor, v.vAliqProd, v.qBCProd };
        },
        [&im](const TValoresPisCofins& v) {
            im.COFINSST = { v.vBC, v.Aliquota, v.qBCProd, v.vAliqProd, v.Valor };
        });
}

void TCFeR::LerFamilia(const TFamiliaPisCofins& f, const std::function<void(const TValoresPisCofins&)>& Grupo,
    const std::function<void(const TValoresPisCofins&)>& GrupoST)
{
    // Each group read only when found; a group name is matched whole, so PIS never takes PISST.
    TLeitor& L = Leitor;
    // The first filler has to run before the second cut, because LerPisCofins reads from the group
    // last cut.
    if (!L.rExtrai(3, QString::fromLatin1(f.Grupo)).isEmpty())
        Grupo(LerPisCofins(L, f));
    if (!L.rExtrai(3, QString::fromLatin1(f.GrupoST)).isEmpty())
        GrupoST(LerPisCofins(L, f));
}

void TCFeR::LerDetImpostoISSQN(TISSQN& c)
{
    TLeitor& L = Leitor;
    if (L.rExtrai(3, QStringLiteral("ISSQN")).isEmpty())
        return;
    bool ok = false;
    c.vDeducISSQN = Moeda(L.rCampo(tcDe2, QStringLiteral("vDeducISSQN")));
    c.vBC = Moeda(L.rCampo(tcDe2, QStringLiteral("vBC")));
    c.vAliq = Moeda(L.rCampo(tcDe2, QStringLiteral("vAliq")));
    c.vISSQN = Moeda(L.rCampo(tcDe2, QStringLiteral("vISSQN")));
    c.cMunFG = Inteiro(L.rCampo(tcInt, QStringLiteral("cMunFG")));
    c.cListServ = L.rCampo(tcStr, QStringLiteral("cListServ")).toString();
    c.cServTribMun = L.rCampo(tcStr, QStringLiteral("cServTribMun")).toString();
    // The writer chooses between ICMS and ISSQN by this field: above zero means a service.
    c.cNatOp = Inteiro(L.rCampo(tcInt, QStringLiteral("cNatOp")));
    c.indIncFisc = StrToindIncentivo(ok, QString::number(L.rCampo(tcInt, QStringLiteral("indIncFisc")).toLongLong()));
}

void TCFeR::LerTotal()
{
    TLeitor& L = Leitor;
    if (L.rExtrai(1, QStringLiteral("total")).isEmpty())
        return;
    TTotal& t = CFe->Total;
    // Both leaves are read before the subgroups are cut. ICMSTot and ISSQNtot repeat names such as
    // vPIS and vCOFINS, so those are read only after the cut of their own group.
    t.vCFe = Moeda(L.rCampo(tcDe2, QStringLiteral("vCFe")));
    t.vCFeLei12741 = Moeda(L.rCampo(tcDe2, QStringLiteral("vCFeLei12741")));
    if (!L.rExtrai(2, QStringLiteral("ICMSTot")).isEmpty()) {
        TICMSTot& c = t.ICMSTot;
        c.vICMS = Moeda(L.rCampo(tcDe2, QStringLiteral("vICMS")));
        c.vProd = Moeda(L.rCampo(tcDe2, QStringLiteral("vProd")));
        c.vDesc = Moeda(L.rCampo(tcDe2, QStringLiteral("vDesc")));
        c.vPIS = Moeda(L.rCampo(tcDe2, QStringLiteral("vPIS")));
        c.vCOFINS = Moeda(L.rCampo(tcDe2, QStringLiteral("vCOFINS")));
        c.vPISST = Moeda(L.rCampo(tcDe2, QStringLiteral("vPISST")));
        c.vCOFINSST = Moeda(L.rCampo(tcDe2, QStringLiteral("vCOFINSST")));
        c.vOutro = Moeda(L.rCampo(tcDe2, QStringLiteral("vOutro")));
    }
    if (!L.rExtrai(2, QStringLiteral("ISSQNtot")).isEmpty()) {
        TISSQNtot& c = t.ISSQNtot;
        c.vBC = Moeda(L.rCampo(tcDe2, QStringLiteral("vBC")));
        c.vISS = Moeda(L.rCampo(tcDe2, QStringLiteral("vISS")));
        c.vPIS = Moeda(L.rCampo(tcDe2, QStringLiteral("vPIS")));
        c.vCOFINS = Moeda(L.rCampo(tcDe2, QStringLiteral("vCOFINS")));
        c.vPISST = Moeda(L.rCampo(tcDe2, QStringLiteral("vPISST")));
        c.vCOFINSST = Moeda(L.rCampo(tcDe2, QStringLiteral("vCOFINSST")));
    }
    if (!L.rExtrai(2, QStringLiteral("DescAcrEntr")).isEmpty()) {
        t.DescAcrEntr.vDescSubtot = Moeda(L.rCampo(tcDe2, QStringLiteral("vDescSubtot")));
        t.DescAcrEntr.vAcresSubtot = Moeda(L.rCampo(tcDe2, QStringLiteral("vAcresSubtot")));
    }
}

void TCFeR::LerPagto()
{
    TLeitor& L = Leitor;
    if (L.rExtrai(1, QStringLiteral("pgto")).isEmpty())
        return;
    // Read before the loop, since each MP cut replaces pgto as the current group.
    CFe->Pagto.vTroco = Moeda(L.rCampo(tcDe2, QStringLiteral("vTroco")));
    for (int n = 1; !L.rExtrai(1, QStringLiteral("MP"), QString(), n).isEmpty(); ++n) {
        TMPCollectionItem& mp = CFe->Pagto.Add();
        bool ok = false;
        mp.cMP = StrToCodigoMP(ok, L.rCampo(tcStr, QStringLiteral("cMP")).toString());
        mp.vMP = Moeda(L.rCampo(tcDe2, QStringLiteral("vMP")));
        mp.cAdmC = Inteiro(L.rCampo(tcInt, QStringLiteral("cAdmC")));
    }
}

void TCFeR::LerInfAdic()
{
    TLeitor& L = Leitor;
    if (L.rExtrai(1, QStringLiteral("infAdic")).isEmpty())
        return;
    // Taken before the obsFisco cuts below replace infAdic as the current group.
    CFe->InfAdic.infCpl = L.rCampo(tcStr, QStringLiteral("infCpl")).toString();
    for (int n = 1; !L.rExtrai(2, QStringLiteral("obsFisco"), QString(), n).isEmpty(); ++n) {
        TobsFiscoCollectionItem& o = CFe->InfAdic.obsFisco.Add();
        o.xCampo = L.rAtributo(QStringLiteral("xCampo")).toString();
        o.xTexto = L.rCampo(tcStr, QStringLiteral("xTexto")).toString();
    }
}

void TCFeR::LerSignature()
{
    // After the document's groups, in the whole text left.
    TLeitor& L = Leitor;
    // Makes the whole remaining text the current group, so the reads below work without an
    // rExtrai. There is no presence test here: the four fields are assigned on every reading.
    L.Grupo = L.Arquivo;
    TSignature& s = CFe->signature;
    s.URI = L.rAtributo(QStringLiteral("Reference URI=")).toString();
    s.DigestValue = L.rCampo(tcStr, QStringLiteral("DigestValue")).toString();
    s.SignatureValue = L.rCampo(tcStr, QStringLiteral("SignatureValue")).toString();
    s.X509Certificate = L.rCampo(tcStr, QStringLiteral("X509Certificate")).toString();
}

} // namespace dfeCFe
