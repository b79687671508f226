// The sale screen's work for one timer tick: a scanned EAN taken from the queue, the product
// found, the item validated, taxed and stored, the order's burden saved and the item's lines on
// the receipt view, on a database of a million products. Goal: median at most 1.5 C + 2 ms per
// item, C being one bare commit measured in the same run (the timer's own interval and pause
// excluded), with one transaction and one commit per item. A second benchmark queues 50 codes at once and checks
// they are all registered, in order.
#include "CommitPuro.h"
#include "app/uModulosDados.h"
#include "catalog/uDmProdutos.h"
#include "checkout/uFrmEmiCupom.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DbTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

// TIVENCO_BENCH_PRODUTOS sets a smaller table for a quick look.
const int kProdutos = qEnvironmentVariableIntValue("TIVENCO_BENCH_PRODUTOS") > 0
    ? qEnvironmentVariableIntValue("TIVENCO_BENCH_PRODUTOS")
    : 1000000;

QString Ean(int id)
{
    return QStringLiteral("789") + QString::number(id).rightJustified(10, QLatin1Char('0'));
}

struct Ambiente {
    std::unique_ptr<TSQLConnection> Conexao;
    std::unique_ptr<TDmAuxiliar> Auxiliar;
    std::unique_ptr<TDmPelgrum> Principal;
    std::unique_ptr<TDmProdutos> Produtos;
    std::unique_ptr<TFrmEmiCupom> Tela;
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
    a.Conexao->Params.Database = NewTestDatabase(QStringLiteral("BENCH_EMICUPOM.FDB"));
    a.Conexao->Open();
    gConexao = a.Conexao.get();
    gIDEmpresa = 1;
    gNumPedSeq = QStringLiteral("S");
    gTipoDocFiscal = cDocSAT;
    gEstoqueNegativo = QStringLiteral("S");
    gPermitirValorNegativo = QStringLiteral("N");
    gAtualizarPreco = QStringLiteral("N");
    for (const char* sql : { "insert into CONFIG (ID_EMPRESA, CLIENTE_PADRAO, VENDEDOR_PADRAO, CLASSIFICA_PADRAO, "
                             "CLASSIFICA_NFCE, FORMAPAG_PADRAO, TIPODOC_PADRAO) values (1, 1, 2, 11, 11, 3, 0)",
             "insert into CLASSIFICACAO (ID, TIPO, MODELO, NATOP, TIPO_MOVIMENTO, APROPRIAR_ICMS_AP) values (11, 0, "
             "'59', 'VENDA', 1, 'N')",
             "insert into NCM (CODIGO, EXCECAO, ALIQ_NACIONAL, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) values ('10063021', 0, "
             "10, 5, 1)",
             "alter index IX_PRODUTOS_EAN13 inactive", "alter index IX_PRODUTOS_DESCRICAO inactive",
             "alter index IX_ESTOQUE_PRODUTO_EMPRESA inactive" })
        gConexao->ExecuteDirect(QString::fromUtf8(sql));
    gConexao->ExecuteDirect(
        QStringLiteral("execute block as declare i integer = 1; begin "
                       "while (i <= %1) do begin "
                       "insert into PRODUTOS (ID, DESCRICAO, EAN13, UNIDADE, ESTOQUE, PRECO_COMPRA, PRECO_VENDA, "
                       "TIPOPROD, ATIVO, MARGEM_LUCRO, CONTROLAR_ESTOQUE, CODIGO_NCM, EXCECAO_NCM, EDITA_DESC_PED, "
                       "COMBUSTIVEL, BENS_CONSUMO, PROD_COMPONENTE, A_GRANEL, ITEM_A_COMPOR, SINCRONIZADO, "
                       "FRACIONADO, TRIBUTACAO, ALIQUOTA_ICMS, CST_INTERNO) values (:i, "
                       "'PRODUTO ' || :i, '789' || lpad(:i, 10, '0'), 'UN', 10, 1.5, 2.99, 0, 'T', 30, 'S', "
                       "'10063021', 0, 'N', 'N', 'N', 'N', 'N', 'N', 'S', 'N', 2, 18, '000'); "
                       "insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (:i, 1, :i, 10); "
                       "i = i + 1; end end")
            .arg(kProdutos));
    for (const char* sql : { "alter index IX_PRODUTOS_EAN13 active", "alter index IX_PRODUTOS_DESCRICAO active",
             "alter index IX_ESTOQUE_PRODUTO_EMPRESA active" })
        gConexao->ExecuteDirect(QString::fromUtf8(sql));
    a.Auxiliar = std::make_unique<TDmAuxiliar>();
    DmAuxiliar = a.Auxiliar.get();
    a.Principal = CriaDmPelgrum();
    DmPelgrum = a.Principal.get();
    a.Produtos = std::make_unique<TDmProdutos>();
    DmProdutos = a.Produtos.get();
    a.Principal->Dados_Config(1);
    a.Principal->PAFECF->gCaixa = QStringLiteral("001");
    a.Tela = std::make_unique<TFrmEmiCupom>();
    a.Tela->TimerItens->stop();
    a.Tela->PausaFilaMs = 0;
    return a;
}

