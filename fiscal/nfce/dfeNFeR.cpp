/*
 * Reads the XML text of a note into the TNFe tree. LerXml checks the Id, the version and the
 * closing of infNFe, then calls one method after another for the groups. They share one Leitor:
 * Achou extracts a group at a level, searching Arquivo for level 1 and the text of the level above
 * for deeper ones, and the small helpers read tags from Grupo, the group extracted last. A group's
 * own fields must therefore be read before its sub-groups are looked for. LerXml swaps Arquivo
 * between calls, and the version and Ide.tpNF must be set before the groups that depend on them.
 */
#include "fiscal/nfce/dfeNFeR.h"

#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <QRegularExpression>
#include <cstring>

namespace dfeNFe {

namespace {

// Like the helpers after it, this reads from whichever group was extracted last; after a failed
// Achou that group is empty, so the caller has to test the result of Achou first.
QString Txt(TLeitor& L, const QString& tag)
{
    return L.rCampo(tcStr, tag).toString();
}

QString Esp(TLeitor& L, const QString& tag)
{
    return L.rCampo(tcEsp, tag).toString();
}

int Int(TLeitor& L, const QString& tag)
{
    // An absent tag gives 0 and no error, unlike Inteiro below. The cast narrows to 32 bits, which
    // holds any number of up to nine digits.
    return int(L.rCampo(tcInt, tag).toLongLong());
}

// A number read as an integer, as the code text a converter takes (absent -> "0").
QString CodigoInt(TLeitor& L, const QString& tag)
{
    // Going through a number drops leading zeros: "01" reaches the converter as "1". Use it only
    // with converters whose codes have none.
    return QString::number(L.rCampo(tcInt, tag).toLongLong());
}

Currency Dec(TLeitor& L, TdfeTipoCampo tipo, const QString& tag)
{
    return Moeda(L.rCampo(tipo, tag));
}

double D10(TLeitor& L, const QString& tag)
{
    // Unit prices and the sugar cane quantities stay in double because they may have up to ten
    // decimals.
    return L.rCampo(tcDe10, tag).toDouble();
}

TDateTime Data(TLeitor& L, TdfeTipoCampo tipo, const QString& tag)
{
    // The moment travels as a day number. A value that is no number becomes 0, the zero moment
    // that the tree takes as "none".
    return TDateTime(L.rCampo(tipo, tag).toDouble());
}

// The "+hh:mm" / "-hh:mm" that ends a moment, or empty.
QString Fuso(TLeitor& L, const QString& tag)
{
    const QString texto = L.rCampo(tcStr, tag).toString().trimmed();
    static const QRegularExpression kFuso(QStringLiteral("[+-]\\d\\d:\\d\\d$"));
    // "2015-03-01T10:20:30" has 19 characters and no offset, so only a longer text can end in one:
    // "2015-03-01T10:20:30-03:00" gives "-03:00". A moment ending in "Z" gives an empty text,
    // which leaves the choice of zone to the writer.
    return texto.size() > 19 && kFuso.match(texto).hasMatch() ? texto.right(6) : QString();
}

template <typename E> E Codigo(E (*conv)(bool&, const QString&), const QString& s)
{
    // The converter's success flag is dropped on purpose of the signature: an unknown or empty
    // code does not stop the reading, and the field takes whatever value the converter returns for
    // it.
    bool ok = false;
    return conv(ok, s);
}

qsizetype Posicao(const QByteArray& b, QByteArrayView s, qsizetype de = 0)
{
    // A start equal to the size is allowed and finds nothing, which lets LerDet search on from the
    // end of its last item. The result counts from the start of b, not from de: "abc" in "abcabc"
    // from 1 is found at 3.
    if (de < 0 || de > b.size())
        return -1;
    const void* p = memmem(b.constData() + de, size_t(b.size() - de), s.data(), size_t(s.size()));
    return p ? qsizetype(static_cast<const char*>(p) - b.constData()) : -1;
}

bool Achou(TLeitor& L, int nivel, const QString& tag, int item = 1)
{
    // Most optional groups are absent: a text without their opening tag is not searched further.
    char abre[48];
    // The buffer takes "<" and up to 47 characters, with no terminating zero, since the length is
    // passed along. A longer tag skips this shortcut and goes straight to rExtrai. The cast to
    // char is exact only for ASCII tags.
    if (tag.size() < qsizetype(sizeof abre)) {
        abre[0] = '<';
        for (qsizetype i = 0; i < tag.size(); ++i)
            abre[i + 1] = char(tag[i].unicode());
        // The same text that rExtrai is meant to search: the whole Arquivo for level 1, otherwise
        // the group last extracted one level up. This is why a sub-group may be looked for only
        // after its parent was found.
        const QByteArray& pai = nivel == 1 ? L.Arquivo : L.Nivel[nivel - 1];
        if (Posicao(pai, QByteArrayView(abre, tag.size() + 1)) < 0) {
            // Without this the helpers would go on reading the previous group and give its values
            // to the absent one. Nivel keeps its old text at this level, so a caller must not
            // search deeper after a false.
            L.Grupo.clear();
            return false;
        }
    }
    // The shortcut matched only the beginning of a tag, and "<ICMS" is also found in
    // "<ICMSUFDest". A hit there proves nothing; the extraction decides, also on whether the item
    // with this number exists. Items count from 1, so callers loop until the first false.
    return !L.rExtrai(nivel, tag, QString(), item).isEmpty();
}

// StrToInt: blanks around or anything but a whole number are a conversion error.
int Inteiro(const QString& s)
{
    bool ok = false;
    const int n = s.toInt(&ok);
    // An empty text fails too, so a field read through here is mandatory: its absence ends the
    // whole reading, where Int would give 0.
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return n;
}

// With the attribute name included it cannot match "<detExport" or "<detPag". The quote is left
// out because documents use either kind; LerDet steps over it.
const QByteArray kAbreItem = "<det nItem=";

} // namespace

// The note is borrowed, not owned: TNFe::Ler passes the address of a local one. It must not be
// null and must outlive the reader, since LerXml writes through it without a test.
TNFeR::TNFeR(TNFe* AOwner)
    : NFe(AOwner)
{
}

// Returns true or throws; there is no false result. By the time of a throw the note may be partly
// filled, so a caller that needs the old content must read into a copy, as TNFe::Ler does.
bool TNFeR::LerXml()
{
    TLeitor& L = Leitor;
    // Has to come before any search: all offsets and groups below are taken from the converted
    // text, and qrCode relies on its markers being gone.
    L.Arquivo = CDATAComoTexto(L.Arquivo);
    L.Grupo = L.Arquivo;
    // One quote style is assumed for the whole document and taken from the version attribute.
    // LerDet uses it to find the end of the item number and to rebuild the opening tag of det.
    FAspa = Posicao(L.Arquivo, "versao=\"") >= 0 ? '"' : '\'';

    const QString id = L.rAtributo(QStringLiteral("Id="), QStringLiteral("infNFe")).toString();
    NFe->infNFe.ID = id;
    bool digito = false;
    for (QChar c : id)
        digito = digito || c.isDigit();
    // One digit anywhere is enough: "NFe" alone or an empty Id is refused, while the length and
    // check digit of the key are not looked at.
    if (!digito)
        throw Exception(QStringLiteral("Não encontrei o atributo: Id"));

    QString v = L.rAtributo(QStringLiteral("versao="), QStringLiteral("infNFe")).toString().trimmed();
    // A decimal comma is accepted as well: "3,10" becomes "3.10" and reads as 3.1.
    v.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double versao = v.toDouble(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Não encontrei o atributo: versao"));
    // Layouts are numbered below 100; anything else is not a layout this program can read.
    if (!(versao > 0 && versao < 100))
        throw Exception(QStringLiteral("Versão do leiaute inválida: %1").arg(v));
    // A text cut short (a file or an answer truncated on its way) changes nothing more.
    if (Posicao(L.Arquivo, "</infNFe>") < 0)
        throw Exception(QStringLiteral("XML da NF-e incompleto: falta o fechamento </infNFe>"));
    // Must be set before any group is read: the methods ask Versao() which tags the layout has,
    // and would otherwise work with the version the note had before.
    NFe->infNFe.SetVersao(versao);

    // The groups before the items and after them are looked for in their own part of the text,
    // not across every item again.
    const QByteArray texto = L.Arquivo;
    // Cuts the text in three. With the first item at 2000 and "<total" at 90000, the groups before
    // the items are searched in 0 to 1999 and those after them from 90000 to the end. Without an
    // item both searches take the whole text.
    const qsizetype inicio = Posicao(texto, kAbreItem);
    const qsizetype total = inicio < 0 ? -1 : Posicao(texto, "<total", inicio);
    L.Arquivo = inicio < 0 ? texto : texto.left(inicio);
    // Comes before LerDet because the default CST of an item's IPI depends on Ide.tpNF.
    LerIde();
    LerEmit();
    LerAvulsa();
    LerDest();
    LerLocais();
    LerAutXML();
    // LerDet finds the limits of the item region by itself, so it needs the text with both the
    // items and "<total".
    L.Arquivo = texto;
    LerDet();
    // Runs to the end of the document and not just of infNFe, so that the signature, infNFeSupl
    // and protNFe behind it are found too. With items but no "<total" it starts at the first item.
    L.Arquivo = inicio < 0 ? texto : texto.mid(total < 0 ? inicio : total);
    LerTotal();
    LerTransp();
    LerCobr();
    LerPag();
    LerInfAdic();
    LerExportaCompraCana();
    LerSignature();
    LerInfNFeSupl();
    LerProtNFe();
    // Leaves the reader on the whole document again, as a caller may go on using Leitor. After a
    // throw it keeps the part that was being read.
    L.Arquivo = texto;
    L.Grupo = texto;
    return true;
}

void TNFeR::LerIde()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, QStringLiteral("ide")))
        return;
    // From layout 3.00 the date tags carry a time and an offset (dhEmi, dhSaiEnt); earlier layouts
    // have plain dates and a separate hSaiEnt.
    const bool de300 = NFe->infNFe.Versao() >= 3.00;
    TIde& i = NFe->Ide;
    i.cUF = Int(L, QStringLiteral("cUF"));
    i.cNF = Int(L, QStringLiteral("cNF"));
    // In TIde a cNF of 0 asks for a random code, so keeping the 0 would give a stored note another
    // key when it is built again. "00000000" therefore reads as 0 and is stored as -2.
    if (i.cNF == 0)
        i.cNF = -2; // the key builder then keeps the code 0
    i.natOp = Txt(L, QStringLiteral("natOp"));
    i.indPag = Codigo(StrToIndpag, Txt(L, QStringLiteral("indPag")));
    i.modelo = Int(L, QStringLiteral("mod"));
    i.serie = Int(L, QStringLiteral("serie"));
    i.nNF = Int(L, QStringLiteral("nNF"));
    if (de300) {
        i.dEmi = Data(L, tcDatHor, QStringLiteral("dhEmi"));
        // Kept apart from the moment because the writer needs the offset as it was written to
        // repeat it.
        i.dEmiFuso = Fuso(L, QStringLiteral("dhEmi"));
        i.dSaiEnt = Data(L, tcDatHor, QStringLiteral("dhSaiEnt"));
        i.dSaiEntFuso = Fuso(L, QStringLiteral("dhSaiEnt"));
    } else {
        i.dEmi = Data(L, tcDat, QStringLiteral("dEmi"));
        i.dSaiEnt = Data(L, tcDat, QStringLiteral("dSaiEnt"));
        // The time joins the exit's date, so that 00:00:00 read stays a time and only an absent
        // one is none.
        i.hSaiEnt = TDateTime(0);
        // The date must have been read already. With the exit on day 41000, "18:00:00" gives
        // 41000.75 and "00:00:00" gives 41000, which differs from the 0 of an absent time.
        if (!L.rCampo(tcStr, QStringLiteral("hSaiEnt")).toString().isEmpty())
            i.hSaiEnt = DateOf(i.dSaiEnt) + Data(L, tcHor, QStringLiteral("hSaiEnt"));
    }
    i.tpNF = Codigo(StrTotpNF, Txt(L, QStringLiteral("tpNF")));
    if (de300)
        i.idDest = Codigo(StrToDestinoOperacao, Txt(L, QStringLiteral("idDest")));
    i.cMunFG = Int(L, QStringLiteral("cMunFG"));
    i.tpImp = Codigo(StrToTpImp, Txt(L, QStringLiteral("tpImp")));
    i.tpEmis = Codigo(StrToTpEmis, Txt(L, QStringLiteral("tpEmis")));
    i.cDV = Int(L, QStringLiteral("cDV"));
    i.tpAmb = Codigo(StrToTpAmb, Txt(L, QStringLiteral("tpAmb")));
    i.finNFe = Codigo(StrTofinNFe, Txt(L, QStringLiteral("finNFe")));
    // Earlier layouts lack these tags. They are skipped instead of being read as empty, so the
    // fields keep the values they had.
    if (de300) {
        i.indFinal = Codigo(StrToConsumidorFinal, Txt(L, QStringLiteral("indFinal")));
        i.indPres = Codigo(StrToPresencaComprador, Txt(L, QStringLiteral("indPres")));
    }
    i.procEmi = Codigo(StrToprocEmi, Txt(L, QStringLiteral("procEmi")));
    i.verProc = Txt(L, QStringLiteral("verProc"));
    i.dhCont = Data(L, tcDatHor, QStringLiteral("dhCont"));
    i.dhContFuso = Fuso(L, QStringLiteral("dhCont"));
    i.xJust = Txt(L, QStringLiteral("xJust"));

    // The note may already hold references, since TNFe::Ler starts from a copy of the old content;
    // without this the ones read would be appended to them.
    i.NFref.Clear();
    for (int n = 1; Achou(L, 2, QStringLiteral("NFref"), n); ++n) {
        TNFrefCollectionItem& r = i.NFref.Add();
        r.refNFe = Esp(L, QStringLiteral("refNFe"));
        // The content of refNF serves only as a test for its presence. Its fields are then read
        // from the NFref group itself, which works because the layout allows one kind of reference
        // per group.
        if (!Esp(L, QStringLiteral("refNF")).trimmed().isEmpty()) {
            r.RefNF.cUF = Int(L, QStringLiteral("cUF"));
            r.RefNF.AAMM = Esp(L, QStringLiteral("AAMM"));
            r.RefNF.CNPJ = Esp(L, QStringLiteral("CNPJ"));
            r.RefNF.modelo = Int(L, QStringLiteral("mod"));
            r.RefNF.serie = Int(L, QStringLiteral("serie"));
            r.RefNF.nNF = Int(L, QStringLiteral("nNF"));
        }
        if (!Esp(L, QStringLiteral("refNFP")).trimmed().isEmpty()) {
            r.RefNFP.cUF = Int(L, QStringLiteral("cUF"));
            r.RefNFP.AAMM = Esp(L, QStringLiteral("AAMM"));
            // Unlike refNF, this reference may name a person, so the field takes the CNPJ or the
            // CPF.
            r.RefNFP.CNPJCPF = L.rCampoCNPJCPF();
            r.RefNFP.IE = Esp(L, QStringLiteral("IE"));
            r.RefNFP.modelo = CodigoInt(L, QStringLiteral("mod"));
            r.RefNFP.serie = Int(L, QStringLiteral("serie"));
            r.RefNFP.nNF = Int(L, QStringLiteral("nNF"));
        }
        r.refCTe = Esp(L, QStringLiteral("refCTe"));
        r.RefECF.modelo = Codigo(StrToECFModRef, Txt(L, QStringLiteral("mod")));
        r.RefECF.nECF = Txt(L, QStringLiteral("nECF"));
        r.RefECF.nCOO = Txt(L, QStringLiteral("nCOO"));
    }
}

