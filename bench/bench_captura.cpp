// One capture tick on a station with a month's history (10 000 dispensings issued on notes and 300
// pending), pauses 0: a ControlTech tick over 16 nozzles storing 4 finished dispensings, and a
// Companytec identified tick over 16 nozzles storing one. Beside each, the simulator's own time
// (the same library calls through the binding, no database) and the commits' (bare inserts with
// their commits, as many as the tick's dispensings): the tick's own work is what is left, and it
// must stay under 20 ms, the timer firing every 2 s. Medians, with the tick's transactions and its
// synchronous page writes (forced writes: each one a wait for the disk).
#include "app/uModulosDados.h"
#include "bench/CommitPuro.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fuel/uCapturaAbastecimentos.h"
#include "fuel/uDmPosto.h"
#include "fuel/uFuncoesKerbavin.h"
#include "fuel/uFuncoesPosto.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/DbTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kBicos = 16;

// Every alert is answered and counted: a tick that alerts is not the tick measured.
struct TAlertas : IDialogPresenter {
    int Quantos = 0;
    std::string Ultimo; // the first
    TMsgDlgBtn Present(const TDialogRequest& pedido) override
    {
        if (++Quantos == 1)
            Ultimo = ("alert: " + pedido.Text).toStdString();
        return mbOK;
    }
} gAlertas;

int Armazenados()
{
    auto qry = Consulta({ QStringLiteral("select count(*) from abastecimentos") });
    qry->Open();
    return qry->Fields(0)->AsInteger();
}

// A run that alerted, or stored other than the dispensings queued, measured another tick.
void Confere(benchmark::State& state, int antes, int esperados)
{
    if (gAlertas.Quantos > 0)
        state.SkipWithError(gAlertas.Ultimo.c_str());
    else if (Armazenados() - antes != esperados)
        state.SkipWithError(
            ("stored " + std::to_string(Armazenados() - antes) + " of " + std::to_string(esperados)).c_str());
}

struct Ambiente {
    QTemporaryDir Pasta;
    std::unique_ptr<TSQLConnection> Conexao;
    std::unique_ptr<TDmPelgrum> Principal;
    std::unique_ptr<TDmPosto> Posto;
};

void Escrever(const Ambiente& a, const char* controlador, const char* arquivo, const QByteArray& conteudo)
{
    QDir().mkpath(a.Pasta.filePath(QLatin1String(controlador)));
    QFile f(a.Pasta.filePath(QLatin1String(controlador) + QLatin1Char('/') + QLatin1String(arquivo)));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(conteudo);
}

// Each nozzle's controller meter where the database's last one stands: a dispensing read from it
// is continuous, never held as a gap with its alert.
QByteArray BicosSim(char estado)
{
    QByteArray b;
    for (int i = 1; i <= kBicos; ++i) {
        const QString bico = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        const double encerrante = DmPelgrum ? DmPelgrum->PAFECF->RetornaUltimoEncerranteBico(bico) : 100000;
        b += (bico + QStringLiteral(";6.19;") + QString::number(encerrante, 'f', 3) + QLatin1Char(';')
            + QLatin1Char(estado) + QLatin1Char('\n'))
                 .toLatin1();
    }
    return b;
}

