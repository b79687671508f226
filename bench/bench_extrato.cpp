// The CF-e extracts of a 30-item sale: the receipt printer's bytes and the report's PDF; beside
// them the DANFE NFC-e PDF of a 30-item note. Goals: under 1 ms, under 100 ms, under 100 ms.
#include "fiscal/nfce/FscNFeDANFCeFortes.h"
#include "fiscal/nfce/dfeNFe.h"
#include "fiscal/sat/FscSATExtratoESCPOS.h"
#include "fiscal/sat/FscSATExtratoFortesFr.h"
#include "fiscal/sat/dfeCFe.h"
#include "printing/FscPosPrinter.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A production sale of 30 items with a consumer, two payments and the approximate taxes.
void Venda(dfeCFe::TCFe& c)
{
    // The 44 digits of this key repeat fields set below: 2612 for December 2026, the CNPJ, the
    // serial 900004019 and the number 000123. Change them together, or the extract shows a key
    // that contradicts its own data.
    c.infCFe.ID = QStringLiteral("35261211222333000181599000040190001231234565");
    c.ide.tpAmb = taProducao;
    c.ide.nCFe = 123;
    c.ide.nserieSAT = 900004019;
    c.ide.SetDataHora(TDateTime::FromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(10, 0))));
    c.ide.assinaturaQRCODE = QString(344, QLatin1Char('A'));
    c.Emit.CNPJ = QStringLiteral("11222333000181");
    c.Emit.xNome = QStringLiteral("EMPRESA DE TESTE LTDA");
    c.Emit.xFant = QStringLiteral("MERCADO SÃO JOSÉ");
    c.Emit.IE = QStringLiteral("111222333444");
    c.Emit.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    c.Emit.EnderEmit.nro = QStringLiteral("100");
    c.Emit.EnderEmit.xBairro = QStringLiteral("CENTRO");
    c.Emit.EnderEmit.xMun = QStringLiteral("SÃO JOSÉ");
    c.Emit.EnderEmit.CEP = 1001000;
    c.Emit.cRegTrib = RTRegimeNormal;
    c.Dest.CNPJCPF = QStringLiteral("12345678909");
    c.Dest.xNome = QStringLiteral("José da Silva");
    Currency total;
    for (int i = 1; i <= 30; ++i) {
        dfeCFe::TDetCollectionItem& d = c.Det.Add();
        d.nItem = i;
        d.Prod.cProd = QString::number(1000 + i);
        d.Prod.xProd = QStringLiteral("Produto de número %1 com descrição").arg(i);
        d.Prod.uCom = QStringLiteral("un");
        // Items 3, 6, 9 and so on up to 30 have a fractional quantity, so the extract lays out
        // both fractional and whole ones: ten items of 1.25 and twenty of 2.
        d.Prod.qCom = Currency(i % 3 == 0 ? 1.25 : 2.0);
        d.Prod.vUnCom = 3.99;
        // The product is taken in double and then turned into Currency: 1.25 x 3.99 gives 4.9875
        // and 2 x 3.99 gives 7.98.
        d.Prod.vProd = Currency(d.Prod.qCom.ToDouble() * 3.99);
        // Items 5, 10, 15, 20, 25 and 30 carry a discount, 0.60 in all.
        if (i % 5 == 0)
            d.Prod.vDesc = Currency(0.10);
        // Thirty times 0.30 makes the 9.00 written to vCFeLei12741 after the loop; change the two
        // together.
        d.Imposto.vItem12741 = Currency(0.30);
        total = total + d.Prod.vProd - d.Prod.vDesc;
    }
    // Net of discounts: 10 x 4.9875 + 20 x 7.98 - 0.60 = 208.875, before any rounding by Currency.
    c.Total.vCFe = total;
    c.Total.vCFeLei12741 = Currency(9.0);
    c.Pagto.Add().vMP = Currency(50.0);
    // The second payment covers the whole sale, so the first 50.00 is surplus and comes back as
    // vTroco; payments less change equal vCFe.
    c.Pagto.Add().vMP = total;
    c.Pagto.vTroco = Currency(50.0);
    c.InfAdic.infCpl = QStringLiteral("Obrigado;Volte sempre");
}

void BM_ExtratoESCPOS(benchmark::State& state)
{
    // The sale and the printer are set up before the loop, so the time measured is that of
    // ImprimirExtrato on the same unchanged setup.
    dfeCFe::TCFe cfe;
    Venda(cfe);
    QTemporaryDir dir;
    TFscPosPrinter pos;
    pos.SetModelo(ppEscPosEpson);
    pos.SetPorta(dir.filePath(QStringLiteral("impressora.prn")));
    qsizetype bytes = 0;
    // The hook overwrites the count at each call, so the counter reports the size of the last
    // string handed over, not a sum over the iterations.
    pos.OnEnviarStringDevice = [&bytes](const QByteArray& s, bool& tratado) {
        bytes = s.size();
        tratado = true;
    };
    TFscSATExtratoESCPOS ext;
    // The extract gets the printer's address; pos is declared first and so is destroyed after ext.
    ext.SetPosPrinter(&pos);
    for (auto _ : state)
        ext.ImprimirExtrato(&cfe);
    state.counters["bytes"] = double(bytes);
}

