/*
 * Builds sample notes in memory, has the writer turn them into XML, and checks that XML by cutting
 * out single elements and by validating it against an XSD with libxml2. The samples share the same
 * issuer, signature and item helpers, and the minimal note is the full consumer note with its
 * items replaced. A table row runs through all of it: minimal note, the row's change, writer,
 * element comparison, then schema. Parsed schemas stay in a cache for the whole process, and the
 * time zone guard changes global settings, so it has to be alive while a note is written.
 */
#include "nfew_support.h"

#include "fiscal/xml/dfeAuxiliar.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <map>
#include <string>

using namespace dfeNFe;

namespace nfew_teste {

namespace {
// Adds the day and the time of day into one value, with seconds and milliseconds at zero. No zone
// is attached, so the offset written for it comes from the global time zone settings.
TDateTime Momento(int a, int m, int d, int h, int mi)
{
    return TDateTime(EncodeDate(a, m, d) + EncodeTime(h, mi, 0, 0));
}

// Fills what both sample models have in common. The model, series, number, dates and print layout
// are left to the caller. State 35, the CNPJ and the normal emission type are also digits of the
// two access keys in the header, so a change here changes those keys.
void Emitente(TNFe& n)
{
    n.Ide.cUF = 35;
    n.Ide.tpNF = tnSaida;
    n.Ide.idDest = doInterna;
    n.Ide.cMunFG = 3550308;
    n.Ide.tpEmis = teNormal;
    n.Ide.tpAmb = taProducao;
    n.Ide.finNFe = fnNormal;
    n.Ide.procEmi = peAplicativoContribuinte;
    n.Ide.verProc = QStringLiteral("Tivenco 1.0");
    n.Emit.CNPJCPF = QStringLiteral("11222333000181");
    n.Emit.xNome = QStringLiteral("MERCADO EXEMPLO LTDA");
    n.Emit.xFant = QStringLiteral("MERCADO EXEMPLO");
    auto& e = n.Emit.EnderEmit;
    e.xLgr = QStringLiteral("RUA DAS FLORES");
    e.nro = QStringLiteral("100");
    e.xBairro = QStringLiteral("CENTRO");
    e.cMun = 3550308;
    e.xMun = QStringLiteral("SAO PAULO");
    e.UF = QStringLiteral("SP");
    // The postal code is a number, so the leading zero of 01001000 is not in the value.
    e.CEP = 1001000;
    e.fone = QStringLiteral("(11) 3333-4444");
    n.Emit.IE = QStringLiteral("110.042.490.114");
    n.Emit.CRT = crtRegimeNormal;
}

// Sets fixed text and computes nothing from the note, so it may run before or after other fields
// change. The result fills the signature group but does not verify against the content.
void Assinar(TNFe& n)
{
    n.signature.DigestValue = QStringLiteral("AAAA");
    n.signature.SignatureValue = QStringLiteral("AAAA");
    n.signature.X509Certificate = QStringLiteral("AAAA");
}

// Adds one product line and returns the stored item, so the caller can go on to set its taxes.
// Commercial and taxable barcode, unit, quantity and unit price get the same values. The line
// total is passed in and not computed: 1.5 x 8.99 is 13.485, and the caller gives 13.49.
TDetCollectionItem& Item(TNFe& n, int nItem, const char* cProd, const char* cEAN, const char* xProd, const char* NCM,
    const char* CFOP, const char* u, double q, double vUn, double vProd)
{
    auto& d = n.Det.Add();
    auto& p = d.Prod;
    p.nItem = nItem;
    p.cProd = QString::fromUtf8(cProd);
    p.cEAN = QString::fromUtf8(cEAN);
    p.cEANTrib = p.cEAN;
    p.xProd = QString::fromUtf8(xProd);
    p.NCM = QString::fromUtf8(NCM);
    p.CFOP = QString::fromUtf8(CFOP);
    p.uCom = p.uTrib = QString::fromUtf8(u);
    p.qCom = p.qTrib = Currency(q);
    p.vUnCom = p.vUnTrib = vUn;
    p.vProd = Currency(vProd);
    return d;
}
} // namespace

std::unique_ptr<TNFe> NFCe(double Versao)
{
    auto n = std::make_unique<TNFe>();
    n->infNFe.SetVersao(Versao);
    Emitente(*n);
    // This code, with the number 101, series 1 and May 2017, makes up the expected key: 35 1705
    // 11222333000181 65 001 000000101 1 12345678 and the check digit 8. Changing one of them means
    // working out kChaveNFCe again.
    n->Ide.cNF = 12345678;
    n->Ide.natOp = QStringLiteral("VENDA");
    n->Ide.modelo = 65;
    n->Ide.serie = 1;
    n->Ide.nNF = 101;
    n->Ide.dEmi = Momento(2017, 5, 2, 10, 15);
    n->Ide.tpImp = tiNFCe;
    n->Ide.indFinal = cfConsumidorFinal;
    n->Ide.indPres = pcPresencial;
    n->Dest.CNPJCPF = QStringLiteral("123.456.789-09");
    n->Dest.indIEDest = inNaoContribuinte;

    auto& a = Item(*n, 1, "001", "7891000100103", "ARROZ TIPO 1 5KG", "10063021", "5.102", "UN", 2, 12.5, 25);
    a.Imposto.vTotTrib = Currency(3.5);
    a.Imposto.ICMS.CST = cst00;
    a.Imposto.ICMS.modBC = dbiValorOperacao;
    a.Imposto.ICMS.vBC = Currency(25);
    a.Imposto.ICMS.pICMS = Currency(18);
    a.Imposto.ICMS.vICMS = Currency(4.5);
    a.Imposto.PIS.CST = pis07;
    a.Imposto.COFINS.CST = cof07;
    // An item without a barcode and with a fractional quantity. Its ICMS group has a CST but no
    // base or rate, so it adds nothing to the tax totals below.
    auto& b = Item(*n, 2, "002", "", "FEIJAO PRETO 1KG", "07133319", "5405", "KG", 1.5, 8.99, 13.49);
    b.Prod.CEST = QStringLiteral("17.001.00");
    b.Imposto.ICMS.CST = cst60;

    // The totals are typed in, not summed from the items, so they must follow any change above:
    // products 25.00 + 13.49 = 38.49, while the ICMS base stays at the 25.00 of the first item,
    // and 18% of that is 4.50.
    auto& t = n->Total.ICMSTot;
    t.vBC = Currency(25);
    t.vICMS = Currency(4.5);
    t.vProd = Currency(38.49);
    t.vNF = Currency(38.49);
    t.vTotTrib = Currency(3.5);
    n->Transp.modFrete = mfSemFrete;

    // The payments exceed the total by the change: 40.00 + 8.49 = 48.49, less 38.49 leaves the
    // 10.00 set in vTroco.
    auto& dinheiro = n->pag.Add();
    dinheiro.tPag = fpDinheiro;
    dinheiro.vPag = Currency(40);
    auto& cartao = n->pag.Add();
    cartao.tPag = fpCartaoCredito;
    cartao.vPag = Currency(8.49);
    cartao.tpIntegra = tiPagIntegrado;
    cartao.CNPJ = QStringLiteral("12345678000195");
    cartao.tBand = bcVisa;
    cartao.cAut = QStringLiteral("123456");
    n->pag.vTroco = Currency(10);

    n->InfAdic.infCpl = QStringLiteral("Obrigado pela preferencia");
    // The two literals join into one address whose p= value starts with the same 44 digits as
    // kChaveNFCe, so the two have to change together.
    n->infNFeSupl.qrCode
        = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/qrcode?p=35170511222333000181650010000001011"
                         "123456788|2|1|1|0123456789ABCDEF0123456789ABCDEF01234567");
    n->infNFeSupl.urlChave = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta");
    Assinar(*n);
    return n;
}

