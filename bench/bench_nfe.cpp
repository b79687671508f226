// Writing a 100-item NFC-e 4.00 with the NF-e writer, beside libxml2's xmlTextWriter writing the
// same elements from the same model (numbers formatted on the way). Goal: at most 1.5 times the
// libxml2 time.
#include "fiscal/nfce/dfeNFeW.h"
#include "fiscal/xml/dfeAuxiliar.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <libxml/xmlwriter.h>

using namespace dfeNFe;

namespace {
// Fills the model that both benchmarks write, so the two measure the same values. Each call adds
// 100 items and one payment, so it expects a freshly built TNFe. Amounts are typed in rather than
// computed: changing an item means changing the totals below as well.
void Montar(TNFe& n)
{
    n.infNFe.SetVersao(4);
    n.Ide.cUF = 35;
    n.Ide.cNF = 12345678;
    n.Ide.natOp = QStringLiteral("VENDA");
    n.Ide.modelo = 65;
    n.Ide.serie = 1;
    n.Ide.nNF = 101;
    n.Ide.dEmi = TDateTime(EncodeDate(2017, 5, 2) + EncodeTime(10, 15, 0, 0));
    n.Ide.tpNF = tnSaida;
    n.Ide.cMunFG = 3550308;
    n.Ide.tpImp = tiNFCe;
    n.Ide.indFinal = cfConsumidorFinal;
    n.Ide.indPres = pcPresencial;
    n.Ide.verProc = QStringLiteral("Tivenco 1.0");
    n.Emit.CNPJCPF = QStringLiteral("11222333000181");
    n.Emit.xNome = QStringLiteral("MERCADO EXEMPLO LTDA");
    auto& e = n.Emit.EnderEmit;
    e.xLgr = QStringLiteral("RUA DAS FLORES");
    e.nro = QStringLiteral("100");
    e.xBairro = QStringLiteral("CENTRO");
    e.cMun = 3550308;
    e.xMun = QStringLiteral("SAO PAULO");
    e.UF = QStringLiteral("SP");
    // Held as a number, so the leading zero is not kept; the libxml2 side pads it back to 8
    // digits, 01001000.
    e.CEP = 1001000;
    n.Emit.IE = QStringLiteral("111222333444");
    n.Dest.CNPJCPF = QStringLiteral("12345678909");
    n.Dest.indIEDest = inNaoContribuinte;
    for (int i = 1; i <= 100; ++i) {
        auto& d = n.Det.Add();
        auto& p = d.Prod;
        p.nItem = i;
        // Item 1 gets 7891000100001 and item 100 gets 7891000100100: thirteen digits each, used as
        // product code and as both bar codes.
        p.cProd = QString::number(7891000100000LL + i);
        p.cEAN = p.cEANTrib = p.cProd;
        p.xProd = QStringLiteral("PRODUTO DE TESTE NUMERO %1").arg(i);
        p.NCM = QStringLiteral("19059090");
        p.CFOP = QStringLiteral("5102");
        p.uCom = p.uTrib = QStringLiteral("UN");
        p.qCom = p.qTrib = Currency(1.5);
        p.vUnCom = p.vUnTrib = 10.99;
        // 1.5 x 10.99 = 16.485, rounded to 16.49.
        p.vProd = Currency(16.49);
        auto& icms = d.Imposto.ICMS;
        icms.CST = cst00;
        icms.modBC = dbiValorOperacao;
        icms.vBC = Currency(16.49);
        icms.pICMS = Currency(18);
        // 18% of 16.49 is 2.9682, rounded to 2.97.
        icms.vICMS = Currency(2.97);
        d.Imposto.vTotTrib = Currency(3.12);
        d.Imposto.PIS.CST = pis07;
        d.Imposto.COFINS.CST = cof07;
    }
    // The totals match the loop above: 100 x 16.49 = 1649 and 100 x 2.97 = 297.
    n.Total.ICMSTot.vBC = Currency(1649);
    n.Total.ICMSTot.vICMS = Currency(297);
    n.Total.ICMSTot.vProd = Currency(1649);
    n.Total.ICMSTot.vNF = Currency(1649);
    n.Transp.modFrete = mfSemFrete;
    auto& pg = n.pag.Add();
    // 1650 paid for a note of 1649 leaves the change of 1 set below.
    pg.vPag = Currency(1650);
    n.pag.vTroco = Currency(1);
    n.infNFeSupl.qrCode = QString(120, QLatin1Char('Q'));
    n.infNFeSupl.urlChave = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta");
}

void BM_NFeW(benchmark::State& state)
{
    // Set in both benchmarks, so neither depends on the other having run first when a filter
    // selects only one.
    TimeZoneConf().SetModoDeteccao(tzDFE);
    TNFe n;
    Montar(n);
    // The writer receives the address of n, which is declared first and therefore outlives it. One
    // writer serves all passes, while the libxml2 side creates its own in each pass.
    TNFeW w(&n);
    for (auto _ : state) {
        w.GerarXml();
        // Fetching the result is timed too, as is the copy into a QByteArray on the libxml2 side.
        QByteArray xml = w.ArquivoXML();
        benchmark::DoNotOptimize(xml);
    }
}

// libxml2 writes the same elements; texts and numbers go through the same kind of conversion.
class TEscritor {
public:
    // Borrows the writer: the benchmark that created it also frees it, and this object must not be
    // used after that.
    explicit TEscritor(xmlTextWriterPtr w)
        : FW(w)
    {
    }
    void Abrir(const char* t) { xmlTextWriterStartElement(FW, BAD_CAST t); }
    // Takes no name because libxml2 closes the innermost open element. The calls must therefore
    // balance: one too few or too many moves everything that follows to another level.
    void Fechar() { xmlTextWriterEndElement(FW); }
    void Texto(const char* t, const QString& v)
    {
        // The UTF-8 bytes need a named variable, since constData() points into them and must stay
        // valid during the call. libxml2 escapes the markup characters itself.
        const QByteArray b = v.toUtf8();
        xmlTextWriterWriteElement(FW, BAD_CAST t, BAD_CAST b.constData());
    }
    // largura is the least number of digits, filled with zeros on the left: 1001000 with 8 becomes
    // 01001000. The default 0 adds none, so 35 stays 35.
    void Int(const char* t, qint64 v, int largura = 0)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%0*lld", largura, static_cast<long long>(v));
        xmlTextWriterWriteElement(FW, BAD_CAST t, BAD_CAST buf);
    }
    void Dec(const char* t, double v, int casas)
    {
        char buf[48];
        // casas sets the number of decimals: 1.5 with 4 gives 1.5000. The separator follows the C
        // locale, a point unless the process calls setlocale.
        std::snprintf(buf, sizeof buf, "%.*f", casas, v);
        xmlTextWriterWriteElement(FW, BAD_CAST t, BAD_CAST buf);
    }
    // Lets model amounts go through the double version, so both kinds share one format.
    void Dec(const char* t, Currency v, int casas) { Dec(t, v.ToDouble(), casas); }

private:
    xmlTextWriterPtr FW;
};

