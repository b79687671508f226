// A stored order of 30 items issued as a CF-e on the embedded engine, as the sale's closing does
// it: the CF-e built from the order (GerarSAT), sent through the SAT component to the simulated
// device (EnviarDadosVenda: writing, saving the sent and received files, reading the signed CF-e
// back), key and session on the order with its header re-signed (Grava_DadosSAT) and the answer
// in nfe_xml (GravaArquivoXML). The device library call is timed apart in the same run:
// "dispositivo_ms" is its share of each iteration, "programa_ms" the rest.
#include "app/uModulosDados.h"
#include "catalog/uDmProdutos.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/sat/FscSAT.h"
#include "platform/sys/ProgramFolder.h"
#include "tests/support/DbTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <memory>

namespace {

const int kItens = 30;
// Must match the literal 1 used as ID or IDPEDIDO in the PEDIDO, PEDIDO_FORMAPAG and PEDIDO_ITENS
// rows that Prepara inserts.
const int kPedido = 1;

using FnVenda = const char* (*)(int, const char*, const char*);

// Owns the connection and the modules; gConexao, DmAuxiliar and the other globals only borrow
// their pointers from here, so each must be cleared when its owner goes.
struct Ambiente {
    QTemporaryDir Dispositivo;
    std::unique_ptr<TSQLConnection> Conexao;
    std::unique_ptr<TDmAuxiliar> Auxiliar;
    std::unique_ptr<TDmPelgrum> Principal;
    std::unique_ptr<TDmProdutos> Produtos;
    std::unique_ptr<TDmFsc> Fsc;
    void* Lib = nullptr;
    FnVenda Venda = nullptr;
    qint64 NsDispositivo = 0; // the library calls of the current run
};

// Kept apart from Prepara so that Libera can reach the fixture without building it: when a filter
// leaves no benchmark to run, the pointers are empty and Lib is null.
Ambiente& Bancada()
{
    static Ambiente a;
    return a;
}

// While the application object lives: the modules go in the reverse of their making.
void Libera()
{
    // Each global is nulled before its owner is reset, so none is left pointing at a destroyed
    // module.
    Ambiente& a = Bancada();
    DmFsc = nullptr;
    a.Fsc.reset();
    DmProdutos = nullptr;
    a.Produtos.reset();
    DmPelgrum = nullptr;
    a.Principal.reset();
    DmAuxiliar = nullptr;
    a.Auxiliar.reset();
    gConexao = nullptr;
    a.Conexao.reset();
    // Closed only after Fsc is gone, because the send hook held by its component calls into this
    // library through Venda.
    if (a.Lib)
        dlclose(a.Lib);
    a.Lib = nullptr;
}

// Builds the fixture once; a set Conexao marks it as made. The benchmark library may call the
// benchmark function several times while it looks for an iteration count, and later calls must
// find the same database and device.
Ambiente& Prepara()
{
    Ambiente& a = Bancada();
    if (a.Conexao)
        return a;
    qputenv("TIVENCO_SATSIM_DIR", a.Dispositivo.path().toUtf8());
    SetProgramFolder(TestTempFolder());
    QFile f(TestTempFolder() + QStringLiteral("/ArqVerifica.ini"));
    f.open(QIODevice::WriteOnly);
    f.write("[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n");
    f.close();
    a.Conexao = std::make_unique<TSQLConnection>();
    a.Conexao->Params.Database = NewTestDatabase(QStringLiteral("BENCH_SAT_PEDIDO.FDB"));
    a.Conexao->Open();
    gConexao = a.Conexao.get();
    gIDEmpresa = 1;
    for (const char* sql :
        { "insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG, CRT, CRT_ISSQN, RATEIO_ISSQN) values (1, "
          "'LOJA', '44555666000199', '111222333444', 2, 0, 'N')",
            "insert into DADOS_TECNICOS (ID, EMPRESA, CNPJ) values (1, 'SH', '11222333000181')",
            "insert into CONFIG (ID_EMPRESA) values (1)",
            "insert into PEDIDO (ID, PEDIDO_NUM, IDCLIENTE, ID_VENDEDOR, IDEMPRESA, CONFIRMADA, CANCELADO, CAIXA, "
            "VALOR_CARGA_TRIB) values (1, '0000000001', 1, 1, 1, 'N', 'N', '001', 12.5)",
            "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, TIPO_DOCUMENTO, VALOR, TROCO) values (1, 1, 0, 250, 0.5)" })
        gConexao->ExecuteDirect(QString::fromUtf8(sql));
    for (int i = 1; i <= kItens; ++i) {
        gConexao->ExecuteDirect(QStringLiteral("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, CODIGO_NCM, COMBUSTIVEL) "
                                               "values (%1, 'PRODUTO %1', 'UN', '09012100', 'N')")
                                    .arg(i));
        // arg() replaces each %1, so item i takes ID, product and NUM_ITEM i, and its PRODUTOS row
        // is inserted first. The amounts agree with one another: 1.5 x 5.49 = 8.235, a base of
        // 8.24; ICMS at 18 % gives 1.48, PIS 8.24 x 0.0165 = 0.14, COFINS 8.24 x 0.076 = 0.63.
        // ICMS is stored as a percentage, the other two rates as fractions.
        gConexao->ExecuteDirect(
            QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, DESCONTO, "
                           "ACRESCIMO, CANCELADO, NUM_ITEM, CST, CFOP, ALIQ_ICMS, VALOR_ICMS, CST_PIS, BASE_PIS, "
                           "ALIQ_PIS, VALOR_PIS, CST_COFINS, BASE_COFINS, ALIQ_COFINS, VALOR_COFINS) values (%1, 1, "
                           "%1, 'PRODUTO DE TESTE %1', 1.5, 5.49, 0, 0, 'N', %1, '000', '5102', 18, 1.48, '01', "
                           "8.24, 0.0165, 0.14, '01', 8.24, 0.076, 0.63)")
                .arg(i));
    }
    a.Auxiliar = std::make_unique<TDmAuxiliar>();
    DmAuxiliar = a.Auxiliar.get();
    a.Principal = CriaDmPelgrum();
    DmPelgrum = a.Principal.get();
    a.Produtos = std::make_unique<TDmProdutos>();
    DmProdutos = a.Produtos.get();
    a.Fsc = CriaDmFsc();
    DmFsc = a.Fsc.get();
    DmFsc->sCodAtivacao = QStringLiteral("bench-1234");
    DmFsc->sSwHAssinatura = QStringLiteral("ASSINATURA-AC-TESTE");

