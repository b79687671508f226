// The sale's product lookup by bar code through the product module (the row made current; its
// stock row of the company follows when read) against a bare indexed select of the same row, on
// a database of a million products with their stock rows. Goal: the module's median under 1 ms
// and at most 1.3 times the bare select's, starting no transaction (transacoes_por_op 0). The
// lookup followed by a read of its stock row, as the product window does, is shown beside.
#include "CommitPuro.h"
#include "catalog/uDmProdutos.h"
#include "core/uLibrary.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLStatement.h"
#include "tests/support/DbTestSupport.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <random>

namespace {

// TIVENCO_BENCH_PRODUTOS sets a smaller table for a quick look.
const int kProdutos = qEnvironmentVariableIntValue("TIVENCO_BENCH_PRODUTOS") > 0
    ? qEnvironmentVariableIntValue("TIVENCO_BENCH_PRODUTOS")
    : 1000000;
const char* const kIndices[] = { "IX_PRODUTOS_EAN13", "IX_PRODUTOS_DESCRICAO", "IX_ESTOQUE_PRODUTO_EMPRESA" };

QString Ean(int id)
{
    return QStringLiteral("789") + QString::number(id).rightJustified(10, QLatin1Char('0'));
}

TSQLConnection& Conexao()
{
    static const QString caminho = NewTestDatabase(QStringLiteral("BENCH_CATALOGO.FDB"));
    static TSQLConnection conexao;
    if (!conexao.Connected()) {
        conexao.Params.Database = caminho;
        conexao.Open();
        // Generated inside the engine in one block, the secondary indexes built once at the end.
        for (const char* indice : kIndices)
            conexao.ExecuteDirect(QStringLiteral("alter index %1 inactive").arg(QLatin1String(indice)));
        conexao.ExecuteDirect(
            QStringLiteral("execute block as declare i integer = 1; begin "
                           "while (i <= %1) do begin "
                           "insert into PRODUTOS (ID, DESCRICAO, EAN13, UNIDADE, ESTOQUE, PRECO_COMPRA, PRECO_VENDA, "
                           "TIPOPROD, ATIVO, MARGEM_LUCRO, CONTROLAR_ESTOQUE, CODIGO_NCM, EDITA_DESC_PED, COMBUSTIVEL, "
                           "BENS_CONSUMO, PROD_COMPONENTE, A_GRANEL, ITEM_A_COMPOR, SINCRONIZADO) values (:i, "
                           "'PRODUTO ' || :i, '789' || lpad(:i, 10, '0'), 'UN', 10, 1.5, 2.99, 0, 'T', 30, 'S', "
                           "'10063021', 'N', 'N', 'N', 'N', 'N', 'N', 'S'); "
                           "insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (:i, 1, :i, 10); "
                           "i = i + 1; end end")
                .arg(kProdutos));
        for (const char* indice : kIndices)
            conexao.ExecuteDirect(QStringLiteral("alter index %1 active").arg(QLatin1String(indice)));
    }
    return conexao;
}

// Bar codes spread over the whole table, the same sequence for both benchmarks.
std::vector<QString> Codigos()
{
    std::mt19937 gerador(12);
    std::uniform_int_distribution<int> id(1, kProdutos);
    std::vector<QString> codigos;
    for (int i = 0; i < 4096; ++i)
        codigos.push_back(Ean(id(gerador)));
    return codigos;
}

void PorEAN(benchmark::State& state, bool comEstoque)
{
    gConexao = &Conexao();
    gIDEmpresa = 1;
    TDmProdutos modulo;
    const std::vector<QString> codigos = Codigos();
    for (const QString& codigo : codigos) { // every benchmark starts with the same pages in memory
        modulo.Dados_Produto(codigo);
        modulo.CdsEstoque->IsEmpty();
    }
    size_t i = 0;
    bancada::Custo custo;
    custo.Comeca(*gConexao, false);
    for (auto _ : state) {
        const QString& codigo = codigos[i++ % codigos.size()];
        if (!modulo.Dados_Produto(codigo) || (comEstoque && modulo.CdsEstoque->IsEmpty())) {
            state.SkipWithError("product not found");
            break;
        }
        benchmark::DoNotOptimize(modulo.CdsProdutosPRECO_VENDA->AsFloat());
    }
    custo.Termina(*gConexao, false);
    custo.Publica(state, false);
    // Read late, the stock row is still the last product's.
    if (!state.error_occurred() && modulo.CdsEstoqueIDPRODUTO->AsInteger() != modulo.CdsProdutosID->AsInteger())
        state.SkipWithError("stock row of another product");
    gConexao = nullptr;
}

void DadosProduto_PorEAN(benchmark::State& state)
{
    PorEAN(state, false);
}

void DadosProduto_PorEAN_LendoEstoque(benchmark::State& state)
{
    PorEAN(state, true);
}

void SelectIndexado_PorEAN(benchmark::State& state)
{
    TSQLStatement st(&Conexao());
    st.Prepare(QStringLiteral("select * from produtos where produtos.EAN13 = :pEAN13"));
    const std::vector<QString> codigos = Codigos();
    for (const QString& codigo : codigos) {
        st.SetString(QStringLiteral("pEAN13"), codigo);
        st.Execute();
        st.CloseCursor();
    }
    size_t i = 0;
    for (auto _ : state) {
        st.SetString(QStringLiteral("pEAN13"), codigos[i++ % codigos.size()]);
        st.Execute();
        if (!st.Next()) {
            state.SkipWithError("product not found");
            break;
        }
        for (int c = 0; c < st.ColumnCount(); ++c)
            benchmark::DoNotOptimize(st.Value(c));
        st.CloseCursor();
    }
}

} // namespace

BENCHMARK(DadosProduto_PorEAN)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(DadosProduto_PorEAN_LendoEstoque)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(SelectIndexado_PorEAN)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Conexao(); // made before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
