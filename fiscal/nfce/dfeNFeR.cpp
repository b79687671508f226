#include "fiscal/nfce/dfeNFeR.h"

#include "fiscal/sat/dfeCFeR.h"
#include "platform/sys/Exceptions.h"

#include <cstring>

namespace dfeNFe {

using dfeCFe::Moeda;

namespace {

QString N(const char* nome)
{
    return QString::fromLatin1(nome);
}

QString Txt(TLeitor& L, const char* tag)
{
    return L.rCampo(tcStr, N(tag)).toString();
}

QString Esp(TLeitor& L, const char* tag)
{
    return L.rCampo(tcEsp, N(tag)).toString();
}

int Int(TLeitor& L, const char* tag)
{
    return int(L.rCampo(tcInt, N(tag)).toLongLong());
}

// A number read as an integer, as the code text a converter takes (absent -> "0").
QString CodigoInt(TLeitor& L, const char* tag)
{
    return QString::number(L.rCampo(tcInt, N(tag)).toLongLong());
}

Currency Dec(TLeitor& L, TdfeTipoCampo tipo, const char* tag)
{
    return Moeda(L.rCampo(tipo, N(tag)));
}

double D10(TLeitor& L, const char* tag)
{
    return L.rCampo(tcDe10, N(tag)).toDouble();
}

TDateTime Data(TLeitor& L, TdfeTipoCampo tipo, const char* tag)
{
    return TDateTime(L.rCampo(tipo, N(tag)).toDouble());
}

template <typename E> E Codigo(E (*conv)(bool&, const QString&), const QString& s)
{
    bool ok = false;
    return conv(ok, s);
}

bool Achou(TLeitor& L, int nivel, const char* tag, int item = 1)
{
    return !L.rExtrai(nivel, N(tag), QString(), item).isEmpty();
}

qsizetype Posicao(const QByteArray& b, QByteArrayView s, qsizetype de = 0)
{
    if (de < 0 || de > b.size())
        return -1;
    const void* p = memmem(b.constData() + de, size_t(b.size() - de), s.data(), size_t(s.size()));
    return p ? qsizetype(static_cast<const char*>(p) - b.constData()) : -1;
}

// StrToInt: blanks around or anything but a whole number are a conversion error.
int Inteiro(const QString& s)
{
    bool ok = false;
    const int n = s.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return n;
}

const QByteArray kAbreItem = "<det nItem=";

} // namespace

TNFeR::TNFeR(TNFe* AOwner)
    : NFe(AOwner)
{
}

bool TNFeR::LerXml()
{
    TLeitor& L = Leitor;
    L.Grupo = L.Arquivo;
    FAspa = Posicao(L.Arquivo, "versao=\"") >= 0 ? '"' : '\'';

    const QString id = L.rAtributo(N("Id="), N("infNFe")).toString();
    NFe->infNFe.ID = id;
    bool digito = false;
    for (QChar c : id)
        digito = digito || c.isDigit();
    if (!digito)
        throw Exception(QStringLiteral("Não encontrei o atributo: Id"));

    QString v = L.rAtributo(N("versao="), N("infNFe")).toString().trimmed();
    v.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double versao = v.toDouble(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Não encontrei o atributo: versao"));
    // A text cut short (a file or an answer truncated on its way) changes nothing more.
    if (Posicao(L.Arquivo, "</infNFe>") < 0)
        throw Exception(QStringLiteral("XML da NF-e incompleto: falta o fechamento </infNFe>"));
    NFe->infNFe.SetVersao(versao);

    LerIde();
    LerEmit();
    LerAvulsa();
    LerDest();
    LerLocais();
    LerAutXML();
    LerDet();
    LerTotal();
    LerTransp();
    LerCobr();
    LerPag();
    LerInfAdic();
    LerExportaCompraCana();
    LerSignature();
    LerInfNFeSupl();
    LerProtNFe();
    return true;
}

void TNFeR::LerIde()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, "ide"))
        return;
    const bool de300 = NFe->infNFe.Versao() >= 3.00;
    TIde& i = NFe->Ide;
    i.cUF = Int(L, "cUF");
    i.cNF = Int(L, "cNF");
    if (i.cNF == 0)
        i.cNF = -2; // the key builder then keeps the code 0
    i.natOp = Txt(L, "natOp");
    i.indPag = Codigo(StrToIndpag, Txt(L, "indPag"));
    i.modelo = Int(L, "mod");
    i.serie = Int(L, "serie");
    i.nNF = Int(L, "nNF");
    if (de300) {
        i.dEmi = Data(L, tcDatHor, "dhEmi");
        i.dSaiEnt = Data(L, tcDatHor, "dhSaiEnt");
    } else {
        i.dEmi = Data(L, tcDat, "dEmi");
        i.dSaiEnt = Data(L, tcDat, "dSaiEnt");
        i.hSaiEnt = Data(L, tcHor, "hSaiEnt");
    }
    i.tpNF = Codigo(StrTotpNF, Txt(L, "tpNF"));
    if (de300)
        i.idDest = Codigo(StrToDestinoOperacao, Txt(L, "idDest"));
    i.cMunFG = Int(L, "cMunFG");
    i.tpImp = Codigo(StrToTpImp, Txt(L, "tpImp"));
    i.tpEmis = Codigo(StrToTpEmis, Txt(L, "tpEmis"));
    i.cDV = Int(L, "cDV");
    i.tpAmb = Codigo(StrToTpAmb, Txt(L, "tpAmb"));
    i.finNFe = Codigo(StrTofinNFe, Txt(L, "finNFe"));
    if (de300) {
        i.indFinal = Codigo(StrToConsumidorFinal, Txt(L, "indFinal"));
        i.indPres = Codigo(StrToPresencaComprador, Txt(L, "indPres"));
    }
    i.procEmi = Codigo(StrToprocEmi, Txt(L, "procEmi"));
    i.verProc = Txt(L, "verProc");
    i.dhCont = Data(L, tcDatHor, "dhCont");
    i.xJust = Txt(L, "xJust");

    i.NFref.Clear();
    for (int n = 1; Achou(L, 2, "NFref", n); ++n) {
        TNFrefCollectionItem& r = i.NFref.Add();
        r.refNFe = Esp(L, "refNFe");
        if (!Esp(L, "refNF").trimmed().isEmpty()) {
            r.RefNF.cUF = Int(L, "cUF");
            r.RefNF.AAMM = Esp(L, "AAMM");
            r.RefNF.CNPJ = Esp(L, "CNPJ");
            r.RefNF.modelo = Int(L, "mod");
            r.RefNF.serie = Int(L, "serie");
            r.RefNF.nNF = Int(L, "nNF");
        }
        if (!Esp(L, "refNFP").trimmed().isEmpty()) {
            r.RefNFP.cUF = Int(L, "cUF");
            r.RefNFP.AAMM = Esp(L, "AAMM");
            r.RefNFP.CNPJCPF = L.rCampoCNPJCPF();
            r.RefNFP.IE = Esp(L, "IE");
            r.RefNFP.modelo = CodigoInt(L, "mod");
            r.RefNFP.serie = Int(L, "serie");
            r.RefNFP.nNF = Int(L, "nNF");
        }
        r.refCTe = Esp(L, "refCTe");
        r.RefECF.modelo = Codigo(StrToECFModRef, Txt(L, "mod"));
        r.RefECF.nECF = Txt(L, "nECF");
        r.RefECF.nCOO = Txt(L, "nCOO");
    }
}

