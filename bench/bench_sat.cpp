// A 30-item sale through the SAT component and the simulated device, and its parts: the library
// call alone, the decoding of the answer, the reading of the returned CF-e.
#include "fiscal/sat/FscSAT.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

namespace {

QByteArray Venda30Itens()
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe versaoDadosEnt=\"0.07\"><ide>"
                   "<CNPJ>11222333000181</CNPJ><signAC>ASSINATURA-AC-TESTE</signAC><numeroCaixa>001</numeroCaixa>"
                   "</ide><emit><CNPJ>44555666000199</CNPJ><IE>111222333444</IE><indRatISSQN>N</indRatISSQN></emit>"
                   "<dest/>";
    for (int i = 1; i <= 30; ++i)
        x += "<det nItem=\"" + QByteArray::number(i) + "\"><prod><cProd>" + QByteArray::number(1000 + i)
            + "</cProd><xProd>Produto de teste número " + QByteArray::number(i)
            + "</xProd><NCM>09012100</NCM><CFOP>5102</CFOP><uCom>un</uCom><qCom>1.5000</qCom><vUnCom>3.99</vUnCom>"
              "<indRegra>A</indRegra></prod><imposto><ICMS><ICMS00><Orig>0</Orig><CST>00</CST><pICMS>18.00</pICMS>"
              "</ICMS00></ICMS><PIS><PISAliq><CST>01</CST><vBC>5.99</vBC><pPIS>0.0165</pPIS></PISAliq></PIS>"
              "<COFINS><COFINSAliq><CST>01</CST><vBC>5.99</vBC><pCOFINS>0.0760</pCOFINS></COFINSAliq></COFINS>"
              "</imposto></det>";
    x += "<total><vCFeLei12741>10.00</vCFeLei12741></total><pgto><MP><cMP>01</cMP><vMP>200.00</vMP></MP></pgto>"
         "</infCFe></CFe>";
    return x;
}

// An activated and linked simulated device in a folder of its own.
struct Bancada {
    QTemporaryDir pasta;
    TFscSAT sat;
    QByteArray venda = Venda30Itens();

    Bancada()
    {
        qputenv("TIVENCO_SATSIM_DIR", pasta.path().toUtf8());
        sat.SetModelo(satDinamico_stdcall);
        sat.SetNomeDLL(QStringLiteral(TIVENCO_SATSIM_LIB));
        sat.Config()->SetEhUTF8(true);
        sat.OnGetcodigoDeAtivacao = [](QByteArray& c) { c = "bench-1234"; };
        sat.Inicializar();
        sat.AtivarSAT(1, "44555666000199", 35);
        sat.AssociarAssinatura("1122233300018144555666000199", "ASSINATURA-AC-TESTE");
    }
};

void BM_VendaPelaComponente(benchmark::State& state)
{
    Bancada b;
    for (auto _ : state) {
        b.sat.EnviarDadosVenda(b.venda);
        if (b.sat.Resposta().codigoDeRetorno() != 6000) {
            state.SkipWithError("venda recusada");
            break;
        }
    }
}
BENCHMARK(BM_VendaPelaComponente)->Unit(benchmark::kMillisecond);

void BM_ChamadaDaBiblioteca(benchmark::State& state)
{
    Bancada b;
    void* lib = dlopen(TIVENCO_SATSIM_LIB, RTLD_NOW);
    auto enviar = reinterpret_cast<const char* (*)(int, const char*, const char*)>(dlsym(lib, "EnviarDadosVenda"));
    const QByteArray dados = TFscSAT::AjustarUTF8(b.venda);
    int sessao = 1000;
    for (auto _ : state)
        benchmark::DoNotOptimize(enviar(++sessao, "bench-1234", dados.constData()));
    dlclose(lib);
}
BENCHMARK(BM_ChamadaDaBiblioteca)->Unit(benchmark::kMillisecond);

void BM_DecodificacaoDaResposta(benchmark::State& state)
{
    Bancada b;
    b.sat.EnviarDadosVenda(b.venda);
    const QString linha = b.sat.RespostaComando();
    TFscSATResposta r;
    for (auto _ : state) {
        r.SetRetornoStr(linha);
        benchmark::DoNotOptimize(QByteArray::fromBase64(r.RetornoLst()[6].toLatin1()));
    }
}
BENCHMARK(BM_DecodificacaoDaResposta)->Unit(benchmark::kMicrosecond);

void BM_LeituraDoCFe(benchmark::State& state)
{
    Bancada b;
    b.sat.EnviarDadosVenda(b.venda);
    const QByteArray xml = b.sat.CFeRecebido().XMLOriginal();
    TFscSATXMLRecebido doc;
    for (auto _ : state)
        doc.SetXMLString(xml);
}
BENCHMARK(BM_LeituraDoCFe)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
