// A restaurant table of 50 items closed into a sale on a copy of the demo database, kind 2: F4 in
// "Fechamento de Mesas" (the order made with its items, in one transaction) up to the sale screen
// showing the items and the totals. Goal: the program's own time, "cpu_ms" (process CPU), median
// under 100 ms; the wall time beside it. Measured in the same run: "um_por_item", the same
// closing with each item saved in a transaction of its own, as it was before.
#include "app/uModulosDados.h"
#include "catalog/uDmProdutos.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFechaMesa.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/ProgramaTeste.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

// Both the rows put into the table and the item count checked after each closing come from this
// number.
const int kItensMesa = 50;

// CPU time used so far by all threads of the process, in milliseconds; time spent blocked or
// asleep does not count. 2 s and 500,000,000 ns give 2000 + 500 = 2500. Only the difference of two
// readings means anything.
double CpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The table window picks account 1 and presses F4; the customer window confirms; as soon as each
// shows, so that no waiting counts as the program's.
class Garcom : public QObject {
protected:
    // Installed on the application object, so it sees the events of every window. It returns false
    // in all cases, so the window still handles its own Show event.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        // Queued, not called at once: the answer runs from the event loop after the Show event has
        // been handled, and is dropped if the window is destroyed first.
        if (auto* f = qobject_cast<TFrmFechaMesa*>(o))
            QMetaObject::invokeMethod(
                f,
                [f] {
                    DmPelgrum->CdsMesasAbertas->Locate(QStringLiteral("ID"), 1);
                    f->ActFecharMesa->trigger();
                },
                Qt::QueuedConnection);
        else if (auto* i = qobject_cast<TFrmIdenticaCliente*>(o))
            QMetaObject::invokeMethod(
                i, [i] { i->BtnConfirmar->click(); }, Qt::QueuedConnection);
        return false;
    }
};

// Members are destroyed in reverse order, so the screen goes before the data modules, and the
// temporary folder that holds the database goes last.
struct Ambiente {
    QTemporaryDir Raiz;
    QString Pasta;
    std::unique_ptr<TScriptedDialogs> Dialogos;
    std::unique_ptr<TModulosDados> Modulos;
    std::unique_ptr<TFrmEmiCupom> Tela;
    Garcom Caixa;
};

// Built on the first call, which comes after main has its QApplication, and kept until the process
// exits, beyond the life of that QApplication.
Ambiente& Bancada()
{
    static Ambiente a;
    return a;
}

Ambiente& Prepara()
{
    Ambiente& a = Bancada();
    // The modules double as the "already prepared" mark: both benchmarks and all their repetitions
    // share one database and one screen, so each round must leave them as it found them.
    if (a.Modulos)
        return a;
    // QFile::copy does not create folders, so Dados has to exist before the copy.
    QDir(a.Raiz.path()).mkpath(QStringLiteral("bin/Dados"));
    a.Pasta = a.Raiz.filePath(QStringLiteral("bin"));
    SetProgramFolder(a.Pasta);
    const QString banco = a.Pasta + QStringLiteral("/Dados/DADOS.GDB");
    QFile::copy(TProgramaTeste::ModeloDemo(), banco);
    // The copy takes the permissions of its source; a read-only model would otherwise give a
    // database that cannot be written.
    QFile(banco).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    auto escreve = [&a](const char* nome, const QByteArray& texto) {
        QFile f(a.Pasta + QLatin1Char('/') + QLatin1String(nome));
        f.open(QIODevice::WriteOnly);
        f.write(texto);
    };
    escreve("config.ini", "[DADOS]\r\nPATH=" + banco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n");
    escreve("ArqVerifica.ini", "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\nRESTAURANTE=1\r\n");
    {
        TSQLConnection c;
        c.Params.Database = banco;
        c.Params.User_Name = QStringLiteral("SYSDBA");
        c.Open();
        // An open register (FECHADO 'N') for terminal 001, the same number given in
        // ArqVerifica.ini and in gCaixa below.
        c.ExecuteDirect(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, "
                                       "FECHADO, IDEMPRESA, CAIXA, IDOPERADOR) values (gen_id(CAIXA_ID, 1), "
                                       "current_date, current_timestamp, 100, 2, 'N', 1, '001', 1)"));
        // Account 1 of the demo with 50 rows of the demo's first eight products.
        c.ExecuteDirect(QStringLiteral("delete from MESAS_ITENS where ID_MESA = 1"));
        // Rows get the IDs 1001 to 1050 and cycle through the products: i = 1 takes product 2, i =
        // 7 product 8, i = 8 product 1, i = 50 product 3. A product id absent from PRODUTOS would
        // insert no row and leave the table short of 50.
        c.ExecuteDirect(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                                       "insert into MESAS_ITENS (ID, ID_MESA, ID_PRODUTO, QUANT, PRECO_UNIT, "
                                       "PRECO_TOTAL, CANCELADO, ID_MESA_ORIGEM, DESCRICAO, NUMERO_MESA_ORIG) "
                                       "select 1000 + :i, 1, ID, 1, PRECO_VENDA, PRECO_VENDA, 'N', 0, DESCRICAO, '' "
                                       "from PRODUTOS where ID = mod(:i, 8) + 1; i = i + 1; end end")
                            .arg(kItensMesa));
        // The account's value is made to agree with its new rows.
        c.ExecuteDirect(QStringLiteral("update MESAS_ABERTAS set VALOR = (select sum(PRECO_TOTAL) from MESAS_ITENS "
                                       "where ID_MESA = 1) where ID = 1"));
    }
    a.Dialogos = std::make_unique<TScriptedDialogs>();
    a.Modulos = std::make_unique<TModulosDados>();
    gIDEmpresa = 1;
    TDmPelgrum* dm = DmPelgrum;
    dm->Dados_Empresa(1);
    dm->Dados_Config(1);
    dm->CarregaDadosEmpresa();
    dm->PAFECF->gCaixa = QStringLiteral("001");
    dm->PAFECF->gRestaurante = true;
    dm->PAFECF->gAgrupaVenda = false;
    gTipoDocFiscal = cDocSAT;
    qApp->installEventFilter(&a.Caixa);
    a.Tela = std::make_unique<TFrmEmiCupom>();
    // Stopped before FormShow and again after it, so the timer is not left running whichever of
    // the two steps starts it.
    a.Tela->TimerItens->stop();
    a.Tela->PausaFilaMs = 0;
    a.Tela->FormShow();
    a.Tela->TimerItens->stop();
    a.Tela->HabilitaAcoes(true);
    return a;
}

