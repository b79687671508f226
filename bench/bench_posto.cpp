// A month of a busy station: 8 nozzles x 300 dispensings a day x 30 days (72 000 rows, statuses
// mixed), the last day the printer's, with five dispensings a nozzle missing from it. The month's
// fuel file, and the day's close (the meter-control report over the 8 nozzles on the virtual
// fiscal printer, then the remaining-balance run filling the 40 gaps), each beside a plain select
// of the file's rows in the same run. Goal: under 2 s each. Medians of 5.
#include "app/uModulosDados.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fuel/uArquivoCombustivel.h"
#include "fuel/uDmPosto.h"
#include "platform/comp/FscECF.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DbTestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Ambiente {
    QTemporaryDir Pasta;
    std::unique_ptr<TSQLConnection> Conexao;
    std::unique_ptr<TDmAuxiliar> Auxiliar;
    std::unique_ptr<TDmPelgrum> Principal;
    std::unique_ptr<TDmFsc> Fsc;
    std::unique_ptr<TDmPosto> Posto;
};

void Sql(const QString& s)
{
    gConexao->ExecuteDirect(s);
}

Ambiente& Prepara()
{
    static Ambiente a;
    if (a.Conexao)
        return a;
    SetProgramFolder(TestTempFolder());
    a.Conexao = std::make_unique<TSQLConnection>();
    a.Conexao->Params.Database = NewTestDatabase(QStringLiteral("BENCH_POSTO.FDB"));
    a.Conexao->Open();
    gConexao = a.Conexao.get();
    gIDEmpresa = 1;
    Sql("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG) values (1, 'POSTO DEMONSTRACAO', "
        "'12.345.678/0001-95', '110042490114')");
    Sql("insert into PRODUTOS (ID, DESCRICAO, ESTOQUE, PRECO_VENDA, COMBUSTIVEL) values (10, 'GASOLINA COMUM', "
        "100000, 6.19, 'S')");
    Sql("insert into PRODUTOS (ID, DESCRICAO, ESTOQUE, PRECO_VENDA, COMBUSTIVEL) values (11, 'OLEO DIESEL S10', "
        "100000, 5.899, 'S')");
    Sql("insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO, DESCRICAO) values (1, 1, 10, 'T1')");
    Sql("insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO, DESCRICAO) values (2, 2, 11, 'T2')");
    // 4 pumps of 2 nozzles; nozzle b on tank 1 when odd.
    Sql("execute block as declare b integer = 1; begin while (b <= 4) do begin "
        "insert into BOMBAS_ABASTEC (ID, DESCRICAO, BOMBA_NUMERO) values (:b, 'BOMBA ' || :b, :b); b = b + 1; end "
        "b = 1; while (b <= 8) do begin insert into BICOS_ABASTEC values (:b, 2 - mod(:b, 2), (:b + 1) / 2, "
        "lpad(:b, 2, '0'), 6.19, 1000, lpad(:b, 2, '0'), 'S'); b = b + 1; end end");
    // 300 dispensings a day per nozzle, 20 litres each, one every 4 minutes 48 seconds; statuses
    // 1 to 4 in turn, coupons and notes numbered. The 30 days end today, the printer's day; on it
    // five dispensings of each nozzle are missing, a gap of 20 litres in its meter.
    Sql("execute block as declare d integer = 0; declare b integer; declare k integer; declare n integer = 0; "
        "declare s integer; declare dia timestamp; begin while (d < 30) do begin b = 1; "
        "dia = dateadd(:d - 29 day to cast(current_date as timestamp)); while (b <= 8) do begin k = 0; "
        "while (k < 300) do begin n = n + 1; s = mod(k, 4) + 1; if (d < 29 or mod(k, 60) <> 30) then "
        "insert into ABASTECIMENTOS (ID, NUM_BICO, DATA, HORA, DATA_ABAST, HORA_ABASTEC, ENCERRANTE, LITROS, "
        "PRECO_UNIT, VALOR_TOTAL, STATUS_ABASTEC, COO_CUPOM, NOTAFISCAL_NUM, NUMSERIEECF, DATA_EMISSAO, "
        "HORA_EMISSAO, DESCRICAO, IDPRODUTO, REMANECENTE, AUTOMATICO) values (:n, lpad(:b, 2, '0'), "
        ":dia, dateadd(:k * 288 second to :dia), cast(:dia as date), dateadd(:k * 288 second to :dia), "
        "1000 + (:d * 300 + :k + 1) * 20, 20, 6.19, 123.8, :s, iif(:s = 4, :n, null), iif(:s = 3, :n, null), "
        "iif(:s = 4, 'BE0101SN000000000001', null), iif(:s in (3, 4), cast(:dia as date), null), "
        "iif(:s in (3, 4), dateadd(:k * 288 second to :dia), null), "
        "iif(mod(:b, 2) = 1, 'GASOLINA COMUM', 'OLEO DIESEL S10'), 11 - mod(:b, 2), 'N', 'N'); k = k + 1; end "
        "b = b + 1; end d = d + 1; end end");

    Sql("set generator ABASTECIMENTOS_ID to 100000");

    a.Auxiliar = std::make_unique<TDmAuxiliar>();
    DmAuxiliar = a.Auxiliar.get();
    a.Principal = CriaDmPelgrum();
    DmPelgrum = a.Principal.get();
    a.Principal->Dados_Empresa(1);
    a.Posto = std::make_unique<TDmPosto>();
    DmPosto = a.Posto.get();
    a.Fsc = CriaDmFsc();
    DmFsc = a.Fsc.get();
    // The virtual fiscal printer, its day opened by an X reading.
    gTipoDocFiscal = 0;
    TFscECF* ecf = DmFsc->FscECF1;
    ecf->SetPasta(a.Pasta.filePath(QStringLiteral("ecf")));
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    paf->gModeloECF = 17;
    paf->AbrePortaSerial();
    ecf->LeituraX();
    paf->CapturaDadosECF();
    return a;
}

