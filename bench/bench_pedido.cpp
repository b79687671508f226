// An order of 30 items saved item by item through the order datasets, as the sale screen does:
// each item's rules (stock check, product, taxes, price check), its signature and its commit, on
// the embedded engine. The time reported is per item; the cashier scans two or three a second.
#include "app/uModulosDados.h"
#include "catalog/uDmProdutos.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DbTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

const int kItens = 30;

struct Ambiente {
    std::unique_ptr<TSQLConnection> Conexao;
    std::unique_ptr<TDmAuxiliar> Auxiliar;
    std::unique_ptr<TDmPelgrum> Principal;
    std::unique_ptr<TDmProdutos> Produtos;
};

Ambiente& Prepara()
{
    static Ambiente a;
    if (a.Conexao)
        return a;
    SetProgramFolder(TestTempFolder());
    QFile f(TestTempFolder() + QStringLiteral("/ArqVerifica.ini"));
    f.open(QIODevice::WriteOnly);
    f.write("[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n");
    f.close();
    a.Conexao = std::make_unique<TSQLConnection>();
    a.Conexao->Params.Database = NewTestDatabase(QStringLiteral("BENCH_PEDIDO.FDB"));
    a.Conexao->Open();
    gConexao = a.Conexao.get();
    gIDEmpresa = 1;
    gNumPedSeq = QStringLiteral("S");
    gTipoDocFiscal = cDocSAT;
    gEstoqueNegativo = QStringLiteral("N");
    gPermitirValorNegativo = QStringLiteral("N");
    gAtualizarPreco = QStringLiteral("S");
    for (const char* sql : { "insert into CONFIG (ID_EMPRESA, CLIENTE_PADRAO, VENDEDOR_PADRAO, CLASSIFICA_PADRAO, "
                             "CLASSIFICA_NFCE, FORMAPAG_PADRAO, TIPODOC_PADRAO) values (1, 1, 2, 11, 11, 3, 0)",
             "insert into CLASSIFICACAO (ID, TIPO, MODELO, NATOP, TIPO_MOVIMENTO, APROPRIAR_ICMS_AP) values (11, 0, "
             "'59', 'VENDA', 1, 'N')" })
        gConexao->ExecuteDirect(QString::fromUtf8(sql));
    for (int i = 1; i <= kItens; ++i)
        gConexao->ExecuteDirect(QStringLiteral("insert into PRODUTOS (ID, DESCRICAO, EAN13, ESTOQUE, PRECO_COMPRA, "
                                               "PRECO_VENDA, CST_INTERNO, ALIQUOTA_ICMS, ALIQUOTA_PIS, "
                                               "ALIQUOTA_COFINS, MVA) values (%1, 'PRODUTO %1', '%2', 1000000, 2, "
                                               "4.5, '010', 18, 1.65, 7.6, 40)")
                                    .arg(i)
                                    .arg(7890000000000LL + i));
    a.Auxiliar = std::make_unique<TDmAuxiliar>();
    DmAuxiliar = a.Auxiliar.get();
    a.Principal = CriaDmPelgrum();
    DmPelgrum = a.Principal.get();
    a.Produtos = std::make_unique<TDmProdutos>();
    DmProdutos = a.Produtos.get();
    a.Principal->Dados_Config(1);
    return a;
}

void PedidoItemAItem(benchmark::State& state)
{
    TDmPelgrum* dm = Prepara().Principal.get();
    for (auto _ : state) {
        state.PauseTiming();
        dm->Dados_Pedido(0, 0);
        dm->CdsPedidos->Append();
        GravaAlteracoes(dm->CdsPedidos);
        dm->Dados_PedidoItens(dm->CdsPedidosID->AsInteger());
        state.ResumeTiming();
        for (int i = 1; i <= kItens; ++i) {
            dm->CdsPedidoItens->Append();
            dm->CdsPedidoItensIDPRODUTO->SetAsInteger(i);
            dm->CdsPedidoItensQUANTIDADE->SetAsFloat(1);
            dm->CdsPedidoItensVALOR->SetAsFloat(4.5);
            dm->CdsPedidoItensVALOR_REAL->SetAsFloat(4.5);
            if (!GravaAlteracoes(dm->CdsPedidoItens))
                state.SkipWithError("an item was not saved");
        }
    }
    state.SetItemsProcessed(state.iterations() * kItens);
}

} // namespace

// Per item: the reported time divided by 30 (items_per_second gives it directly).
BENCHMARK(PedidoItemAItem)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Freed here, in the order of the program's exit: left to the static's destructor, the main
    // module would free the helper unit's shared datasets after their own owners were gone.
    Ambiente& a = Prepara();
    DmProdutos = nullptr;
    a.Produtos.reset();
    DmPelgrum = nullptr;
    a.Principal.reset();
    DmAuxiliar = nullptr;
    a.Auxiliar.reset();
    gConexao = nullptr;
    a.Conexao.reset();
    return 0;
}