std::unique_ptr<TNFe> NFe55(double Versao)
{
    auto n = std::make_unique<TNFe>();
    n->infNFe.SetVersao(Versao);
    Emitente(*n);
    // Part of the expected key kChaveNFe: 35 1705 11222333000181 55 001 000002001 1 87654321 and
    // the check digit 2.
    n->Ide.cNF = 87654321;
    n->Ide.natOp = QStringLiteral("VENDA DE MERCADORIA");
    n->Ide.modelo = 55;
    n->Ide.serie = 1;
    n->Ide.nNF = 2001;
    n->Ide.dEmi = Momento(2017, 5, 2, 10, 15);
    // The exit time is held twice, with its date here and alone as a fraction of a day in hSaiEnt.
    // Keep both at the same hour.
    n->Ide.dSaiEnt = Momento(2017, 5, 2, 14, 0);
    n->Ide.hSaiEnt = TDateTime(EncodeTime(14, 0, 0, 0));
    n->Ide.tpImp = tiRetrato;
    n->Ide.indFinal = cfNao;
    n->Ide.indPres = pcNao;

    auto& d = n->Dest;
    d.CNPJCPF = QStringLiteral("11.444.777/0001-61");
    d.xNome = QStringLiteral("CLIENTE EXEMPLO SA");
    d.EnderDest.xLgr = QStringLiteral("AV PAULISTA");
    d.EnderDest.nro = QStringLiteral("1000");
    d.EnderDest.xBairro = QStringLiteral("BELA VISTA");
    d.EnderDest.cMun = 3550308;
    d.EnderDest.xMun = QStringLiteral("SAO PAULO");
    d.EnderDest.UF = QStringLiteral("SP");
    d.EnderDest.CEP = 1310100;
    d.indIEDest = inContribuinte;
    d.IE = QStringLiteral("110.042.490.114");
    d.Email = QStringLiteral("compras@cliente.com.br");

    // One item carries the whole note: 10 x 3.25 = 32.50, and 18% of that is 5.85. The totals and
    // the payment below repeat these amounts.
    auto& i = Item(*n, 1, "A100", "7891000100103", "CAIXA DE PAPELAO", "48191000", "5102", "UN", 10, 3.25, 32.5);
    i.Imposto.ICMS.CST = cst00;
    i.Imposto.ICMS.modBC = dbiValorOperacao;
    i.Imposto.ICMS.vBC = Currency(32.5);
    i.Imposto.ICMS.pICMS = Currency(18);
    i.Imposto.ICMS.vICMS = Currency(5.85);

    auto& t = n->Total.ICMSTot;
    t.vBC = Currency(32.5);
    t.vICMS = Currency(5.85);
    t.vProd = Currency(32.5);
    t.vNF = Currency(32.5);

    auto& tr = n->Transp;
    tr.modFrete = mfContaEmitente;
    tr.Transporta.CNPJCPF = QStringLiteral("123.456.789-09");
    tr.Transporta.xNome = QStringLiteral("TRANSPORTES RAPIDO");
    tr.Transporta.IE = QStringLiteral("ISENTO");
    tr.Transporta.xEnder = QStringLiteral("RUA A 10");
    tr.Transporta.xMun = QStringLiteral("CAMPINAS");
    tr.Transporta.UF = QStringLiteral("SP");
    tr.veicTransp.placa = QStringLiteral("ABC1234");
    tr.veicTransp.UF = QStringLiteral("SP");
    auto& v = tr.Vol.Add();
    v.qVol = 2;
    v.esp = QStringLiteral("CAIXA");
    v.pesoL = Currency(10.5);
    v.pesoB = Currency(11);

    auto& p = n->pag.Add();
    p.tPag = fpDinheiro;
    p.vPag = Currency(32.5);
    Assinar(*n);
    return n;
}