namespace {
template <typename Ender> void LerEndereco(TLeitor& L, Ender& e)
{
    e.xLgr = Txt(L, "xLgr");
    e.nro = Txt(L, "nro");
    e.xCpl = Txt(L, "xCpl");
    e.xBairro = Txt(L, "xBairro");
    e.cMun = Int(L, "cMun");
    e.xMun = Txt(L, "xMun");
    e.UF = Txt(L, "UF");
    e.CEP = Int(L, "CEP");
    e.cPais = Int(L, "cPais");
    if (e.cPais == 0)
        e.cPais = 1058;
    e.xPais = Txt(L, "xPais");
    if (e.xPais.isEmpty())
        e.xPais = QStringLiteral("BRASIL");
    e.fone = Txt(L, "fone");
}

template <typename Local> void LerLocal(TLeitor& L, Local& l)
{
    l.CNPJCPF = L.rCampoCNPJCPF();
    l.xLgr = Txt(L, "xLgr");
    l.nro = Txt(L, "nro");
    l.xCpl = Txt(L, "xCpl");
    l.xBairro = Txt(L, "xBairro");
    l.cMun = Int(L, "cMun");
    l.xMun = Txt(L, "xMun");
    l.UF = Txt(L, "UF");
}
} // namespace

void TNFeR::LerEmit()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, "emit"))
        return;
    TEmit& e = NFe->Emit;
    e.CNPJCPF = L.rCampoCNPJCPF();
    e.xNome = Txt(L, "xNome");
    e.xFant = Txt(L, "xFant");
    e.IE = Txt(L, "IE");
    e.IEST = Txt(L, "IEST");
    e.IM = Txt(L, "IM");
    e.CNAE = Txt(L, "CNAE");
    e.CRT = Codigo(StrToCRT, Txt(L, "CRT"));
    if (Achou(L, 2, "enderEmit"))
        LerEndereco(L, e.EnderEmit);
}

void TNFeR::LerAvulsa()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, "avulsa"))
        return;
    TAvulsa& a = NFe->Avulsa;
    a.CNPJ = Txt(L, "CNPJ");
    a.xOrgao = Txt(L, "xOrgao");
    a.matr = Txt(L, "matr");
    a.xAgente = Txt(L, "xAgente");
    a.fone = Txt(L, "fone");
    a.UF = Txt(L, "UF");
    a.nDAR = Txt(L, "nDAR");
    a.dEmi = Data(L, tcDat, "dEmi");
    a.vDAR = Dec(L, tcDe2, "vDAR");
    a.repEmi = Txt(L, "repEmi");
    a.dPag = Data(L, tcDat, "dPag");
}

void TNFeR::LerDest()
{
    TLeitor& L = Leitor;
    TDest& d = NFe->Dest;
    if (!Achou(L, 1, "dest")) {
        d.indIEDest = inNaoContribuinte;
        return;
    }
    const bool de300 = NFe->infNFe.Versao() >= 3.00;
    d.CNPJCPF = L.rCampoCNPJCPF();
    if (de300)
        d.idEstrangeiro = Txt(L, "idEstrangeiro");
    d.xNome = Txt(L, "xNome");
    if (de300)
        d.indIEDest = Codigo(StrToindIEDest, Txt(L, "indIEDest"));
    d.IE = Txt(L, "IE");
    d.ISUF = Txt(L, "ISUF");
    if (de300)
        d.IM = Txt(L, "IM");
    d.Email = Txt(L, "email");
    if (Achou(L, 2, "enderDest"))
        LerEndereco(L, d.EnderDest);
}

void TNFeR::LerLocais()
{
    TLeitor& L = Leitor;
    if (Achou(L, 1, "retirada"))
        LerLocal(L, NFe->Retirada);
    if (Achou(L, 1, "entrega"))
        LerLocal(L, NFe->Entrega);
}

