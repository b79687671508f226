// "Vendas do Período" answered "S" for a month of one printer: 100,000 coupons of 5 items
// (TIVENCO_BENCH_CUPONS sets another count for a quick look), 30 reductions of ten totalisers, 500
// products, 100 purchase notes of 10 items, made by SQL before any timing. From the answer to the
// signed file through the stored procedures and the component; beside it, in the same run, the
// text writer and the EFD ICMS/IPI file of the same month. Goal: the Sintegra file under 10 s
// with the process's peak resident memory (fixture included) under 200 MB. Medians of 3;
// "pico_MB" is the process's peak when a benchmark ends, so each one's own peak wants a process of
// its own (--benchmark_filter). The month is November 2016: the EFD writer takes no period after
// its last layout.
#include "app/uModulosDados.h"
#include "bench/EfdMesmoMes.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/comp/FscEAD.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DbTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

const int kCupons = qEnvironmentVariableIntValue("TIVENCO_BENCH_CUPONS") > 0
    ? qEnvironmentVariableIntValue("TIVENCO_BENCH_CUPONS")
    : 100000;
const int kDias = 30;
const int kPorDia = (kCupons + kDias - 1) / kDias;

struct Ambiente {
    QTemporaryDir Pasta;
    std::unique_ptr<TSQLConnection> Conexao;
    std::unique_ptr<TDmAuxiliar> Auxiliar;
    std::unique_ptr<TDmPelgrum> Principal;
    std::unique_ptr<TDmFsc> Fsc;
    QString Chave;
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
    a.Conexao->Params.Database = NewTestDatabase(QStringLiteral("BENCH_SINTEGRA.FDB"));
    a.Conexao->Open();
    gConexao = a.Conexao.get();
    gIDEmpresa = 1;
    Sql("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG, CIDADE, UF, TELEFONE, ENDERECO, NUMERO, "
        "BAIRRO, CEP, CONTATO) values (1, 'PANIFICACAO SAO JOAO', '12.345.678/0001-95', '110042490114', "
        "'SAO PAULO', 'SP', '1133334444', 'RUA DAS FLORES', '120', 'CENTRO', '01001-000', 'MARIA')");
    Sql("insert into CONTATO (ID, NOME, CNPJ_CPF, INSC_RG, UF_END, ATIVO) values (1, 'FORNECEDOR', "
        "'11.222.333/0001-81', 'ISENTO', 'SP', 'S')");
    // 500 products of every tax kind: taxed at 7 % to 13 %, under substitution, exempt, not taxed.
    Sql("execute block as declare i integer = 1; begin while (i <= 500) do begin "
        "insert into PRODUTOS (ID, EAN13, DESCRICAO, UNIDADE, TRIBUTACAO, ALIQUOTA_ICMS, PRECO_COMPRA, ATIVO) "
        "values (:i, 7891000000000 + :i, 'PRODUTO ' || :i, 'UN', decode(mod(:i, 10), 7, 1, 8, 0, 9, 3, 2), "
        "iif(mod(:i, 10) < 7, 7 + mod(:i, 10), 0), 2, 'T'); insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, "
        "QUANTIDADE) values (:i, 1, :i, 100); i = i + 1; end end");
    Sql("insert into CLASSIFICACAO (ID, APROPRIAR_ICMS_AP) values (1, 'N')");
    // The month's coupons of 5 items taxed as their products, in COO order day after day.
    Sql(QStringLiteral(
        "execute block as declare i integer = 0; declare k integer; declare prod integer; declare momento "
        "timestamp; begin while (i < %1) do begin momento = dateadd(:i / %2 day to timestamp '2016-11-01 10:00:00'); "
        "insert into PEDIDO (ID, DATA_PEDIDO, DATA_ENTREGA, COO, CCF, NUMSERIEECF, CANCELADO, CONFIRMADA, "
        "IDEMPRESA, CAIXA, ID_CLASSIFICACAO, VALOR_TOTAL, DESCONTO, ACRESCIMO) values (:i + 1, :momento, :momento, "
        ":i + 1, :i + 1, 'BE0101SN000000000001', 'N', 'S', 1, '001', 1, 22.5, 0, 0); "
        "k = 1; while (k <= 5) do begin prod = mod(:i * 5 + :k, 500) + 1; "
        "insert into PEDIDO_ITENS (ID, IDPEDIDO, NUM_ITEM, IDPRODUTO, QUANTIDADE, VALOR, DESCONTO, VALOR_TOTAL, "
        "VALOR_COBRADO, DESCONTO_RATEIO, ACRESCIMO_RATEIO, CANCELADO, CST, CFOP, ALIQ_ICMS, UNIDADE) values "
        "(:i * 5 + :k, :i + 1, :k, :prod, 1, 4.5, 0, 4.5, 4.5, 0, 0, 'N', "
        "decode(mod(:prod, 10), 7, '060', 8, '040', 9, '041', '000'), iif(mod(:prod, 10) = 7, '5405', '5102'), "
        "iif(mod(:prod, 10) < 7, 7 + mod(:prod, 10), 0), 'UN'); k = k + 1; end i = i + 1; end end")
            .arg(kCupons)
            .arg(kPorDia));
    // 30 reductions of ten totalisers: each one what its coupons sold at 7 % to 13 %, under
    // substitution, exempt and not taxed; the gross sale their sum, the grand total growing by it.
    Sql(QStringLiteral(
        "execute block as declare d integer = 0; begin while (d < 30) do begin "
        "insert into REGISTRO60M (ID, CAIXA, SERIAECF, CONTADOR_REDUCAO, CONTADOR_REINICIO, COO_INICIAL, COO_FINAL, "
        "DATA_MOVIMENTO, DATA_EMISSAO, VENDA_BRUTA, GRANDE_TOTAL, IDEMPRESA) values (:d + 1, '001', "
        "'BE0101SN000000000001', :d + 1, 1, :d * %1 + 1, minvalue(:d * %1 + %1, %2), "
        "dateadd(:d day to date '2016-11-01'), dateadd(:d day to date '2016-11-01'), 0, 0, 1); d = d + 1; end end")
            .arg(kPorDia)
            .arg(kCupons));
    Sql("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) select ID_Z * 10 + K, ID_Z, TRIB, "
        "sum(V) from (select m.ID as ID_Z, i.VALOR_TOTAL as V, decode(i.CST, '060', 'F', '040', 'I', '041', 'N', "
        "lpad(cast(cast(i.ALIQ_ICMS * 100 as integer) as varchar(5)), 4, '0')) as TRIB, decode(i.CST, '060', 8, "
        "'040', 9, '041', 10, cast(i.ALIQ_ICMS as integer) - 6) as K from REGISTRO60M m inner join PEDIDO p on "
        "p.NUMSERIEECF = m.SERIAECF and p.COO between m.COO_INICIAL and m.COO_FINAL inner join PEDIDO_ITENS i on "
        "i.IDPEDIDO = p.ID where p.CANCELADO = 'N' and i.CANCELADO = 'N') x group by ID_Z, K, TRIB");
    Sql("update REGISTRO60M m set VENDA_BRUTA = coalesce((select sum(a.TOTALIZADOR) from REGISTRO60A a where "
        "a.ID_REG60M = m.ID), 0)");
    Sql("update REGISTRO60M m set GRANDE_TOTAL = 1000000 + (select sum(x.VENDA_BRUTA) from REGISTRO60M x where "
        "x.SERIAECF = m.SERIAECF and x.CONTADOR_REDUCAO <= m.CONTADOR_REDUCAO)");
    // 100 purchase notes of 10 items.
    Sql("execute block as declare n integer = 0; declare k integer; begin while (n < 100) do begin "
        "insert into COMPRAS (ID, NOTA, IDFORNECEDOR, DATA_EMISSAO, CANCELADO, IDEMPRESA, ID_CLASSIFICACAO, "
        "VALOR_TOTAL) values (:n + 1, :n + 1, 1, dateadd(mod(:n, 30) day to date '2016-11-01'), 'N', 1, 0, 100); "
        "k = 1; while (k <= 10) do begin insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE, VALOR, "
        "VALOR_TOTAL, CFOP, CST, ALIQ_ICMS, BASE_ICMS, VALOR_ICMS, CANCELADO) values (:n * 10 + :k, :n + 1, "
        "mod(:n * 10 + :k, 500) + 1, 5, 2, 10, '1102', '000', 18, 10, 1.8, 'N'); k = k + 1; end n = n + 1; end "
        "end");