// The table free again and the screen back to a free register, outside the timing.
void Desfaz(Ambiente& a)
{
    TDmPelgrum* dm = DmPelgrum;
    dm->Dados_Pedido(0, 0);
    dm->Dados_PedidoItens(0);
    dm->Dados_PedidoFP(0, false);
    a.Tela->sMesa = false;
    a.Tela->Memo->clear();
    // References to the orders are cleared and the child rows deleted before PEDIDO itself. The
    // tables are emptied whole, not just of the last order.
    for (const char* sql : { "update MESAS_ITENS set IDPEDIDO = null", "delete from PEDIDO_ITENS",
             "delete from PEDIDO_FORMAPAG", "delete from PEDIDO" })
        gConexao->ExecuteDirect(QString::fromLatin1(sql));
}

void BM_FechaMesa50(benchmark::State& state)
{
    Ambiente& a = Prepara();
    std::vector<double> cpu;
    for (auto _ : state) {
        const double c0 = CpuMs();
        // Returns only after the closing is done, with Garcom answering the windows from their
        // event loops, so the CPU reading on the next line covers all of it.
        a.Tela->MnuFecharMesa->trigger();
        cpu.push_back(CpuMs() - c0);
        state.PauseTiming();
        if (DmPelgrum->CdsPedidoItens->RecordCount() != kItensMesa || a.Tela->EdtTotalCupom->text().isEmpty())
            state.SkipWithError("the sale screen does not show the table's items");
        Desfaz(a);
        state.ResumeTiming();
    }
    double soma = 0;
    for (double c : cpu)
        soma += c;
    // kAvgIterations divides the sum by the iterations: 270 ms over 3 closings reports 90. The
    // median is then taken over the repetitions' averages.
    state.counters["cpu_ms"] = benchmark::Counter(soma, benchmark::Counter::kAvgIterations);
}

// The same order and items, each item saved in a transaction of its own.
void BM_FechaMesa50UmPorItem(benchmark::State& state)
{
    Ambiente& a = Prepara();
    TDmPelgrum* dm = DmPelgrum;
    std::vector<double> cpu;
    for (auto _ : state) {
        const double c0 = CpuMs();
        // This path drives the data module directly, without the table window, so the flag is set
        // by hand.
        dm->FechamentoMesa = true;
        dm->Dados_Pedido(0, 0);
        dm->Dados_PedidoItens(0);
        dm->CdsPedidos->Append();
        dm->CdsPedidosID_MESA->SetAsInteger(1);
        // The order is saved before any item, and its ID is then used to load the item set.
        GravaAlteracoes(dm->CdsPedidos);
        auto itens = Consulta({ QStringLiteral("select * from mesas_itens where id_mesa = 1 order by id") });
        itens->Open();
        dm->Dados_PedidoItens(dm->CdsPedidosID->AsInteger());
        for (; !itens->Eof(); itens->Next()) {
            // InsereItemCupom is passed no product id, so the product and its NCM must be loaded
            // in DmProdutos first.
            DmProdutos->Dados_Produto(itens->FieldByName(QStringLiteral("ID_PRODUTO"))->AsInteger());
            DmProdutos->Dados_NCM(
                DmProdutos->CdsProdutosCODIGO_NCM->AsString(), DmProdutos->CdsProdutosEXCECAO_NCM->AsInteger());
            dm->InsereItemCupom(1, 0, 0, false);
            dm->CdsPedidoItens->Edit();
            // The item keeps the total recorded at the table.
            dm->CdsPedidoItensVALOR_TOTAL->SetAsFloat(itens->FieldByName(QStringLiteral("PRECO_TOTAL"))->AsFloat());
            GravaAlteracoes(dm->CdsPedidoItens);
            // The order is saved again after each item: with 50 items, 1 + 50 × 2 = 101 calls to
            // GravaAlteracoes.
            dm->CdsPedidos->Edit();
            GravaAlteracoes(dm->CdsPedidos);
        }
        // Loading the screen stays inside the measurement, so both benchmarks end at the same
        // point.
        a.Tela->CarregaPedidoTela(dm->CdsPedidosID->AsInteger());
        cpu.push_back(CpuMs() - c0);
        state.PauseTiming();
        Desfaz(a);
        state.ResumeTiming();
    }
    double soma = 0;
    for (double c : cpu)
        soma += c;
    state.counters["cpu_ms"] = benchmark::Counter(soma, benchmark::Counter::kAvgIterations);
}

// Fixed at 3 closings by 7 repetitions, 21 in all, instead of a count chosen by the library.
BENCHMARK(BM_FechaMesa50)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_FechaMesa50UmPorItem)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The static bench outlives app, so the screen and then the modules are released here while
    // app still exists. If no benchmark ran, both pointers are empty and reset does nothing.
    Bancada().Tela.reset();
    Bancada().Modulos.reset();
    benchmark::Shutdown();
    return 0;
}
