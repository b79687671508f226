// The customer list's name search: the time until its dataset holds the first screen (40 rows)
// for a prefix whose names were registered last, over 200,000 contacts. The list's own statement
// (STARTING WITH through IX_CONTATO_NOME) beside the LIKE with a parameter, which Firebird
// answers by reading the table. Goal: the list's median under 50 ms.
#include "catalog/uFrmClientes.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "tests/support/DbTestSupport.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// TIVENCO_BENCH_CONTATOS sets a smaller table for a quick look.
const int kContatos = qEnvironmentVariableIntValue("TIVENCO_BENCH_CONTATOS") > 0
    ? qEnvironmentVariableIntValue("TIVENCO_BENCH_CONTATOS")
    : 200000;
constexpr int kSilvas = 100; // the last ones registered

TSQLConnection& Conexao()
{
    static const QString caminho = NewTestDatabase(QStringLiteral("BENCH_CLIENTES.FDB"));
    static TSQLConnection conexao;
    if (!conexao.Connected()) {
        conexao.Params.Database = caminho;
        conexao.Open();
        conexao.ExecuteDirect(QStringLiteral("alter index IX_CONTATO_NOME inactive"));
        conexao.ExecuteDirect(QStringLiteral("execute block as declare i integer = 1; begin "
                                             "while (i <= %1) do begin "
                                             "insert into CONTATO (ID, NOME, CNPJ_CPF, CIDADE_END, UF_END, TELEFONE, "
                                             "ATIVO, TIPO_CONTATO) values (:i, iif(:i > %2, 'SILVA ', 'CLIENTE ') || "
                                             "lpad(:i, 6, '0'), '52998224725', 'SAO PAULO', 'SP', '1133334444', 'T', "
                                             "'C'); i = i + 1; end end")
                                  .arg(kContatos)
                                  .arg(kContatos - kSilvas));
        conexao.ExecuteDirect(QStringLiteral("alter index IX_CONTATO_NOME active"));
    }
    return conexao;
}

// Opens the list's dataset for the statement and value, in packets of 40 as the list does.
void PrimeiraTela(benchmark::State& state, const QStringList& sql, const QString& valor)
{
    TSQLQuery qry;
    qry.SetSQLConnection(&Conexao());
    for (const QString& linha : sql)
        qry.SQL().Add(linha);
    TDataSetProvider dsp;
    dsp.SetDataSet(&qry);
    TClientDataSet cds;
    cds.SetProvider(&dsp);
    cds.SetPacketRecords(40);
    cds.FetchParams();
    for (auto _ : state) {
        cds.Close();
        cds.Params().ParamByName(QStringLiteral("pOpcao"))->SetAsString(valor);
        cds.Open();
        if (cds.RecordCount() != 40) {
            state.SkipWithError("the first screen is not full");
            break;
        }
    }
}

void Lista_StartingWith(benchmark::State& state)
{
    QVariant valor;
    const QStringList sql = TFrmClientes::SQLPesquisa(1, QStringLiteral("silva"), valor);
    if (!sql.last().contains(QLatin1String("starting with"))) {
        state.SkipWithError("the list does not search with STARTING WITH");
        return;
    }
    PrimeiraTela(state, sql, valor.toString());
}

void Like_ComParametro(benchmark::State& state)
{
    QVariant valor;
    QStringList sql = TFrmClientes::SQLPesquisa(1, QStringLiteral("silva"), valor);
    sql.last() = QStringLiteral("where contato.nome like :pOpcao");
    PrimeiraTela(state, sql, valor.toString() + QLatin1Char('%'));
}

} // namespace

BENCHMARK(Lista_StartingWith)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(Like_ComParametro)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Conexao(); // made before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
