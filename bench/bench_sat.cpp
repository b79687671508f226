// A 30-item sale from the CF-e model to the accepted answer through the SAT component and the
// simulated device, and its parts: writing the application part, the library call alone, the
// decoding of the answer, the reading of the returned CF-e into the model.
#include "fiscal/sat/FscSAT.h"
#include "platform/sys/CodePage.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

namespace {

// Thirty items on a document InicializaCFe prepared.
void Venda30Itens(dfeCFe::TCFe& cfe)
{
    for (int i = 1; i <= 30; ++i) {
        dfeCFe::TDetCollectionItem& it = cfe.Det.Add();
        it.nItem = i;
        it.Prod.cProd = QString::number(1000 + i);
        it.Prod.xProd = QStringLiteral("Produto de teste número %1").arg(i);
        it.Prod.NCM = QStringLiteral("09012100");
        it.Prod.CFOP = QStringLiteral("5102");
        it.Prod.uCom = QStringLiteral("un");
        it.Prod.qCom = Currency(1.5);
        it.Prod.vUnCom = 3.99;
        it.Imposto.ICMS.CST = cst00;
        it.Imposto.ICMS.pICMS = Currency(18);
        it.Imposto.PIS.CST = pis01;
        it.Imposto.PIS.vBC = Currency(5.99);
        it.Imposto.PIS.pPIS = Currency(0.0165);
        it.Imposto.COFINS.CST = cof01;
        it.Imposto.COFINS.vBC = Currency(5.99);
        it.Imposto.COFINS.pCOFINS = Currency(0.076);
    }
    cfe.Total.vCFeLei12741 = Currency(10);
    dfeCFe::TMPCollectionItem& mp = cfe.Pagto.Add();
    mp.cMP = mpDinheiro;
    mp.vMP = Currency(200);
}

// An activated and linked simulated device in a folder of its own, and the sale to send.
struct Bancada {
    QTemporaryDir pasta;
    TFscSAT sat;
    dfeCFe::TCFe modelo;

    Bancada()
    {
        qputenv("TIVENCO_SATSIM_DIR", pasta.path().toUtf8());
        sat.SetModelo(satDinamico_stdcall);
        sat.SetNomeDLL(QStringLiteral(TIVENCO_SATSIM_LIB));
        TFscSATConfig* c = sat.Config();
        c->SetEhUTF8(true);
        c->Setemit_CNPJ(QStringLiteral("44555666000199"));
        c->Setemit_IE(QStringLiteral("111222333444"));
        c->Setemit_cRegTrib(RTRegimeNormal);
        c->Setemit_indRatISSQN(irNao);
        c->Setide_CNPJ(QStringLiteral("11222333000181"));
        c->Setide_numeroCaixa(1);
        sat.OnGetcodigoDeAtivacao = [](QByteArray& c) { c = "bench-1234"; };
        sat.OnGetsignAC = [](QByteArray& s) { s = "ASSINATURA-AC-TESTE"; };
        sat.Inicializar();
        sat.AtivarSAT(1, "44555666000199", 35);
        sat.AssociarAssinatura("1122233300018144555666000199", "ASSINATURA-AC-TESTE");
        sat.InicializaCFe(&modelo);
        Venda30Itens(modelo);
    }

    // One accepted sale, so that the answer and the signed CF-e are at hand.
    void Vender(benchmark::State& state)
    {
        sat.CFe()->Assign(modelo);
        sat.EnviarDadosVenda();
        if (sat.Resposta().codigoDeRetorno() != 6000)
            state.SkipWithError("venda recusada");
    }
};

void BM_VendaPelaComponente(benchmark::State& state)
{
    Bancada b;
    for (auto _ : state) {
        state.PauseTiming();
        b.sat.CFe()->Assign(b.modelo);
        state.ResumeTiming();
        b.sat.EnviarDadosVenda();
        if (b.sat.Resposta().codigoDeRetorno() != 6000) {
            state.SkipWithError("venda recusada");
            break;
        }
    }
}
BENCHMARK(BM_VendaPelaComponente)->Unit(benchmark::kMillisecond);

// The application part written from the model and made UTF-8, as the component sends it.
void BM_EscritaDoModelo(benchmark::State& state)
{
    Bancada b;
    for (auto _ : state)
        benchmark::DoNotOptimize(TFscSAT::AjustarUTF8(b.modelo.GerarXML(true)));
}
BENCHMARK(BM_EscritaDoModelo)->Unit(benchmark::kMicrosecond);

void BM_ChamadaDaBiblioteca(benchmark::State& state)
{
    Bancada b;
    void* lib = dlopen(TIVENCO_SATSIM_LIB, RTLD_NOW);
    auto enviar = reinterpret_cast<const char* (*)(int, const char*, const char*)>(dlsym(lib, "EnviarDadosVenda"));
    const QByteArray dados = TFscSAT::AjustarUTF8(b.modelo.GerarXML(true));
    int sessao = 1000;
    for (auto _ : state)
        benchmark::DoNotOptimize(enviar(++sessao, "bench-1234", dados.constData()));
    dlclose(lib);
}
BENCHMARK(BM_ChamadaDaBiblioteca)->Unit(benchmark::kMillisecond);

void BM_DecodificacaoDaResposta(benchmark::State& state)
{
    Bancada b;
    b.Vender(state);
    const QString linha = b.sat.RespostaComando();
    TFscSATResposta r;
    for (auto _ : state) {
        r.SetRetornoStr(linha);
        benchmark::DoNotOptimize(QByteArray::fromBase64(r.RetornoLst()[6].toLatin1()));
    }
}
BENCHMARK(BM_DecodificacaoDaResposta)->Unit(benchmark::kMicrosecond);

// The signed CF-e read into the model, as on answer 6000.
void BM_LeituraDoCFe(benchmark::State& state)
{
    Bancada b;
    b.Vender(state);
    const QByteArray xml = b.sat.XMLRecebido();
    dfeCFe::TCFe doc;
    for (auto _ : state)
        doc.SetXMLString(xml);
}
BENCHMARK(BM_LeituraDoCFe)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