namespace {
// A template because the issuer's and the recipient's addresses are unrelated classes with equal
// fields. It reads the current group, so the caller must have just extracted the address.
template <typename Ender> void LerEndereco(TLeitor& L, Ender& e)
{
    e.xLgr = Txt(L, QStringLiteral("xLgr"));
    e.nro = Txt(L, QStringLiteral("nro"));
    e.xCpl = Txt(L, QStringLiteral("xCpl"));
    e.xBairro = Txt(L, QStringLiteral("xBairro"));
    e.cMun = Int(L, QStringLiteral("cMun"));
    e.xMun = Txt(L, QStringLiteral("xMun"));
    e.UF = Txt(L, QStringLiteral("UF"));
    e.CEP = Int(L, QStringLiteral("CEP"));
    e.cPais = Int(L, QStringLiteral("cPais"));
    // A note without a country gets the same defaults the constructor of TNFe sets, so the code
    // and the name are never left empty after reading an address. Each is filled on its own: a
    // name without a code keeps the name.
    if (e.cPais == 0)
        e.cPais = 1058;
    e.xPais = Txt(L, QStringLiteral("xPais"));
    if (e.xPais.isEmpty())
        e.xPais = QStringLiteral("BRASIL");
    e.fone = Txt(L, QStringLiteral("fone"));
}

// For the pickup and delivery places, which are identified by CNPJ or CPF and have no country or
// CEP in the tree.
template <typename Local> void LerLocal(TLeitor& L, Local& l)
{
    l.CNPJCPF = L.rCampoCNPJCPF();
    l.xLgr = Txt(L, QStringLiteral("xLgr"));
    l.nro = Txt(L, QStringLiteral("nro"));
    l.xCpl = Txt(L, QStringLiteral("xCpl"));
    l.xBairro = Txt(L, QStringLiteral("xBairro"));
    l.cMun = Int(L, QStringLiteral("cMun"));
    l.xMun = Txt(L, QStringLiteral("xMun"));
    l.UF = Txt(L, QStringLiteral("UF"));
}
} // namespace