void TNFeR::LerAutXML()
{
    TLeitor& L = Leitor;
    NFe->autXML.Clear();
    for (int n = 1; Achou(L, 1, "autXML", n); ++n)
        NFe->autXML.Add().CNPJCPF = L.rCampoCNPJCPF();
}

void TNFeR::LerDet()
{
    TLeitor& L = Leitor;
    const QByteArray documento = L.Arquivo;
    NFe->Det.Clear();

    const qsizetype inicio = Posicao(documento, kAbreItem);
    const qsizetype total = inicio < 0 ? -1 : Posicao(documento, "<total", inicio);
    QByteArray regiao = total < 0 ? QByteArray() : documento.mid(inicio, total - inicio);
    regiao.replace("\r\n", "");

    const QByteArray fecha = "</det>";
    qsizetype p = Posicao(regiao, kAbreItem);
    // On an error Arquivo keeps the item that failed.
    while (p >= 0) {
        const qsizetype f = Posicao(regiao, fecha, p);
        const qsizetype fim = f < 0 ? regiao.size() : f + fecha.size();
        const QByteArray item = regiao.mid(p, fim - p);
        L.Arquivo = "Item " + item;

        // The number between the quotes after nItem=.
        const qsizetype a = kAbreItem.size() + 1;
        const qsizetype b = item.indexOf(FAspa, a);
        const QString numero = QString::fromUtf8(b < 0 ? item.mid(a) : item.mid(a, b - a));
        Inteiro(numero);
        L.rExtrai(1, N("det nItem=") + QLatin1Char(FAspa) + numero + QLatin1Char(FAspa), N("det"));

        TDetCollectionItem& it = NFe->Det.Add();
        it.Prod.nItem = NFe->Det.Count(); // its place in the document, whatever the attribute says
        LerDetItem(it);
        p = Posicao(regiao, kAbreItem, fim);
    }
    L.Arquivo = documento;
    L.Grupo = documento;
}

void TNFeR::LerDetItem(TDetCollectionItem& it)
{
    TLeitor& L = Leitor;
    it.infAdProd = Txt(L, "infAdProd");

    L.rExtrai(2, N("prod"));
    TProd& p = it.Prod;
    p.cProd = Txt(L, "cProd");
    p.cEAN = Txt(L, "cEAN");
    p.xProd = Txt(L, "xProd");
    p.NCM = Txt(L, "NCM");
    p.CEST = Txt(L, "CEST");
    p.EXTIPI = Txt(L, "EXTIPI");
    p.CFOP = Esp(L, "CFOP");
    p.uCom = Txt(L, "uCom");
    p.qCom = Dec(L, tcDe4, "qCom");
    p.vUnCom = D10(L, "vUnCom");
    p.vProd = Dec(L, tcDe2, "vProd");
    p.cEANTrib = Txt(L, "cEANTrib");
    p.uTrib = Txt(L, "uTrib");
    p.qTrib = Dec(L, tcDe4, "qTrib");
    p.vUnTrib = D10(L, "vUnTrib");
    p.vFrete = Dec(L, tcDe2, "vFrete");
    p.vSeg = Dec(L, tcDe2, "vSeg");
    p.vDesc = Dec(L, tcDe2, "vDesc");
    p.vOutro = Dec(L, tcDe2, "vOutro");
    // Through the code table, so the writer's codes come back; a note without it counts.
    const QString indTot = Txt(L, "indTot").trimmed();
    p.IndTot = indTot.isEmpty() ? itSomaTotalNFe : Codigo(StrToindTot, indTot);
    p.xPed = Txt(L, "xPed");
    p.nItemPed = Txt(L, "nItemPed");
    p.nRECOPI = Txt(L, "nRECOPI");
    p.nFCI = Txt(L, "nFCI");
    LerDetProdListas(p);
    LerDetImposto(it);

    if (Achou(L, 2, "impostoDevol")) {
        it.pDevol = Dec(L, tcDe2, "pDevol");
        if (Achou(L, 3, "IPI"))
            it.vIPIDevol = Dec(L, tcDe2, "vIPIDevol");
    }
}