Ambiente& Prepara()
{
    static Ambiente a;
    if (a.Conexao)
        return a;
    SetProgramFolder(TestTempFolder());
    qputenv("TIVENCO_PUMPSIM_DIR", a.Pasta.path().toUtf8());
    qputenv("TIVENCO_COMPANYTEC_LIB", TIVENCO_COMPANYTEC_SIM);
    qputenv("TIVENCO_CONTROLTECH_LIB", TIVENCO_CONTROLTECH_SIM);
    a.Conexao = std::make_unique<TSQLConnection>();
    a.Conexao->Params.Database = NewTestDatabase(QStringLiteral("BENCH_CAPTURA.FDB"));
    a.Conexao->Open();
    gConexao = a.Conexao.get();
    gIDEmpresa = 0;
    gEstoqueNegativo = QStringLiteral("S");
    gConexao->ExecuteDirect(QStringLiteral("insert into PRODUTOS (ID, DESCRICAO, ESTOQUE, PRECO_VENDA, COMBUSTIVEL) "
                                           "values (10, 'GASOLINA', 100000000, 6.19, 'S')"));
    gConexao->ExecuteDirect(
        QStringLiteral("insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (1, 0, 10, 100000000)"));
    gConexao->ExecuteDirect(
        QStringLiteral("insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO) values (1, 21, 10)"));
    gConexao->ExecuteDirect(
        QStringLiteral("insert into BOMBAS_ABASTEC (ID, DESCRICAO, BOMBA_NUMERO) values (1, 'BOMBA', 11)"));
    for (int i = 1; i <= kBicos; ++i)
        gConexao->ExecuteDirect(
            QStringLiteral("insert into BICOS_ABASTEC values (%1, 1, 1, '%2', 6.19, 100000, '%2', 'S')")
                .arg(i)
                .arg(i, 2, 10, QLatin1Char('0')));
    // A month: 10 000 note-issued and 300 pending dispensings, spread over the nozzles.
    gConexao->ExecuteDirect(QStringLiteral(
        "execute block as declare i integer = 0; begin while (i < 10300) do begin "
        "insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, PRECO_UNIT, VALOR_TOTAL, STATUS_ABASTEC, "
        "NOTAFISCAL_NUM, DATA_ABAST, HORA_ABASTEC, REMANECENTE, IDPRODUTO) values (:i + 1, "
        "lpad(mod(:i, 16) + 1, 2, '0'), 50000 + :i, 10, 6.19, 61.9, iif(:i < 10000, 3, 1), iif(:i < 10000, "
        "'N' || :i, null), dateadd(-mod(:i, 30) - 1 day to current_date), timestamp '1899-12-30 08:00:00', 'N', 10); i "
        "= "
        "i + 1; end "
        "end"));
    gConexao->ExecuteDirect(QStringLiteral("set generator ABASTECIMENTOS_ID to 20000"));
    a.Principal = CriaDmPelgrum();
    DmPelgrum = a.Principal.get();
    a.Principal->PAFECF->gDecimais = 3;
    a.Posto = std::make_unique<TDmPosto>();
    DmPosto = a.Posto.get();
    return a;
}

void Configura(int concentrador, const char* identificador)
{
    gConexao->ExecuteDirect(QStringLiteral("delete from CONFIG_POSTO"));
    gConexao->ExecuteDirect(QStringLiteral("insert into CONFIG_POSTO values (1, 0, '127.0.0.1', 1, 2001, '%1', %2, 1, "
                                           "2001, 'localhost')")
                                .arg(QLatin1String(identificador))
                                .arg(concentrador));
    gCBCIdentificador = QLatin1String(identificador);
    DmPosto->Dados_ConfigPosto();
}

// The next dispensings queued behind those still waiting (a Companytec record read but not yet
// acknowledged stays first), with the call log emptied; kept out of the measure.
void Recarrega(const Ambiente& a, const char* controlador, const QByteArray& fila)
{
    QFile atual(a.Pasta.filePath(QLatin1String(controlador) + QStringLiteral("/fila")));
    const QByteArray antes = atual.open(QIODevice::ReadOnly) ? atual.readAll() : QByteArray();
    atual.close();
    Escrever(a, controlador, "fila", antes + fila);
    Escrever(a, controlador, "chamadas.log", {});
}