void TNFeR::LerEmit()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, QStringLiteral("emit")))
        return;
    TEmit& e = NFe->Emit;
    // All fields of emit itself come before enderEmit is looked for, because that search replaces
    // the current group whether it succeeds or not.
    e.CNPJCPF = L.rCampoCNPJCPF();
    e.xNome = Txt(L, QStringLiteral("xNome"));
    e.xFant = Txt(L, QStringLiteral("xFant"));
    e.IE = Txt(L, QStringLiteral("IE"));
    e.IEST = Txt(L, QStringLiteral("IEST"));
    e.IM = Txt(L, QStringLiteral("IM"));
    e.CNAE = Txt(L, QStringLiteral("CNAE"));
    e.CRT = Codigo(StrToCRT, Txt(L, QStringLiteral("CRT")));
    if (Achou(L, 2, QStringLiteral("enderEmit")))
        LerEndereco(L, e.EnderEmit);
}

void TNFeR::LerAvulsa()
{
    TLeitor& L = Leitor;
    // An absent group returns at once and leaves the note's earlier values as they are.
    if (!Achou(L, 1, QStringLiteral("avulsa")))
        return;
    TAvulsa& a = NFe->Avulsa;
    a.CNPJ = Txt(L, QStringLiteral("CNPJ"));
    a.xOrgao = Txt(L, QStringLiteral("xOrgao"));
    a.matr = Txt(L, QStringLiteral("matr"));
    a.xAgente = Txt(L, QStringLiteral("xAgente"));
    a.fone = Txt(L, QStringLiteral("fone"));
    a.UF = Txt(L, QStringLiteral("UF"));
    a.nDAR = Txt(L, QStringLiteral("nDAR"));
    a.dEmi = Data(L, tcDat, QStringLiteral("dEmi"));
    a.vDAR = Dec(L, tcDe2, QStringLiteral("vDAR"));
    a.repEmi = Txt(L, QStringLiteral("repEmi"));
    a.dPag = Data(L, tcDat, QStringLiteral("dPag"));
}

void TNFeR::LerDest()
{
    TLeitor& L = Leitor;
    TDest& d = NFe->Dest;
    if (!Achou(L, 1, QStringLiteral("dest"))) {
        // Without a recipient nobody can be an ICMS contributor, so the field must not stay at its
        // default, inContribuinte.
        d.indIEDest = inNaoContribuinte;
        return;
    }
    const bool de300 = NFe->infNFe.Versao() >= 3.00;
    d.CNPJCPF = L.rCampoCNPJCPF();
    // idEstrangeiro, indIEDest and IM are read from layout 3.00 on. For an older note they keep
    // their values, so indIEDest says nothing about what such a document contained.
    if (de300)
        d.idEstrangeiro = Txt(L, QStringLiteral("idEstrangeiro"));
    d.xNome = Txt(L, QStringLiteral("xNome"));
    if (de300)
        d.indIEDest = Codigo(StrToindIEDest, Txt(L, QStringLiteral("indIEDest")));
    d.IE = Txt(L, QStringLiteral("IE"));
    d.ISUF = Txt(L, QStringLiteral("ISUF"));
    if (de300)
        d.IM = Txt(L, QStringLiteral("IM"));
    d.Email = Txt(L, QStringLiteral("email"));
    if (Achou(L, 2, QStringLiteral("enderDest")))
        LerEndereco(L, d.EnderDest);
}

void TNFeR::LerLocais()
{
    TLeitor& L = Leitor;
    // The two places are independent level 1 groups, so a failed search for the first does not
    // affect the second.
    if (Achou(L, 1, QStringLiteral("retirada")))
        LerLocal(L, NFe->Retirada);
    if (Achou(L, 1, QStringLiteral("entrega")))
        LerLocal(L, NFe->Entrega);
}

void TNFeR::LerAutXML()
{
    TLeitor& L = Leitor;
    NFe->autXML.Clear();
    // The groups are numbered from 1 in document order; the first number not found ends the list.
    for (int n = 1; Achou(L, 1, QStringLiteral("autXML"), n); ++n)
        NFe->autXML.Add().CNPJCPF = L.rCampoCNPJCPF();
}

void TNFeR::LerDet()
{
    TLeitor& L = Leitor;
    // Kept because Arquivo is replaced by one item at a time in the loop and has to be put back at
    // the end.
    const QByteArray documento = L.Arquivo;
    NFe->Det.Clear();

    const qsizetype inicio = Posicao(documento, kAbreItem);
    const qsizetype total = inicio < 0 ? -1 : Posicao(documento, "<total", inicio);
    // The region ends before "<total", so a text without totals yields no items at all, even if it
    // has det groups.
    QByteArray regiao = total < 0 ? QByteArray() : documento.mid(inicio, total - inicio);
    // Removes only CR and LF pairs and puts no blank in their place: a value broken over two lines
    // is joined. A single LF stays.
    regiao.replace("\r\n", "");

    const QByteArray fecha = "</det>";
    qsizetype p = Posicao(regiao, kAbreItem);
    // On an error Arquivo keeps the item that failed.
    while (p >= 0) {
        const qsizetype f = Posicao(regiao, fecha, p);
        // Includes the closing tag. If it is missing, the item takes the rest of the region and
        // the loop ends after it, since the next search starts at the end.
        const qsizetype fim = f < 0 ? regiao.size() : f + fecha.size();
        const QByteArray item = regiao.mid(p, fim - p);
        // Arquivo now holds a single item, so no search at any level can pick up a tag of the next
        // one, and each search stays short however many items the note has.
        L.Arquivo = "Item " + item;

        // The number between the quotes after nItem=.
        const qsizetype a = kAbreItem.size() + 1;
        // The opening text has 11 characters and the quote is at 11, so the number starts at 12:
        // in <det nItem="3"> the closing quote is at 13 and the number is "3".
        const qsizetype b = item.indexOf(FAspa, a);
        const QString numero = QString::fromUtf8(b < 0 ? item.mid(a) : item.mid(a, b - a));
        // Called only for its error: a number such as "1a" or an empty one ends the reading. The
        // value itself is not used.
        Inteiro(numero);
        // The opening tag carries an attribute, so the opening and closing texts are given
        // separately. It makes the item level 1, which is why prod and imposto are level 2 in
        // LerDetItem.
        L.rExtrai(
            1, QStringLiteral("det nItem=") + QLatin1Char(FAspa) + numero + QLatin1Char(FAspa), QStringLiteral("det"));

        TDetCollectionItem& it = NFe->Det.Add();
        it.Prod.nItem = NFe->Det.Count(); // its place in the document, whatever the attribute says
        LerDetItem(it);
        // Continues behind the item just read, so the search never returns to it and the loop is
        // sure to end.
        p = Posicao(regiao, kAbreItem, fim);
    }
    L.Arquivo = documento;
    L.Grupo = documento;
}

void TNFeR::LerDetItem(TDetCollectionItem& it)
{
    TLeitor& L = Leitor;
    // infAdProd belongs to det itself and must be read before prod becomes the current group.
    it.infAdProd = Txt(L, QStringLiteral("infAdProd"));

    L.rExtrai(2, QStringLiteral("prod"));
    TProd& p = it.Prod;
    p.cProd = Txt(L, QStringLiteral("cProd"));
    p.cEAN = Txt(L, QStringLiteral("cEAN"));
    p.xProd = Txt(L, QStringLiteral("xProd"));
    p.NCM = Txt(L, QStringLiteral("NCM"));
    p.CEST = Txt(L, QStringLiteral("CEST"));
    p.EXTIPI = Txt(L, QStringLiteral("EXTIPI"));
    p.CFOP = Esp(L, QStringLiteral("CFOP"));
    p.uCom = Txt(L, QStringLiteral("uCom"));
    p.qCom = Dec(L, tcDe4, QStringLiteral("qCom"));
    p.vUnCom = D10(L, QStringLiteral("vUnCom"));
    p.vProd = Dec(L, tcDe2, QStringLiteral("vProd"));
    p.cEANTrib = Txt(L, QStringLiteral("cEANTrib"));
    p.uTrib = Txt(L, QStringLiteral("uTrib"));
    p.qTrib = Dec(L, tcDe4, QStringLiteral("qTrib"));
    p.vUnTrib = D10(L, QStringLiteral("vUnTrib"));
    p.vFrete = Dec(L, tcDe2, QStringLiteral("vFrete"));
    p.vSeg = Dec(L, tcDe2, QStringLiteral("vSeg"));
    p.vDesc = Dec(L, tcDe2, QStringLiteral("vDesc"));
    p.vOutro = Dec(L, tcDe2, QStringLiteral("vOutro"));
    // Through the code table, so the writer's codes come back; a note without it counts.
    const QString indTot = Txt(L, QStringLiteral("indTot")).trimmed();
    // The empty case is tested apart because the converter would have to guess; itSomaTotalNFe is
    // also the field's default.
    p.IndTot = indTot.isEmpty() ? itSomaTotalNFe : Codigo(StrToindTot, indTot);
    p.xPed = Txt(L, QStringLiteral("xPed"));
    p.nItemPed = Txt(L, QStringLiteral("nItemPed"));
    p.nRECOPI = Txt(L, QStringLiteral("nRECOPI"));
    p.nFCI = Txt(L, QStringLiteral("nFCI"));
    // Comes after the last plain field of prod, since each list search replaces the current group.
    LerDetProdListas(p);
    LerDetImposto(it);

    // A level 2 search looks in the item held at level 1, which the deeper searches for prod and
    // imposto have not replaced.
    if (Achou(L, 2, QStringLiteral("impostoDevol"))) {
        it.pDevol = Dec(L, tcDe2, QStringLiteral("pDevol"));
        // The tag has the same name as the IPI group of imposto. Searching at level 3, below
        // impostoDevol, keeps the two apart.
        if (Achou(L, 3, QStringLiteral("IPI")))
            it.vIPIDevol = Dec(L, tcDe2, QStringLiteral("vIPIDevol"));
    }
}