void TNFeR::LerDetProdListas(TProd& p)
{
    TLeitor& L = Leitor;
    p.NVE.Clear();
    for (int n = 1; Achou(L, 3, "NVE", n); ++n)
        p.NVE.Add().NVE = Txt(L, "NVE");

    p.DI.Clear();
    for (int n = 1; Achou(L, 3, "DI", n); ++n) {
        TDICollectionItem& d = p.DI.Add();
        d.nDi = Txt(L, "nDI");
        d.dDi = Data(L, tcDat, "dDI");
        d.xLocDesemb = Txt(L, "xLocDesemb");
        d.UFDesemb = Txt(L, "UFDesemb");
        d.dDesemb = Data(L, tcDat, "dDesemb");
        d.tpViaTransp = Codigo(StrToTipoViaTransp, CodigoInt(L, "tpViaTransp"));
        d.vAFRMM = Dec(L, tcDe2, "vAFRMM");
        d.tpIntermedio = Codigo(StrToTipoIntermedio, CodigoInt(L, "tpIntermedio"));
        d.CNPJ = L.rCampoCNPJCPF();
        d.UFTerceiro = Txt(L, "UFTerceiro");
        d.cExportador = Txt(L, "cExportador");
        d.adi.Clear();
        for (int k = 1; Achou(L, 4, "adi", k); ++k) {
            TAdiCollectionItem& a = d.adi.Add();
            a.nAdicao = Int(L, "nAdicao");
            a.nSeqAdi = Int(L, "nSeqAdic");
            a.cFabricante = Txt(L, "cFabricante");
            a.vDescDI = Dec(L, tcDe2, "vDescDI");
            a.nDraw = Txt(L, "nDraw");
        }
    }

    p.detExport.Clear();
    for (int n = 1; Achou(L, 3, "detExport", n); ++n) {
        TdetExportCollectionItem& d = p.detExport.Add();
        d.nDraw = Txt(L, "nDraw");
        L.rExtrai(4, N("exportInd"));
        d.nRE = Txt(L, "nRE");
        d.chNFe = Txt(L, "chNFe");
        d.qExport = Dec(L, tcDe4, "qExport");
    }

    p.rastro.Clear();
    for (int n = 1; Achou(L, 3, "rastro", n); ++n) {
        TrastroCollectionItem& r = p.rastro.Add();
        r.nLote = Txt(L, "nLote");
        r.qLote = Dec(L, tcDe3, "qLote");
        r.dFab = Data(L, tcDat, "dFab");
        r.dVal = Data(L, tcDat, "dVal");
    }

    if (Achou(L, 3, "veicProd"))
        LerDetVeicProd(p.veicProd);

    p.med.Clear();
    for (int n = 1; Achou(L, 3, "med", n); ++n) {
        TmedCollectionItem& m = p.med.Add();
        m.cProdANVISA = Txt(L, "cProdANVISA");
        m.nLote = Txt(L, "nLote");
        m.qLote = Dec(L, tcDe3, "qLote");
        m.dFab = Data(L, tcDat, "dFab");
        m.dVal = Data(L, tcDat, "dVal");
        m.vPMC = Dec(L, tcDe2, "vPMC");
    }

    p.arma.Clear();
    for (int n = 1; Achou(L, 3, "arma", n); ++n) {
        TarmaCollectionItem& a = p.arma.Add();
        a.tpArma = Codigo(StrTotpArma, Txt(L, "tpArma"));
        a.nSerie = Txt(L, "nSerie");
        a.nCano = Txt(L, "nCano");
        a.descr = Txt(L, "descr");
    }

    if (Achou(L, 3, "comb"))
        LerDetComb(p.comb);
}

void TNFeR::LerDetVeicProd(TveicProd& v)
{
    TLeitor& L = Leitor;
    v.tpOP = Codigo(StrTotpOP, Txt(L, "tpOp"));
    v.chassi = Txt(L, "chassi");
    v.cCor = Txt(L, "cCor");
    v.xCor = Txt(L, "xCor");
    v.pot = Txt(L, "pot");
    v.Cilin = Txt(L, "cilin");
    v.pesoL = Txt(L, "pesoL");
    v.pesoB = Txt(L, "pesoB");
    v.nSerie = Txt(L, "nSerie");
    v.tpComb = Txt(L, "tpComb");
    v.nMotor = Txt(L, "nMotor");
    v.CMT = Txt(L, "CMT");
    v.dist = Txt(L, "dist");
    v.anoMod = Int(L, "anoMod");
    v.anoFab = Int(L, "anoFab");
    v.tpPint = Txt(L, "tpPint");
    v.tpVeic = Int(L, "tpVeic");
    v.espVeic = Int(L, "espVeic");
    v.VIN = Txt(L, "VIN");
    v.condVeic = Codigo(StrTocondVeic, Txt(L, "condVeic"));
    v.cMod = Txt(L, "cMod");
    v.cCorDENATRAN = Txt(L, "cCorDENATRAN");
    v.lota = Int(L, "lota");
    v.tpRest = Int(L, "tpRest");
}

void TNFeR::LerDetComb(TComb& c)
{
    TLeitor& L = Leitor;
    c.cProdANP = Int(L, "cProdANP");
    c.pMixGN = Dec(L, tcDe4, "pMixGN");
    c.descANP = Txt(L, "descANP");
    c.pGLP = Dec(L, tcDe4, "pGLP");
    c.pGNn = Dec(L, tcDe4, "pGNn");
    c.pGNi = Dec(L, tcDe4, "pGNi");
    c.vPart = Dec(L, tcDe2, "vPart");
    c.CODIF = Esp(L, "CODIF");
    c.qTemp = Dec(L, tcDe4, "qTemp");
    // The first UFCons of the group (its own, else its ICMSCons's) for both fields.
    c.UFcons = Txt(L, "UFCons");
    c.ICMSCons.UFcons = c.UFcons;
    if (Achou(L, 4, "CIDE")) {
        c.CIDE.qBCProd = Dec(L, tcDe4, "qBCProd");
        c.CIDE.vAliqProd = Dec(L, tcDe4, "vAliqProd");
        c.CIDE.vCIDE = Dec(L, tcDe2, "vCIDE");
    }
    if (Achou(L, 4, "encerrante")) {
        c.encerrante.nBico = Int(L, "nBico");
        c.encerrante.nBomba = Int(L, "nBomba");
        c.encerrante.nTanque = Int(L, "nTanque");
        c.encerrante.vEncIni = Dec(L, tcDe3, "vEncIni");
        c.encerrante.vEncFin = Dec(L, tcDe3, "vEncFin");
    }
    if (Achou(L, 4, "ICMSComb")) {
        c.ICMS.vBCICMS = Dec(L, tcDe2, "vBCICMS");
        c.ICMS.vICMS = Dec(L, tcDe2, "vICMS");
        c.ICMS.vBCICMSST = Dec(L, tcDe2, "vBCICMSST");
        c.ICMS.vICMSST = Dec(L, tcDe2, "vICMSST");
    }
    if (Achou(L, 4, "ICMSInter")) {
        c.ICMSInter.vBCICMSSTDest = Dec(L, tcDe2, "vBCICMSSTDest");
        c.ICMSInter.vICMSSTDest = Dec(L, tcDe2, "vICMSSTDest");
    }
    if (Achou(L, 4, "ICMSCons")) {
        c.ICMSCons.vBCICMSSTCons = Dec(L, tcDe2, "vBCICMSSTCons");
        c.ICMSCons.vICMSSTCons = Dec(L, tcDe2, "vICMSSTCons");
        c.ICMSCons.UFcons = Txt(L, "UFCons");
    }
}