    a.Auxiliar = std::make_unique<TDmAuxiliar>();
    DmAuxiliar = a.Auxiliar.get();
    a.Principal = CriaDmPelgrum();
    DmPelgrum = a.Principal.get();
    a.Principal->PAFECF->gCaixa = QStringLiteral("001");
    a.Principal->PAFECF->gSerial = QStringLiteral("BE0101SN000000000001");
    a.Fsc = CriaDmFsc();
    DmFsc = a.Fsc.get();
    a.Chave = a.Pasta.filePath(QStringLiteral("chave_ead.pem"));
    TFscEAD::GeraChavePrivada(a.Chave);
    DmFsc->FscEAD1->OnGetChavePrivada = [](QByteArray& pem) {
        QFile f(Prepara().Chave);
        if (f.open(QIODevice::ReadOnly))
            pem = f.readAll();
    };
    return a;
}

// The process's peak resident memory so far.
void Pico(benchmark::State& state)
{
    rusage uso {};
    getrusage(RUSAGE_SELF, &uso);
    state.counters["pico_MB"] = double(uso.ru_maxrss) / 1024;
}

void BM_VendasDoPeriodoSintegra(benchmark::State& state)
{
    Ambiente& a = Prepara();
    const QString nome = a.Pasta.filePath(QStringLiteral("SINTEGRA.TXT"));
    for (auto _ : state)
        DmPelgrum->GeraArquivoSintegra(nome, EncodeDate(2016, 11, 1), EncodeDate(2016, 11, 30));
    state.counters["bytes"] = double(QFileInfo(nome).size());
    Pico(state);
}

