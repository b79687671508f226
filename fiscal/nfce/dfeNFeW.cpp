/*
 * Turns the note held in a TNFe into its XML, with an optional TXT form beside it, tag by tag
 * through one shared generator, Gerador. GerarXml drives everything: it fixes the version
 * switches, builds the access key, then calls the group methods in the order their tags must
 * stand. FVer, the layout version times 100, selects tags, sizes and whole groups, so the group
 * methods count on GerarXml having set it. Invalid content is normally still written and recorded
 * as an alert, and the alerts decide the result. The note is not just read: the key, its check
 * digit and code, the signature reference and, in older layouts, the recipient's IE indicator are
 * stored back into it.
 */
#include "fiscal/nfce/dfeNFeW.h"

#include "fiscal/nfce/FscDFeUtil.h"
#include "fiscal/nfce/dfeLayoutTXT.h"
#include "fiscal/nfce/dfeNFeWComum.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "fiscal/xml/dfeConversaoNFe.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"

#include <QFile>
#include <QStringList>
#include <algorithm>

// Makes the string at compile time, so the argument must be a literal; a variable does not work
// here.
#define S(x) QStringLiteral(x)

namespace dfeNFe {

using namespace nfew;

namespace {
// The XML core's escaping, for a text value written outside the generator.
QString TextoEscapado(const QString& Texto)
{
    // Borrows the attribute writer and cuts its frame off. The four characters before the value
    // are the space, x, = and the opening quote, and one quote closes it, hence size minus 5. A&B
    // comes as x="A&amp;B" with a leading space, 12 characters, and mid(4, 7) leaves A&amp;B.
    const QString a = AtributoXML(S("x"), Texto); // ' x="..."'
    return a.mid(4, a.size() - 5);
}

} // namespace

// ---------------------------------------------------------------- frame

TNFeW::TNFeW(TNFe* AOwner)
    : NFe(AOwner)
{
    Gerador.FIgnorarTagNivel = S("|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|");
}

// Uses the ID that GerarXml stores, so ask for the name after generating. Keeping the digits alone
// drops any letters around the key; an ID without digits gives just "-nfe.xml".
QString TNFeW::ObterNomeArquivo() const
{
    return SomenteDigitos(NFe->infNFe.ID) + S("-nfe.xml");
}

// Hands out the generator's buffer as the last GerarXml left it. The text is there even when that
// call returned false, so the result has to be checked separately.
QByteArray TNFeW::ArquivoXML() const
{
    return Gerador.ArquivoFormatoXML;
}

// Writes a percentage in the form the version wants: tcDe4 with a maximum size of 7 from 3.10 on,
// tcDe2 with 5 before. It relies on Usar_tcDe4, which GerarXml sets before any group is written.
void TNFeW::Taxa(const QString& ID, const QString& TAG, int ocorrencias, Currency Valor, const QString& Descricao)
{
    Gerador.wCampo(Usar_tcDe4 ? tcDe4 : tcDe2, ID, TAG, 1, Usar_tcDe4 ? 7 : 5, ocorrencias, V(Valor), Descricao);
}

// Records that a list is longer than the layout allows. The callers use it after their loop, so
// the surplus entries are already in the XML and nothing is cut; the alert just makes GerarXml
// return false.
void TNFeW::AlertaMaximo(const QString& ID, const QString& TAG, int Maximo, const QString& Descricao)
{
    Gerador.wAlerta(ID, TAG, Descricao,
        S("Número de ocorrências maior que o máximo permitido - Máximo ") + QString::number(Maximo));
}

// Rebuilds everything from the note on each call and returns true when no alert was recorded.
// False does not mean that there is no XML: the text is complete up to what the fields gave. NFe
// must point to a living note, since it is dereferenced at once and also changed here.
bool TNFeW::GerarXml()
{
    TGerador& g = Gerador;
    TNFe& n = *NFe;
    g.ListaDeAlertas.clear();
    // Each call starts afresh, also the alerts' group path and the indentation.
    g.FTagNivel.clear();
    g.Opcoes.FNivelIdentacao = 0;

    // FVer holds the version as an integer, 4.00 as 400 and 3.10 as 310, so the layout tests need
    // no floating-point comparison. Rounding matters: a product that lands a hair below 310 would
    // be cut to 309 by a plain conversion and take the branches of the older layout.
    const double versao = n.infNFe.Versao();
    // A version set by hand beyond any layout must not overflow the integer form.
    FVer = qRound(std::clamp(versao, 0.0, 100.0) * 100);
    // Read by Taxa alone among the methods here that write percentages through it; it has to be
    // set before the first tax group.
    Usar_tcDe4 = FVer >= 310;
    // VersaoStr gives the whole attribute, versao="4.00". The name, the equals sign and the
    // opening quote take eight characters, so four characters from position 8 are the bare number
    // 4.00, which chooses the TXT layout below.
    Versao = n.infNFe.VersaoStr().mid(8, 4);

    QString chave;
    bool ok;
    // From 2.00 on the emission type takes part in the key; the older form has no such part. That
    // is why the two builders get different arguments and why the numeric code has eight digits in
    // one and nine in the other.
    if (FVer >= 200) {
        // In a note issued by a tax office the CNPJ of the avulsa group stands in the key instead
        // of the emitter's. An empty Avulsa.CNPJ means an ordinary note.
        const QString cnpj = n.Avulsa.CNPJ.isEmpty() ? n.Emit.CNPJCPF : n.Avulsa.CNPJ;
        ok = MontarChaveAcesso(chave, n.Ide.cUF, n.Ide.cNF, cnpj, n.Ide.dEmi, TpEmisToStr(n.Ide.tpEmis).toInt(),
            n.Ide.nNF, n.Ide.serie, n.Ide.modelo);
    } else
        ok = MontarChaveAcessoAnterior(
            chave, n.Ide.cUF, n.Ide.cNF, n.Emit.CNPJCPF, n.Ide.dEmi, n.Ide.nNF, n.Ide.serie, n.Ide.modelo);
    // A key that cannot be built does not stop the writing. The alert makes the call return false,
    // and the groups still follow, so that one run gathers the other alerts too.
    if (!ok)
        g.wAlerta(S("A01"), S("infNFe"), S("Chave do DFe"), S("Erro ao gerar a chave da NFe!"));
    // Whatever ID the note had is replaced, also one read from a file. Changing a field that
    // enters the key and generating again therefore gives the note a new ID.
    n.infNFe.ID = chave;
    // A key that failed has no digits to take the check digit and code from.
    if (ok && SomenteDigitos(chave).size() == 44) {
        // The check digit and the code are taken back from the finished key so that the cDV and
        // cNF tags agree with the Id. This must come before GerarInfNFe, because GerarIde writes
        // Ide.cDV.
        n.Ide.cDV = ExtrairDVChaveAcesso(chave);
        n.Ide.cNF = ExtrairCNFChaveAcesso(chave, versao);
    }

    // The TXT form is filled beside the XML when asked for and the version has a layout.
    g.LayoutArquivoTXT.clear();
    // The layout has to be in place before the first wGrupo, as the TXT lines are produced along
    // with the XML and not in a second pass. With the option off it stays empty from the clear
    // above.
    if (Opcoes.GerarTXTSimultaneamente)
        g.LayoutArquivoTXT = LinhasLayoutTXT(MontarLayoutTXTNFe(Versao));
    // Both buffers are emptied because the generator appends; without this a second call would put
    // a second document behind the first.
    g.ArquivoFormatoXML.clear();
    g.ArquivoFormatoTXT.clear();

    const QString ns = S("xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
    // The protocol number decides whether the note is wrapped in nfeProc. The value is kept in a
    // constant because the same answer must open the wrapper here and close it after the protocol
    // at the end.
    const bool proc = !n.procNFe.nProt.isEmpty();
    if (proc)
        g.wGrupo(S("nfeProc ") + n.infNFe.VersaoStr() + QLatin1Char(' ') + ns);
    // The namespace is repeated on NFe even inside nfeProc, so the note element reads the same
    // with and without the protocol around it.
    g.wGrupo(S("NFe ") + ns);
    // The Id attribute carries the key just stored in the note, and the signature's reference is
    // made from the same field. Both must come from one value, or the signature would point to an
    // element that does not exist.
    g.wGrupo(S("infNFe ") + n.infNFe.VersaoStr() + AtributoXML(S("Id"), n.infNFe.ID));
    GerarInfNFe();
    g.wGrupo(S("/infNFe"));

    // The supplement is written when there is a QR code, and its place is fixed: after infNFe
    // closes and before the signature. It lies outside infNFe, the element the signature refers
    // to.
    if (!n.infNFeSupl.qrCode.isEmpty()) {
        g.wGrupo(S("infNFeSupl"));
        // The QR code text is an address with parameters; inside a CDATA section XML lets
        // characters such as & stand as they are.
        g.wCampo(tcStr, S("ZX02"), S("qrCode"), 100, 600, 1, EmCDATA(n.infNFeSupl.qrCode),
            S("Texto com o QR-Code impresso no DANFE NFC-e."), false);
        if (FVer >= 400)
            g.wCampo(tcStr, S("ZX03"), S("urlChave"), 21, 85, 1, n.infNFeSupl.urlChave,
                S("Texto com a URL de consulta por chave de acesso a ser impressa no DANFE NFC-e"));
        g.wGrupo(S("/infNFeSupl"));
    }

    // Testing taNunca first means GerarAssinatura is not even asked when signatures are switched
    // off. Otherwise it decides from the option and from what the note's signature holds.
    if (Opcoes.GerarTagAssinatura != taNunca && GerarAssinatura(Opcoes.GerarTagAssinatura, n.signature)) {
        // The reference is set anew from the current ID, since the key may have changed since the
        // note was read or last generated. Just the digits are given here.
        n.signature.URI = SomenteDigitos(n.infNFe.ID);
        // The signature has a generator of its own, so the indentation option is copied over to
        // make the two texts match. Its alerts are cleared for a fresh run and stay in its own
        // list: they do not enter the result of GerarXml.
        n.signature.Gerador().Opcoes.IdentarXML = g.Opcoes.IdentarXML;
        n.signature.Gerador().ListaDeAlertas.clear();
        n.signature.GerarXML();
        // The finished signature text is inserted as it is, since it already consists of tags. It
        // has to stand inside NFe, hence before the closing tag below.
        g.wTexto(n.signature.Gerador().ArquivoFormatoXML);
    }
    g.wGrupo(S("/NFe"));

    // The protocol follows the closed NFe as its sibling inside nfeProc. Writing it earlier would
    // place it within the note itself.
    if (proc) {
        GerarProtNFe();
        g.wGrupo(S("/nfeProc"));
    }
    g.gtAjustarRegistros(n.infNFe.ID);
    // Any single alert, from a bad key to a list that is too long, turns the result into false.
    // The reasons are left in Gerador.ListaDeAlertas until the next call clears them.
    return g.ListaDeAlertas.isEmpty();
}

// Builds the protocol as one string instead of field by field, so it gets none of the generator's
// size checks or alerts. Called from GerarXml when nProt is filled; the other fields may be empty
// and then give empty tags.
void TNFeW::GerarProtNFe()
{
    const TNFe& n = *NFe;
    const TProcNFe& p = n.procNFe;
    int a, m, d, h, mi, s, ms;
    DecodeDate(p.dhRecbto, a, m, d);
    DecodeTime(p.dhRecbto, h, mi, s, ms);
    // Padding keeps the fixed width XML dates need: 9 h 5 min 7 s becomes T09:05:07. The
    // milliseconds are decoded because the function asks for them, and then left out.
    QString dh = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", a, m, d, h, mi, s);
    // From 3.10 on the time carries its UTC offset. The offset stored with the protocol wins, so
    // that a protocol read from a file keeps the authority's text; without one it is worked out
    // from the issuing state and the moment of receipt.
    if (FVer >= 310)
        dh += p.dhRecbtoFuso.isEmpty() ? GetUTC(CodigoParaUF(n.Ide.cUF), p.dhRecbto) : p.dhRecbtoFuso;
    // The protocol's texts come from outside (the authority's answer, a stored file): escaped.
    const QString t = S("<protNFe ") + n.infNFe.VersaoStr() + S("><infProt><tpAmb>") + TpAmbToStr(p.tpAmb)
        + S("</tpAmb><verAplic>") + TextoEscapado(p.verAplic) + S("</verAplic><chNFe>") + TextoEscapado(p.chNFe)
        + S("</chNFe><dhRecbto>") + dh + S("</dhRecbto><nProt>") + TextoEscapado(p.nProt) + S("</nProt><digVal>")
        + TextoEscapado(p.digVal) + S("</digVal><cStat>") + QString::number(p.cStat) + S("</cStat><xMotivo>")
        + TextoEscapado(p.xMotivo) + S("</xMotivo></infProt></protNFe>");
    // Inserted raw, since the string is already markup. The values put into it must therefore have
    // been escaped above; a new text field added to the string needs TextoEscapado as well.
    Gerador.wTexto(t);
}

// The order of these calls is the order of the groups in the XML, which the schema fixes as a
// sequence; moving a call makes the document invalid. Most optional groups decide for themselves
// whether they have anything to write, while the recipient and the payments are decided here.
void TNFeW::GerarInfNFe()
{
    const TNFe& n = *NFe;
    GerarIde();
    GerarEmit();
    GerarAvulsa();
    // The recipient may be left out for model 65 alone, when it has no CNPJ or CPF, no foreign
    // document and no address with UF "EX". For any other model the last test is true and the
    // group is written even when it is empty, so that its missing fields are reported.
    if (!n.Dest.CNPJCPF.isEmpty() || !n.Dest.idEstrangeiro.isEmpty() || n.Dest.EnderDest.UF == QLatin1String("EX")
        || n.Ide.modelo != 65)
        GerarDest();
    GerarRetirada();
    GerarEntrega();
    GerarAutXML();
    GerarDet();
    GerarTotal();
    GerarTransp();
    GerarCobr();
    // The 4.00 schema asks for the payments of every model.
    if ((FVer >= 300 && n.Ide.modelo != 55) || FVer >= 400)
        GerarPag();
    GerarInfAdic();
    GerarExporta();
    GerarCompra();
    GerarCana();
}

// ---------------------------------------------------------------- identification

void TNFeW::GerarIde()
{
    TGerador& g = Gerador;
    const TIde& ide = NFe->Ide;
    const QString uf = CodigoParaUF(ide.cUF);
    // Gives a moment as local time plus offset. The offset read with the note is kept; an empty
    // one is replaced by that of the issuing state at that moment. The 19 characters of date and
    // time plus 6 of an offset such as -03:00 make the 25 that the fields below demand.
    auto comFuso
        = [&uf](TDateTime v, const QString& lido) { return DateTimeTodh(v) + (lido.isEmpty() ? GetUTC(uf, v) : lido); };

    g.wGrupo(S("ide"), S("B01"));
    g.wCampo(tcInt, S("B02"), S("cUF"), 2, 2, 1, ide.cUF, S("Código do UF (Unidade da Federação)"));
    // The pattern used throughout: the value is written first and checked afterwards, so a wrong
    // code still appears in the XML and the alert names its id and tag.
    if (!ValidarCodigoUF(ide.cUF))
        g.wAlerta(S("B02"), S("cUF"), S("Código do UF (Unidade da Federação)"), kConteudoInvalido);
    // The code is read from the key rather than from Ide.cNF, so the tag cannot differ from the
    // Id. When the ID does not have 44 digits it stays 0 and is written as zeros, beside the alert
    // about the key. With eight digits 57 becomes 00000057, in the older layout 000000057.
    int cnf = 0;
    if (SomenteDigitos(NFe->infNFe.ID).size() == 44)
        cnf = ExtrairCNFChaveAcesso(NFe->infNFe.ID, NFe->infNFe.Versao());
    if (FVer >= 200)
        g.wCampo(tcStr, S("B03"), S("cNF"), 8, 8, 1, IntToStrZeros(cnf, 8), S("Número da Nota Fiscal Eletrônica"));
    else
        g.wCampo(tcStr, S("B03"), S("cNF"), 9, 9, 1, IntToStrZeros(cnf, 9), S("Número da Nota Fiscal Eletrônica"));
    g.wCampo(tcStr, S("B04"), S("natOp"), 1, 60, 1, ide.natOp, S("Descrição da Natureza da Operação"));
    // The form of payment belongs to this group up to the layouts before 4.00; from 4.00 on the
    // payment group is written for each model instead.
    if (FVer < 400)
        g.wCampo(tcStr, S("B05"), S("indPag"), 1, 1, 1, IndpagToStr(ide.indPag), S("Indicador da forma de pagamento"));
    g.wCampo(tcInt, S("B06"), S("mod"), 2, 2, 1, ide.modelo, S("Modelo"));
    g.wCampo(tcInt, S("B07"), S("serie"), 1, 3, 1, ide.serie, S("Série do Documento Fiscal"));
    g.wCampo(tcInt, S("B08"), S("nNF"), 1, 9, 1, ide.nNF, S("Número do Documento Fiscal"));
    // From 3.00 on date, time and offset share one tag. The older layout has a plain date for the
    // issue and splits the departure into a date and an hour.
    if (FVer >= 300) {
        g.wCampo(tcStr, S("B09"), S("dhEmi"), 25, 25, 1, comFuso(ide.dEmi, ide.dEmiFuso), S("Data de emissão"));
        // A date value of 0 stands for no date. Without this test an unset departure would be
        // turned into text and written as a real moment; model 65 does not carry the tag in these
        // layouts.
        if (ide.modelo == 55 && ide.dSaiEnt.Value() != 0)
            g.wCampo(tcStr, S("B10"), S("dhSaiEnt"), 25, 25, 0, comFuso(ide.dSaiEnt, ide.dSaiEntFuso),
                S("Data de saída ou entrada da mercadoria/produto"));
    } else {
        g.wCampo(tcDat, S("B09"), S("dEmi"), 10, 10, 1, V(ide.dEmi), S("Data de emissão"));
        g.wCampo(tcDat, S("B10"), S("dSaiEnt"), 10, 10, 0, V(ide.dSaiEnt),
            S("Data de saída ou entrada da mercadoria/produto"));
        // The hour has no meaning without its day, so it is written just when the departure date
        // is set.
        if (ide.dSaiEnt.Value() > 0)
            g.wCampo(tcHor, S("B10a"), S("hSaiEnt"), 8, 8, 0, V(ide.hSaiEnt),
                S("Hora de saída ou entrada da mercadoria/produto"));
    }
    g.wCampo(tcStr, S("B11"), S("tpNF"), 1, 1, 1, tpNFToStr(ide.tpNF), S("Tipo do Documento Fiscal"));
    if (FVer >= 300)
        g.wCampo(tcStr, S("B11a"), S("idDest"), 1, 1, 1, DestinoOperacaoToStr(ide.idDest), S("Destino da Operação"));
    g.wCampo(tcInt, S("B12"), S("cMunFG"), 7, 7, 1, ide.cMunFG, S("Código do Município FG"));
    if (!ValidarMunicipio(ide.cMunFG))
        g.wAlerta(S("B12"), S("cMunFG"), S("Código do Município FG"), kConteudoInvalido);
    // The referenced documents change place between layouts: before 3.00 they stand here, in the
    // middle of the group, from 3.00 on at its end. The two tests exclude each other, so the list
    // is written once.
    if (FVer < 300)
        GerarIdeNFref();
    g.IDNivel = S("B01"); // back to the group's own record, without opening it again
    g.wCampo(
        tcStr, S("B21"), S("tpImp"), 1, 1, 1, TpImpToStr(ide.tpImp), S("Formato de Impressão do Documento Auxiliar"));
    g.wCampo(tcStr, S("B22"), S("tpEmis"), 1, 1, 1, TpEmisToStr(ide.tpEmis), S("Forma de Emissão do DF-e"));
    g.wCampo(tcInt, S("B23"), S("cDV"), 1, 1, 1, ide.cDV, S("Digito Verificador"));
    g.wCampo(tcStr, S("B24"), S("tpAmb"), 1, 1, 1, TpAmbToStr(ide.tpAmb), S("Identificação do Ambiente"));
    g.wCampo(tcStr, S("B25"), S("finNFe"), 1, 1, 1, finNFeToStr(ide.finNFe), S("Finalidade de emissão da NFe"));
    if (FVer >= 300) {
        g.wCampo(tcStr, S("B25a"), S("indFinal"), 1, 1, 1, ConsumidorFinalToStr(ide.indFinal),
            S("Indicador de Operação com Consumidor Final"));
        g.wCampo(tcStr, S("B25b"), S("indPres"), 1, 1, 1, PresencaCompradorToStr(ide.indPres),
            S("Indicador de Presença do Consumidor Final"));
    }
    g.wCampo(tcStr, S("B26"), S("procEmi"), 1, 1, 1, procEmiToStr(ide.procEmi), S("Processo de emissão do DF-e"));
    g.wCampo(tcStr, S("B27"), S("verProc"), 1, 20, 1, ide.verProc, S("Versão do Processo de emissão do DF-e"));
    // Either of the two contingency fields brings in both, and both are written as required. A
    // date without its justification, or the reverse, is thus not silently dropped but goes to the
    // generator as a missing value.
    if (ide.dhCont.Value() > 0 || !ide.xJust.isEmpty()) {
        // The offset makes the difference in size: 25 characters with it from 3.00 on, 19 without
        // it before.
        if (FVer >= 300)
            g.wCampo(tcStr, S("B28"), S("dhCont"), 25, 25, 1, comFuso(ide.dhCont, ide.dhContFuso),
                S("Data e Hora de entrada em contingencia"));
        else
            g.wCampo(tcStr, S("B28"), S("dhCont"), 19, 19, 1, DateTimeTodh(ide.dhCont),
                S("Data e Hora de entrada em contingencia"));
        g.wCampo(tcStr, S("B29"), S("xJust"), 1, 256, 1, ide.xJust, S("Justificativa de entrada em contingencia"));
    }
    if (FVer >= 300)
        GerarIdeNFref();
    g.wGrupo(S("/ide"));
}

// Writes one NFref group per entry and picks the kind of document by the field that identifies it:
// a key, a note number above 0 or a COO that is not empty. The tests are independent, so an entry
// is expected to have one kind filled; with two, both would land in the same group. An entry with
// none gives an empty NFref.
void TNFeW::GerarIdeNFref()
{
    TGerador& g = Gerador;
    const TNFrefCollection& l = NFe->Ide.NFref;
    for (int i = 0; i < l.Count(); ++i) {
        const TNFrefCollectionItem& r = l.Items(i);
        g.wGrupo(S("NFref"), S("B12a"));
        if (!r.refNFe.isEmpty())
            GerarRefNFe(i);
        if (r.RefNF.nNF > 0)
            GerarRefNF(i);
        if (r.RefNFP.nNF > 0)
            GerarRefNFP(i);
        if (!r.refCTe.isEmpty())
            GerarRefCTe(i);
        if (!r.RefECF.nCOO.isEmpty())
            GerarRefECF(i);
        g.wGrupo(S("/NFref"));
    }
    if (l.Count() > 500)
        AlertaMaximo(S("B12a"), S("NFref"), 500, S("Quantidade de Documento Fiscal"));
}

// Writes the digits of the key, so separators in the model do no harm to the tag, while the check
// receives the text as the model holds it. Index must be a valid position in NFref, as the loop in
// GerarIdeNFref guarantees.
void TNFeW::GerarRefNFe(int Index)
{
    const QString& ref = NFe->Ide.NFref.Items(Index).refNFe;
    Gerador.wCampo(
        tcEsp, S("B13"), S("refNFe"), 44, 44, 1, SomenteDigitos(ref), S("Chave de acesso das NF-e referenciadas"));
    if (!ValidarChave(ref))
        Gerador.wAlerta(S("B13"), S("refNFe"), S("Chave de acesso das NF-e referenciadas"), kConteudoInvalido);
}

// Describes a paper note by its own data, as it has no access key. Reached when nNF is above 0;
// each of the checks on state, period, CNPJ and model adds its own alert, so one bad reference can
// give several.
void TNFeW::GerarRefNF(int Index)
{
    TGerador& g = Gerador;
    const TRefNF& r = NFe->Ide.NFref.Items(Index).RefNF;
    g.wGrupo(S("refNF"), S("B14"));
    g.wCampo(tcInt, S("B15"), S("cUF"), 2, 2, 1, r.cUF, S("Código do UF (Unidade da Federação)"));
    if (!ValidarCodigoUF(r.cUF))
        g.wAlerta(S("B15"), S("cUF"), S("Código do UF (Unidade da Federação)"), kConteudoInvalido);
    g.wCampo(tcEsp, S("B16"), S("AAMM"), 4, 4, 1, r.AAMM, S("Ano e Mês"));
    if (!ValidarAnoMes(r.AAMM))
        g.wAlerta(S("B16"), S("AAMM"), S("Ano e Mês"), S("Periodo inválido"));
    // A model 1/1A note comes from a company: CNPJ only, which the reader reads back.
    const QString cnpj = SomenteDigitos(r.CNPJ).rightJustified(14, QLatin1Char('0'), true);
    // The number was brought to exactly 14 digits: 12345678 is padded to 00000012345678, a longer
    // one is cut after the 14th digit because of the true argument, and an empty one becomes
    // fourteen zeros. The check below judges this form, the one that is written.
    g.wCampo(tcEsp, S("B17"), S("CNPJ"), 14, 14, 1, cnpj, S("CNPJ do emitente"));
    if (!ValidarCNPJ(cnpj))
        g.wAlerta(S("B17"), S("CNPJ"), S("CNPJ do emitente"), kConteudoInvalido);
    g.wCampo(tcInt, S("B18"), S("mod"), 2, 2, 1, r.modelo, S("Modelo"));
    // Which models count as valid depends on the layout version, so the version is passed along
    // with the model.
    if (!ValidarModeloNF(r.modelo, NFe->infNFe.Versao()))
        g.wAlerta(S("B18"), S("mod"), S("Modelo"), S("Modelo de documento inválido"));
    g.wCampo(tcInt, S("B19"), S("serie"), 1, 3, 1, r.serie, S("Série do Documento Fiscal"));
    g.wCampo(tcInt, S("B20"), S("nNF"), 1, 9, 1, r.nNF, S("Número do Documento Fiscal"));
    g.wGrupo(S("/refNF"));
}

// The producer's counterpart of GerarRefNF. A rural producer may be a person, so CNPJ and CPF are
// both possible here, each with its own id, and the state registration is written as well.
void TNFeW::GerarRefNFP(int Index)
{
    TGerador& g = Gerador;
    const TRefNFP& r = NFe->Ide.NFref.Items(Index).RefNFP;
    g.wGrupo(S("refNFP"), S("B20a"));
    g.wCampo(tcInt, S("B20b"), S("cUF"), 2, 2, 1, r.cUF, S("Código do UF (Unidade da Federação)"));
    if (!ValidarCodigoUF(r.cUF))
        g.wAlerta(S("B20b"), S("cUF"), S("Código do UF (Unidade da Federação)"), kConteudoInvalido);
    g.wCampo(tcEsp, S("B20c"), S("AAMM"), 4, 4, 1, r.AAMM, S("Ano e Mês"));
    if (!ValidarAnoMes(r.AAMM))
        g.wAlerta(S("B20c"), S("AAMM"), S("Ano e Mês"), S("Periodo inválido"));
    g.wCampoCNPJCPF(S("B20d"), S("B20e"), r.CNPJCPF, true, true);
    g.wCampo(tcStr, S("B20f"), S("IE"), 1, 14, 1, r.IE, S("Inscrição Estadual"));
    g.wCampo(tcInt, S("B20f"), S("mod"), 2, 2, 1, r.modelo, S("Modelo"));
    g.wCampo(tcInt, S("B20g"), S("serie"), 1, 3, 1, r.serie, S("Série do Documento Fiscal"));
    g.wCampo(tcInt, S("B20h"), S("nNF"), 1, 9, 1, r.nNF, S("Número do Documento Fiscal"));
    g.wGrupo(S("/refNFP"));
}

// Works like GerarRefNFe, for the key of a transport document: digits into the tag, the text as
// held to the check.
void TNFeW::GerarRefCTe(int Index)
{
    const QString& ref = NFe->Ide.NFref.Items(Index).refCTe;
    Gerador.wCampo(
        tcEsp, S("B20i"), S("refCTe"), 44, 44, 1, SomenteDigitos(ref), S("Chave de acesso do CT-e referenciado"));
    if (!ValidarChave(ref))
        Gerador.wAlerta(S("B20i"), S("refCTe"), S("Chave de acesso do CT-e referenciado"), kConteudoInvalido);
}

// Refers to a receipt of a fiscal printer by the printer's sequence number and the operation
// counter. The counter is kept as text in the model, which is why GerarIdeNFref tests it for being
// empty and not for being above 0.
void TNFeW::GerarRefECF(int Index)
{
    TGerador& g = Gerador;
    const TRefECF& r = NFe->Ide.NFref.Items(Index).RefECF;
    g.wGrupo(S("refECF"), S("B20j"));
    g.wCampo(tcStr, S("B20k"), S("mod"), 2, 2, 1, ECFModRefToStr(r.modelo), S("Modelo"));
    g.wCampo(tcInt, S("B20l"), S("nECF"), 3, 3, 1, r.nECF, S("Número de ordem seqüencial do ECF"));
    g.wCampo(tcInt, S("B20m"), S("nCOO"), 6, 6, 1, r.nCOO, S("Número do Contador de Ordem de Operação - COO"));
    g.wGrupo(S("/refECF"));
}

// ---------------------------------------------------------------- parties

void TNFeW::AjusteExterior(int cPais, const QString& UF, const QString& xMun, int cMun, QString& UFSaida,
    QString& xMunSaida, int& cMunSaida) const
{
    // Country 1058 keeps the address as given. Any other code, 0 included, replaces the
    // municipality by 9999999, "EXTERIOR" and "EX", so a domestic address needs its country code
    // filled in.
    if (cPais == 1058) {
        cMunSaida = cMun;
        xMunSaida = xMun;
        UFSaida = UF;
    } else {
        cMunSaida = 9999999;
        xMunSaida = S("EXTERIOR");
        UFSaida = S("EX");
    }
    // Done last and with the adjusted values, since the table to be read depends on the final
    // state. For a foreign address the call returns the name at once, because of the code 9999999.
    xMunSaida = NormatizarMunicipio(xMunSaida, UFSaida, cMunSaida);
}

// Replaces the municipality's name by the one in a table file for its state, when the option asks
// for it. The name given is returned unchanged when the option is off, the address is foreign, the
// file does not exist or the code is not found. The file is read again on each call.
QString TNFeW::NormatizarMunicipio(const QString& xMun, const QString& UF, int cMun) const
{
    if (!Opcoes.NormatizarMunicipios || cMun == 9999999)
        return xMun;
    // The folder and the file name are joined without a separator, so PathArquivoMunicipios must
    // end in one. For the state with code 35 the name is MunIBGE-UF35.txt.
    const QString arquivo
        = Opcoes.PathArquivoMunicipios + S("MunIBGE-UF") + QString::number(UFParaCodigo(UF)) + S(".txt");
    QFile f(arquivo);
    if (!f.exists())
        return xMun;
    // A table that is absent is accepted, one that exists but cannot be opened is an error: the
    // exception leaves GerarXml and the document stays unfinished in the buffer.
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(S("Não foi possível ler o arquivo %1: %2").arg(arquivo, f.errorString()));
    const QString codigo = QString::number(cMun);
    const QStringList linhas = dfeDeAnsi(f.readAll()).split(QLatin1Char('\n'));
    for (QString l : linhas) {
        // The first line containing the code wins, wherever in the line it stands. Taking the code
        // out leaves the name, and the trim removes the blanks around it and the carriage return
        // of a Windows file: "3550308 Nome" gives "Nome".
        const qsizetype p = l.indexOf(codigo);
        if (p >= 0)
            return l.remove(p, codigo.size()).trimmed();
    }
    return xMun;
}

// Writes the emitter: identity, address, then registrations. The address is a group of its own in
// the middle, which is why the record id is set back after it.
void TNFeW::GerarEmit()
{
    TGerador& g = Gerador;
    const TEmit& e = NFe->Emit;
    g.wGrupo(S("emit"), S("C01"));
    g.wCampoCNPJCPF(S("C02"), S("C02a"), e.CNPJCPF, true, true);
    g.wCampo(tcStr, S("C03"), S("xNome"), 2, 60, 1, e.xNome, S("Razão Social ou Nome"));
    g.wCampo(tcStr, S("C04"), S("xFant"), 1, 60, 0, e.xFant, S("Nome de Fantasia"));
    GerarEnderEmit();
    g.IDNivel = S("C01"); // back to the group's own record, without opening it again
    // The word ISENTO is a valid content and would vanish if reduced to digits, so it is passed as
    // it is; any other registration loses its punctuation.
    g.wCampo(tcStr, S("C17"), S("IE"), 0, 14, 1, e.IE == QLatin1String("ISENTO") ? e.IE : SomenteDigitos(e.IE),
        S("Inscrição Estadual"));
    // The check is optional and is skipped for notes issued by the tax office. It uses the state
    // of the note, Ide.cUF, not that of the address, because the number of digits and the check
    // rule differ from state to state. An empty registration gets its own message.
    if (Opcoes.ValidarInscricoes && NFe->Ide.procEmi != peAvulsaFisco) {
        if (e.IE.isEmpty())
            g.wAlerta(S("C17"), S("IE"), S("Inscrição Estadual"), kNenhumValor);
        else if (!ValidarInscricaoEstadual(e.IE, CodigoParaUF(NFe->Ide.cUF)))
            g.wAlerta(S("C17"), S("IE"), S("Inscrição Estadual"), kConteudoInvalido);
    }
    g.wCampo(tcStr, S("C18"), S("IEST"), 2, 14, 0, e.IEST, S("Inscrição Estadual do Substituto tributário"));
    g.wCampo(tcStr, S("C19"), S("IM"), 1, 15, 0, e.IM, S("Inscrição Municipal"));
    // The activity code goes together with the municipal registration; without IM a filled CNAE is
    // left out.
    if (!e.IM.isEmpty())
        g.wCampo(tcStr, S("C20"), S("CNAE"), 7, 7, 0, e.CNAE, S("Classificação Nacional de Atividades Econômicas"));
    if (FVer >= 200)
        g.wCampo(tcStr, S("C21"), S("CRT"), 1, 1, 1, CRTToStr(e.CRT), S("Código de Regime Tributário"));
    g.wGrupo(S("/emit"));
}

// Works on copies that AjusteExterior fills, so the note keeps its own municipality and state. The
// checks below look at the adjusted values, the ones that are written.
void TNFeW::GerarEnderEmit()
{
    TGerador& g = Gerador;
    const TenderEmit& e = NFe->Emit.EnderEmit;
    QString uf, xMun;
    int cMun = 0;
    AjusteExterior(e.cPais, e.UF, e.xMun, e.cMun, uf, xMun, cMun);
    g.wGrupo(S("enderEmit"), S("C05"));
    g.wCampo(tcStr, S("C06"), S("xLgr"), 2, 60, 1, e.xLgr, S("Logradouro"));
    g.wCampo(tcStr, S("C07"), S("nro"), 1, 60, 1, ExecutarAjusteTagNro(Opcoes.AjustarTagNro, e.nro), S("Número"));
    g.wCampo(tcStr, S("C08"), S("xCpl"), 1, 60, 0, e.xCpl, S("Complemento (Endereço)"));
    g.wCampo(tcStr, S("C09"), S("xBairro"), 2, 60, 1, e.xBairro, S("Bairro"));
    g.wCampo(tcInt, S("C10"), S("cMun"), 1, 7, 1, cMun, S("Código do Município"));
    if (!ValidarMunicipio(cMun))
        g.wAlerta(S("C10"), S("cMun"), S("Código do Município"), kConteudoInvalido);
    g.wCampo(tcStr, S("C11"), S("xMun"), 2, 60, 1, xMun, S("Nome do Município"));
    g.wCampo(tcStr, S("C12"), S("UF"), 2, 2, 1, uf, S("Sigla da UF"));
    if (!ValidarUF(uf))
        g.wAlerta(S("C12"), S("UF"), S("Sigla da UF"), kConteudoInvalido);
    g.wCampo(tcInt, S("C13"), S("CEP"), 8, 8, 1, e.CEP, S("CEP"));
    // The country written for the emitter is the constant; the field e.cPais serves AjusteExterior
    // above and does not reach this tag.
    g.wCampo(tcInt, S("C14"), S("cPais"), 4, 4, 0, 1058, S("Código do País"));
    g.wCampo(tcStr, S("C15"), S("xPais"), 1, 60, 0, e.xPais, S("Nome do País"));
    g.wCampo(tcStr, S("C16"), S("fone"), 6, 14, 0, SomenteDigitos(e.fone), S("Telefone"));
    g.wGrupo(S("/enderEmit"));
}

// The tax office's group exists when its CNPJ is filled, the same field that GerarXml puts into
// the key in place of the emitter's. Filling it therefore changes both the key and the content.
void TNFeW::GerarAvulsa()
{
    TGerador& g = Gerador;
    const TAvulsa& a = NFe->Avulsa;
    if (Vazio(a.CNPJ))
        return;
    g.wGrupo(S("avulsa"), S("D01"));
    g.wCampo(tcStr, S("D02"), S("CNPJ"), 14, 14, 1, a.CNPJ, S("CNPJ(MF)"));
    g.wCampo(tcStr, S("D03"), S("xOrgao"), 1, 60, 1, a.xOrgao, S("Orgão emitente"));
    g.wCampo(tcStr, S("D04"), S("matr"), 1, 60, 1, a.matr, S("Matrícula do agente"));
    g.wCampo(tcStr, S("D05"), S("xAgente"), 1, 60, 1, a.xAgente, S("Nome do agente"));
    g.wCampo(tcStr, S("D06"), S("fone"), 6, 14, 0, SomenteDigitos(a.fone), S("Telefone"));
    g.wCampo(tcStr, S("D07"), S("UF"), 2, 2, 1, a.UF, S("Sigla da UF"));
    if (!ValidarUF(a.UF))
        g.wAlerta(S("D07"), S("UF"), S("Sigla da UF"), kConteudoInvalido);
    g.wCampo(tcStr, S("D08"), S("nDAR"), 1, 60, 0, a.nDAR, S("Número do Documento Arrecadação de Receita"));
    g.wCampo(tcDat, S("D09"), S("dEmi"), 10, 10, 0, V(a.dEmi), S("Data de emissão"));
    g.wCampo(tcDe2, S("D10"), S("vDAR"), 1, 15, 0, V(a.vDAR),
        S("Valor total constante no Documento de arrecadação de Receita"));
    g.wCampo(tcStr, S("D11"), S("repEmi"), 1, 60, 1, a.repEmi, S("Repartição Fiscal emitente"));
    g.wCampo(tcDat, S("D12"), S("dPag"), 10, 10, 0, V(a.dPag), S("Data de pagamento do Documento de Arrecadação"));
    g.wGrupo(S("/avulsa"));
}

// Writes the recipient. Model 55 needs identity, name and address; for other models these are
// optional, which is what m55 controls below. It also changes the note in layouts before 3.10,
// where the IE indicator is set.
void TNFeW::GerarDest()
{
    TGerador& g = Gerador;
    TNFe& n = *NFe;
    TDest& d = n.Dest;
    const bool m55 = n.Ide.modelo == 55;
    g.wGrupo(S("dest"), S("E01"));
    const int cPais = d.EnderDest.cPais;
    // A foreign recipient is recognised by a document number or by a country that is neither 0 nor
    // 1058. The tag may then be empty, as its minimum size is 0: a foreign country without a
    // document still gives idEstrangeiro and no CNPJ or CPF. Layouts before 3.00 lack the tag and
    // take the other branch.
    if (FVer >= 300 && (!d.idEstrangeiro.isEmpty() || (cPais != 0 && cPais != 1058)))
        g.wCampo(tcStr, S("E03a"), S("idEstrangeiro"), 0, 20, 1, d.idEstrangeiro,
            S("Documento de Identificação do Estrangeiro"));
    else
        g.wCampoCNPJCPF(S("E02"), S("E03"), d.CNPJCPF, m55, true);
    // The name comes through XNomeDestEscrito, so in the test environment a fixed sentence is
    // written and the note keeps the real name.
    g.wCampo(tcStr, S("E04"), S("xNome"), 2, 60, m55 ? 1 : 0, XNomeDestEscrito(n), S("Razão Social ou Nome"));
    // Filled by GerarEnderDest with the state after its adjustment and needed further down to
    // check the registration. It stays empty when no address is written.
    QString uf;
    if (m55 || !d.EnderDest.xLgr.isEmpty())
        GerarEnderDest(uf);
    g.IDNivel = S("E01"); // back to the group's own record, without opening it again
    // Layouts before 3.10 do not have the indicator. Setting it to inContribuinte keeps a leftover
    // inIsento from suppressing the IE below, and the value remains in the note after the call.
    if (FVer < 310)
        d.indIEDest = inContribuinte;
    else
        g.wCampo(tcStr, S("E16a"), S("indIEDest"), 1, 1, 1, indIEDestToStr(d.indIEDest),
            S("Indicador da IE do Destinatário"));
    // An exempt recipient gets no IE tag at all. Otherwise a filled one is written in each layout,
    // and an empty one just before 3.00, where the tag is expected even without content.
    if (d.indIEDest != inIsento && (!d.IE.isEmpty() || FVer < 300)) {
        if (d.IE.isEmpty() || d.IE == QLatin1String("ISENTO"))
            g.wCampo(tcStr, S("E17"), S("IE"), 0, 14, 1, d.IE, S("Inscrição Estadual"));
        else if (!(n.Ide.modelo == 65 && Vazio(d.IE)))
            g.wCampo(tcStr, S("E17"), S("IE"), 0, 14, 1, SomenteDigitos(d.IE), S("Inscrição Estadual"));
        if (Opcoes.ValidarInscricoes && !d.IE.isEmpty() && d.IE != QLatin1String("ISENTO")
            && !ValidarInscricaoEstadual(d.IE, uf))
            g.wAlerta(S("E17"), S("IE"), S("Inscrição Estadual"), kConteudoInvalido);
    }
    g.wCampo(tcStr, S("E18"), S("ISUF"), 8, 9, 0, d.ISUF, S("Inscrição na SUFRAMA"));
    if (Opcoes.ValidarInscricoes && !d.ISUF.isEmpty()) {
        bool valida = false;
        try {
            valida = ValidarSuframa(d.ISUF);
        } catch (const EConvertError&) {
            valida = false; // a letter in the number is an invalid number, not a failure
        }
        if (!valida)
            g.wAlerta(S("E18"), S("ISUF"), S("Inscrição na SUFRAMA"), kConteudoInvalido);
    }
    g.wCampo(tcStr, S("E18a"), S("IM"), 1, 15, 0, d.IM, S("Inscrição Municipal"));
    g.wCampo(tcStr, S("E19"), S("email"), 1, 60, 0, d.Email, S("Endereço de Email"));
    g.wGrupo(S("/dest"));
}

// Writes the recipient's address and returns through UF the state as written, "EX" for a foreign
// country. GerarDest needs that value for its check of the registration, so it must call this
// first.
void TNFeW::GerarEnderDest(QString& UF)
{
    TGerador& g = Gerador;
    const TenderDest& e = NFe->Dest.EnderDest;
    QString xMun;
    int cMun = 0;
    AjusteExterior(e.cPais, e.UF, e.xMun, e.cMun, UF, xMun, cMun);
    g.wGrupo(S("enderDest"), S("E05"));
    g.wCampo(tcStr, S("E06"), S("xLgr"), 2, 60, 1, e.xLgr, S("Logradouro"));
    g.wCampo(tcStr, S("E07"), S("nro"), 1, 60, 1, ExecutarAjusteTagNro(Opcoes.AjustarTagNro, e.nro), S("Número"));
    g.wCampo(tcStr, S("E08"), S("xCpl"), 1, 60, 0, e.xCpl, S("Complemento (Endereço)"));
    g.wCampo(tcStr, S("E09"), S("xBairro"), 1, 60, 1, e.xBairro, S("Bairro"));
    g.wCampo(tcInt, S("E10"), S("cMun"), 1, 7, 1, cMun, S("Código do Município"));
    if (!ValidarMunicipio(cMun))
        g.wAlerta(S("E10"), S("cMun"), S("Código do Município"), kConteudoInvalido);
    g.wCampo(tcStr, S("E11"), S("xMun"), 2, 60, 1, xMun, S("Nome do Município"));
    g.wCampo(tcStr, S("E12"), S("UF"), 2, 2, 1, UF, S("Sigla da UF"));
    if (!ValidarUF(UF))
        g.wAlerta(S("E12"), S("UF"), S("Sigla da UF"), kConteudoInvalido);
    g.wCampo(tcInt, S("E13"), S("CEP"), 8, 8, 0, e.CEP, S("CEP"));
    // The code is written with four digits, 132 as 0132. Zero means no country and gives an empty
    // text, which the optional tag accepts; the padding would otherwise produce 0000.
    g.wCampo(tcStr, S("E14"), S("cPais"), 1, 4, 0, e.cPais != 0 ? IntToStrZeros(e.cPais, 4) : QString(),
        S("Código do País"));
    // The function answers -1 for a code it does not know; other results raise no alert.
    if (ValidarCodigoPais(e.cPais) == -1)
        g.wAlerta(S("E14"), S("cPais"), S("Código do País"), kConteudoInvalido);
    g.wCampo(tcStr, S("E15"), S("xPais"), 2, 60, 0, e.xPais, S("Nome do País"));
    g.wCampo(tcStr, S("E16"), S("fone"), 6, 14, 0, SomenteDigitos(e.fone), S("Telefone"));
    g.wGrupo(S("/enderDest"));
}

namespace {
// Common body of the pickup and delivery groups, which differ in name and ids alone. ids must hold
// ten entries in this order: group, CNPJ, CPF, street, number, complement, district, municipality
// code, municipality name and state. Number, municipality and state come as parameters because the
// callers may have adjusted them; the rest is read from the local itself, so both types need
// fields of the same names.
template <class Local>
void EscreverLocal(TGerador& g, const Local& l, const QStringList& ids, const QString& grupo, const QString& nro,
    int cMun, const QString& xMun, const QString& uf)
{
    g.wGrupo(grupo, ids[0]);
    g.wCampoCNPJCPF(ids[1], ids[2], l.CNPJCPF, true, false);
    g.wCampo(tcStr, ids[3], S("xLgr"), 2, 60, 1, l.xLgr, S("Logradouro"));
    g.wCampo(tcStr, ids[4], S("nro"), 1, 60, 1, nro, S("Número"));
    g.wCampo(tcStr, ids[5], S("xCpl"), 1, 60, 0, l.xCpl, S("Complemento (Endereço)"));
    g.wCampo(tcStr, ids[6], S("xBairro"), 1, 60, 1, l.xBairro, S("Bairro"));
    g.wCampo(tcInt, ids[7], S("cMun"), 1, 7, 1, cMun, S("Código do Município"));
    if (!ValidarMunicipio(cMun))
        g.wAlerta(ids[7], S("cMun"), S("Código do Município"), kConteudoInvalido);
    g.wCampo(tcStr, ids[8], S("xMun"), 2, 60, 1, xMun, S("Nome do Município"));
    g.wCampo(tcStr, ids[9], S("UF"), 2, 2, 1, uf, S("Sigla da UF"));
    if (!ValidarUF(uf))
        g.wAlerta(ids[9], S("UF"), S("Sigla da UF"), kConteudoInvalido);
    // The closing tag is made from the same text as the opening one, so the two cannot drift
    // apart.
    g.wGrupo(QLatin1Char('/') + grupo);
}
} // namespace

// The street decides whether there is a pickup place; without it the other fields are ignored. Its
// own record has no country here, so the emitter's country chooses between a domestic and a
// foreign address.
void TNFeW::GerarRetirada()
{
    const TRetirada& r = NFe->Retirada;
    if (Vazio(r.xLgr))
        return;
    QString uf, xMun;
    int cMun = 0;
    AjusteExterior(NFe->Emit.EnderEmit.cPais, r.UF, r.xMun, r.cMun, uf, xMun, cMun);
    EscreverLocal(Gerador, r,
        { S("F01"), S("F02"), S("F02a"), S("F03"), S("F04"), S("F05"), S("F06"), S("F07"), S("F08"), S("F09") },
        S("retirada"), ExecutarAjusteTagNro(Opcoes.AjustarTagNro, r.nro), cMun, xMun, uf);
}

// Like GerarRetirada, but municipality and state are written exactly as the note has them: neither
// the replacement for foreign addresses nor the table of names applies.
void TNFeW::GerarEntrega()
{
    const TEntrega& e = NFe->Entrega;
    if (Vazio(e.xLgr))
        return;
    EscreverLocal(Gerador, e,
        { S("G01"), S("G02"), S("G02a"), S("G03"), S("G04"), S("G05"), S("G06"), S("G07"), S("G08"), S("G09") },
        S("entrega"), ExecutarAjusteTagNro(Opcoes.AjustarTagNro, e.nro), e.cMun, e.xMun, e.UF);
}

// Each entry names one party allowed to fetch the XML, by CNPJ or CPF. Ten are permitted; an
// eleventh is written too and brings the alert.
void TNFeW::GerarAutXML()
{
    const TautXMLCollection& l = NFe->autXML;
    for (int i = 0; i < l.Count(); ++i) {
        Gerador.wGrupo(S("autXML"), S("G50"));
        Gerador.wCampoCNPJCPF(S("G51"), S("G52"), l.Items(i).CNPJCPF, true, true);
        Gerador.wGrupo(S("/autXML"));
    }
    if (l.Count() > 10)
        AlertaMaximo(S("G50"), S("autXML"), 10, QString());
}

// ---------------------------------------------------------------- items

void TNFeW::GerarDet()
{
    TGerador& g = Gerador;
    const TDetCollection& l = NFe->Det;
    // The position in the list selects the item for the methods below, while the nItem attribute
    // comes from the product itself. Numbering the items is therefore up to whoever fills the
    // note.
    for (int i = 0; i < l.Count(); ++i) {
        const TDetCollectionItem& d = l.Items(i);
        g.wGrupo(S("det") + AtributoXML(S("nItem"), QString::number(d.Prod.nItem)), S("H01"));
        GerarDetProd(i);
        GerarDetImposto(i);
        // The group for returned goods is a sibling of imposto and must follow it. A percentage of
        // 0 means that nothing was returned.
        if (Positivo(d.pDevol))
            GerarDetImpostoDevol(i);
        g.IDNivel = S("H01"); // back to the group's own record, without opening it again
        g.wCampo(tcStr, S("V01"), S("infAdProd"), 1, 500, 0, d.infAdProd, S("Informações adicionais do Produto"));
        g.wGrupo(S("/det"));
    }
    // With 991 items all of them are written and one alert is added, not one per surplus item.
    if (l.Count() > 990)
        AlertaMaximo(S("H02"), S("nItem"), 990, kNumeroItem);
}

// Writes the product in the schema's order, with the nested groups called at the point where they
// belong among the plain fields. The vehicle, medicine, weapon and fuel methods are called for
// each item and write nothing when the product has no such data.
void TNFeW::GerarDetProd(int Index)
{
    TGerador& g = Gerador;
    const TNFe& n = *NFe;
    const TProd& p = n.Det.Items(Index).Prod;
    // The 4.00 schema wants the words "SEM GTIN" for a product without a bar code.
    auto gtin = [this](const QString& c) { return FVer >= 400 && Vazio(c) ? S("SEM GTIN") : c; };
    g.wGrupo(S("prod"), S("I01"));
    g.wCampo(tcStr, S("I02"), S("cProd"), 1, 60, 1, p.cProd, S("Código do produto ou serviço"));
    g.wCampo(tcStr, S("I03"), S("cEAN"), 0, 14, 1, gtin(p.cEAN), S("Código de Barra do Item"));
    // Taken through XProdEscrito, which puts a fixed sentence in place of the first item's
    // description in NFC-e test notes.
    g.wCampo(tcStr, S("I04"), S("xProd"), 1, 120, 1, XProdEscrito(n, p), S("Descrição do Produto ou Serviço"));
    // The same tag is optional before 2.00 and required from then on, hence the computed
    // occurrence.
    g.wCampo(tcStr, S("I05"), S("NCM"), 2, 8, FVer >= 200 ? 1 : 0, p.NCM, S("Código NCM"));
    GerarDetProdNVE(Index);
    g.wCampo(tcStr, S("I05w"), S("CEST"), 7, 7, 0, SomenteDigitos(p.CEST),
        S("Código Identificador da Substitução Tributária"));
    g.wCampo(tcStr, S("I06"), S("EXTIPI"), 2, 3, 0, p.EXTIPI, S("EX_TIPI"));
    g.wCampo(tcEsp, S("I08"), S("CFOP"), 4, 4, 1, SomenteDigitos(p.CFOP), S("CFOP"));
    g.wCampo(tcStr, S("I09"), S("uCom"), 1, 6, 1, p.uCom, S("Unidade Comercial"));
    g.wCampo(tcDe4, S("I10"), S("qCom"), 0, 15, 1, V(p.qCom), S("Quantidade Comercial"));
    // Unit prices carry up to ten decimals from 2.00 on, four before. Rounding them to the two
    // decimals of the totals would make quantity times price miss vProd.
    g.wCampo(FVer >= 200 ? tcDe10 : tcDe4, S("I10a"), S("vUnCom"), 0, 21, 1, p.vUnCom,
        S("Valor Unitário de Comercialização"));
    g.wCampo(tcDe2, S("I11"), S("vProd"), 0, 15, 1, V(p.vProd), S("Valor Total Bruto dos Produtos ou Serviços"));
    g.wCampo(tcStr, S("I12"), S("cEANTrib"), 0, 14, 1, gtin(p.cEANTrib), S("Código de Barra do Item Tributação"));
    g.wCampo(tcStr, S("I13"), S("uTrib"), 1, 6, 1, p.uTrib, S("Unidade Tributável"));
    g.wCampo(tcDe4, S("I14"), S("qTrib"), 0, 15, 1, V(p.qTrib), S("Quantidade Tributável"));
    g.wCampo(
        FVer >= 200 ? tcDe10 : tcDe4, S("I14a"), S("vUnTrib"), 0, 21, 1, p.vUnTrib, S("Valor unitário de Tributação"));
    g.wCampo(tcDe2, S("I15"), S("vFrete"), 0, 15, 0, V(p.vFrete), S("Valor Total do Frete"));
    g.wCampo(tcDe2, S("I16"), S("vSeg"), 0, 15, 0, V(p.vSeg), S("Valor Total do Seguro"));
    g.wCampo(tcDe2, S("I17"), S("vDesc"), 0, 15, 0, V(p.vDesc), S("Valor do desconto"));
    g.wCampo(tcDe2, S("I17a"), S("vOutro"), 0, 15, 0, V(p.vOutro), S("Outras Despesas Acessórias"));
    if (FVer >= 200)
        g.wCampo(tcStr, S("I17b"), S("indTot"), 1, 1, 1, indTotToStr(p.IndTot), S("Indicador de soma no total da NFe"));
    GerarDetProdDI(Index);
    GerarDetProdDetExport(Index);
    g.wCampo(tcStr, S("I30"), S("xPed"), 1, 15, 0, p.xPed, S("Pedido"));
    g.wCampo(tcStr, S("I31"), S("nItemPed"), 6, 6, 0, SomenteDigitos(p.nItemPed),
        S("Item do Pedido de Compra da DI – adição"));
    g.wCampo(tcStr, S("I70"), S("nFCI"), 36, 36, 0, p.nFCI, S("Número de Controle da FCI"));
    // From 4.00 on the lots have their own group for any product. GerarDetProdMed leaves its lot
    // fields out from the same version, so the two conditions have to change together.
    if (FVer >= 400)
        GerarDetProdRastro(Index);
    GerarDetProdVeicProd(Index);
    GerarDetProdMed(Index);
    GerarDetProdArma(Index);
    GerarDetProdComb(Index);
    g.wCampo(tcStr, S("L109"), S("nRECOPI"), 20, 20, 0, p.nRECOPI, S("Número do RECOPI"));
    // Checked just when filled, since the tag is optional and an empty number is no error.
    if (!Vazio(p.nRECOPI) && !ValidaRECOPI(p.nRECOPI))
        g.wAlerta(S("L109"), S("nRECOPI"), S("Número do RECOPI"), kConteudoInvalido);
    g.wGrupo(S("/prod"));
}

// NVE is a repeated plain tag without a group around it, and each code is checked on its own. More
// than eight give the alert.
void TNFeW::GerarDetProdNVE(int Index)
{
    const TNVECollection& l = NFe->Det.Items(Index).Prod.NVE;
    for (int i = 0; i < l.Count(); ++i) {
        const QString& nve = l.Items(i).NVE;
        Gerador.wCampo(tcStr, S("I05a"), S("NVE"), 6, 6, 0, nve, S("Nomenclatura de Valor Aduaneiro e Estatística"));
        if (!ValidaNVE(nve))
            Gerador.wAlerta(S("I05a"), S("NVE"), S("Nomenclatura de Valor Aduaneiro e Estatística"), kConteudoInvalido);
    }
    if (l.Count() > 8)
        AlertaMaximo(S("I05a"), S("NVE"), 8, kNumeroItem);
}

// One DI group per import declaration, with its additions nested inside. The limit of 100 applies
// to each product, as the list belongs to the item at Index.
void TNFeW::GerarDetProdDI(int Index)
{
    TGerador& g = Gerador;
    const TDICollection& l = NFe->Det.Items(Index).Prod.DI;
    for (int i = 0; i < l.Count(); ++i) {
        const TDICollectionItem& di = l.Items(i);
        g.wGrupo(S("DI"), S("I18"));
        g.wCampo(tcStr, S("I19"), S("nDI"), 1, 12, 1, di.nDi, S("Numero do Documento de Importação DI/DSI/DA"));
        // Two kinds of number are accepted, each with its own rule; the alert comes when neither
        // rule is met.
        if (!ValidaDIRE(di.nDi) && !ValidaDIDSI(di.nDi))
            g.wAlerta(S("I19"), S("nDI"), S("Numero do Documento de Importação DI/DSI/DA"), kConteudoInvalido);
        g.wCampo(tcDat, S("I20"), S("dDI"), 10, 10, 1, V(di.dDi), S("Data de registro da DI/DSI/DA"));
        g.wCampo(tcStr, S("I21"), S("xLocDesemb"), 1, 60, 1, di.xLocDesemb, S("Local de Desembaraço"));
        g.wCampo(tcStr, S("I22"), S("UFDesemb"), 2, 2, 1, di.UFDesemb,
            S("Sigla da UF onde ocorreu o Desembaraço Aduaneiro"));
        if (!ValidarUF(di.UFDesemb))
            g.wAlerta(
                S("I22"), S("UFDesemb"), S("Sigla da UF onde ocorreu o Desembaraço Aduaneiro"), kConteudoInvalido);
        g.wCampo(tcDat, S("I23"), S("dDesemb"), 10, 10, 1, V(di.dDesemb), S("Data do Desembaraço Aduaneiro"));
        if (FVer >= 300) {
            g.wCampo(tcStr, S("I23a"), S("tpViaTransp"), 2, 2, 1, TipoViaTranspToStr(di.tpViaTransp),
                S("Via de Transporte Internacional"));
            // The freight surcharge concerns sea transport, so the tag is required for tvMaritima
            // and otherwise appears when it has a value.
            g.wCampo(tcDe2, S("I23b"), S("vAFRMM"), 0, 15, di.tpViaTransp == tvMaritima ? 1 : 0, V(di.vAFRMM),
                S("Valor da AFRMM"));
            g.wCampo(tcStr, S("I23c"), S("tpIntermedio"), 1, 1, 1, TipoIntermedioToStr(di.tpIntermedio),
                S("Forma de Importação"));
            g.wCampo(tcStr, S("I23d"), S("CNPJ"), 14, 14, 0, di.CNPJ, S("CNPJ(MF)"));
            g.wCampo(tcStr, S("I23e"), S("UFTerceiro"), 2, 2, 0, di.UFTerceiro, S("Sigla da UF"));
            // The third party's state is optional, so an empty one must not be checked: it would
            // be reported as invalid.
            if (!di.UFTerceiro.isEmpty() && !ValidarUF(di.UFTerceiro))
                g.wAlerta(S("I23e"), S("UFTerceiro"), S("Sigla da UF"), kConteudoInvalido);
        }
        g.wCampo(tcStr, S("I24"), S("cExportador"), 1, 60, 1, di.cExportador, S("Código do exportador"));
        // Needs both positions, the product's and the declaration's, and must run before /DI
        // closes the group around it.
        GerarDetProdDIadi(Index, i);
        g.wGrupo(S("/DI"));
    }
    if (l.Count() > 100)
        AlertaMaximo(S("I18"), S("DI"), 100, kNumeroItem);
}

// Index chooses the product and IndexDI the declaration within it. The limit of 100 additions is
// counted per declaration, not over the whole product.
void TNFeW::GerarDetProdDIadi(int Index, int IndexDI)
{
    TGerador& g = Gerador;
    const TAdiCollection& l = NFe->Det.Items(Index).Prod.DI.Items(IndexDI).adi;
    for (int i = 0; i < l.Count(); ++i) {
        const TAdiCollectionItem& a = l.Items(i);
        g.wGrupo(S("adi"), S("I25"));
        g.wCampo(tcInt, S("I26"), S("nAdicao"), 1, 3, 1, a.nAdicao, S("Numero da Adição"));
        g.wCampo(tcInt, S("I27"), S("nSeqAdic"), 1, 3, 1, a.nSeqAdi, S("Numero seqüencial do item dentro da adição"));
        g.wCampo(tcStr, S("I28"), S("cFabricante"), 1, 60, 1, a.cFabricante, S("Fabricante"));
        g.wCampo(tcDe2, S("I29"), S("vDescDI"), 0, 15, 0, V(a.vDescDI), S("Valor do desconto do item da DI – adição"));
        g.wCampo(tcStr, S("I29a"), S("nDraw"), 9, 11, 0, a.nDraw, S("Número do Drawback"));
        if (!Vazio(a.nDraw) && !ValidaDrawback(a.nDraw))
            g.wAlerta(S("I29a"), S("nDraw"), S("Número do Drawback"), kConteudoInvalido);
        g.wGrupo(S("/adi"));
    }
    if (l.Count() > 100)
        AlertaMaximo(S("I25"), S("adi"), 100, kNumeroItem);
}

// Covers two cases with one list: an own export with a drawback number alone, and an indirect one
// that also names the registration and the note received for export.
void TNFeW::GerarDetProdDetExport(int Index)
{
    TGerador& g = Gerador;
    const TdetExportCollection& l = NFe->Det.Items(Index).Prod.detExport;
    for (int i = 0; i < l.Count(); ++i) {
        const TdetExportCollectionItem& e = l.Items(i);
        g.wGrupo(S("detExport"), S("I50"));
        g.wCampo(tcStr, S("I51"), S("nDraw"), 9, 11, 0, e.nDraw, S("Número do Drawback"));
        if (!Vazio(e.nDraw) && !ValidaDrawback(e.nDraw))
            g.wAlerta(S("I51"), S("nDraw"), S("Número do Drawback"), kConteudoInvalido);
        // Either field opens the indirect export group, and then all of it is required and
        // checked. An entry with nRE and no chNFe therefore gets an alert for the key.
        if (!e.nRE.isEmpty() || !e.chNFe.isEmpty()) {
            g.wGrupo(S("exportInd"), S("I52"));
            g.wCampo(tcStr, S("I53"), S("nRE"), 12, 12, 1, e.nRE, S("Número do Registro de Exportação"));
            if (!ValidaRE(e.nRE))
                g.wAlerta(S("I53"), S("nRE"), S("Número do Registro de Exportação"), kConteudoInvalido);
            g.wCampo(tcEsp, S("I54"), S("chNFe"), 44, 44, 1, SomenteDigitos(e.chNFe),
                S("Chave de acesso das NF-e referenciadas"));
            if (!ValidarChave(e.chNFe))
                g.wAlerta(S("I54"), S("chNFe"), S("Chave de acesso das NF-e referenciadas"), kConteudoInvalido);
            g.wCampo(tcDe4, S("I55"), S("qExport"), 0, 15, 1, V(e.qExport), S("Qtde Exportada"));
            g.wGrupo(S("/exportInd"));
        }
        g.wGrupo(S("/detExport"));
    }
    if (l.Count() > 500)
        AlertaMaximo(S("I50"), S("detExport"), 500, kNumeroItem);
}

// Called from 4.00 on, when the lot data moved out of the medicine group. Both dates are written
// as required, so a lot lacking one of them is incomplete.
void TNFeW::GerarDetProdRastro(int Index)
{
    TGerador& g = Gerador;
    const TrastroCollection& l = NFe->Det.Items(Index).Prod.rastro;
    for (int i = 0; i < l.Count(); ++i) {
        const TrastroCollectionItem& r = l.Items(i);
        g.wGrupo(S("rastro"), S("I80"));
        g.wCampo(tcStr, S("I81"), S("nLote"), 1, 20, 1, r.nLote, S("Número do Lote do medicamento"));
        g.wCampo(tcDe3, S("I82"), S("qLote"), 0, 11, 1, V(r.qLote), S("Quantidade de produto no Lote do medicamento"));
        g.wCampo(tcDat, S("I83"), S("dFab"), 10, 10, 1, V(r.dFab), S("Data de fabricação"));
        g.wCampo(tcDat, S("I84"), S("dVal"), 10, 10, 1, V(r.dVal), S("Data de validade"));
        g.wGrupo(S("/rastro"));
    }
    if (l.Count() > 500)
        AlertaMaximo(S("I80"), S("rastro"), 500, kNumeroItem);
}

// The chassis number marks the product as a vehicle; without it the other vehicle fields are
// ignored. Two tags changed name at 2.00, CM3 to cilin and CMKG to CMT, while the ids and the
// fields behind them stayed the same.
void TNFeW::GerarDetProdVeicProd(int Index)
{
    TGerador& g = Gerador;
    const TveicProd& v = NFe->Det.Items(Index).Prod.veicProd;
    if (Vazio(v.chassi))
        return;
    g.wGrupo(S("veicProd"), S("J01"));
    g.wCampo(tcStr, S("J02"), S("tpOp"), 1, 1, 1, tpOPToStr(v.tpOP), S("Tipo da operação"));
    g.wCampo(tcStr, S("J03"), S("chassi"), 17, 17, 1, v.chassi, S("Número do chassi"));
    g.wCampo(tcStr, S("J04"), S("cCor"), 4, 4, 1, v.cCor, S("Cor do Veículo"));
    g.wCampo(tcStr, S("J05"), S("xCor"), 1, 40, 1, v.xCor, S("Descrição da Cor"));
    g.wCampo(tcStr, S("J06"), S("pot"), 4, 4, 1, v.pot, S("Potência Motor"));
    g.wCampo(tcStr, S("J07"), FVer >= 200 ? S("cilin") : S("CM3"), 4, 4, 1, v.Cilin, S("Cilindradas"));
    g.wCampo(tcStr, S("J08"), S("pesoL"), 0, 9, 1, v.pesoL, S("Peso Líquido (em kg)"));
    g.wCampo(tcStr, S("J09"), S("pesoB"), 0, 9, 1, v.pesoB, S("Peso Bruto (em kg)"));
    g.wCampo(tcStr, S("J10"), S("nSerie"), 0, 9, 1, v.nSerie, S("Número de série"));
    g.wCampo(tcStr, S("J11"), S("tpComb"), 2, 2, 1, v.tpComb, S("Tipo de combustível"));
    g.wCampo(tcStr, S("J12"), S("nMotor"), 0, 21, 1, v.nMotor, S("Número de Motor"));
    g.wCampo(tcStr, S("J13"), FVer >= 200 ? S("CMT") : S("CMKG"), 9, 9, 1, v.CMT, S("Capacidade Máxima de Tração"));
    g.wCampo(tcStr, S("J14"), S("dist"), 0, 4, 1, v.dist, S("Distância entre os eixos"));
    g.wCampo(tcInt, S("J16"), S("anoMod"), 0, 4, 1, v.anoMod, S("Ano do Modelo de Fabricação"));
    g.wCampo(tcInt, S("J17"), S("anoFab"), 0, 4, 1, v.anoFab, S("Ano de Fabricação"));
    g.wCampo(tcStr, S("J18"), S("tpPint"), 0, 1, 1, v.tpPint, S("Tipo de Pintura"));
    g.wCampo(tcInt, S("J19"), S("tpVeic"), 0, 2, 1, v.tpVeic, S("Tipo de Veículo"));
    g.wCampo(tcInt, S("J20"), S("espVeic"), 0, 1, 1, v.espVeic, S("Espécie de veículo"));
    g.wCampo(tcStr, S("J21"), S("VIN"), 0, 1, 1, v.VIN, S("Condição do VIN"));
    g.wCampo(tcStr, S("J22"), S("condVeic"), 0, 1, 1, condVeicToStr(v.condVeic), S("Condições do Veículo"));
    g.wCampo(tcStr, S("J23"), S("cMod"), 0, 6, 1, v.cMod, S("Modelo do Veículo"));
    // Colour code, seating and restriction came with 2.00; an older layout would not accept them.
    if (FVer >= 200) {
        g.wCampo(tcStr, S("J24"), S("cCorDENATRAN"), 0, 2, 1, v.cCorDENATRAN, S("Código da Cor DENATRAN"));
        g.wCampo(tcInt, S("J25"), S("lota"), 1, 3, 1, v.lota, S("Indicador de lotação"));
        g.wCampo(tcInt, S("J26"), S("tpRest"), 1, 1, 1, v.tpRest, S("Restrição"));
    }
    g.wGrupo(S("/veicProd"));
}

// From 4.00 on a medicine is given by its ANVISA code and its lots go to GerarDetProdRastro;
// before, the lot, its quantity and its dates stand here. The maximum price belongs to both forms.
void TNFeW::GerarDetProdMed(int Index)
{
    TGerador& g = Gerador;
    const TmedCollection& l = NFe->Det.Items(Index).Prod.med;
    for (int i = 0; i < l.Count(); ++i) {
        const TmedCollectionItem& m = l.Items(i);
        g.wGrupo(S("med"), S("K01"));
        if (FVer >= 400)
            g.wCampo(tcStr, S("K01a"), S("cProdANVISA"), 13, 13, 1, m.cProdANVISA, S("Código de Produto da ANVISA"));
        else {
            g.wCampo(tcStr, S("K02"), S("nLote"), 1, 20, 1, m.nLote, S("Número do Lote do medicamento"));
            g.wCampo(
                tcDe3, S("K03"), S("qLote"), 0, 11, 1, V(m.qLote), S("Quantidade de produto no Lote do medicamento"));
            g.wCampo(tcDat, S("K04"), S("dFab"), 10, 10, 1, V(m.dFab), S("Data de fabricação"));
            g.wCampo(tcDat, S("K05"), S("dVal"), 10, 10, 1, V(m.dVal), S("Data de validade"));
        }
        g.wCampo(tcDe2, S("K06"), S("vPMC"), 0, 15, 1, V(m.vPMC), S("Preço Máximo ao Consumidor"));
        g.wGrupo(S("/med"));
    }
    if (l.Count() > 500)
        AlertaMaximo(S("K01"), S("med"), 500, kNumeroItem);
}

// One group per weapon, since each has its own serial numbers for weapon and barrel. A quantity of
// three thus means three entries in the list, up to 500.
void TNFeW::GerarDetProdArma(int Index)
{
    TGerador& g = Gerador;
    const TarmaCollection& l = NFe->Det.Items(Index).Prod.arma;
    for (int i = 0; i < l.Count(); ++i) {
        const TarmaCollectionItem& a = l.Items(i);
        g.wGrupo(S("arma"), S("L01"));
        g.wCampo(tcStr, S("L02"), S("tpArma"), 1, 1, 1, tpArmaToStr(a.tpArma), S("Indicador do tipo de arma de fogo"));
        g.wCampo(tcStr, S("L03"), S("nSerie"), 1, 15, 1, a.nSerie, S("Número de série"));
        g.wCampo(tcStr, S("L04"), S("nCano"), 1, 15, 1, a.nCano, S("Numero de série do cano"));
        g.wCampo(tcStr, S("L05"), S("descr"), 1, 256, 1, a.descr, S("Descrição completa"));
        g.wGrupo(S("/arma"));
    }
    if (l.Count() > 500)
        AlertaMaximo(S("L01"), S("arma"), 500, kNumeroItem);
}

// Fuel data exist when the ANP code is above 0. The tags after it depend on the version and,
// before 2.00, also on whether ICMS amounts are present.
void TNFeW::GerarDetProdComb(int Index)
{
    TGerador& g = Gerador;
    const TComb& c = NFe->Det.Items(Index).Prod.comb;
    if (c.cProdANP <= 0)
        return;
    g.wGrupo(S("comb"), S("L01"));
    g.wCampo(tcInt, S("L102"), S("cProdANP"), 9, 9, 1, c.cProdANP, S("Código do produto ANP"));
    // The single percentage of natural gas gives way in 4.00 to a description, three separate
    // percentages and a starting value; the two forms never stand together.
    if (FVer >= 400) {
        g.wCampo(tcStr, S("LA03"), S("descANP"), 2, 95, 1, c.descANP, S("Descrição do produto conforme ANP"));
        g.wCampo(tcDe4, S("LA03a"), S("pGLP"), 1, 5, 0, V(c.pGLP),
            S("Percentual do GLP derivado do petróleo no produto GLP"));
        g.wCampo(tcDe4, S("LA03b"), S("pGNn"), 1, 5, 0, V(c.pGNn),
            S("Percentual de Gás Natural Nacional – GLGNn para o produto GLP"));
        g.wCampo(tcDe4, S("LA03c"), S("pGNi"), 1, 5, 0, V(c.pGNi),
            S("Percentual de Gás Natural Importado – GLGNi para o produto GLP"));
        g.wCampo(tcDe2, S("LA03d"), S("vPart"), 1, 15, 0, V(c.vPart), S("Valor de partida"));
    } else
        g.wCampo(tcDe4, S("L102a"), S("pMixGN"), 0, 6, 0, V(c.pMixGN), S("Percentual de Gás Natural"));
    if (!Vazio(c.CODIF))
        g.wCampo(tcEsp, S("L103"), S("CODIF"), 0, 21, 1, c.CODIF, S("Código de autorização / registro do CODIF"));
    // Zero, unlike Positivo, lets a negative quantity through, so it is written and not silently
    // dropped.
    if (!Zero(c.qTemp))
        g.wCampo(tcDe4, S("L104"), S("qTemp"), 1, 16, 1, V(c.qTemp),
            S("Quantidade de combustível faturada à temperatura ambiente."));
    // True when none of the eight ICMS amounts of the fuel is above 0. A single positive one, say
    // vICMSSTDest of 5.00, makes it false.
    const bool semICMS = c.ICMS.vBCICMS <= Currency() && c.ICMS.vICMS <= Currency() && c.ICMS.vBCICMSST <= Currency()
        && c.ICMS.vICMSST <= Currency() && c.ICMSInter.vBCICMSSTDest <= Currency()
        && c.ICMSInter.vICMSSTDest <= Currency() && c.ICMSCons.vBCICMSSTCons <= Currency()
        && c.ICMSCons.vICMSSTCons <= Currency();
    // From 2.00 on the ICMS groups of the fuel no longer exist, so amounts left in the note are
    // ignored and the state of consumption stands directly in comb. Before 2.00 the same form
    // serves a fuel without ICMS; with ICMS the other branch is taken and the state moves into
    // ICMSCons.
    if (FVer >= 200 || semICMS) {
        g.wCampo(tcStr, S("L120"), S("UFCons"), 2, 2, 1, c.UFcons, S("Sigla da UF de consumo"));
        if (!ValidarUF(c.UFcons))
            g.wAlerta(S("L120"), S("UFcons"), S("Sigla da UF de consumo"), kConteudoInvalido);
        GerarDetProdCombCIDE(Index);
        // The meter readings need a nozzle; number 0 means that there are none.
        if (c.encerrante.nBico > 0)
            GerarDetProdCombEncerrante(Index);
    } else {
        GerarDetProdCombCIDE(Index);
        GerarDetProdCombICMSComb(Index);
        GerarDetProdCombICMSInter(Index);
        GerarDetProdCombICMSCons(Index);
    }
    g.wGrupo(S("/comb"));
}

// One positive value is enough to write the group, and then all three tags appear, zeros included.
// With none it is left out.
void TNFeW::GerarDetProdCombCIDE(int Index)
{
    TGerador& g = Gerador;
    const TCIDE& c = NFe->Det.Items(Index).Prod.comb.CIDE;
    if (!Positivo(c.qBCProd) && !Positivo(c.vAliqProd) && !Positivo(c.vCIDE))
        return;
    g.wGrupo(S("CIDE"), S("L105"));
    g.wCampo(tcDe4, S("L106"), S("qBCProd"), 1, 16, 1, V(c.qBCProd), S("BC da CIDE"));
    g.wCampo(tcDe4, S("L107"), S("vAliqProd"), 1, 15, 1, V(c.vAliqProd), S("Valor da alíquota (em reais)"));
    g.wCampo(tcDe2, S("L108"), S("vCIDE"), 1, 15, 1, V(c.vCIDE), S("Valor da CIDE"));
    g.wGrupo(S("/CIDE"));
}

// Has no test of its own: GerarDetProdComb calls it just for a nozzle number above 0. The pump
// number is optional, the nozzle, tank and both readings are required.
void TNFeW::GerarDetProdCombEncerrante(int Index)
{
    TGerador& g = Gerador;
    const Tencerrante& e = NFe->Det.Items(Index).Prod.comb.encerrante;
    g.wGrupo(S("encerrante"), S("LA11"));
    g.wCampo(tcInt, S("LA12"), S("nBico"), 1, 3, 1, e.nBico, S("Número de identificação do bico"));
    g.wCampo(tcInt, S("LA13"), S("nBomba"), 1, 3, 0, e.nBomba, S("Número de identificação da bomba"));
    g.wCampo(tcInt, S("LA14"), S("nTanque"), 1, 3, 1, e.nTanque, S("Número de identificação do tanque"));
    g.wCampo(
        tcDe3, S("LA15"), S("vEncIni"), 1, 15, 1, V(e.vEncIni), S("Valor do Encerrante no início do abastecimento"));
    g.wCampo(
        tcDe3, S("LA16"), S("vEncFin"), 1, 15, 1, V(e.vEncFin), S("Valor do Encerrante no final do abastecimento"));
    g.wGrupo(S("/encerrante"));
}

// Written without a test, because the caller gets here when some ICMS amount is positive. That
// amount may belong to another of the three groups, and then this one holds zeros.
void TNFeW::GerarDetProdCombICMSComb(int Index)
{
    TGerador& g = Gerador;
    const TICMSComb& c = NFe->Det.Items(Index).Prod.comb.ICMS;
    g.wGrupo(S("ICMSComb"), S("L109"));
    g.wCampo(tcDe2, S("L110"), S("vBCICMS"), 1, 15, 1, V(c.vBCICMS), S("BC do ICMS"));
    g.wCampo(tcDe2, S("L111"), S("vICMS"), 1, 15, 1, V(c.vICMS), S("Valor do ICMS"));
    g.wCampo(tcDe2, S("L112"), S("vBCICMSST"), 1, 15, 1, V(c.vBCICMSST), S("BC do ICMS ST retido"));
    g.wCampo(tcDe2, S("L113"), S("vICMSST"), 1, 15, 1, V(c.vICMSST), S("Valor do ICMS Substituição Tributaria"));
    g.wGrupo(S("/ICMSComb"));
}

// For sales to another state; skipped unless one of its two amounts is positive, and then both are
// written.
void TNFeW::GerarDetProdCombICMSInter(int Index)
{
    TGerador& g = Gerador;
    const TICMSInter& c = NFe->Det.Items(Index).Prod.comb.ICMSInter;
    if (!Positivo(c.vBCICMSSTDest) && !Positivo(c.vICMSSTDest))
        return;
    g.wGrupo(S("ICMSInter"), S("L114"));
    g.wCampo(tcDe2, S("L115"), S("vBCICMSSTDest"), 1, 15, 1, V(c.vBCICMSSTDest), S("BC do ICMS ST da UF de destino"));
    g.wCampo(tcDe2, S("L116"), S("vICMSSTDest"), 1, 15, 1, V(c.vICMSSTDest),
        S("Valor do ICMS Substituição Tributaria da UF de Destino"));
    g.wGrupo(S("/ICMSInter"));
}

// Besides the amounts, a filled state of consumption is enough to open this group, since in this
// form it is the place where that state is written.
void TNFeW::GerarDetProdCombICMSCons(int Index)
{
    TGerador& g = Gerador;
    const TICMSCons& c = NFe->Det.Items(Index).Prod.comb.ICMSCons;
    if (!Positivo(c.vBCICMSSTCons) && !Positivo(c.vICMSSTCons) && Vazio(c.UFcons))
        return;
    g.wGrupo(S("ICMSCons"), S("L117"));
    g.wCampo(
        tcDe2, S("L118"), S("vBCICMSSTCons"), 1, 15, 1, V(c.vBCICMSSTCons), S("Valor do ICMS ST da UF de consumo"));
    g.wCampo(tcDe2, S("L119"), S("vICMSSTCons"), 1, 15, 1, V(c.vICMSSTCons),
        S("Valor do ICMS Substituição Tributaria da UF de Consumo"));
    g.wCampo(tcStr, S("L120"), S("UFCons"), 2, 2, 1, c.UFcons, S("Sigla da UF de consumo"));
    if (!ValidarUF(c.UFcons))
        g.wAlerta(S("L120"), S("UFcons"), S("Sigla da UF de consumo"), kConteudoInvalido);
    g.wGrupo(S("/ICMSCons"));
}

// Writes the taxes of one item. Goods and services exclude each other: a service has ISSQN where
// goods have ICMS and import tax. PIS, COFINS and their ST forms follow in both cases.
void TNFeW::GerarDetImposto(int Index)
{
    TGerador& g = Gerador;
    const TImposto& imp = NFe->Det.Items(Index).Imposto;
    g.wGrupo(S("imposto"), S("M01"));
    g.wCampo(tcDe2, S("M02"), S("vTotTrib"), 1, 15, 0, V(imp.vTotTrib), S("Valor Aproximado Total de Tributos"));
    // A service is recognised by its ISSQN situation or, in layouts above 3.00, by its code in the
    // list of services alone. With 3.10, a filled cListServ and no situation the item is a
    // service; the same note in 3.00 is treated as goods.
    const bool servico = imp.ISSQN.cSitTrib != ISSQNcSitTribVazio || (FVer > 300 && !imp.ISSQN.cListServ.isEmpty());
    if (servico) {
        // Before 3.00 an item with ISSQN cannot carry IPI. From then on it may, and IPI comes
        // before ISSQN.
        if (FVer >= 300)
            GerarDetImpostoIPI(Index);
        GerarDetImpostoISSQN(Index);
    } else {
        GerarDetImpostoICMS(Index);
        GerarDetImpostoIPI(Index);
        GerarDetImpostoII(Index);
    }
    GerarDetImpostoPIS(Index);
    GerarDetImpostoPISST(Index);
    GerarDetImpostoCOFINS(Index);
    GerarDetImpostoCOFINSST(Index);
    // The sharing of ICMS between states applies when its percentage is above 0, and its group
    // closes the taxes of the item.
    if (Positivo(imp.ICMSUFDest.pICMSInterPart))
        GerarDetImpostoICMSUFDest(Index);
    g.wGrupo(S("/imposto"));
}

// Gives the description as it goes into the XML. The fixed sentence needs all three conditions:
// item number 1, model 65 and the test environment; item 2 of the same note keeps its own text.
// The note itself is not changed, but reading the generated XML back brings the sentence and not
// the original description.
QString XProdEscrito(const TNFe& ANFe, const TProd& AProd)
{
    const bool homologacao = AProd.nItem == 1 && ANFe.Ide.modelo == 65 && ANFe.Ide.tpAmb == taHomologacao;
    return homologacao ? QStringLiteral("NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL")
                       : AProd.xProd;
}

// Gives the recipient's name as it goes into the XML. Unlike XProdEscrito it does not look at the
// model: in the test environment the sentence replaces the name in any note, even an empty one.
QString XNomeDestEscrito(const TNFe& ANFe)
{
    return ANFe.Ide.tpAmb == taHomologacao
        ? QStringLiteral("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL")
        : ANFe.Dest.xNome;
}

} // namespace dfeNFe