// One litre on "02", a minute apart.
QByteArray FilaCompanytec(int n)
{
    return QStringLiteral("02;1;6.19;11/12/2026;%1:%2:00\n")
        .arg(n / 60 % 24, 2, 10, QLatin1Char('0'))
        .arg(n % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

// Ten litres on "01", "05", "09" and "13".
QByteArray FilaControlTech()
{
    QByteArray fila;
    for (int k = 0; k < 4; ++k) {
        fila += QStringLiteral("%1;10;6.19;10/12/2026;14:00:%2\n")
                    .arg(k * 4 + 1, 2, 10, QLatin1Char('0'))
                    .arg(k, 2, 10, QLatin1Char('0'))
                    .toLatin1();
    }
    return fila;
}

void TickControlTech(benchmark::State& state)
{
    Ambiente& a = Prepara();
    gAlertas = TAlertas();
    Configura(1, "N");
    // A repetition starts on an empty queue: what the last one left is in the database already.
    Escrever(a, "controltech", "fila", {});
    Escrever(a, "controltech", "bicos", BicosSim('L'));
    TCapturaAbastecimentos captura;
    captura.Pausa = 0;
    captura.AtivaConexaoConcentrador();
    captura.Timer1Timer();
    const int antes = Armazenados();
    bancada::Custo custo;
    for (auto _ : state) {
        state.PauseTiming();
        Recarrega(a, "controltech", FilaControlTech());
        custo.Comeca(*a.Conexao, true);
        state.ResumeTiming();
        captura.Timer1Timer();
        state.PauseTiming();
        custo.Termina(*a.Conexao, true);
        state.ResumeTiming();
    }
    captura.Parar();
    custo.Publica(state, true);
    Confere(state, antes, 4 * int(state.iterations()));
}

// The same library calls a ControlTech tick makes, without the database.
void SimuladorControlTech(benchmark::State& state)
{
    Ambiente& a = Prepara();
    Escrever(a, "controltech", "bicos", BicosSim('L'));
    namespace kb = uFuncoesKerbavin;
    kb::InicializaCom(1, QStringLiteral("localhost"), 2001);
    for (auto _ : state) {
        state.PauseTiming();
        Recarrega(a, "controltech", FilaControlTech());
        state.ResumeTiming();
        kb::StatusCom();
        kb::CommBusy();
        for (int b = 1; b <= kBicos; ++b) {
            kb::TBufferStatus s {};
            kb::GetStatusBico(b, s);
            if (kb::AbastecimentosAguardando(kb::Texto(s)) > 0) {
                kb::TBufferAbastecimento r {};
                kb::GetAbastecimento(r);
                uFuncoesPosto::TAbastecimentoCBC lido;
                int numero = 0;
                if (kb::LeRegistroControlTech(kb::Texto(r), lido, numero))
                    kb::ApagaAbastecimento(numero);
            }
        }
        for (int b = 1; b <= kBicos; ++b)
            kb::AlteraPreco(b, QStringLiteral("6,190"));
    }
}

void TickCompanytecIdentificado(benchmark::State& state)
{
    Ambiente& a = Prepara();
    gAlertas = TAlertas();
    Configura(0, "S");
    // A repetition starts on an empty queue: the record the last one left unacknowledged is in
    // the database already, and taking it again would move the nozzle's meter past it.
    Escrever(a, "companytec", "fila", {});
    Escrever(a, "companytec", "bicos", BicosSim('S'));
    TCapturaAbastecimentos captura;
    captura.Pausa = 0;
    captura.AtivaConexaoConcentrador();
    captura.Timer1Timer();
    const int antes = Armazenados();
    int n = 0;
    bancada::Custo custo;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        Recarrega(a, "companytec", FilaCompanytec(n));
        custo.Comeca(*a.Conexao, true);
        state.ResumeTiming();
        captura.Timer1Timer();
        state.PauseTiming();
        custo.Termina(*a.Conexao, true);
        state.ResumeTiming();
    }
    captura.Parar();
    custo.Publica(state, true);
    Confere(state, antes, int(state.iterations()));
}

void SimuladorCompanytecIdentificado(benchmark::State& state)
{
    Ambiente& a = Prepara();
    Escrever(a, "companytec", "bicos", BicosSim('S'));
    namespace cbc = uFuncoesPosto;
    cbc::InicializaSocket("127.0.0.1");
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        Recarrega(a, "companytec", FilaCompanytec(n));
        state.ResumeTiming();
        cbc::SocketOpen();
        benchmark::DoNotOptimize(cbc::LeAbastecimentoFid2());
    }
}

// The dispensing screen's list read again, as it is after a tick stored dispensings: the month's
// 300 pending and 10 000 note-issued rows.
void ListaDaTela(benchmark::State& state)
{
    Prepara();
    for (auto _ : state)
        benchmark::DoNotOptimize(DmPosto->Dados_Abastecimentos1(0, 0));
    state.counters["linhas"] = double(DmPosto->CdsAbastecimentos1->RecordCount());
}

// The bare commits a tick's dispensings cost: ControlTech 4, Companytec 1.
void Commits(benchmark::State& state)
{
    Ambiente& a = Prepara();
    for (auto _ : state)
        state.SetIterationTime(bancada::CommitPuroMs(*a.Conexao, int(state.range(0))) * double(state.range(0)) / 1000);
}

} // namespace

BENCHMARK(TickControlTech)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(SimuladorControlTech)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(TickCompanytecIdentificado)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(SimuladorCompanytecIdentificado)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(ListaDaTela)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(Commits)
    ->Arg(4)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FormatSettings = TFormatSettings::Brazilian();
    Dialogs().SetPresenter(&gAlertas);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Ambiente& a = Prepara();
    DmPosto = nullptr;
    a.Posto.reset();
    DmPelgrum = nullptr;
    a.Principal.reset();
    gConexao = nullptr;
    a.Conexao.reset();
    uFuncoesPosto::DescarregaBiblioteca();
    uFuncoesKerbavin::DescarregaBiblioteca();
    return 0;
}