// What the file reads: the same rows and columns, walked to the end.
void LeLinhasDoArquivo()
{
    auto qry = Consulta({ QStringLiteral("select a.id,a.idproduto,t.tanque_numero,bo.bomba_numero,"),
        QStringLiteral("bi.bico_concentrador,a.descricao,a.data,a.coo_cupom,"),
        QStringLiteral("a.hora,a.encerrante,a.litros,a.status_abastec,a.numserieecf,"),
        QStringLiteral("a.data_emissao,a.hora_emissao,a.notafiscal_num"),
        QStringLiteral("from abastecimentos a, tanques_abastec t,"),
        QStringLiteral("bombas_abastec bo, bicos_abastec bi"),
        QStringLiteral("where bi.bico_concentrador = a.num_bico"), QStringLiteral("and t.id = bi.id_tanque"),
        QStringLiteral("and bo.id = bi.id_bomba"), QStringLiteral("and a.data >= :pDatai"),
        QStringLiteral("and a.data < :pDataf"), QStringLiteral("order by a.data, a.hora, a.id") });
    qry->ParamByName(QStringLiteral("pDatai"))->SetAsDate(DataAtual() - 29);
    qry->ParamByName(QStringLiteral("pDataf"))->SetAsDate(DataAtual() + 1);
    qry->Open();
    int n = 0;
    for (; !qry->Eof(); qry->Next())
        n += qry->Fields(0)->AsInteger() > 0;
    benchmark::DoNotOptimize(n);
}

void BM_ArquivoCombustivelMes(benchmark::State& state)
{
    Ambiente& a = Prepara();
    const QString nome = a.Pasta.filePath(QStringLiteral("COMBUSTIVEL.TXT"));
    for (auto _ : state)
        if (!postoarquivo::Encerrantes(DataAtual() - 29, DataAtual(), nome))
            state.SkipWithError("no file");
    state.counters["bytes"] = double(QFileInfo(nome).size());
}

void BM_SelectDasLinhasDoArquivo(benchmark::State& state)
{
    Prepara();
    for (auto _ : state)
        LeLinhasDoArquivo();
}

void BM_ControleEncerrantes8Bicos(benchmark::State& state)
{
    Prepara();
    for (auto _ : state)
        DmPelgrum->EmiteControleEncerranteReducaoZ();
}

int Gerados()
{
    auto qry = Consulta({ QStringLiteral("select count(*) from abastecimentos where remanecente = 'S'") });
    qry->Open();
    return qry->Fields(0)->AsInteger();
}

// The day's close: the meter-control report, then the remaining balance of the printer's day.
void BM_FechamentoDia(benchmark::State& state)
{
    Prepara();
    for (auto _ : state) {
        state.PauseTiming();
        Sql(QStringLiteral("delete from abastecimentos where remanecente = 'S'"));
        state.ResumeTiming();
        DmPelgrum->EmiteControleEncerranteReducaoZ();
        DmPosto->GeraCupomSaldoRemanescente(true);
        state.PauseTiming();
        if (Gerados() != 40)
            state.SkipWithError("the gaps were not filled");
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ArquivoCombustivelMes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_SelectDasLinhasDoArquivo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ControleEncerrantes8Bicos)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_FechamentoDia)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FormatSettings = TFormatSettings::Brazilian();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Ambiente& a = Prepara();
    DmFsc = nullptr;
    a.Fsc.reset();
    DmPosto = nullptr;
    a.Posto.reset();
    DmPelgrum = nullptr;
    a.Principal.reset();
    DmAuxiliar = nullptr;
    a.Auxiliar.reset();
    gConexao = nullptr;
    a.Conexao.reset();
    return 0;
}