void TNFeR::LerDetProdListas(TProd& p)
{
    TLeitor& L = Leitor;
    p.NVE.Clear();
    // NVE is a bare repeated tag and not a group with fields, so it is extracted as an item and
    // then read by its own name.
    for (int n = 1; Achou(L, 3, QStringLiteral("NVE"), n); ++n)
        p.NVE.Add().NVE = Txt(L, QStringLiteral("NVE"));

    p.DI.Clear();
    for (int n = 1; Achou(L, 3, QStringLiteral("DI"), n); ++n) {
        // The reference stays valid while adi is filled and while further elements are added,
        // because the list holds each element through its own pointer.
        TDICollectionItem& d = p.DI.Add();
        d.nDi = Txt(L, QStringLiteral("nDI"));
        d.dDi = Data(L, tcDat, QStringLiteral("dDI"));
        d.xLocDesemb = Txt(L, QStringLiteral("xLocDesemb"));
        d.UFDesemb = Txt(L, QStringLiteral("UFDesemb"));
        d.dDesemb = Data(L, tcDat, QStringLiteral("dDesemb"));
        d.tpViaTransp = Codigo(StrToTipoViaTransp, CodigoInt(L, QStringLiteral("tpViaTransp")));
        d.vAFRMM = Dec(L, tcDe2, QStringLiteral("vAFRMM"));
        d.tpIntermedio = Codigo(StrToTipoIntermedio, CodigoInt(L, QStringLiteral("tpIntermedio")));
        d.CNPJ = L.rCampoCNPJCPF();
        d.UFTerceiro = Txt(L, QStringLiteral("UFTerceiro"));
        d.cExportador = Txt(L, QStringLiteral("cExportador"));
        d.adi.Clear();
        // Level 4 searches only the DI extracted last at level 3, so each DI gets its own
        // additions. The fields of DI are read before, as this loop ends with an empty current
        // group.
        for (int k = 1; Achou(L, 4, QStringLiteral("adi"), k); ++k) {
            TAdiCollectionItem& a = d.adi.Add();
            a.nAdicao = Int(L, QStringLiteral("nAdicao"));
            a.nSeqAdi = Int(L, QStringLiteral("nSeqAdic"));
            a.cFabricante = Txt(L, QStringLiteral("cFabricante"));
            a.vDescDI = Dec(L, tcDe2, QStringLiteral("vDescDI"));
            a.nDraw = Txt(L, QStringLiteral("nDraw"));
        }
    }

    p.detExport.Clear();
    for (int n = 1; Achou(L, 3, QStringLiteral("detExport"), n); ++n) {
        TdetExportCollectionItem& d = p.detExport.Add();
        // nDraw is a field of detExport, so it is read before exportInd takes its place as the
        // current group.
        d.nDraw = Txt(L, QStringLiteral("nDraw"));
        L.rExtrai(4, QStringLiteral("exportInd"));
        d.nRE = Txt(L, QStringLiteral("nRE"));
        d.chNFe = Txt(L, QStringLiteral("chNFe"));
        d.qExport = Dec(L, tcDe4, QStringLiteral("qExport"));
    }

    p.rastro.Clear();
    for (int n = 1; Achou(L, 3, QStringLiteral("rastro"), n); ++n) {
        TrastroCollectionItem& r = p.rastro.Add();
        r.nLote = Txt(L, QStringLiteral("nLote"));
        r.qLote = Dec(L, tcDe3, QStringLiteral("qLote"));
        r.dFab = Data(L, tcDat, QStringLiteral("dFab"));
        r.dVal = Data(L, tcDat, QStringLiteral("dVal"));
    }

    // At most one veicProd is read per product, into a member and not a list, so there is nothing
    // to clear; without the group the member stays as it was.
    if (Achou(L, 3, QStringLiteral("veicProd")))
        LerDetVeicProd(p.veicProd);

    p.med.Clear();
    for (int n = 1; Achou(L, 3, QStringLiteral("med"), n); ++n) {
        TmedCollectionItem& m = p.med.Add();
        m.cProdANVISA = Txt(L, QStringLiteral("cProdANVISA"));
        m.nLote = Txt(L, QStringLiteral("nLote"));
        m.qLote = Dec(L, tcDe3, QStringLiteral("qLote"));
        m.dFab = Data(L, tcDat, QStringLiteral("dFab"));
        m.dVal = Data(L, tcDat, QStringLiteral("dVal"));
        m.vPMC = Dec(L, tcDe2, QStringLiteral("vPMC"));
    }

    p.arma.Clear();
    for (int n = 1; Achou(L, 3, QStringLiteral("arma"), n); ++n) {
        TarmaCollectionItem& a = p.arma.Add();
        a.tpArma = Codigo(StrTotpArma, Txt(L, QStringLiteral("tpArma")));
        a.nSerie = Txt(L, QStringLiteral("nSerie"));
        a.nCano = Txt(L, QStringLiteral("nCano"));
        a.descr = Txt(L, QStringLiteral("descr"));
    }

    if (Achou(L, 3, QStringLiteral("comb")))
        LerDetComb(p.comb);
}

void TNFeR::LerDetVeicProd(TveicProd& v)
{
    TLeitor& L = Leitor;
    // The tag is tpOp although the field is tpOP, and cilin is read into Cilin below. Tag names
    // have to follow the layout's spelling, not the member's.
    v.tpOP = Codigo(StrTotpOP, Txt(L, QStringLiteral("tpOp")));
    v.chassi = Txt(L, QStringLiteral("chassi"));
    v.cCor = Txt(L, QStringLiteral("cCor"));
    v.xCor = Txt(L, QStringLiteral("xCor"));
    v.pot = Txt(L, QStringLiteral("pot"));
    v.Cilin = Txt(L, QStringLiteral("cilin"));
    // Weights, power and similar values are kept as the text they came in, so they are written
    // back with the same digits.
    v.pesoL = Txt(L, QStringLiteral("pesoL"));
    v.pesoB = Txt(L, QStringLiteral("pesoB"));
    v.nSerie = Txt(L, QStringLiteral("nSerie"));
    // Kept as text because CombDescricao parses it and returns it unchanged when it is not a code
    // from 1 to 18.
    v.tpComb = Txt(L, QStringLiteral("tpComb"));
    v.nMotor = Txt(L, QStringLiteral("nMotor"));
    v.CMT = Txt(L, QStringLiteral("CMT"));
    v.dist = Txt(L, QStringLiteral("dist"));
    v.anoMod = Int(L, QStringLiteral("anoMod"));
    v.anoFab = Int(L, QStringLiteral("anoFab"));
    v.tpPint = Txt(L, QStringLiteral("tpPint"));
    v.tpVeic = Int(L, QStringLiteral("tpVeic"));
    v.espVeic = Int(L, QStringLiteral("espVeic"));
    v.VIN = Txt(L, QStringLiteral("VIN"));
    v.condVeic = Codigo(StrTocondVeic, Txt(L, QStringLiteral("condVeic")));
    v.cMod = Txt(L, QStringLiteral("cMod"));
    v.cCorDENATRAN = Txt(L, QStringLiteral("cCorDENATRAN"));
    v.lota = Int(L, QStringLiteral("lota"));
    v.tpRest = Int(L, QStringLiteral("tpRest"));
}