// A fresh open order and an empty receipt view.
void NovaVenda(Ambiente& a)
{
    TDmPelgrum* dm = a.Principal.get();
    dm->sNumItem = 0;
    dm->Dados_Pedido(0, 0);
    dm->Dados_PedidoItens(0);
    QString mensagem;
    dm->IncluirCupomExecute(mensagem, false, false);
    dm->Dados_PedidoItens(dm->CdsPedidosID->AsInteger());
    a.Tela->Memo->clear();
}

void ItemPorTick(benchmark::State& state)
{
    Ambiente& a = Prepara();
    std::mt19937 gerador(18);
    std::uniform_int_distribution<int> id(1, kProdutos);
    NovaVenda(a);
    int itens = 0;
    bancada::Custo custo;
    for (auto _ : state) {
        if (itens == 50) {
            state.PauseTiming();
            NovaVenda(a);
            itens = 0;
            state.ResumeTiming();
        }
        custo.Comeca(*gConexao, false);
        a.Tela->EnfileiraCodigo(Ean(id(gerador)), false);
        a.Tela->TimerItensTimer();
        custo.Termina(*gConexao, false);
        ++itens;
        if (a.Principal->CdsPedidoItens->RecordCount() != itens) {
            state.SkipWithError("the item was not stored");
            break;
        }
    }
    a.Tela->TimerItens->stop();
    custo.Publica(state, false);
    // The physical limit, in the same run: goal for the item, at most 1.5 C + 2 ms.
    state.counters["commit_C_ms"] = bancada::CommitPuroMs(*gConexao);
}

void CinquentaNaFila(benchmark::State& state)
{
    Ambiente& a = Prepara();
    for (auto _ : state) {
        state.PauseTiming();
        NovaVenda(a);
        QStringList esperado;
        for (int i = 1; i <= 50; ++i) {
            esperado << Ean(i * 997 % kProdutos + 1);
            a.Tela->EnfileiraCodigo(esperado.last(), false);
        }
        state.ResumeTiming();
        while (!a.Tela->CdsListaProd->IsEmpty())
            a.Tela->TimerItensTimer();
        state.PauseTiming();
        QStringList registrados;
        TClientDataSet* itens = a.Principal->CdsPedidoItens;
        for (itens->First(); !itens->Eof(); itens->Next())
            registrados << itens->FieldByName(QStringLiteral("EAN13"))->AsString();
        if (registrados != esperado)
            state.SkipWithError("the queued codes were not all registered in order");
        state.ResumeTiming();
    }
    a.Tela->TimerItens->stop();
    state.SetItemsProcessed(state.iterations() * 50);
}

} // namespace

BENCHMARK(ItemPorTick)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(CinquentaNaFila)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Freed here, in the order of the program's exit: left to the static's destructor, the main
    // module would free the helper unit's shared datasets after their own owners were gone.
    Ambiente& a = Prepara();
    a.Tela.reset();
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