void BM_LibXml2TextWriter(benchmark::State& state)
{
    TimeZoneConf().SetModoDeteccao(tzDFE);
    TNFe n;
    Montar(n);
    // The Id is a constant, not built from the model. Its digits repeat values from Montar (35,
    // 1705, the CNPJ, 65, 001, 000000101, 12345678), and the last 8 is the one written in cDV.
    // Changing those fields means editing it by hand.
    const QString chave = QStringLiteral("NFe35170511222333000181650010000001011123456788");
    for (auto _ : state) {
        // Buffer and writer are created and freed inside the loop, so their cost is part of the
        // reported time.
        xmlBufferPtr buf = xmlBufferCreate();
        xmlTextWriterPtr w = xmlNewTextWriterMemory(buf, 0);
        TEscritor x(w);
        xmlTextWriterStartElement(w, BAD_CAST "NFe");
        xmlTextWriterWriteAttribute(w, BAD_CAST "xmlns", BAD_CAST "http://www.portalfiscal.inf.br/nfe");
        xmlTextWriterStartElement(w, BAD_CAST "infNFe");
        xmlTextWriterWriteAttribute(w, BAD_CAST "versao", BAD_CAST "4.00");
        // The temporary UTF-8 array lives until the end of the full statement, so its pointer is
        // valid throughout the call.
        xmlTextWriterWriteAttribute(w, BAD_CAST "Id", BAD_CAST chave.toUtf8().constData());
        const TIde& ide = n.Ide;
        x.Abrir("ide");
        x.Int("cUF", ide.cUF);
        x.Int("cNF", ide.cNF, 8);
        x.Texto("natOp", ide.natOp);
        x.Int("mod", ide.modelo);
        x.Int("serie", ide.serie);
        x.Int("nNF", ide.nNF);
        // The date text and the offset for SP are worked out in every pass, so this conversion is
        // timed as well.
        x.Texto("dhEmi", DateTimeTodh(ide.dEmi) + GetUTC(QStringLiteral("SP"), ide.dEmi));
        // Codes given as literals here and below do not follow the model: changing tpNF or indPres
        // in Montar leaves this output as it is.
        x.Texto("tpNF", QStringLiteral("1"));
        x.Texto("idDest", QStringLiteral("1"));
        x.Int("cMunFG", ide.cMunFG);
        x.Texto("tpImp", QStringLiteral("4"));
        x.Texto("tpEmis", QStringLiteral("1"));
        x.Int("cDV", 8);
        x.Texto("tpAmb", QStringLiteral("1"));
        x.Texto("finNFe", QStringLiteral("1"));
        x.Texto("indFinal", QStringLiteral("1"));
        x.Texto("indPres", QStringLiteral("1"));
        x.Texto("procEmi", QStringLiteral("0"));
        x.Texto("verProc", ide.verProc);
        x.Fechar();
        x.Abrir("emit");
        x.Texto("CNPJ", n.Emit.CNPJCPF);
        x.Texto("xNome", n.Emit.xNome);
        x.Abrir("enderEmit");
        const auto& e = n.Emit.EnderEmit;
        x.Texto("xLgr", e.xLgr);
        x.Texto("nro", e.nro);
        x.Texto("xBairro", e.xBairro);
        x.Int("cMun", e.cMun);
        x.Texto("xMun", e.xMun);
        x.Texto("UF", e.UF);
        x.Int("CEP", e.CEP, 8);
        x.Int("cPais", 1058);
        x.Texto("xPais", e.xPais);
        x.Fechar();
        x.Texto("IE", n.Emit.IE);
        x.Texto("CRT", QStringLiteral("3"));
        x.Fechar();
        x.Abrir("dest");
        x.Texto("CPF", n.Dest.CNPJCPF);
        x.Texto("indIEDest", QStringLiteral("9"));
        x.Fechar();
        for (int i = 0; i < n.Det.Count(); ++i) {
            const auto& d = n.Det.Items(i);
            const auto& p = d.Prod;
            xmlTextWriterStartElement(w, BAD_CAST "det");
            // Attributes must come straight after the start of their element, before any child is
            // written.
            xmlTextWriterWriteAttribute(w, BAD_CAST "nItem", BAD_CAST QByteArray::number(p.nItem).constData());
            x.Abrir("prod");
            x.Texto("cProd", p.cProd);
            x.Texto("cEAN", p.cEAN);
            x.Texto("xProd", p.xProd);
            x.Texto("NCM", p.NCM);
            x.Texto("CFOP", p.CFOP);
            x.Texto("uCom", p.uCom);
            x.Dec("qCom", p.qCom, 4);
            // Ten decimals: 10.99 is written as 10.9900000000.
            x.Dec("vUnCom", p.vUnCom, 10);
            x.Dec("vProd", p.vProd, 2);
            x.Texto("cEANTrib", p.cEANTrib);
            x.Texto("uTrib", p.uTrib);
            x.Dec("qTrib", p.qTrib, 4);
            x.Dec("vUnTrib", p.vUnTrib, 10);
            x.Texto("indTot", QStringLiteral("1"));
            x.Fechar();
            x.Abrir("imposto");
            x.Dec("vTotTrib", d.Imposto.vTotTrib, 2);
            x.Abrir("ICMS");
            x.Abrir("ICMS00");
            x.Texto("orig", QStringLiteral("0"));
            x.Texto("CST", QStringLiteral("00"));
            x.Texto("modBC", QStringLiteral("3"));
            x.Dec("vBC", d.Imposto.ICMS.vBC, 2);
            x.Dec("pICMS", d.Imposto.ICMS.pICMS, 4);
            x.Dec("vICMS", d.Imposto.ICMS.vICMS, 2);
            x.Fechar();
            x.Fechar();
            x.Abrir("PIS");
            x.Abrir("PISNT");
            x.Texto("CST", QStringLiteral("07"));
            x.Fechar();
            x.Fechar();
            x.Abrir("COFINS");
            x.Abrir("COFINSNT");
            x.Texto("CST", QStringLiteral("07"));
            x.Fechar();
            x.Fechar();
            // Closes imposto; the next call closes det, which was opened directly on the writer
            // but is closed the same way.
            x.Fechar();
            x.Fechar();
        }
        const auto& t = n.Total.ICMSTot;
        x.Abrir("total");
        x.Abrir("ICMSTot");
        // The first entry names std::pair so the compiler can deduce the list's type; the bare
        // braces after it rely on that. Montar sets only vBC, vICMS, vProd and vNF, but all twenty
        // tags are written, the others with the model's initial values.
        for (auto [tag, v] : { std::pair { "vBC", t.vBC }, { "vICMS", t.vICMS }, { "vICMSDeson", t.vICMSDeson },
                 { "vFCPUFDest", t.vFCPUFDest }, { "vFCP", t.vFCP }, { "vBCST", t.vBCST }, { "vST", t.vST },
                 { "vFCPST", t.vFCPST }, { "vFCPSTRet", t.vFCPSTRet }, { "vProd", t.vProd }, { "vFrete", t.vFrete },
                 { "vSeg", t.vSeg }, { "vDesc", t.vDesc }, { "vII", t.vII }, { "vIPI", t.vIPI },
                 { "vIPIDevol", t.vIPIDevol }, { "vPIS", t.vPIS }, { "vCOFINS", t.vCOFINS }, { "vOutro", t.vOutro },
                 { "vNF", t.vNF } })
            x.Dec(tag, v, 2);
        x.Fechar();
        x.Fechar();
        x.Abrir("transp");
        x.Texto("modFrete", QStringLiteral("9"));
        x.Fechar();
        x.Abrir("pag");
        x.Abrir("detPag");
        x.Texto("tPag", QStringLiteral("01"));
        // Montar adds a single payment, so index 0 covers them all; a second one would need a
        // loop.
        x.Dec("vPag", n.pag.Items(0).vPag, 2);
        x.Fechar();
        x.Dec("vTroco", n.pag.vTroco, 2);
        x.Fechar();
        // Closes infNFe, so that infNFeSupl becomes its sibling inside NFe.
        x.Fechar();
        x.Abrir("infNFeSupl");
        xmlTextWriterStartElement(w, BAD_CAST "qrCode");
        // CDATA content is written without escaping, so an & in the text would stay as it is.
        xmlTextWriterWriteCDATA(w, BAD_CAST n.infNFeSupl.qrCode.toUtf8().constData());
        xmlTextWriterEndElement(w);
        x.Texto("urlChave", n.infNFeSupl.urlChave);
        x.Fechar();
        xmlTextWriterEndElement(w);
        xmlTextWriterEndDocument(w);
        // Freed before the buffer is read, so that nothing is left pending in the writer. The
        // buffer is separate and survives until xmlBufferFree.
        xmlFreeTextWriter(w);
        // Copies the bytes by length, which must happen before the buffer is freed.
        QByteArray xml(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
        benchmark::DoNotOptimize(xml);
        xmlBufferFree(buf);
    }
}
} // namespace

// Both use the same unit, so the ratio can be read directly from the two reported times.
BENCHMARK(BM_NFeW)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibXml2TextWriter)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