void TNFeR::LerDetComb(TComb& c)
{
    TLeitor& L = Leitor;
    // The plain fields of comb are read first; every sub-group below is then searched at level 4
    // within comb, so their order among themselves is free.
    c.cProdANP = Int(L, QStringLiteral("cProdANP"));
    c.pMixGN = Dec(L, tcDe4, QStringLiteral("pMixGN"));
    c.descANP = Txt(L, QStringLiteral("descANP"));
    c.pGLP = Dec(L, tcDe4, QStringLiteral("pGLP"));
    c.pGNn = Dec(L, tcDe4, QStringLiteral("pGNn"));
    c.pGNi = Dec(L, tcDe4, QStringLiteral("pGNi"));
    c.vPart = Dec(L, tcDe2, QStringLiteral("vPart"));
    c.CODIF = Esp(L, QStringLiteral("CODIF"));
    c.qTemp = Dec(L, tcDe4, QStringLiteral("qTemp"));
    // The first UFCons of the group (its own, else its ICMSCons's) for both fields.
    c.UFcons = Txt(L, QStringLiteral("UFCons"));
    // Holds unless an ICMSCons group follows, whose own UFCons then replaces it at the end of this
    // method. A comb with just its own "SP" leaves "SP" in both fields.
    c.ICMSCons.UFcons = c.UFcons;
    if (Achou(L, 4, QStringLiteral("CIDE"))) {
        c.CIDE.qBCProd = Dec(L, tcDe4, QStringLiteral("qBCProd"));
        c.CIDE.vAliqProd = Dec(L, tcDe4, QStringLiteral("vAliqProd"));
        c.CIDE.vCIDE = Dec(L, tcDe2, QStringLiteral("vCIDE"));
    }
    if (Achou(L, 4, QStringLiteral("encerrante"))) {
        c.encerrante.nBico = Int(L, QStringLiteral("nBico"));
        c.encerrante.nBomba = Int(L, QStringLiteral("nBomba"));
        c.encerrante.nTanque = Int(L, QStringLiteral("nTanque"));
        c.encerrante.vEncIni = Dec(L, tcDe3, QStringLiteral("vEncIni"));
        c.encerrante.vEncFin = Dec(L, tcDe3, QStringLiteral("vEncFin"));
    }
    if (Achou(L, 4, QStringLiteral("ICMSComb"))) {
        c.ICMS.vBCICMS = Dec(L, tcDe2, QStringLiteral("vBCICMS"));
        c.ICMS.vICMS = Dec(L, tcDe2, QStringLiteral("vICMS"));
        c.ICMS.vBCICMSST = Dec(L, tcDe2, QStringLiteral("vBCICMSST"));
        c.ICMS.vICMSST = Dec(L, tcDe2, QStringLiteral("vICMSST"));
    }
    if (Achou(L, 4, QStringLiteral("ICMSInter"))) {
        c.ICMSInter.vBCICMSSTDest = Dec(L, tcDe2, QStringLiteral("vBCICMSSTDest"));
        c.ICMSInter.vICMSSTDest = Dec(L, tcDe2, QStringLiteral("vICMSSTDest"));
    }
    if (Achou(L, 4, QStringLiteral("ICMSCons"))) {
        c.ICMSCons.vBCICMSSTCons = Dec(L, tcDe2, QStringLiteral("vBCICMSSTCons"));
        c.ICMSCons.vICMSSTCons = Dec(L, tcDe2, QStringLiteral("vICMSSTCons"));
        c.ICMSCons.UFcons = Txt(L, QStringLiteral("UFCons"));
    }
}

void TNFeR::LerDetImposto(TDetCollectionItem& it)
{
    TLeitor& L = Leitor;
    TImposto& im = it.Imposto;
    L.rExtrai(2, QStringLiteral("imposto"));
    // The total of imposto itself, read before the first tax group replaces the current group.
    im.vTotTrib = Dec(L, tcDe2, QStringLiteral("vTotTrib"));

    // If an item has only ICMSUFDest, the quick test in Achou still passes, as "<ICMS" begins that
    // tag as well; the extraction then has to refuse it.
    if (Achou(L, 3, QStringLiteral("ICMS")))
        LerDetImpostoICMS(im.ICMS);

    if (Achou(L, 3, QStringLiteral("ICMSUFDest"))) {
        TICMSUFDest& u = im.ICMSUFDest;
        u.vBCUFDest = Dec(L, tcDe2, QStringLiteral("vBCUFDest"));
        u.vBCFCPUFDest = Dec(L, tcDe2, QStringLiteral("vBCFCPUFDest"));
        u.pFCPUFDest = Dec(L, tcDe2, QStringLiteral("pFCPUFDest"));
        u.pICMSUFDest = Dec(L, tcDe2, QStringLiteral("pICMSUFDest"));
        u.pICMSInter = Dec(L, tcDe2, QStringLiteral("pICMSInter"));
        u.pICMSInterPart = Dec(L, tcDe2, QStringLiteral("pICMSInterPart"));
        u.vFCPUFDest = Dec(L, tcDe2, QStringLiteral("vFCPUFDest"));
        u.vICMSUFDest = Dec(L, tcDe2, QStringLiteral("vICMSUFDest"));
        u.vICMSUFRemet = Dec(L, tcDe2, QStringLiteral("vICMSUFRemet"));
    }

    if (Achou(L, 3, QStringLiteral("IPI"))) {
        TIPI& i = im.IPI;
        i.clEnq = Txt(L, QStringLiteral("clEnq"));
        i.CNPJProd = Txt(L, QStringLiteral("CNPJProd"));
        i.cSelo = Txt(L, QStringLiteral("cSelo"));
        i.qSelo = Int(L, QStringLiteral("qSelo"));
        i.cEnq = Txt(L, QStringLiteral("cEnq"));
        // The value for an IPI group that has neither IPITrib nor IPINT: ipi53 on an entry note,
        // ipi03 on an exit. Either sub-group found below replaces it.
        i.CST = NFe->Ide.tpNF == tnEntrada ? ipi53 : ipi03;
        // Searched at level 3, hence in imposto and not in the IPI extracted above. The general
        // IPI fields had to be read before, as this replaces both the level and the current group.
        if (Achou(L, 3, QStringLiteral("IPITrib"))) {
            i.CST = Codigo(StrToCSTIPI, Txt(L, QStringLiteral("CST")));
            i.vBC = Dec(L, tcDe2, QStringLiteral("vBC"));
            i.qUnid = Dec(L, tcDe4, QStringLiteral("qUnid"));
            i.vUnid = Dec(L, tcDe4, QStringLiteral("vUnid"));
            i.pIPI = Dec(L, tcDe2, QStringLiteral("pIPI"));
            i.vIPI = Dec(L, tcDe2, QStringLiteral("vIPI"));
        }
        if (Achou(L, 3, QStringLiteral("IPINT")))
            i.CST = Codigo(StrToCSTIPI, Txt(L, QStringLiteral("CST")));
    }

    if (Achou(L, 3, QStringLiteral("II"))) {
        im.II.vBc = Dec(L, tcDe2, QStringLiteral("vBC"));
        im.II.vDespAdu = Dec(L, tcDe2, QStringLiteral("vDespAdu"));
        im.II.vII = Dec(L, tcDe2, QStringLiteral("vII"));
        im.II.vIOF = Dec(L, tcDe2, QStringLiteral("vIOF"));
    }

    if (Achou(L, 3, QStringLiteral("PIS"))) {
        TPIS& p = im.PIS;
        // The variant groups inside PIS are not opened: CST and the amounts are read from the PIS
        // group as a whole, whichever variant it holds. Tags that variant lacks read as zero.
        // COFINS below works the same way.
        p.CST = Codigo(StrToCSTPIS, Txt(L, QStringLiteral("CST")));
        p.vBC = Dec(L, tcDe2, QStringLiteral("vBC"));
        p.pPIS = Dec(L, tcDe2, QStringLiteral("pPIS"));
        p.vPIS = Dec(L, tcDe2, QStringLiteral("vPIS"));
        p.qBCProd = Dec(L, tcDe4, QStringLiteral("qBCProd"));
        p.vAliqProd = Dec(L, tcDe4, QStringLiteral("vAliqProd"));
    }
    // PISST is a sibling of PIS and not a variant of it, with its own record; an item may have
    // both.
    if (Achou(L, 3, QStringLiteral("PISST"))) {
        TPISST& p = im.PISST;
        p.vBc = Dec(L, tcDe2, QStringLiteral("vBC"));
        p.pPis = Dec(L, tcDe2, QStringLiteral("pPIS"));
        p.qBCProd = Dec(L, tcDe4, QStringLiteral("qBCProd"));
        p.vAliqProd = Dec(L, tcDe4, QStringLiteral("vAliqProd"));
        p.vPIS = Dec(L, tcDe2, QStringLiteral("vPIS"));
    }
    if (Achou(L, 3, QStringLiteral("COFINS"))) {
        TCOFINS& c = im.COFINS;
        c.CST = Codigo(StrToCSTCOFINS, Txt(L, QStringLiteral("CST")));
        c.vBC = Dec(L, tcDe2, QStringLiteral("vBC"));
        c.pCOFINS = Dec(L, tcDe2, QStringLiteral("pCOFINS"));
        c.qBCProd = Dec(L, tcDe4, QStringLiteral("qBCProd"));
        c.vAliqProd = Dec(L, tcDe4, QStringLiteral("vAliqProd"));
        c.vCOFINS = Dec(L, tcDe2, QStringLiteral("vCOFINS"));
    }
    if (Achou(L, 3, QStringLiteral("COFINSST"))) {
        TCOFINSST& c = im.COFINSST;
        c.vBC = Dec(L, tcDe2, QStringLiteral("vBC"));
        c.pCOFINS = Dec(L, tcDe2, QStringLiteral("pCOFINS"));
        c.qBCProd = Dec(L, tcDe4, QStringLiteral("qBCProd"));
        c.vAliqProd = Dec(L, tcDe4, QStringLiteral("vAliqProd"));
        c.vCOFINS = Dec(L, tcDe2, QStringLiteral("vCOFINS"));
    }

    // One record serves the older and the newer layouts; cSitTrib is the field of layout 2.00.
    if (Achou(L, 3, QStringLiteral("ISSQN"))) {
        TISSQN& s = im.ISSQN;
        s.vBC = Dec(L, tcDe2, QStringLiteral("vBC"));
        s.vAliq = Dec(L, tcDe2, QStringLiteral("vAliq"));
        s.vISSQN = Dec(L, tcDe2, QStringLiteral("vISSQN"));
        s.cMunFG = Int(L, QStringLiteral("cMunFG"));
        s.cListServ = Txt(L, QStringLiteral("cListServ"));
        s.cSitTrib = Codigo(StrToISSQNcSitTrib, Txt(L, QStringLiteral("cSitTrib")));
        s.vDeducao = Dec(L, tcDe2, QStringLiteral("vDeducao"));
        s.vOutro = Dec(L, tcDe2, QStringLiteral("vOutro"));
        s.vDescIncond = Dec(L, tcDe2, QStringLiteral("vDescIncond"));
        s.vDescCond = Dec(L, tcDe2, QStringLiteral("vDescCond"));
        s.vISSRet = Dec(L, tcDe2, QStringLiteral("vISSRet"));
        s.indISS = Codigo(StrToindISS, Txt(L, QStringLiteral("indISS")));
        s.cServico = Txt(L, QStringLiteral("cServico"));
        s.cMun = Int(L, QStringLiteral("cMun"));
        s.cPais = Int(L, QStringLiteral("cPais"));
        s.nProcesso = Txt(L, QStringLiteral("nProcesso"));
        s.indIncentivo = Codigo(StrToindIncentivo, Txt(L, QStringLiteral("indIncentivo")));
    }
}