// Starts from the full consumer note and swaps its two items for one of 10.00. Totals, payments
// and QR code stay as they were, so the note still totals 38.49; a schema checks the form of the
// fields, not their sums.
std::unique_ptr<TNFe> NFCeMinima()
{
    auto n = NFCe(4);
    n->Det.Clear();
    auto& a = Item(*n, 1, "001", "7891000100103", "ARROZ", "10063021", "5102", "UN", 1, 10, 10);
    a.Imposto.ICMS.CST = cst00;
    a.Imposto.ICMS.modBC = dbiValorOperacao;
    a.Imposto.PIS.CST = pis07;
    a.Imposto.COFINS.CST = cof07;
    return n;
}

// The writer holds a pointer to the note, and GerarXml has to run before the alerts or the text
// are read. A list passed in Alertas is replaced, not added to; null leaves the alerts out.
QByteArray Escrever(TNFe& n, QStringList* Alertas)
{
    TNFeW w(&n);
    w.GerarXml();
    if (Alertas)
        *Alertas = w.Gerador.ListaDeAlertas;
    return w.ArquivoXML();
}

namespace {
// Called by libxml2 for each validation error; ctx is the string handed over when the callback was
// registered. The message is trimmed because libxml2 ends it with a line break, and the line
// number refers to the checked XML.
void JuntarErro(void* ctx, const xmlError* e)
{
    auto* s = static_cast<QString*>(ctx);
    *s += QString::fromUtf8(e->message).trimmed() + QStringLiteral(" (line %1)\n").arg(e->line);
}

// Each schema is parsed once for the whole program and kept until exit (reachable from this
// global, so the leak checker does not count it).
xmlSchemaPtr Schema(const char* nome)
{
    // The map is allocated and not deleted, so no destructor runs on it at exit. Lookups and
    // insertions take no lock, so schemas should be loaded from one thread.
    static auto& cache = *new std::map<std::string, xmlSchemaPtr>;
    auto it = cache.find(nome);
    if (it != cache.end())
        return it->second;
    const QByteArray caminho = QByteArray(TIVENCO_SOURCE_DIR) + "/fiscal/nfce/schemas/" + nome;
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(caminho.constData());
    xmlSchemaPtr s = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
    // A failed parse is cached as well: its null is returned on later calls without another try,
    // and ErrosDeSchema turns it into a message.
    cache[nome] = s;
    return s;
}
} // namespace