void TNFeR::LerDetImposto(TDetCollectionItem& it)
{
    TLeitor& L = Leitor;
    TImposto& im = it.Imposto;
    L.rExtrai(2, N("imposto"));
    im.vTotTrib = Dec(L, tcDe2, "vTotTrib");

    if (Achou(L, 3, "ICMS"))
        LerDetImpostoICMS(im.ICMS);

    if (Achou(L, 3, "ICMSUFDest")) {
        TICMSUFDest& u = im.ICMSUFDest;
        u.vBCUFDest = Dec(L, tcDe2, "vBCUFDest");
        u.vBCFCPUFDest = Dec(L, tcDe2, "vBCFCPUFDest");
        u.pFCPUFDest = Dec(L, tcDe2, "pFCPUFDest");
        u.pICMSUFDest = Dec(L, tcDe2, "pICMSUFDest");
        u.pICMSInter = Dec(L, tcDe2, "pICMSInter");
        u.pICMSInterPart = Dec(L, tcDe2, "pICMSInterPart");
        u.vFCPUFDest = Dec(L, tcDe2, "vFCPUFDest");
        u.vICMSUFDest = Dec(L, tcDe2, "vICMSUFDest");
        u.vICMSUFRemet = Dec(L, tcDe2, "vICMSUFRemet");
    }

    if (Achou(L, 3, "IPI")) {
        TIPI& i = im.IPI;
        i.clEnq = Txt(L, "clEnq");
        i.CNPJProd = Txt(L, "CNPJProd");
        i.cSelo = Txt(L, "cSelo");
        i.qSelo = Int(L, "qSelo");
        i.cEnq = Txt(L, "cEnq");
        i.CST = NFe->Ide.tpNF == tnEntrada ? ipi53 : ipi03;
        if (Achou(L, 3, "IPITrib")) {
            i.CST = Codigo(StrToCSTIPI, Txt(L, "CST"));
            i.vBC = Dec(L, tcDe2, "vBC");
            i.qUnid = Dec(L, tcDe4, "qUnid");
            i.vUnid = Dec(L, tcDe4, "vUnid");
            i.pIPI = Dec(L, tcDe2, "pIPI");
            i.vIPI = Dec(L, tcDe2, "vIPI");
        }
        if (Achou(L, 3, "IPINT"))
            i.CST = Codigo(StrToCSTIPI, Txt(L, "CST"));
    }

    if (Achou(L, 3, "II")) {
        im.II.vBc = Dec(L, tcDe2, "vBC");
        im.II.vDespAdu = Dec(L, tcDe2, "vDespAdu");
        im.II.vII = Dec(L, tcDe2, "vII");
        im.II.vIOF = Dec(L, tcDe2, "vIOF");
    }

    if (Achou(L, 3, "PIS")) {
        TPIS& p = im.PIS;
        p.CST = Codigo(StrToCSTPIS, Txt(L, "CST"));
        p.vBC = Dec(L, tcDe2, "vBC");
        p.pPIS = Dec(L, tcDe2, "pPIS");
        p.vPIS = Dec(L, tcDe2, "vPIS");
        p.qBCProd = Dec(L, tcDe4, "qBCProd");
        p.vAliqProd = Dec(L, tcDe4, "vAliqProd");
    }
    if (Achou(L, 3, "PISST")) {
        TPISST& p = im.PISST;
        p.vBc = Dec(L, tcDe2, "vBC");
        p.pPis = Dec(L, tcDe2, "pPIS");
        p.qBCProd = Dec(L, tcDe4, "qBCProd");
        p.vAliqProd = Dec(L, tcDe4, "vAliqProd");
        p.vPIS = Dec(L, tcDe2, "vPIS");
    }
    if (Achou(L, 3, "COFINS")) {
        TCOFINS& c = im.COFINS;
        c.CST = Codigo(StrToCSTCOFINS, Txt(L, "CST"));
        c.vBC = Dec(L, tcDe2, "vBC");
        c.pCOFINS = Dec(L, tcDe2, "pCOFINS");
        c.qBCProd = Dec(L, tcDe4, "qBCProd");
        c.vAliqProd = Dec(L, tcDe4, "vAliqProd");
        c.vCOFINS = Dec(L, tcDe2, "vCOFINS");
    }
    if (Achou(L, 3, "COFINSST")) {
        TCOFINSST& c = im.COFINSST;
        c.vBC = Dec(L, tcDe2, "vBC");
        c.pCOFINS = Dec(L, tcDe2, "pCOFINS");
        c.qBCProd = Dec(L, tcDe4, "qBCProd");
        c.vAliqProd = Dec(L, tcDe4, "vAliqProd");
        c.vCOFINS = Dec(L, tcDe2, "vCOFINS");
    }

    if (Achou(L, 3, "ISSQN")) {
        TISSQN& s = im.ISSQN;
        s.vBC = Dec(L, tcDe2, "vBC");
        s.vAliq = Dec(L, tcDe2, "vAliq");
        s.vISSQN = Dec(L, tcDe2, "vISSQN");
        s.cMunFG = Int(L, "cMunFG");
        s.cListServ = Txt(L, "cListServ");
        s.cSitTrib = Codigo(StrToISSQNcSitTrib, Txt(L, "cSitTrib"));
        s.vDeducao = Dec(L, tcDe2, "vDeducao");
        s.vOutro = Dec(L, tcDe2, "vOutro");
        s.vDescIncond = Dec(L, tcDe2, "vDescIncond");
        s.vDescCond = Dec(L, tcDe2, "vDescCond");
        s.vISSRet = Dec(L, tcDe2, "vISSRet");
        s.indISS = Codigo(StrToindISS, Txt(L, "indISS"));
        s.cServico = Txt(L, "cServico");
        s.cMun = Int(L, "cMun");
        s.cPais = Int(L, "cPais");
        s.nProcesso = Txt(L, "nProcesso");
        s.indIncentivo = Codigo(StrToindIncentivo, Txt(L, "indIncentivo"));
    }
}