void TNFeR::LerDetImpostoICMS(TICMS& c)
{
    // One record for every variant: each tag is looked for in the whole ICMS group.
    TLeitor& L = Leitor;
    // Each field is read whether or not the variant has it, so no trace of an earlier variant is
    // left in the record.
    c.orig = Codigo(StrToOrig, Txt(L, QStringLiteral("orig")));
    c.CST = Codigo(StrToCSTICMS, Txt(L, QStringLiteral("CST")));
    // Read as a number, so a group without CSOSN passes "0" to the converter and not an empty
    // text.
    c.CSOSN = Codigo(StrToCSOSNIcms, CodigoInt(L, QStringLiteral("CSOSN")));
    c.modBC = Codigo(StrTomodBC, Txt(L, QStringLiteral("modBC")));
    c.pRedBC = Dec(L, tcDe2, QStringLiteral("pRedBC"));
    c.vBC = Dec(L, tcDe2, QStringLiteral("vBC"));
    c.pICMS = Dec(L, tcDe2, QStringLiteral("pICMS"));
    c.vICMSOp = Dec(L, tcDe2, QStringLiteral("vICMSOp"));
    c.pDif = Dec(L, tcDe4, QStringLiteral("pDif"));
    c.vICMSDif = Dec(L, tcDe2, QStringLiteral("vICMSDif"));
    c.vICMS = Dec(L, tcDe2, QStringLiteral("vICMS"));
    c.vBCFCP = Dec(L, tcDe2, QStringLiteral("vBCFCP"));
    c.pFCP = Dec(L, tcDe4, QStringLiteral("pFCP"));
    c.vFCP = Dec(L, tcDe2, QStringLiteral("vFCP"));
    c.modBCST = Codigo(StrTomodBCST, Txt(L, QStringLiteral("modBCST")));
    c.pMVAST = Dec(L, tcDe2, QStringLiteral("pMVAST"));
    c.pRedBCST = Dec(L, tcDe2, QStringLiteral("pRedBCST"));
    c.vBCST = Dec(L, tcDe2, QStringLiteral("vBCST"));
    c.pICMSST = Dec(L, tcDe2, QStringLiteral("pICMSST"));
    c.vICMSST = Dec(L, tcDe2, QStringLiteral("vICMSST"));
    c.vBCFCPST = Dec(L, tcDe2, QStringLiteral("vBCFCPST"));
    c.pFCPST = Dec(L, tcDe4, QStringLiteral("pFCPST"));
    c.vFCPST = Dec(L, tcDe2, QStringLiteral("vFCPST"));
    c.UFST = Txt(L, QStringLiteral("UFST"));
    c.pBCOp = Dec(L, tcDe2, QStringLiteral("pBCOp"));
    c.vBCSTRet = Dec(L, tcDe2, QStringLiteral("vBCSTRet"));
    c.vICMSSTRet = Dec(L, tcDe2, QStringLiteral("vICMSSTRet"));
    c.vICMSDeson = Dec(L, tcDe2, QStringLiteral("vICMSDeson"));
    c.vBCFCPSTRet = Dec(L, tcDe2, QStringLiteral("vBCFCPSTRet"));
    c.pFCPSTRet = Dec(L, tcDe4, QStringLiteral("pFCPSTRet"));
    c.vFCPSTRet = Dec(L, tcDe2, QStringLiteral("vFCPSTRet"));
    c.pST = Dec(L, tcDe4, QStringLiteral("pST"));
    c.motDesICMS = Codigo(StrTomotDesICMS, Txt(L, QStringLiteral("motDesICMS")));
    c.pCredSN = Dec(L, tcDe2, QStringLiteral("pCredSN"));
    c.vCredICMSSN = Dec(L, tcDe2, QStringLiteral("vCredICMSSN"));
    c.vBCSTDest = Dec(L, tcDe2, QStringLiteral("vBCSTDest"));
    c.vICMSSTDest = Dec(L, tcDe2, QStringLiteral("vICMSSTDest"));

    const Currency zero;
    // Several variants share a printed CST, and the writer picks the group from this field. A CST
    // 10 or 90 with a UFST is therefore turned into its Part value: 10 with UFST "SP" becomes
    // cstPart10. A CST 41 with any retained or destination amount above zero becomes cstRep41. The
    // test must stay behind the reading of UFST and of those four amounts.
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
    if (!Achou(L, 1, QStringLiteral("total")))
        return;
    const bool de300 = NFe->infNFe.Versao() >= 3.00;
    // The three totals are searched one by one within total at level 2, so any of them may be
    // absent without hiding the others.
    if (Achou(L, 2, QStringLiteral("ICMSTot"))) {
        TICMSTot& t = NFe->Total.ICMSTot;
        t.vBC = Dec(L, tcDe2, QStringLiteral("vBC"));
        t.vICMS = Dec(L, tcDe2, QStringLiteral("vICMS"));
        t.vICMSDeson = Dec(L, tcDe2, QStringLiteral("vICMSDeson"));
        t.vFCPUFDest = Dec(L, tcDe2, QStringLiteral("vFCPUFDest"));
        t.vICMSUFDest = Dec(L, tcDe2, QStringLiteral("vICMSUFDest"));
        t.vICMSUFRemet = Dec(L, tcDe2, QStringLiteral("vICMSUFRemet"));
        t.vFCP = Dec(L, tcDe2, QStringLiteral("vFCP"));
        t.vBCST = Dec(L, tcDe2, QStringLiteral("vBCST"));
        t.vST = Dec(L, tcDe2, QStringLiteral("vST"));
        t.vFCPST = Dec(L, tcDe2, QStringLiteral("vFCPST"));
        t.vFCPSTRet = Dec(L, tcDe2, QStringLiteral("vFCPSTRet"));
        t.vProd = Dec(L, tcDe2, QStringLiteral("vProd"));
        t.vFrete = Dec(L, tcDe2, QStringLiteral("vFrete"));
        t.vSeg = Dec(L, tcDe2, QStringLiteral("vSeg"));
        t.vDesc = Dec(L, tcDe2, QStringLiteral("vDesc"));
        t.vII = Dec(L, tcDe2, QStringLiteral("vII"));
        t.vIPI = Dec(L, tcDe2, QStringLiteral("vIPI"));
        t.vIPIDevol = Dec(L, tcDe2, QStringLiteral("vIPIDevol"));
        t.vPIS = Dec(L, tcDe2, QStringLiteral("vPIS"));
        t.vCOFINS = Dec(L, tcDe2, QStringLiteral("vCOFINS"));
        t.vOutro = Dec(L, tcDe2, QStringLiteral("vOutro"));
        t.vNF = Dec(L, tcDe2, QStringLiteral("vNF"));
        t.vTotTrib = Dec(L, tcDe2, QStringLiteral("vTotTrib"));
    }
    if (Achou(L, 2, QStringLiteral("ISSQNtot"))) {
        TISSQNtot& t = NFe->Total.ISSQNtot;
        t.vServ = Dec(L, tcDe2, QStringLiteral("vServ"));
        t.vBC = Dec(L, tcDe2, QStringLiteral("vBC"));
        t.vISS = Dec(L, tcDe2, QStringLiteral("vISS"));
        t.vPIS = Dec(L, tcDe2, QStringLiteral("vPIS"));
        t.vCOFINS = Dec(L, tcDe2, QStringLiteral("vCOFINS"));
        // Older layouts have only the five amounts above, and the remaining fields then keep their
        // values.
        if (de300) {
            t.dCompet = Data(L, tcDat, QStringLiteral("dCompet"));
            t.vDeducao = Dec(L, tcDe2, QStringLiteral("vDeducao"));
            t.vOutro = Dec(L, tcDe2, QStringLiteral("vOutro"));
            t.vDescIncond = Dec(L, tcDe2, QStringLiteral("vDescIncond"));
            t.vDescCond = Dec(L, tcDe2, QStringLiteral("vDescCond"));
            t.vISSRet = Dec(L, tcDe2, QStringLiteral("vISSRet"));
            t.cRegTrib = Codigo(StrToRegTribISSQN, Txt(L, QStringLiteral("cRegTrib")));
        }
    }
    if (Achou(L, 2, QStringLiteral("retTrib"))) {
        TretTrib& t = NFe->Total.retTrib;
        t.vRetPIS = Dec(L, tcDe2, QStringLiteral("vRetPIS"));
        t.vRetCOFINS = Dec(L, tcDe2, QStringLiteral("vRetCOFINS"));
        t.vRetCSLL = Dec(L, tcDe2, QStringLiteral("vRetCSLL"));
        t.vBCIRRF = Dec(L, tcDe2, QStringLiteral("vBCIRRF"));
        t.vIRRF = Dec(L, tcDe2, QStringLiteral("vIRRF"));
        t.vBCRetPrev = Dec(L, tcDe2, QStringLiteral("vBCRetPrev"));
        t.vRetPrev = Dec(L, tcDe2, QStringLiteral("vRetPrev"));
    }
}

