// The product list's description search: the time until the list's dataset holds the first
// screen (40 rows), beside the bare statement fetching 40 rows, for a word found anywhere in about
// 2 % of the descriptions. Descriptions are drawn from a vocabulary, so a search reads as it does
// in a shop's catalogue. TIVENCO_BENCH_PRODUTOS sets the table size (50,000 by default; 1,000,000
// for the large run). Goal: the list at most 1.2x the bare statement, under 100 ms at 50,000.
#include "catalog/uFrmProdutos.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "tests/support/DbTestSupport.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

const int kProdutos = qEnvironmentVariableIntValue("TIVENCO_BENCH_PRODUTOS") > 0
    ? qEnvironmentVariableIntValue("TIVENCO_BENCH_PRODUTOS")
    : 50000;

// The first word comes from 50 (the searched one among them: 2 %), the second from 37 others.
const char* const kPrimeira = "'ARROZ','FEIJAO','ACUCAR','SAL','OLEO','MACARRAO','FARINHA','LEITE','QUEIJO',"
                              "'MANTEIGA','IOGURTE','PAO','BISCOITO','BOLACHA','CHOCOLATE','BALA','REFRIGERANTE',"
                              "'SUCO','AGUA','CERVEJA','VINHO','DETERGENTE','SABAO','AMACIANTE','ALVEJANTE','ESPONJA',"
                              "'PAPEL','GUARDANAPO','SABONETE','XAMPU','CREME','ESCOVA','PASTA','DESODORANTE',"
                              "'FRALDA','LENCO','ALGODAO','TEMPERO','MOLHO','EXTRATO','MAIONESE','CATCHUP','MOSTARDA',"
                              "'VINAGRE','AZEITE','MILHO','ERVILHA','ATUM','SARDINHA','CAFE'";
const char* const kSegunda = "'PILAO','UNIAO','DONA','BOM','SANTA','NOVA','REAL','OURO','PRATA','SOL','LUA','MAR',"
                             "'SERRA','VALE','CAMPO','RIO','LAGO','MONTE','FLOR','ESTRELA','BRISA','AURORA','PRIMOR',"
                             "'SABOR','ROTA','TERRA','FONTE','VIDA','LIDER','MESTRE','NOBRE','FINO','PURO','LEVE',"
                             "'FORTE','TOP','MAX'";

TSQLConnection& Conexao()
{
    static const QString caminho = NewTestDatabase(QStringLiteral("BENCH_PRODUTOS.FDB"));
    static TSQLConnection conexao;
    if (!conexao.Connected()) {
        conexao.Params.Database = caminho;
        conexao.Open();
        conexao.ExecuteDirect(QStringLiteral("alter index IX_PRODUTOS_DESCRICAO inactive"));
        // Words are picked by position in a list held in one string: i mod 50 and i mod 37.
        conexao.ExecuteDirect(QStringLiteral(
            "execute block as declare i integer = 1; declare p varchar(1000) = '%2,'; declare s varchar(1000) "
            "= '%3,'; declare a varchar(30); declare b varchar(30); declare k integer; declare t varchar(1000); "
            "begin while (i <= %1) do begin "
            "t = p; k = mod(i, 50); while (k > 0) do begin t = substring(t from position(',' in t) + 1); k = k - 1; "
            "end a = replace(substring(t from 1 for position(',' in t) - 1), '''', ''); "
            "t = s; k = mod(i, 37); while (k > 0) do begin t = substring(t from position(',' in t) + 1); k = k - 1; "
            "end b = replace(substring(t from 1 for position(',' in t) - 1), '''', ''); "
            "insert into PRODUTOS (ID, DESCRICAO, EAN13, ATIVO, COMBUSTIVEL, TIPOPROD, ITEM_A_COMPOR, PRECO_VENDA, "
            "UNIDADE) values (:i, :a || ' ' || :b || ' ' || lpad(:i, 7, '0'), lpad(:i, 13, '0'), 'T', 'N', 0, 'N', "
            "4.5, 'UN'); "
            "if (mod(i, 3) = 0) then insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (:i, 1, :i, "
            "10); i = i + 1; end end")
                                  .arg(kProdutos)
                                  .arg(QString::fromLatin1(kPrimeira).replace(QLatin1String("'"), QLatin1String("''")))
                                  .arg(QString::fromLatin1(kSegunda).replace(QLatin1String("'"), QLatin1String("''"))));
        conexao.ExecuteDirect(QStringLiteral("alter index IX_PRODUTOS_DESCRICAO active"));
        conexao.ExecuteDirect(QStringLiteral("set statistics index IX_PRODUTOS_DESCRICAO"));
    }
    return conexao;
}

QStringList Sql(QVariant& valor)
{
    return TFrmProdutos::SQLPesquisa(1, QStringLiteral("cafe"), 0, true, valor);
}

// The list's dataset: packets of 40, the first screen.
void Lista_PrimeiraTela(benchmark::State& state)
{
    QVariant valor;
    TSQLQuery qry;
    qry.SetSQLConnection(&Conexao());
    for (const QString& linha : Sql(valor))
        qry.SQL().Add(linha);
    TDataSetProvider dsp;
    dsp.SetDataSet(&qry);
    TClientDataSet cds;
    cds.SetProvider(&dsp);
    cds.SetPacketRecords(40);
    cds.FetchParams();
    for (auto _ : state) {
        cds.Close();
        cds.Params().ParamByName(QStringLiteral("pIDEmpresa"))->SetAsInteger(1);
        cds.Params().ParamByName(QStringLiteral("pLoc"))->SetAsString(valor.toString());
        cds.Open();
        if (cds.RecordCount() != 40) {
            state.SkipWithError("the first screen is not full");
            break;
        }
    }
}

// The same statement read straight from the query, 40 rows.
void Instrucao_40Linhas(benchmark::State& state)
{
    QVariant valor;
    TSQLQuery qry;
    qry.SetSQLConnection(&Conexao());
    for (const QString& linha : Sql(valor))
        qry.SQL().Add(linha);
    for (auto _ : state) {
        qry.Close();
        qry.ParamByName(QStringLiteral("pIDEmpresa"))->SetAsInteger(1);
        qry.ParamByName(QStringLiteral("pLoc"))->SetAsString(valor.toString());
        qry.Open();
        int n = 0;
        for (; n < 40 && !qry.Eof(); ++n)
            qry.Next();
        if (n != 40) {
            state.SkipWithError("fewer than 40 rows");
            break;
        }
    }
}

} // namespace

BENCHMARK(Lista_PrimeiraTela)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(Instrucao_40Linhas)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Conexao(); // made before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
