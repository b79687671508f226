// The cancellation of an authorised 30-item NFC-e through the NF-e component: the situation
// query, the signed event, the stored procEventoNFe. A fresh note authorised before each round
// (not measured); the median of the rounds after the first, the program's share (round trip
// minus what the simulator itself spent on both calls) beside the simulator's. Goal: the
// program's share under 10 ms.

#include "SefazBench.h"
#include "fiscal/nfce/FscNFeNotasFiscais.h"
#include "fiscal/nfce/dfePedidosNFe.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/SefazSimTeste.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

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
        nfe.NotasFiscais()[0].NFe.Ide.nNF = 2000 + i;
        QElapsedTimer t;
        try {
            nfe.Enviar(i + 1, false, true);
            t.start();
            nfe.Cancelamento(QStringLiteral("Venda desfeita pelo cliente"), i + 1);
        } catch (const Exception& e) {
            std::fprintf(stderr, "round %d: %s\n", i, qPrintable(e.Message()));
            return 1;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        const double s = sefazbench::TempoDoSimulador(tempos, 2);
        if (nfe.EventoNFe().Evento.front()->RetInfEvento.NomeArquivo.isEmpty()) {
            std::fprintf(stderr, "round %d: no procEventoNFe stored\n", i);
            return 1;
        }
        if (i == 0) {
            std::printf(
                "first round                 %7.2f ms   simulator %6.2f ms   program %7.2f ms\n", ms, s, ms - s);
            continue;
        }
        total.push_back(ms);
        simulador.push_back(s);
        programa.push_back(ms - s);
    }
    std::printf("cancellation, 30-item NFC-e %7.2f ms   simulator %6.2f ms   program %7.2f ms   (median of %zu)\n",
        sefazbench::Mediana(total), sefazbench::Mediana(simulador), sefazbench::Mediana(programa), programa.size());
    SetProgramFolder(QString());
    return 0;
}