namespace {
// Shared by the tractor and the trailers, which are different classes with the same three fields.
template <typename Veiculo> void LerVeiculo(TLeitor& L, Veiculo& v)
{
    v.placa = Txt(L, QStringLiteral("placa"));
    v.UF = Txt(L, QStringLiteral("UF"));
    v.RNTC = Txt(L, QStringLiteral("RNTC"));
}
} // namespace

void TNFeR::LerTransp()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, QStringLiteral("transp")))
        return;
    TTransp& t = NFe->Transp;
    // modFrete, vagao and balsa are fields of transp itself and have to be read before the search
    // for transporta.
    t.modFrete = Codigo(StrTomodFrete, Txt(L, QStringLiteral("modFrete")));
    t.vagao = Txt(L, QStringLiteral("vagao"));
    t.balsa = Txt(L, QStringLiteral("balsa"));
    if (Achou(L, 2, QStringLiteral("transporta"))) {
        t.Transporta.CNPJCPF = L.rCampoCNPJCPF();
        t.Transporta.xNome = Txt(L, QStringLiteral("xNome"));
        t.Transporta.IE = Txt(L, QStringLiteral("IE"));
        t.Transporta.xEnder = Txt(L, QStringLiteral("xEnder"));
        t.Transporta.xMun = Txt(L, QStringLiteral("xMun"));
        t.Transporta.UF = Txt(L, QStringLiteral("UF"));
    }
    if (Achou(L, 2, QStringLiteral("retTransp"))) {
        t.retTransp.vServ = Dec(L, tcDe2, QStringLiteral("vServ"));
        t.retTransp.vBCRet = Dec(L, tcDe2, QStringLiteral("vBCRet"));
        t.retTransp.pICMSRet = Dec(L, tcDe2, QStringLiteral("pICMSRet"));
        t.retTransp.vICMSRet = Dec(L, tcDe2, QStringLiteral("vICMSRet"));
        t.retTransp.CFOP = Esp(L, QStringLiteral("CFOP"));
        // Stricter than the other whole numbers: once retTransp is present, a missing or malformed
        // cMunFG throws EConvertError and ends the reading of the note.
        t.retTransp.cMunFG = Inteiro(Txt(L, QStringLiteral("cMunFG")));
    }
    if (Achou(L, 2, QStringLiteral("veicTransp")))
        LerVeiculo(L, t.veicTransp);
    t.Reboque.Clear();
    // The trailer is added only after its group was found, so the list gets no empty element at
    // the end of the loop.
    for (int n = 1; Achou(L, 2, QStringLiteral("reboque"), n); ++n)
        LerVeiculo(L, t.Reboque.Add());
    t.Vol.Clear();
    for (int n = 1; Achou(L, 2, QStringLiteral("vol"), n); ++n) {
        TVolCollectionItem& v = t.Vol.Add();
        v.qVol = Int(L, QStringLiteral("qVol"));
        v.esp = Txt(L, QStringLiteral("esp"));
        v.marca = Txt(L, QStringLiteral("marca"));
        v.nVol = Txt(L, QStringLiteral("nVol"));
        v.pesoL = Dec(L, tcDe3, QStringLiteral("pesoL"));
        v.pesoB = Dec(L, tcDe3, QStringLiteral("pesoB"));
        // Level 3 searches the current vol only. The list needs no Clear, as the volume was
        // created in this pass.
        for (int k = 1; Achou(L, 3, QStringLiteral("lacres"), k); ++k)
            v.Lacres.Add().nLacre = Txt(L, QStringLiteral("nLacre"));
    }
}

void TNFeR::LerCobr()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, QStringLiteral("cobr")))
        return;
    TCobr& c = NFe->Cobr;
    // fat and dup are searched at level 1, in the part of the document from the totals on, and not
    // inside cobr. The test for cobr above is thus only a condition for looking at them at all.
    if (Achou(L, 1, QStringLiteral("fat"))) {
        c.Fat.nFat = Txt(L, QStringLiteral("nFat"));
        c.Fat.vOrig = Dec(L, tcDe2, QStringLiteral("vOrig"));
        c.Fat.vDesc = Dec(L, tcDe2, QStringLiteral("vDesc"));
        c.Fat.vLiq = Dec(L, tcDe2, QStringLiteral("vLiq"));
    }
    c.Dup.Clear();
    for (int n = 1; Achou(L, 1, QStringLiteral("dup"), n); ++n) {
        TDupCollectionItem& d = c.Dup.Add();
        d.nDup = Txt(L, QStringLiteral("nDup"));
        d.dVenc = Data(L, tcDat, QStringLiteral("dVenc"));
        d.vDup = Dec(L, tcDe2, QStringLiteral("vDup"));
    }
}

void TNFeR::LerPag()
{
    TLeitor& L = Leitor;
    const double versao = NFe->infNFe.Versao();
    // Layouts below 3.00 have no payments, and the list is then left as it is, not emptied.
    if (versao < 3.00)
        return;
    TpagCollection& pag = NFe->pag;
    // Resets the change too, so an older vTroco cannot stay beside payments of a 3.10 note, where
    // it is not read.
    pag.Clear();
    // Reads one payment from the group just extracted. The parameter is the level of card, one
    // below the payment's group: 3 under a detPag at level 2, 2 under a pag at level 1.
    auto lerPagamento = [&](int nivelCartao) {
        TpagCollectionItem& p = pag.Add();
        p.tPag = Codigo(StrToFormaPagamento, Txt(L, QStringLiteral("tPag")));
        p.vPag = Dec(L, tcDe2, QStringLiteral("vPag"));
        if (Achou(L, nivelCartao, QStringLiteral("card"))) {
            p.tpIntegra = Codigo(StrTotpIntegra, Txt(L, QStringLiteral("tpIntegra")));
            p.CNPJ = Txt(L, QStringLiteral("CNPJ"));
            p.tBand = Codigo(StrToBandeiraCartao, Txt(L, QStringLiteral("tBand")));
            p.cAut = Txt(L, QStringLiteral("cAut"));
        }
    };
    if (versao >= 4.00) {
        // One pag group: a payment per detPag and the one change.
        if (!Achou(L, 1, QStringLiteral("pag")))
            return;
        // Read while pag is still the current group; the search for the first detPag replaces it.
        pag.vTroco = Dec(L, tcDe2, QStringLiteral("vTroco"));
        for (int n = 1; Achou(L, 2, QStringLiteral("detPag"), n); ++n)
            lerPagamento(3);
        return;
    }
    // Below 4.00 each payment is a whole pag group: a note paid in cash and by card has two of
    // them and gives two elements.
    for (int n = 1; Achou(L, 1, QStringLiteral("pag"), n); ++n)
        lerPagamento(2);
}