    TDmPelgrum* dm = a.Principal.get();
    dm->PAFECF->gNomeOperador = QStringLiteral("OPERADOR");
    // These settings come before AjustaFscSAT and the two calls after it. With both saves on, the
    // file writing counts in programa_ms.
    dm->sAMBIENTE_SAT = 1;
    dm->sSAT_VERSAO = QStringLiteral("0.07");
    dm->sSAT_UTF8 = QStringLiteral("S");
    dm->sNOME_DLL_SAT = QStringLiteral(TIVENCO_SATSIM_LIB);
    dm->sSALVAR_CFES = QStringLiteral("S");
    dm->sSALVAR_ENVIO_SAT = QStringLiteral("S");
    dm->AjustaFscSAT();
    dm->ConfiguraRedeSAT();
    dm->PrepararImpressao();
    TFscSAT* sat = DmFsc->FscSAT1;
    sat->SetInicializado(true);
    sat->AtivarSAT(1, "44555666000199", 35);
    // The first argument is the DADOS_TECNICOS CNPJ followed by the EMPRESA one, 14 digits each;
    // the second repeats sSwHAssinatura.
    sat->AssociarAssinatura("1122233300018144555666000199", "ASSINATURA-AC-TESTE");

    // The sale goes to the same library through the component's own hook, timed on its own.
    a.Lib = dlopen(TIVENCO_SATSIM_LIB, RTLD_NOW);
    // dlsym gives an untyped pointer, so FnVenda has to match the library's real signature;
    // nothing checks it.
    a.Venda = reinterpret_cast<FnVenda>(dlsym(a.Lib, "EnviarDadosVenda"));
    sat->OnEnviarDadosVenda = [&a, sat](const QString& dados, QString& resposta) {
        // Both byte arrays are named so that their constData pointers outlive the call, and they
        // are made before the clock starts. The clock is read before the answer is converted, so
        // text conversion both ways falls to programa_ms.
        const QByteArray bytes = dados.toUtf8();
        const QByteArray codigo = sat->codigoDeAtivacao();
        QElapsedTimer t;
        t.start();
        const char* r = a.Venda(sat->numeroSessao(), codigo.constData(), bytes.constData());
        a.NsDispositivo += t.nsecsElapsed();
        resposta = QString::fromUtf8(r);
    };
    return a;
}

// Issues the same stored order again in each iteration. A failed step marks the run as an error
// and leaves the loop, so only an accepted sale reaches the two storing calls.
void PedidoAteCFeArmazenado(benchmark::State& state)
{
    Ambiente& a = Prepara();
    TDmPelgrum* dm = a.Principal.get();
    TFscSAT* sat = DmFsc->FscSAT1;
    // The hook adds to this total across calls, so it starts from zero here; otherwise an earlier
    // run's device time would be divided by this run's iterations.
    a.NsDispositivo = 0;
    QElapsedTimer total;
    total.start();
    for (auto _ : state) {
        if (!dm->GerarSAT(kPedido)) {
            state.SkipWithError("GerarSAT falhou");
            break;
        }
        sat->EnviarDadosVenda();
        const TFscSATResposta& r = sat->Resposta();
        if (r.codigoDeRetorno() != 6000) {
            state.SkipWithError(("venda recusada: " + r.RetornoStr()).toStdString().c_str());
            break;
        }
        // The key is read after the send, when the component's model holds the signed CF-e.
        dm->Grava_DadosSAT(kPedido, sat->CFe()->infCFe.ID, r.codigoSEFAZ(), r.numeroSessao());
        dm->GravaArquivoXML(sat->CFe()->infCFe.ID.toUtf8(), r.RetornoStr().toUtf8());
    }
    const double ns = double(total.nsecsElapsed());
    const double iteracoes = double(state.iterations());
    if (iteracoes > 0) {
        // Nanoseconds to milliseconds per iteration: 50,000,000 ns over 10 iterations, 30,000,000
        // of them in the device, give 3 ms for dispositivo_ms and 2 ms for programa_ms.
        state.counters["dispositivo_ms"] = double(a.NsDispositivo) / 1e6 / iteracoes;
        state.counters["programa_ms"] = (ns - double(a.NsDispositivo)) / 1e6 / iteracoes;
    }
}
BENCHMARK(PedidoAteCFeArmazenado)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fixture is a function static, destroyed after main returns and app is gone, so the
    // modules are released here by hand. The device's temporary folder stays until that later
    // destruction.
    Libera();
    return 0;
}
