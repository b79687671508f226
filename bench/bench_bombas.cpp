// One finished dispensing read through the binding from each simulated pump controller: the
// capture timer polls every nozzle every 2 seconds, so a read must stay well under 50 µs. The
// median of the repetitions is the figure.
#include "fuel/uFuncoesKerbavin.h"
#include "fuel/uFuncoesPosto.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A station of its own with the binding pointed at the simulators.
struct Posto {
    QTemporaryDir pasta;

    Posto()
    {
        qputenv("TIVENCO_PUMPSIM_DIR", pasta.path().toUtf8());
        qputenv("TIVENCO_COMPANYTEC_LIB", TIVENCO_COMPANYTEC_SIM);
        qputenv("TIVENCO_CONTROLTECH_LIB", TIVENCO_CONTROLTECH_SIM);
        uFuncoesPosto::DescarregaBiblioteca();
        uFuncoesKerbavin::DescarregaBiblioteca();
    }
    void Escrever(const char* controlador, const char* arquivo, const QByteArray& conteudo)
    {
        QDir().mkpath(pasta.filePath(QLatin1String(controlador)));
        QFile f(pasta.filePath(QLatin1String(controlador) + QLatin1Char('/') + QLatin1String(arquivo)));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(conteudo);
    }
};

// The queue holds a batch at a time; refilling it is kept out of the measure.
constexpr int kLote = 200;
QByteArray Lote()
{
    QByteArray fila;
    for (int i = 0; i < kLote; ++i)
        fila += "01;10.5;5.899;12/12/2026;14:30:05\n";
    return fila;
}

void BM_CompanytecLeAbastecimento(benchmark::State& state)
{
    Posto p;
    p.Escrever("companytec", "bicos", "01;5.899;1000;S\n02;5.899;1000;S\n03;6.19;1000;S\n04;6.19;1000;S\n");
    if (!uFuncoesPosto::InicializaSocket("127.0.0.1"))
        state.SkipWithError("enlace não abriu");
    const QByteArray lote = Lote();
    int restam = 0;
    for (auto _ : state) {
        if (restam == 0) {
            state.PauseTiming();
            p.Escrever("companytec", "fila", lote);
            p.Escrever("companytec", "chamadas.log", {});
            restam = kLote;
            state.ResumeTiming();
        }
        const uFuncoesPosto::TAbastecimentoCBC a = uFuncoesPosto::LeAbastecimento();
        --restam;
        if (!a.Encontrado) {
            state.SkipWithError("nenhum abastecimento");
            break;
        }
        benchmark::DoNotOptimize(a.Encerrante);
    }
}
BENCHMARK(BM_CompanytecLeAbastecimento)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The oldest record stays in the controller until deleted, so each read is a whole read.
void BM_ControlTechGetAbastecimento(benchmark::State& state)
{
    Posto p;
    p.Escrever("controltech", "bicos", "01;5.899;1000;L;0\n02;5.899;1000;L;0\n03;6.19;1000;L;0\n04;6.19;1000;L;0\n");
    p.Escrever("controltech", "fila", "01;10.5;5.899;12/12/2026;14:30:05\n");
    if (uFuncoesKerbavin::InicializaCom(1, QStringLiteral("localhost"), 2001) != 0)
        state.SkipWithError("enlace não abriu");
    uFuncoesKerbavin::TBufferAbastecimento registro;
    for (auto _ : state) {
        if (uFuncoesKerbavin::GetAbastecimento(registro) != 0) {
            state.SkipWithError("nenhum abastecimento");
            break;
        }
        benchmark::DoNotOptimize(registro.data());
    }
}
BENCHMARK(BM_ControlTechGetAbastecimento)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