void TNFeR::LerInfAdic()
{
    TLeitor& L = Leitor;
    if (!Achou(L, 1, QStringLiteral("infAdic")))
        return;
    TInfAdic& a = NFe->InfAdic;
    // Both texts belong to infAdic itself and are read before the searches for the observations
    // and processes.
    a.infAdFisco = Txt(L, QStringLiteral("infAdFisco"));
    a.infCpl = Txt(L, QStringLiteral("infCpl"));
    a.obsCont.Clear();
    for (int n = 1; Achou(L, 2, QStringLiteral("obsCont"), n); ++n) {
        TobsContCollectionItem& o = a.obsCont.Add();
        // xCampo is an attribute on the tag of the group, so it is read with rAtributo from the
        // observation just extracted, unlike xTexto, which is a tag inside it.
        o.xCampo = L.rAtributo(QStringLiteral("xCampo")).toString();
        o.xTexto = Txt(L, QStringLiteral("xTexto"));
    }
    a.obsFisco.Clear();
    for (int n = 1; Achou(L, 2, QStringLiteral("obsFisco"), n); ++n) {
        TobsFiscoCollectionItem& o = a.obsFisco.Add();
        o.xCampo = L.rAtributo(QStringLiteral("xCampo")).toString();
        o.xTexto = Txt(L, QStringLiteral("xTexto"));
    }
    a.procRef.Clear();
    for (int n = 1; Achou(L, 2, QStringLiteral("procRef"), n); ++n) {
        TprocRefCollectionItem& r = a.procRef.Add();
        r.nProc = Txt(L, QStringLiteral("nProc"));
        r.indProc = Codigo(StrToindProc, Txt(L, QStringLiteral("indProc")));
    }
}

void TNFeR::LerExportaCompraCana()
{
    TLeitor& L = Leitor;
    // The three groups have nothing to do with each other; each is tested on its own and leaves
    // its record alone when absent.
    if (Achou(L, 1, QStringLiteral("exporta"))) {
        TExporta& e = NFe->exporta;
        e.UFembarq = Txt(L, QStringLiteral("UFEmbarq"));
        e.xLocEmbarq = Txt(L, QStringLiteral("xLocEmbarq"));
        e.UFSaidaPais = Txt(L, QStringLiteral("UFSaidaPais"));
        e.xLocExporta = Txt(L, QStringLiteral("xLocExporta"));
        e.xLocDespacho = Txt(L, QStringLiteral("xLocDespacho"));
    }
    if (Achou(L, 1, QStringLiteral("compra"))) {
        NFe->compra.xNEmp = Txt(L, QStringLiteral("xNEmp"));
        NFe->compra.xPed = Txt(L, QStringLiteral("xPed"));
        NFe->compra.xCont = Txt(L, QStringLiteral("xCont"));
    }
    if (Achou(L, 1, QStringLiteral("cana"))) {
        TCana& c = NFe->cana;
        c.safra = Txt(L, QStringLiteral("safra"));
        c.ref = Txt(L, QStringLiteral("ref"));
        // The three quantities are read as double, like the daily ones, and before the loops below
        // replace the current group.
        c.qTotMes = D10(L, QStringLiteral("qTotMes"));
        c.qTotAnt = D10(L, QStringLiteral("qTotAnt"));
        c.qTotGer = D10(L, QStringLiteral("qTotGer"));
        c.vFor = Dec(L, tcDe2, QStringLiteral("vFor"));
        c.vTotDed = Dec(L, tcDe2, QStringLiteral("vTotDed"));
        c.vLiqFor = Dec(L, tcDe2, QStringLiteral("vLiqFor"));
        c.fordia.Clear();
        for (int n = 1; Achou(L, 2, QStringLiteral("forDia"), n); ++n) {
            TForDiaCollectionItem& f = c.fordia.Add();
            // The day is mandatory: a forDia whose attribute does not give a whole number throws
            // instead of being stored as day 0.
            f.dia = Inteiro(L.rAtributo(QStringLiteral("dia")).toString());
            f.qtde = D10(L, QStringLiteral("qtde"));
        }
        c.deduc.Clear();
        for (int n = 1; Achou(L, 2, QStringLiteral("deduc"), n); ++n) {
            TDeducCollectionItem& d = c.deduc.Add();
            d.xDed = Txt(L, QStringLiteral("xDed"));
            d.vDed = Dec(L, tcDe2, QStringLiteral("vDed"));
        }
    }
}

namespace {
// The signature block with any namespace prefix taken off its tags ("<ds:DigestValue>" reads as
// "<DigestValue>"); without a block, the whole document as before.
QByteArray AssinaturaSemPrefixo(const QByteArray& Xml)
{
    // The blank or ">" after the name keeps "<SignatureValue" from matching. The optional first
    // part catches a prefix together with its colon.
    static const QRegularExpression abre(QStringLiteral("<([A-Za-z_][\\w.-]*:)?Signature[\\s>]"));
    const QString texto = QString::fromUtf8(Xml);
    const QRegularExpressionMatch m = abre.match(texto);
    // Without a prefix the tags can already be read by their plain names, so the text is returned
    // uncopied and uncut.
    if (!m.hasMatch() || m.captured(1).isEmpty())
        return Xml;
    const QString prefixo = m.captured(1);
    QString bloco = texto.mid(m.capturedStart());
    // The prefix still has its colon, so "ds:" gives "</ds:Signature>". The block is cut just
    // before this tag, and if it is missing the block runs to the end of the text.
    const qsizetype fim = bloco.indexOf(QStringLiteral("</") + prefixo + QStringLiteral("Signature>"));
    if (fim >= 0)
        bloco.truncate(fim);
    // Only this one prefix is removed, from opening tags here and from closing tags in the next
    // line; both are needed for the reader to find a tag's start and its end.
    bloco.replace(QStringLiteral("<") + prefixo, QStringLiteral("<"));
    bloco.replace(QStringLiteral("</") + prefixo, QStringLiteral("</"));
    return bloco.toUtf8();
}
} // namespace

void TNFeR::LerSignature()
{
    TLeitor& L = Leitor;
    // Sets the current group directly, without an extraction, so the fields below are found by
    // name anywhere in this text. No level is changed by it.
    L.Grupo = AssinaturaSemPrefixo(L.Arquivo);
    TSignature& s = NFe->signature;
    s.URI = L.rAtributo(QStringLiteral("Reference URI=")).toString();
    s.DigestValue = Txt(L, QStringLiteral("DigestValue"));
    s.SignatureValue = Txt(L, QStringLiteral("SignatureValue"));
    s.X509Certificate = Txt(L, QStringLiteral("X509Certificate"));
}

void TNFeR::LerInfNFeSupl()
{
    TLeitor& L = Leitor;
    // infNFeSupl stands outside infNFe, and is found at level 1 because Arquivo still reaches to
    // the end of the document here.
    if (!Achou(L, 1, QStringLiteral("infNFeSupl")))
        return;
    NFe->infNFeSupl.qrCode = Txt(L, QStringLiteral("qrCode")); // its CDATA is plain text by now
    NFe->infNFeSupl.urlChave = Txt(L, QStringLiteral("urlChave"));
}

void TNFeR::LerProtNFe()
{
    TLeitor& L = Leitor;
    // A note that has not been stored with its protocol has no such group, and procNFe then keeps
    // its content.
    if (!Achou(L, 1, QStringLiteral("protNFe")))
        return;
    TProcNFe& p = NFe->procNFe;
    // The protocol's own environment, which is kept apart from the one in Ide.
    p.tpAmb = Codigo(StrToTpAmb, Txt(L, QStringLiteral("tpAmb")));
    p.verAplic = Txt(L, QStringLiteral("verAplic"));
    p.chNFe = Txt(L, QStringLiteral("chNFe"));
    p.dhRecbto = Data(L, tcDatHor, QStringLiteral("dhRecbto"));
    // As with the dates of Ide, the offset is kept as text beside the moment, so that the
    // receipt's time can be shown as it was given.
    p.dhRecbtoFuso = Fuso(L, QStringLiteral("dhRecbto"));
    p.nProt = Txt(L, QStringLiteral("nProt"));
    p.digVal = Txt(L, QStringLiteral("digVal"));
    p.cStat = Int(L, QStringLiteral("cStat"));
    p.xMotivo = Txt(L, QStringLiteral("xMotivo"));
}

} // namespace dfeNFe