// An empty result means valid, so each way of failing has to produce some text: an unreadable
// schema, XML that does not parse, the validator's messages, or its bare return code.
QString ErrosDeSchema(const QByteArray& Xml, const char* NomeSchema)
{
    xmlSchemaPtr s = Schema(NomeSchema);
    if (!s)
        return QStringLiteral("schema %1 could not be read").arg(QString::fromLatin1(NomeSchema));
    QString erros;
    // The file name is just a label for messages, and XML_PARSE_NONET keeps the parser off the
    // network.
    xmlDocPtr doc = xmlReadMemory(Xml.constData(), int(Xml.size()), "nfe.xml", "UTF-8", XML_PARSE_NONET);
    if (!doc)
        return QStringLiteral("not well-formed XML");
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(s);
    // The cast covers a difference between libxml2 headers, which do not all declare the error
    // pointer const. The address of erros becomes the ctx of JuntarErro, so the string must
    // outlive the validation.
    xmlSchemaSetValidStructuredErrors(vc, reinterpret_cast<xmlStructuredErrorFunc>(&JuntarErro), &erros);
    const int r = xmlSchemaValidateDoc(vc, doc);
    xmlSchemaFreeValidCtxt(vc);
    xmlFreeDoc(doc);
    // A validator can fail without reporting a message; without this text that case would look
    // like a valid document.
    if (r != 0 && erros.isEmpty())
        erros = QStringLiteral("invalid (code %1)").arg(r);
    return erros;
}

// Works on the text without parsing it. The element ends at the first closing tag of that name, so
// it suits tags that do not contain themselves. A missing closing tag gives an empty result.
QByteArray Elemento(const QByteArray& Xml, const char* Tag)
{
    const QByteArray t(Tag);
    qsizetype a = -1;
    for (qsizetype p = Xml.indexOf('<' + t); p >= 0; p = Xml.indexOf('<' + t, p + 1)) {
        // The character after the name tells a whole name from a prefix: for ICMS, "<ICMSTot>" is
        // passed over because a T follows, while "<ICMS>" is taken. At the end of the text 0
        // stands in and matches nothing.
        const char c = p + 1 + t.size() < Xml.size() ? Xml[p + 1 + t.size()] : 0;
        if (c == '>' || c == ' ' || c == '/') {
            a = p;
            break;
        }
    }
    if (a < 0)
        return {};
    // The self-closed form is three characters longer than the name, as in <pag/> with 3 + 3 = 6,
    // and has no closing tag to look for.
    if (Xml.mid(a, t.size() + 3) == '<' + t + "/>")
        return Xml.mid(a, t.size() + 3);
    const QByteArray fim = "</" + t + '>';
    const qsizetype b = Xml.indexOf(fim, a);
    return b < 0 ? QByteArray() : Xml.mid(a, b + fim.size() - a);
}

// The version is set before the row's change, so the change can build on it. An absent element
// comes back as an empty string, which is how a row with "" as expected text passes.
void ConferirGrupo(const CasoGrupo& c)
{
    SCOPED_TRACE(c.nome);
    auto n = NFCeMinima();
    n->infNFe.SetVersao(c.versao);
    c.montar(*n, n->Det.Items(0));
    const QByteArray xml = Escrever(*n);
    EXPECT_EQ(Elemento(xml, c.tag).toStdString(), std::string(c.esperado));
    if (c.versao >= 4) {
        // The default schema is the 4.00 one, so rows of lower versions skip this check. The
        // messages are cut at 400 characters to keep a failure readable.
        EXPECT_EQ(ErrosDeSchema(xml).left(400).toStdString(), "");
    }
}

// Changes the model and the recipient and nothing else; the print layout, QR code and payments
// remain those of the consumer note.
void ComoNFe(TNFe& n)
{
    n.Ide.modelo = 55;
    n.Dest = NFe55(4)->Dest;
}

// The initialisers read the global mode and text before the body changes the mode, so the values
// kept are the previous ones.
TFusoFixo::TFusoFixo()
    : FModo(TimeZoneConf().ModoDeteccao())
    , FTexto(TimeZoneConf().TimeZoneStr())
{
    TimeZoneConf().SetModoDeteccao(tzDFE);
}

// Builds the old settings in a separate object and assigns them in one step. An empty saved text
// is not set back. Guards that overlap must end in the reverse order of their creation, or an
// inner state is restored last.
TFusoFixo::~TFusoFixo()
{
    TTimeZoneConf c;
    c.SetModoDeteccao(TTimeZoneModoDeteccao(FModo));
    if (!FTexto.isEmpty())
        c.SetTimeZoneStr(FTexto);
    TimeZoneConf().Assign(c);
}

} // namespace nfew_teste
