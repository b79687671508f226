// One card transaction against the simulated TEF manager answering at once: the manager check,
// the CRT and its answer kept, the manager check and the CNF, with the fixed pauses scaled out.
// Median of several, beside the simulator's own time from its log. Goal: the terminal's share
// under 50 ms per transaction.

#include "core/uFuncoesPAFECF.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/TefSimTeste.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double MedianaTEF(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The simulator's own time of requests desde+1.., in ms.
double TempoSimulador(const QByteArray& log, int desde, int ate)
{
    double total = 0;
    static const QRegularExpression re(QStringLiteral("respondido (\\d+) em (\\d+) us"));
    for (auto it = re.globalMatch(QString::fromLatin1(log)); it.hasNext();) {
        const auto m = it.next();
        const int n = m.captured(1).toInt();
        if (n > desde && n <= ate)
            total += m.captured(2).toDouble() / 1000.0;
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir programa;
    SetProgramFolder(programa.path());
    tefteste::Gerenciador ger;
    ger.Inicia();
    ScaleSleeps(0);
    TFuncoesPAF paf;
    paf.gPathTEF = ger.Pasta();
    paf.gNOME_APLICACAO = paf.gNOME_EXECUTAVEL = QStringLiteral("Tivenco");
    paf.gVERSAO = QStringLiteral("1.0.0");
    paf.gRazao_social = QStringLiteral("Loja");
    paf.gCartoes = 1;
    paf.ArqTemp = programa.filePath(QStringLiteral("INTPOS.001"));
    paf.CarregarDadosPathTEF();

    std::vector<double> total, simulador;
    for (int i = 0; i < 25; ++i) {
        const int antes = ger.Pedidos();
        QElapsedTimer t;
        t.start();
        bool aprovado = false, cheque = false;
        QString mensagem;
        paf.VerificaGerenciadorPadrao(QString());
        paf.gNumeroCupom = QStringLiteral("000001");
        paf.gValor = QStringLiteral("1234");
        paf.FuncaoVendaTEF(2);
        paf.AnalizaArquivoRetorno(aprovado, mensagem, cheque, 1, QString());
        if (!aprovado || !paf.ConfirmaTransacao(1, QString())) {
            std::fprintf(stderr, "transaction %d failed: %s\n", i, qPrintable(mensagem));
            return 1;
        }
        paf.ApagaArquivosTEF(1);
        const double ms = t.nsecsElapsed() / 1e6;
        ger.EsperaLog(QStringLiteral("respondido %1 ").arg(ger.Pedidos()).toLatin1());
        if (i == 0)
            continue; // the first one warms the caches
        total.push_back(ms);
        simulador.push_back(TempoSimulador(ger.Log(), antes, ger.Pedidos()));
    }
    ScaleSleeps(1);
    const double mt = MedianaTEF(total), ms = MedianaTEF(simulador);
    std::printf("TEF transaction (ATV, CRT, answer, ATV, CNF): median %.2f ms; simulator %.2f ms; terminal %.2f ms "
                "(goal < 50 ms)\n",
        mt, ms, mt - ms);
    SetProgramFolder(QString());
    return mt - ms < 50 ? 0 : 2;
}