void TNFeR::LerDetImpostoICMS(TICMS& c)
{
    // One record for every variant: each tag is looked for in the whole ICMS group.
    TLeitor& L = Leitor;
    c.orig = Codigo(StrToOrig, Txt(L, "orig"));
    c.CST = Codigo(StrToCSTICMS, Txt(L, "CST"));
    c.CSOSN = Codigo(StrToCSOSNIcms, CodigoInt(L, "CSOSN"));
    c.modBC = Codigo(StrTomodBC, Txt(L, "modBC"));
    c.pRedBC = Dec(L, tcDe2, "pRedBC");
    c.vBC = Dec(L, tcDe2, "vBC");
    c.pICMS = Dec(L, tcDe2, "pICMS");
    c.vICMSOp = Dec(L, tcDe2, "vICMSOp");
    c.pDif = Dec(L, tcDe4, "pDif");
    c.vICMSDif = Dec(L, tcDe2, "vICMSDif");
    c.vICMS = Dec(L, tcDe2, "vICMS");
    c.vBCFCP = Dec(L, tcDe2, "vBCFCP");
    c.pFCP = Dec(L, tcDe4, "pFCP");
    c.vFCP = Dec(L, tcDe2, "vFCP");
    c.modBCST = Codigo(StrTomodBCST, Txt(L, "modBCST"));
    c.pMVAST = Dec(L, tcDe2, "pMVAST");
    c.pRedBCST = Dec(L, tcDe2, "pRedBCST");
    c.vBCST = Dec(L, tcDe2, "vBCST");
    c.pICMSST = Dec(L, tcDe2, "pICMSST");
    c.vICMSST = Dec(L, tcDe2, "vICMSST");
    c.vBCFCPST = Dec(L, tcDe2, "vBCFCPST");
    c.pFCPST = Dec(L, tcDe4, "pFCPST");
    c.vFCPST = Dec(L, tcDe2, "vFCPST");
    c.UFST = Txt(L, "UFST");
    c.pBCOp = Dec(L, tcDe2, "pBCOp");
    c.vBCSTRet = Dec(L, tcDe2, "vBCSTRet");
    c.vICMSSTRet = Dec(L, tcDe2, "vICMSSTRet");
    c.vICMSDeson = Dec(L, tcDe2, "vICMSDeson");
    c.vBCFCPSTRet = Dec(L, tcDe2, "vBCFCPSTRet");
    c.pFCPSTRet = Dec(L, tcDe4, "pFCPSTRet");
    c.vFCPSTRet = Dec(L, tcDe2, "vFCPSTRet");
    c.pST = Dec(L, tcDe4, "pST");
    c.motDesICMS = Codigo(StrTomotDesICMS, Txt(L, "motDesICMS"));
    c.pCredSN = Dec(L, tcDe2, "pCredSN");
    c.vCredICMSSN = Dec(L, tcDe2, "vCredICMSSN");
    c.vBCSTDest = Dec(L, tcDe2, "vBCSTDest");
    c.vICMSSTDest = Dec(L, tcDe2, "vICMSSTDest");

    const Currency zero;
    if (!c.UFST.isEmpty() && c.CST == cst10)
        c.CST = cstPart10;
    else if (!c.UFST.isEmpty() && c.CST == cst90)
        c.CST = cstPart90;
    else if (c.CST == cst41 && (c.vBCSTRet > zero || c.vICMSSTRet > zero || c.vBCSTDest > zero || c.vICMSSTDest > zero))
        c.CST = cstRep41;
}

