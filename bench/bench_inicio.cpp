// Start-up of the real program as a whole process, from its start until the login window opens,
// on a fresh demo database (median of the repetitions). Goal: under one second on this machine.
#include "tests/support/ProgramaTeste.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

void BM_InicioAteLogin(benchmark::State& state)
{
    const TProgramaTeste programa;
    for (auto _ : state) {
        QElapsedTimer relogio;
        relogio.start();
        auto p = programa.Inicia();
        QByteArray erros;
        if (!TProgramaTeste::EsperaJanela(*p, QStringLiteral("FrmLoginUsuario"), 60000, erros)) {
            state.SkipWithError(erros.constData());
            p->kill();
            p->waitForFinished();
            return;
        }
        state.SetIterationTime(double(relogio.nsecsElapsed()) / 1e9);
        p->terminate();
        p->waitForFinished(60000);
    }
}
BENCHMARK(BM_InicioAteLogin)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