void BM_SintegraTexto(benchmark::State& state)
{
    Ambiente& a = Prepara();
    const QString nome = a.Pasta.filePath(QStringLiteral("SINTEGRA_TEXTO.TXT"));
    for (auto _ : state)
        DmPelgrum->GeraSintegraTexto(nome, EncodeDate(2016, 11, 1), EncodeDate(2016, 11, 30));
    state.counters["bytes"] = double(QFileInfo(nome).size());
    Pico(state);
}

// The EFD ICMS/IPI file of the same month, for the figure beside.
void BM_EFDMesmoMes(benchmark::State& state)
{
    const QString pasta = Prepara().Pasta.path();
    efdbench::EFDMesmoMes(state, EncodeDate(2016, 11, 1), EncodeDate(2016, 11, 30), pasta);
    Pico(state);
}

BENCHMARK(BM_VendasDoPeriodoSintegra)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SintegraTexto)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_EFDMesmoMes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FormatSettings = TFormatSettings::Brazilian();
    benchmark::Initialize(&argc, argv);
    Prepara(); // the month is made before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int falhas = efdbench::VerificaArquivosEFD();
    Ambiente& a = Prepara();
    DmFsc = nullptr;
    a.Fsc.reset();
    DmPelgrum = nullptr;
    a.Principal.reset();
    DmAuxiliar = nullptr;
    a.Auxiliar.reset();
    gConexao = nullptr;
    a.Conexao.reset();
    return falhas == 0 ? 0 : 1;
}