void TNFeR::LerTotal()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, "total"))
        return;
    const bool de300 = NFe->infNFe.Versao() >= 3.00;
    if (Achou(L, 2, "ICMSTot")) {
        TICMSTot& t = NFe->Total.ICMSTot;
        t.vBC = Dec(L, tcDe2, "vBC");
        t.vICMS = Dec(L, tcDe2, "vICMS");
        t.vICMSDeson = Dec(L, tcDe2, "vICMSDeson");
        t.vFCPUFDest = Dec(L, tcDe2, "vFCPUFDest");
        t.vICMSUFDest = Dec(L, tcDe2, "vICMSUFDest");
        t.vICMSUFRemet = Dec(L, tcDe2, "vICMSUFRemet");
        t.vFCP = Dec(L, tcDe2, "vFCP");
        t.vBCST = Dec(L, tcDe2, "vBCST");
        t.vST = Dec(L, tcDe2, "vST");
        t.vFCPST = Dec(L, tcDe2, "vFCPST");
        t.vFCPSTRet = Dec(L, tcDe2, "vFCPSTRet");
        t.vProd = Dec(L, tcDe2, "vProd");
        t.vFrete = Dec(L, tcDe2, "vFrete");
        t.vSeg = Dec(L, tcDe2, "vSeg");
        t.vDesc = Dec(L, tcDe2, "vDesc");
        t.vII = Dec(L, tcDe2, "vII");
        t.vIPI = Dec(L, tcDe2, "vIPI");
        t.vIPIDevol = Dec(L, tcDe2, "vIPIDevol");
        t.vPIS = Dec(L, tcDe2, "vPIS");
        t.vCOFINS = Dec(L, tcDe2, "vCOFINS");
        t.vOutro = Dec(L, tcDe2, "vOutro");
        t.vNF = Dec(L, tcDe2, "vNF");
        t.vTotTrib = Dec(L, tcDe2, "vTotTrib");
    }
    if (Achou(L, 2, "ISSQNtot")) {
        TISSQNtot& t = NFe->Total.ISSQNtot;
        t.vServ = Dec(L, tcDe2, "vServ");
        t.vBC = Dec(L, tcDe2, "vBC");
        t.vISS = Dec(L, tcDe2, "vISS");
        t.vPIS = Dec(L, tcDe2, "vPIS");
        t.vCOFINS = Dec(L, tcDe2, "vCOFINS");
        if (de300) {
            t.dCompet = Data(L, tcDat, "dCompet");
            t.vDeducao = Dec(L, tcDe2, "vDeducao");
            t.vOutro = Dec(L, tcDe2, "vOutro");
            t.vDescIncond = Dec(L, tcDe2, "vDescIncond");
            t.vDescCond = Dec(L, tcDe2, "vDescCond");
            t.vISSRet = Dec(L, tcDe2, "vISSRet");
            t.cRegTrib = Codigo(StrToRegTribISSQN, Txt(L, "cRegTrib"));
        }
    }
    if (Achou(L, 2, "retTrib")) {
        TretTrib& t = NFe->Total.retTrib;
        t.vRetPIS = Dec(L, tcDe2, "vRetPIS");
        t.vRetCOFINS = Dec(L, tcDe2, "vRetCOFINS");
        t.vRetCSLL = Dec(L, tcDe2, "vRetCSLL");
        t.vBCIRRF = Dec(L, tcDe2, "vBCIRRF");
        t.vIRRF = Dec(L, tcDe2, "vIRRF");
        t.vBCRetPrev = Dec(L, tcDe2, "vBCRetPrev");
        t.vRetPrev = Dec(L, tcDe2, "vRetPrev");
    }
}

namespace {
template <typename Veiculo> void LerVeiculo(TLeitor& L, Veiculo& v)
{
    v.placa = Txt(L, "placa");
    v.UF = Txt(L, "UF");
    v.RNTC = Txt(L, "RNTC");
}
} // namespace

void TNFeR::LerTransp()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, "transp"))
        return;
    TTransp& t = NFe->Transp;
    t.modFrete = Codigo(StrTomodFrete, Txt(L, "modFrete"));
    t.vagao = Txt(L, "vagao");
    t.balsa = Txt(L, "balsa");
    if (Achou(L, 2, "transporta")) {
        t.Transporta.CNPJCPF = L.rCampoCNPJCPF();
        t.Transporta.xNome = Txt(L, "xNome");
        t.Transporta.IE = Txt(L, "IE");
        t.Transporta.xEnder = Txt(L, "xEnder");
        t.Transporta.xMun = Txt(L, "xMun");
        t.Transporta.UF = Txt(L, "UF");
    }
    if (Achou(L, 2, "retTransp")) {
        t.retTransp.vServ = Dec(L, tcDe2, "vServ");
        t.retTransp.vBCRet = Dec(L, tcDe2, "vBCRet");
        t.retTransp.pICMSRet = Dec(L, tcDe2, "pICMSRet");
        t.retTransp.vICMSRet = Dec(L, tcDe2, "vICMSRet");
        t.retTransp.CFOP = Esp(L, "CFOP");
        t.retTransp.cMunFG = Inteiro(Txt(L, "cMunFG"));
    }
    if (Achou(L, 2, "veicTransp"))
        LerVeiculo(L, t.veicTransp);
    t.Reboque.Clear();
    for (int n = 1; Achou(L, 2, "reboque", n); ++n)
        LerVeiculo(L, t.Reboque.Add());
    t.Vol.Clear();
    for (int n = 1; Achou(L, 2, "vol", n); ++n) {
        TVolCollectionItem& v = t.Vol.Add();
        v.qVol = Int(L, "qVol");
        v.esp = Txt(L, "esp");
        v.marca = Txt(L, "marca");
        v.nVol = Txt(L, "nVol");
        v.pesoL = Dec(L, tcDe3, "pesoL");
        v.pesoB = Dec(L, tcDe3, "pesoB");
        for (int k = 1; Achou(L, 3, "lacres", k); ++k)
            v.Lacres.Add().nLacre = Txt(L, "nLacre");
    }
}

void TNFeR::LerCobr()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, "cobr"))
        return;
    TCobr& c = NFe->Cobr;
    if (Achou(L, 1, "fat")) {
        c.Fat.nFat = Txt(L, "nFat");
        c.Fat.vOrig = Dec(L, tcDe2, "vOrig");
        c.Fat.vDesc = Dec(L, tcDe2, "vDesc");
        c.Fat.vLiq = Dec(L, tcDe2, "vLiq");
    }
    c.Dup.Clear();
    for (int n = 1; Achou(L, 1, "dup", n); ++n) {
        TDupCollectionItem& d = c.Dup.Add();
        d.nDup = Txt(L, "nDup");
        d.dVenc = Data(L, tcDat, "dVenc");
        d.vDup = Dec(L, tcDe2, "vDup");
    }
}