void BM_ExtratoPDF(benchmark::State& state)
{
    dfeCFe::TCFe cfe;
    Venda(cfe);
    QTemporaryDir dir;
    TFscSATExtratoFortes ext;
    ext.Filtro = fiPDF;
    // Every iteration uses this one file name, and the folder is removed with dir when the
    // function returns.
    ext.SetNomeArquivo(dir.filePath(QStringLiteral("extrato.pdf")));
    for (auto _ : state)
        ext.ImprimirExtrato(&cfe);
}

// An authorised production NFC-e of 30 items, paid in cash and by card, with a consumer.
void NotaDANFCe(dfeNFe::TNFe& n)
{
    // The key holds the values set below: cUF 35, 2612, the CNPJ, series 001 and number 000000123.
    // The same 44 digits appear again in qrCode, so a change to one of these fields touches both
    // strings.
    n.infNFe.ID = QStringLiteral("NFe35261212345678000195650010000001231123456784");
    n.infNFe.SetVersao(4.00);
    n.Ide.cUF = 35;
    n.Ide.nNF = 123;
    n.Ide.serie = 1;
    n.Ide.dEmi = TDateTime::FromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    n.Ide.tpAmb = taProducao;
    n.Emit.CNPJCPF = QStringLiteral("12345678000195");
    n.Emit.xNome = QStringLiteral("EMPRESA DE TESTE LTDA");
    n.Emit.xFant = QStringLiteral("MERCADO SÃO JOSÉ");
    n.Emit.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    n.Emit.EnderEmit.nro = QStringLiteral("100");
    n.Emit.EnderEmit.xBairro = QStringLiteral("CENTRO");
    n.Emit.EnderEmit.xMun = QStringLiteral("SÃO PAULO");
    n.Emit.EnderEmit.UF = QStringLiteral("SP");
    n.Emit.EnderEmit.CEP = 1310100;
    n.Dest.CNPJCPF = QStringLiteral("12345678909");
    n.Dest.xNome = QStringLiteral("José da Silva");
    Currency total;
    for (int i = 1; i <= 30; ++i) {
        dfeNFe::TDetCollectionItem& d = n.Det.Add();
        d.Prod.nItem = i;
        d.Prod.cProd = QString::number(1000 + i);
        d.Prod.xProd = QStringLiteral("Produto de número %1 com descrição").arg(i);
        d.Prod.uCom = QStringLiteral("UN");
        d.Prod.qCom = Currency(i % 3 == 0 ? 1.25 : 2.0);
        d.Prod.vUnCom = 3.99;
        d.Prod.vProd = Currency(d.Prod.qCom.ToDouble() * 3.99);
        if (i % 5 == 0)
            d.Prod.vDesc = Currency(0.10);
        // Quantities, prices and discounts follow the same pattern as in Venda, which gives both
        // documents the same total and keeps their PDF times comparable.
        total = total + d.Prod.vProd - d.Prod.vDesc;
    }
    n.Total.ICMSTot.vNF = total;
    n.Total.ICMSTot.vTotTrib = Currency(9.0);
    auto& dinheiro = n.pag.Add();
    // Only the amount is set here; tPag keeps its default, while the card entry sets its own.
    dinheiro.vPag = Currency(50.0);
    auto& cartao = n.pag.Add();
    cartao.tPag = fpCartaoCredito;
    // The card pays what the cash leaves, 208.875 - 50 = 158.875 before rounding, so the payments
    // add up to vNF without change. The total must stay above 50.00 for this amount to be
    // positive.
    cartao.vPag = total - Currency(50.0);
    n.InfAdic.infCpl = QStringLiteral("Obrigado;Volte sempre");
    n.infNFeSupl.qrCode = QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
                                         "ConsultaQRCode.aspx?p=35261212345678000195650010000001231123456784|2|1|1|"
                                         "0123456789ABCDEF0123456789ABCDEF01234567");
    n.infNFeSupl.urlChave = QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/consulta");
    // Status 100 is the authority's code for an authorised note; the protocol and the receipt time
    // below complete the authorisation.
    n.procNFe.cStat = 100;
    n.procNFe.nProt = QStringLiteral("135260000000001");
    n.procNFe.dhRecbto = n.Ide.dEmi;
}

void BM_DANFCePDF(benchmark::State& state)
{
    dfeNFe::TNFe nota;
    NotaDANFCe(nota);
    QTemporaryDir dir;
    TFscNFeDANFCeFortes danfe;
    // This report is given a folder, where the extract's PDF benchmark gives a full file name.
    danfe.SetPathPDF(dir.path());
    for (auto _ : state)
        danfe.ImprimirDANFEPDF(&nota);
}

// The two PDFs measured in one run, each as the median of 15 repetitions.
BENCHMARK(BM_ExtratoESCPOS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtratoPDF)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_DANFCePDF)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before the benchmarks run, since Qt's fonts and painting
    // depend on it, and it lives until main returns.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
