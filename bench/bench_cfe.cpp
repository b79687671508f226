// Writing and reading back a 100-item CF-e, beside libxml2 parsing the same text.
#include "fiscal/sat/dfeCFe.h"
#include "fiscal/xml/dfeAuxiliar.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

using namespace dfeCFe;

namespace {
// foraDoLatin1: item names with characters outside Latin-1, one outside the 16-bit plane.
void Montar(TCFe& cfe, bool assinado, bool foraDoLatin1 = false)
{
    cfe.infCFe.versao = 0.08;
    cfe.infCFe.versaoDadosEnt = 0.08;
    cfe.infCFe.versaoSB = 10203;
    // The 44 digits repeat fields set below: 35 is cUF, 2612 the year and month, then the issuer's
    // CNPJ, 59 modelo, 900004019 nserieSAT, 000123 nCFe padded to six, 654321 cNF and 7 cDV.
    // Change one of those and the key must follow.
    cfe.infCFe.ID = QStringLiteral("35261208223117000146599000040190001236543217");
    cfe.ide.cUF = 35;
    cfe.ide.cNF = 654321;
    cfe.ide.modelo = 59;
    cfe.ide.nserieSAT = 900004019;
    cfe.ide.nCFe = 123;
    cfe.ide.SetDataHora(46368.4274305556);
    cfe.ide.cDV = 7;
    cfe.ide.tpAmb = taProducao;
    cfe.ide.CNPJ = QStringLiteral("11222333000181");
    cfe.ide.signAC = QString(344, QLatin1Char('A'));
    cfe.ide.assinaturaQRCODE = QString(344, QLatin1Char('Q'));
    cfe.ide.numeroCaixa = 1;
    cfe.Emit.CNPJ = QStringLiteral("08223117000146");
    cfe.Emit.xNome = QStringLiteral("PADARIA SÃO JOSÉ LTDA");
    cfe.Emit.xFant = QStringLiteral("SÃO JOSÉ");
    cfe.Emit.EnderEmit.xLgr = QStringLiteral("AVENIDA BRASÍLIA");
    cfe.Emit.EnderEmit.nro = QStringLiteral("1500");
    cfe.Emit.EnderEmit.xBairro = QStringLiteral("JARDIM AMÉRICA");
    cfe.Emit.EnderEmit.xMun = QStringLiteral("SÃO JOSÉ DOS CAMPOS");
    cfe.Emit.EnderEmit.CEP = 12245000;
    cfe.Emit.IE = QStringLiteral("111222333444");
    cfe.Emit.cRegTrib = RTRegimeNormal;
    cfe.Dest.CNPJCPF = QStringLiteral("12345678909");
    for (int n = 1; n <= 100; ++n) {
        TDetCollectionItem& it = cfe.Det.Add();
        it.nItem = n;
        TProd& p = it.Prod;
        // Thirteen digits, past the 32-bit range, hence the LL: item 1 gets 7891000100001 and item
        // 100 gets 7891000100100, so no two items share a code.
        p.cProd = QString::number(7891000100000LL + n);
        p.cEAN = p.cProd;
        p.xProd
            = (foraDoLatin1 ? QStringLiteral("CAFÉ ő € ☃ 𝄞 NÚMERO %1") : QStringLiteral("PRODUTO DE TESTE NÚMERO %1"))
                  .arg(n);
        p.NCM = QStringLiteral("19059090");
        p.CFOP = QStringLiteral("5102");
        p.uCom = QStringLiteral("UN");
        // The amounts agree with one another: 1.5 x 10.99 = 16.485, rounded to 16.49, less the
        // 0.49 discount leaves 16.
        p.qCom = Currency(1.5);
        p.vUnCom = 10.99;
        p.vProd = Currency(16.49);
        p.vDesc = Currency(0.49);
        p.vItem = Currency(16);
        TImposto& im = it.Imposto;
        im.vItem12741 = Currency(3.12);
        im.ICMS.CST = cst00;
        // This rate is a percentage, 18% of 16 being 2.88, while the PIS and COFINS rates below
        // are fractions: 16 x 0.0165 gives 0.26 and 16 x 0.076 gives 1.22.
        im.ICMS.pICMS = Currency(18);
        im.ICMS.vICMS = Currency(2.88);
        im.PIS.CST = pis01;
        im.PIS.vBC = Currency(16);
        im.PIS.pPIS = Currency(0.0165);
        im.PIS.vPIS = Currency(0.26);
        im.COFINS.CST = cof01;
        im.COFINS.vBC = Currency(16);
        im.COFINS.pCOFINS = Currency(0.076);
        im.COFINS.vCOFINS = Currency(1.22);
    }
    // A hundred times the item values: 16.49, 16 and 3.12. A change to the item count or to an
    // item's amounts has to be carried here and to the single payment, which covers the whole
    // 1600.
    cfe.Total.ICMSTot.vProd = Currency(1649);
    cfe.Total.vCFe = Currency(1600);
    cfe.Total.vCFeLei12741 = Currency(312);
    TMPCollectionItem& mp = cfe.Pagto.Add();
    mp.vMP = Currency(1600);
    cfe.InfAdic.infCpl = QStringLiteral("Obrigado pela preferência");
    if (!assinado)
        return;
    cfe.signature.DigestValue = QStringLiteral("ZGlnZXN0");
    cfe.signature.SignatureValue = QString(344, QLatin1Char('S'));
    cfe.signature.X509Certificate = QString(1200, QLatin1Char('C'));
}

// The document as a device returns it: UTF-8, accents kept.
QByteArray DocumentoDoSAT(bool foraDoLatin1)
{
    TCFe cfe;
    Montar(cfe, true, foraDoLatin1);
    // Set before the writing, so that the names reach the parsers with their multi-byte
    // characters.
    cfe.RetirarAcentos = false;
    return cfe.GerarXML(false);
}

void BM_EscreverCFe100(benchmark::State& state)
{
    // The application part is written for a sale, which has no signature yet.
    const bool aplicacao = state.range(0) != 0;
    const bool foraDoLatin1 = state.range(1) != 0;
    TCFe cfe;
    // Filled once outside the loop, so only the writing is timed, over the same object each time.
    Montar(cfe, !aplicacao, foraDoLatin1);
    cfe.RetirarAcentos = !foraDoLatin1;
    for (auto _ : state)
        benchmark::DoNotOptimize(cfe.GerarXML(aplicacao));
    state.SetLabel(std::string(aplicacao ? "application part" : "full document")
        + (foraDoLatin1 ? ", outside Latin-1, accents kept" : ""));
}
// The pairs are application part, then outside Latin-1; the wider characters are measured on the
// full document only.
BENCHMARK(BM_EscreverCFe100)->Args({ 0, 0 })->Args({ 1, 0 })->Args({ 0, 1 })->Unit(benchmark::kMicrosecond);

void BM_LerCFe100(benchmark::State& state)
{
    const QByteArray xml = DocumentoDoSAT(state.range(0) != 0);
    // One object takes every pass, so from the second on the text is read into a document already
    // filled.
    TCFe cfe;
    for (auto _ : state) {
        cfe.SetXMLString(xml);
        benchmark::DoNotOptimize(cfe.Det.Count());
    }
    // Gives a bytes-per-second rate, comparable with the libxml2 run over the same text.
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
}
BENCHMARK(BM_LerCFe100)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LibXml2CFe100(benchmark::State& state)
{
    const QByteArray xml = DocumentoDoSAT(state.range(0) != 0);
    for (auto _ : state) {
        // The text comes from memory; "cfe.xml" only names the document, and NONET bars network
        // access.
        xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "cfe.xml", nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        // Freed within the timed loop, so the figure includes releasing the tree; without it each
        // pass would leak one.
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
}
BENCHMARK(BM_LibXml2CFe100)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