void TNFeR::LerPag()
{
    TLeitor& L = Leitor;
    const double versao = NFe->infNFe.Versao();
    if (versao < 3.00)
        return;
    TpagCollection& pag = NFe->pag;
    pag.Clear();
    auto lerPagamento = [&](int nivelCartao) {
        TpagCollectionItem& p = pag.Add();
        p.tPag = Codigo(StrToFormaPagamento, Txt(L, "tPag"));
        p.vPag = Dec(L, tcDe2, "vPag");
        if (Achou(L, nivelCartao, "card")) {
            p.tpIntegra = Codigo(StrTotpIntegra, Txt(L, "tpIntegra"));
            p.CNPJ = Txt(L, "CNPJ");
            p.tBand = Codigo(StrToBandeiraCartao, Txt(L, "tBand"));
            p.cAut = Txt(L, "cAut");
        }
    };
    if (versao >= 4.00) {
        // One pag group: a payment per detPag and the one change.
        if (!Achou(L, 1, "pag"))
            return;
        pag.vTroco = Dec(L, tcDe2, "vTroco");
        for (int n = 1; Achou(L, 2, "detPag", n); ++n)
            lerPagamento(3);
        return;
    }
    for (int n = 1; Achou(L, 1, "pag", n); ++n)
        lerPagamento(2);
}

void TNFeR::LerInfAdic()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, "infAdic"))
        return;
    TInfAdic& a = NFe->InfAdic;
    a.infAdFisco = Txt(L, "infAdFisco");
    a.infCpl = Txt(L, "infCpl");
    a.obsCont.Clear();
    for (int n = 1; Achou(L, 2, "obsCont", n); ++n) {
        TobsContCollectionItem& o = a.obsCont.Add();
        o.xCampo = L.rAtributo(N("xCampo")).toString();
        o.xTexto = Txt(L, "xTexto");
    }
    a.obsFisco.Clear();
    for (int n = 1; Achou(L, 2, "obsFisco", n); ++n) {
        TobsFiscoCollectionItem& o = a.obsFisco.Add();
        o.xCampo = L.rAtributo(N("xCampo")).toString();
        o.xTexto = Txt(L, "xTexto");
    }
    a.procRef.Clear();
    for (int n = 1; Achou(L, 2, "procRef", n); ++n) {
        TprocRefCollectionItem& r = a.procRef.Add();
        r.nProc = Txt(L, "nProc");
        r.indProc = Codigo(StrToindProc, Txt(L, "indProc"));
    }
}

void TNFeR::LerExportaCompraCana()
{
    TLeitor& L = Leitor;
    if (Achou(L, 1, "exporta")) {
        TExporta& e = NFe->exporta;
        e.UFembarq = Txt(L, "UFEmbarq");
        e.xLocEmbarq = Txt(L, "xLocEmbarq");
        e.UFSaidaPais = Txt(L, "UFSaidaPais");
        e.xLocExporta = Txt(L, "xLocExporta");
        e.xLocDespacho = Txt(L, "xLocDespacho");
    }
    if (Achou(L, 1, "compra")) {
        NFe->compra.xNEmp = Txt(L, "xNEmp");
        NFe->compra.xPed = Txt(L, "xPed");
        NFe->compra.xCont = Txt(L, "xCont");
    }
    if (Achou(L, 1, "cana")) {
        TCana& c = NFe->cana;
        c.safra = Txt(L, "safra");
        c.ref = Txt(L, "ref");
        c.qTotMes = D10(L, "qTotMes");
        c.qTotAnt = D10(L, "qTotAnt");
        c.qTotGer = D10(L, "qTotGer");
        c.vFor = Dec(L, tcDe2, "vFor");
        c.vTotDed = Dec(L, tcDe2, "vTotDed");
        c.vLiqFor = Dec(L, tcDe2, "vLiqFor");
        c.fordia.Clear();
        for (int n = 1; Achou(L, 2, "forDia", n); ++n) {
            TForDiaCollectionItem& f = c.fordia.Add();
            f.dia = Inteiro(L.rAtributo(N("dia")).toString());
            f.qtde = D10(L, "qtde");
        }
        c.deduc.Clear();
        for (int n = 1; Achou(L, 2, "deduc", n); ++n) {
            TDeducCollectionItem& d = c.deduc.Add();
            d.xDed = Txt(L, "xDed");
            d.vDed = Dec(L, tcDe2, "vDed");
        }
    }
}

void TNFeR::LerSignature()
{
    TLeitor& L = Leitor;
    L.Grupo = L.Arquivo;
    TSignature& s = NFe->signature;
    s.URI = L.rAtributo(N("Reference URI=")).toString();
    s.DigestValue = Txt(L, "DigestValue");
    s.SignatureValue = Txt(L, "SignatureValue");
    s.X509Certificate = Txt(L, "X509Certificate");
}

void TNFeR::LerInfNFeSupl()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, "infNFeSupl"))
        return;
    QString q = Txt(L, "qrCode");
    const qsizetype a = q.indexOf(QLatin1String("<![CDATA["));
    if (a >= 0)
        q.remove(a, 9);
    const qsizetype b = q.indexOf(QLatin1String("]]>"));
    if (b >= 0)
        q.remove(b, 3);
    NFe->infNFeSupl.qrCode = q;
    NFe->infNFeSupl.urlChave = Txt(L, "urlChave");
}

void TNFeR::LerProtNFe()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, "protNFe"))
        return;
    TProcNFe& p = NFe->procNFe;
    p.tpAmb = Codigo(StrToTpAmb, Txt(L, "tpAmb"));
    p.verAplic = Txt(L, "verAplic");
    p.chNFe = Txt(L, "chNFe");
    p.dhRecbto = Data(L, tcDatHor, "dhRecbto");
    p.nProt = Txt(L, "nProt");
    p.digVal = Txt(L, "digVal");
    p.cStat = Int(L, "cStat");
    p.xMotivo = Txt(L, "xMotivo");
}

} // namespace dfeNFe
