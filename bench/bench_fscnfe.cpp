// One 30-item NFC-e from the model to the stored authorised note through the NF-e component:
// generate, sign with the QR code, validate, send synchronously to the simulated authority,
// merge the protocol, save. A fresh number each round; the median of the rounds after the
// first, the program's share (round trip minus what the simulator itself spent) beside the
// simulator's. Goal: the program's share under 10 ms.

#include "SefazBench.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/SefazSimTeste.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    dfeteste::TSefazSim sim;
    sim.Contribuinte("CSC=0123456789ABCDEF0123456789ABCDEF0123\nIdCSC=1\n");
    if (!sim.Iniciar()) {
        std::fprintf(stderr, "%s\n", qPrintable(sim.Erro));
        return 1;
    }
    QTemporaryDir pasta;
    SetProgramFolder(pasta.path());

    TFscNFe nfe;
    sefazbench::Configurar(nfe, sim.Servicos());

    const QByteArray nota = dfeteste::Nota(30);
    const QString tempos = sim.Estado() + QStringLiteral("/tempos.log");
    const int rodadas = 16; // the first apart, fifteen measured
    std::vector<double> total, simulador, programa;
    for (int i = 0; i < rodadas; ++i) {
        nfe.NotasFiscais().Clear();
        nfe.NotasFiscais().LoadFromString(nota, false);
        nfe.NotasFiscais()[0].NFe.Ide.nNF = 1000 + i;
        QElapsedTimer t;
        t.start();
        try {
            nfe.Enviar(i + 1, false, true);
        } catch (const Exception& e) {
            std::fprintf(stderr, "round %d: %s\n", i, qPrintable(e.Message()));
            return 1;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        const double s = sefazbench::TempoDoSimulador(tempos);
        if (i == 0) {
            std::printf(
                "first round                 %7.2f ms   simulator %6.2f ms   program %7.2f ms\n", ms, s, ms - s);
            continue;
        }
        total.push_back(ms);
        simulador.push_back(s);
        programa.push_back(ms - s);
    }
    std::printf("30-item NFC-e to nfeProc    %7.2f ms   simulator %6.2f ms   program %7.2f ms   (median of %zu)\n",
        sefazbench::Mediana(total), sefazbench::Mediana(simulador), sefazbench::Mediana(programa), programa.size());
    SetProgramFolder(QString());
    return 0;
}
