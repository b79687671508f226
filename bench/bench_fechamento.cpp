// The sale's closing of a 30-item sale on a copy of the demo database, from F4 to the extract's
// bytes on the file port: the payments window (cash, typed in as soon as each window shows), the
// session committed on the order, the CF-e built and sent to the simulated SAT device, key and
// answer stored, the extract printed, the order confirmed, the stock moved and the register
// credited. The device library call is timed apart in the same run: "dispositivo_ms" is its share
// of each closing, "programa_ms" the rest. Measured in the same run: "commit_C_ms", one bare insert
// and commit on the same database (goal: programa_ms at most 3 C + 25 ms, under 50 ms on a quiet
// machine; 100 items within 20 % of 30), and per closing the transactions, commits, prepares and
// synchronous page writes. TIVENCO_BENCH_TMPFS=1 puts the database on /dev/shm for reference.
//
// The fiscal-printer closing (kind 0) of a 30-item sale paid in cash, cheque and card (rows saved
// before F4) is timed from the payments window's confirmation to "Caixa Livre", beside the CF-e
// closing of the same sale timed the same way, in the same run: "impressora_ms" is the virtual
// printer's own time (its requests, from the waiting event), "dispositivo_ms" the SAT device's;
// "programa_ms" is the rest (goal: kind 0's within 10 % of kind 2's).
#include "CommitPuro.h"
#include "SefazBench.h"
#include "app/uDemonstracao.h"
#include "app/uModulosDados.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/sat/FscSAT.h"
#include "platform/comp/FscECF.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/checkout/FechamentoECFSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/PrivateCups.h"
#include "tests/support/ProgramaTeste.h"
#include "tests/support/SefazSimTeste.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <dlfcn.h>
#include <memory>
#include <vector>

namespace {

const int kItens = 100; // products made; a sale takes the benchmark's argument
const int kPrimeiroProduto = 101; // 30 products of their own, copies of the demo's rice

QString Codigo(int i)
{
    return QStringLiteral("78999000%1").arg(kPrimeiroProduto + i, 5, 10, QLatin1Char('0'));
}

using FnVenda = const char* (*)(int, const char*, const char*);

// The 30-item CF-e closing's share and CPU per repetition of this run: the kind-1 closing's
// ratios are taken against their medians.
std::vector<double> gSatProgramaMs, gSatCpuMs;

// Each payment window, as soon as it shows, gets its amount (or, with payments saved before, is
// confirmed, the moment noted): no waiting counted as the program's.
class Operador : public QObject {
public:
    bool Confirma = false;
    QElapsedTimer Relogio;
    qint64 ConfirmouNs = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        if (auto* f = qobject_cast<TFrmFecharCupom*>(o))
            QMetaObject::invokeMethod(
                f,
                [this, f] {
                    if (!Confirma) {
                        f->ActDinheiro->trigger();
                        return;
                    }
                    ConfirmouNs = Relogio.nsecsElapsed();
                    f->ActConfirmar->trigger();
                },
                Qt::QueuedConnection);
        else if (auto* v = qobject_cast<TFrmValorFormaPag*>(o))
            QMetaObject::invokeMethod(
                v,
                [v] {
                    v->EdtValor->setText(QStringLiteral("100000,00"));
                    v->BtnConfirmar->click();
                },
                Qt::QueuedConnection);
        else if (auto* i = qobject_cast<TFrmIdenticaCliente*>(o))
            QMetaObject::invokeMethod(
                i, [i] { i->BtnConfirmar->click(); }, Qt::QueuedConnection);
        return false;
    }
};

QString RaizTemporaria()
{
    return qEnvironmentVariableIntValue("TIVENCO_BENCH_TMPFS") > 0
        ? QStringLiteral("/dev/shm/tivenco-XXXXXX")
        : QDir::tempPath() + QStringLiteral("/tivenco-XXXXXX");
}

struct Ambiente {
    QTemporaryDir Raiz { RaizTemporaria() };
    QTemporaryDir Dispositivo;
    QString Pasta;
    std::unique_ptr<TScriptedDialogs> Dialogos;
    std::unique_ptr<TModulosDados> Modulos;
    std::unique_ptr<TFrmEmiCupom> Tela;
    Operador Caixa;
    void* Lib = nullptr;
    FnVenda Venda = nullptr;
    qint64 NsDispositivo = 0;
    qint64 NsImpressora = 0;
    qint64 InicioRequisicao = 0;
};

Ambiente& Bancada()
{
    static Ambiente a;
    return a;
}

void Libera()
{
    Ambiente& a = Bancada();
    qApp->removeEventFilter(&a.Caixa);
    a.Tela.reset();
    a.Modulos.reset();
    a.Dialogos.reset();
    if (a.Lib)
        dlclose(a.Lib);
    a.Lib = nullptr;
}

Ambiente& Prepara()
{
    Ambiente& a = Bancada();
    if (a.Modulos)
        return a;
    qputenv("TIVENCO_SATSIM_DIR", a.Dispositivo.path().toUtf8());
    QDir(a.Raiz.path()).mkpath(QStringLiteral("bin/Dados"));
    a.Pasta = a.Raiz.filePath(QStringLiteral("bin"));
    SetProgramFolder(a.Pasta);
    const QString banco = a.Pasta + QStringLiteral("/Dados/DADOS.GDB");
    QFile::copy(TProgramaTeste::ModeloDemo(), banco);
    QFile(banco).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    auto escreve = [&a](const char* nome, const QByteArray& texto) {
        QFile f(a.Pasta + QLatin1Char('/') + QLatin1String(nome));
        f.open(QIODevice::WriteOnly);
        f.write(texto);
    };
    escreve("config.ini", "[DADOS]\r\nPATH=" + banco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n");
    escreve("ArqVerifica.ini", fechamentoecf::ArqVerifica());
    {
        TSQLConnection c;
        c.Params.Database = banco;
        c.Params.User_Name = QStringLiteral("SYSDBA");
        c.Open();
        c.ExecuteDirect(QStringLiteral("update CONFIG set NOME_DLL_SAT = '%1', SAT_POS_PORTA = '%2'")
                            .arg(QStringLiteral(TIVENCO_SATSIM_LIB), a.Pasta + QStringLiteral("/extrato.txt")));
        c.ExecuteDirect(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, "
                                       "FECHADO, IDEMPRESA, CAIXA, IDOPERADOR) values (gen_id(CAIXA_ID, 1), "
                                       "current_date, current_timestamp, 100, 2, 'N', 1, '001', 1)"));
        for (int i = 0; i < kItens; ++i) {
            const int id = kPrimeiroProduto + i;
            c.ExecuteDirect(QStringLiteral(
                "insert into PRODUTOS (ID, DESCRICAO, EAN13, GRUPO, UNIDADE, QUANT_CAIXA, ALIQUOTA_ICMS, ALIQUOTA_IPI, "
                "ESTOQUE, PRECO_COMPRA, PRECO_VENDA, TIPOPROD, PERC_DESC, PERC_COM, ATIVO, TIPO_PRODUTO, "
                "MARGEM_LUCRO, CONTROLAR_ESTOQUE, TRIBUTACAO, FRACIONADO, CODIGO_NCM, REDUCAO_BASE, EDITA_DESC_PED, "
                "COMBUSTIVEL, IPPT, IAT, SINCRONIZADO, EXCECAO_NCM, CST_INTERNO, CFOP_INTERNO, CSOSN_INTERNO, "
                "BENS_CONSUMO, PROD_COMPONENTE, PESAVEL, CST_PIS, CST_COFINS, A_GRANEL, ITEM_A_COMPOR) select %1, "
                "'PRODUTO ' || %1, '%2', GRUPO, UNIDADE, QUANT_CAIXA, ALIQUOTA_ICMS, ALIQUOTA_IPI, 100000, "
                "PRECO_COMPRA, PRECO_VENDA, TIPOPROD, PERC_DESC, PERC_COM, ATIVO, TIPO_PRODUTO, MARGEM_LUCRO, "
                "CONTROLAR_ESTOQUE, TRIBUTACAO, FRACIONADO, CODIGO_NCM, REDUCAO_BASE, EDITA_DESC_PED, COMBUSTIVEL, "
                "IPPT, IAT, SINCRONIZADO, EXCECAO_NCM, CST_INTERNO, CFOP_INTERNO, CSOSN_INTERNO, BENS_CONSUMO, "
                "PROD_COMPONENTE, PESAVEL, CST_PIS, CST_COFINS, A_GRANEL, ITEM_A_COMPOR from PRODUTOS where ID = 1")
                                .arg(id)
                                .arg(Codigo(i)));
            c.ExecuteDirect(QStringLiteral("insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (%1, 1, "
                                           "%1, 100000)")
                                .arg(id));
        }
        AtivaSATDemonstracao(c);
    }
    a.Dialogos = std::make_unique<TScriptedDialogs>();
    a.Modulos = std::make_unique<TModulosDados>();
    gIDEmpresa = 1;
    TDmPelgrum* dm = DmPelgrum;
    dm->Dados_Empresa(1);
    dm->Dados_Config(1);
    dm->CarregaDadosEmpresa();
    dm->PAFECF->gCaixa = QStringLiteral("001");
    dm->PAFECF->gOperador = QStringLiteral("ADMIN");
    dm->PAFECF->gNomeOperador = QStringLiteral("ADMINISTRADOR");
    gTipoDocFiscal = cDocSAT;
    a.Caixa.Relogio.start();
    qApp->installEventFilter(&a.Caixa);
    // The virtual printer of kind 0, its day open, its requests timed apart.
    TFscECF* ecf = DmFsc->FscECF1;
    fechamentoecf::ProgramaImpressora(*ecf, a.Pasta + QStringLiteral("/ECFVirtual"), true);
    dm->PAFECF->gModeloECF = 17;
    dm->PAFECF->AbrePortaSerial();
    ecf->OnAguardandoRespostaChange = [&a, ecf] {
        if (ecf->AguardandoResposta())
            a.InicioRequisicao = a.Caixa.Relogio.nsecsElapsed();
        else
            a.NsImpressora += a.Caixa.Relogio.nsecsElapsed() - a.InicioRequisicao;
    };
    a.Tela = std::make_unique<TFrmEmiCupom>();
    a.Tela->TimerItens->stop();
    a.Tela->PausaFilaMs = 0;
    // The finishing's progress pauses are the operator's reading time, not the program's.
    a.Tela->PausaRegistroECFMs = 0;
    a.Tela->PausaNovaTentativaECFMs = 0;
    a.Tela->FormShow();

    TFscSAT* sat = DmFsc->FscSAT1;
    a.Lib = dlopen(TIVENCO_SATSIM_LIB, RTLD_NOW);
    a.Venda = reinterpret_cast<FnVenda>(dlsym(a.Lib, "EnviarDadosVenda"));
    sat->OnEnviarDadosVenda = [&a, sat](const QString& dados, QString& resposta) {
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

// A sale of n items on the screen, ready for F4.
bool AbreVenda(Ambiente& a, int n)
{
    TFrmEmiCupom* t = a.Tela.get();
    t->ActIncluirCupomExecute();
    for (int i = 0; i < n; ++i) {
        t->EdtProduto->setText(Codigo(i));
        t->EdtProdutoExit();
        t->TimerItensTimer();
    }
    t->TimerItens->stop();
    return DmPelgrum->CdsPedidoItens->RecordCount() == n;
}

// The process's CPU time (user and system, every thread): on a loaded machine the fair figure.
double CpuDoProcessoMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void FechamentoAteOExtrato(benchmark::State& state)
{
    Ambiente& a = Prepara();
    const int n = int(state.range(0));
    const QString extrato = a.Pasta + QStringLiteral("/extrato.txt");
    a.NsDispositivo = 0;
    qint64 nsFechamento = 0;
    bancada::Custo custo;
    // A first closing of this size outside the count: the statements it needs are prepared.
    AbreVenda(a, n);
    a.Tela->ActFechamentoCupomExecute();
    a.Tela->TimerItens->stop();
    a.NsDispositivo = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool pronta = AbreVenda(a, n);
        const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
        custo.Comeca(*gConexao, true);
        state.ResumeTiming();
        if (!pronta) {
            state.SkipWithError("a venda não recebeu os itens");
            break;
        }
        QElapsedTimer t;
        t.start();
        const double cpu0 = CpuDoProcessoMs();
        a.Tela->ActFechamentoCupomExecute();
        nsFechamento += t.nsecsElapsed();
        cpuMs += CpuDoProcessoMs() - cpu0;
        state.PauseTiming();
        custo.Termina(*gConexao, true);
        a.Tela->TimerItens->stop();
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido));
        q.Open();
        const bool confirmada = !q.Eof() && q.Fields(0)->AsString() == QLatin1String("S");
        const bool impresso = QFileInfo(extrato).size() > 0;
        state.ResumeTiming();
        if (!confirmada || !impresso) {
            state.SkipWithError("o fechamento não emitiu o CF-e");
            break;
        }
    }
    const double iteracoes = double(state.iterations());
    if (iteracoes > 0) {
        state.counters["dispositivo_ms"] = double(a.NsDispositivo) / 1e6 / iteracoes;
        state.counters["programa_ms"] = double(nsFechamento - a.NsDispositivo) / 1e6 / iteracoes;
        state.counters["cpu_ms"] = cpuMs / iteracoes;
        if (n == 30) {
            gSatProgramaMs.push_back(double(nsFechamento - a.NsDispositivo) / 1e6 / iteracoes);
            gSatCpuMs.push_back(cpuMs / iteracoes);
        }
    }
    custo.Publica(state, true);
    state.counters["commit_C_ms"] = bancada::CommitPuroMs(*gConexao);
}
BENCHMARK(FechamentoAteOExtrato)
    ->Arg(30)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// A 30-item sale of the given kind, paid in cash, cheque and card saved before F4, closed from the
// payments window's confirmation to "Caixa Livre".
void FechamentoTresPagamentos(benchmark::State& state)
{
    Ambiente& a = Prepara();
    const int tipo = int(state.range(0));
    a.Caixa.Confirma = true;
    qint64 nsFechamento = 0;
    auto fecha = [&a, tipo](bool conta, qint64& ns) {
        gTipoDocFiscal = tipo;
        if (!AbreVenda(a, 30))
            return false;
        const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
        fechamentoecf::SalvaPagamento(pedido, 0, 1, "Dinheiro", 500);
        fechamentoecf::SalvaPagamento(pedido, 1, 2, "Cheque", 100);
        fechamentoecf::SalvaPagamento(pedido, 2, 4, "Cartão", 200);
        a.NsDispositivo = 0;
        a.NsImpressora = 0;
        a.Tela->ActFechamentoCupomExecute();
        const qint64 fim = a.Caixa.Relogio.nsecsElapsed();
        if (conta)
            ns = fim - a.Caixa.ConfirmouNs;
        a.Tela->TimerItens->stop();
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido));
        q.Open();
        return !q.Eof() && q.Fields(0)->AsString() == QLatin1String("S")
            && a.Tela->PnInforma->text() == QLatin1String("Caixa Livre");
    };
    qint64 ns = 0;
    // A first closing outside the count: the statements it needs are prepared.
    fecha(false, ns);
    qint64 nsDispositivo = 0, nsImpressora = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ok = fecha(true, ns);
        nsFechamento += ns;
        nsDispositivo += a.NsDispositivo;
        nsImpressora += a.NsImpressora;
        state.SetIterationTime(double(ns) / 1e9);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("o fechamento não terminou em Caixa Livre com o pedido confirmado");
            break;
        }
    }
    a.Caixa.Confirma = false;
    const double iteracoes = double(state.iterations());
    if (iteracoes > 0) {
        state.counters["dispositivo_ms"] = double(nsDispositivo) / 1e6 / iteracoes;
        state.counters["impressora_ms"] = double(nsImpressora) / 1e6 / iteracoes;
        state.counters["programa_ms"] = double(nsFechamento - nsDispositivo - nsImpressora) / 1e6 / iteracoes;
    }
}
BENCHMARK(FechamentoTresPagamentos)
    ->ArgName("tipo")
    ->Arg(cDocSAT)
    ->Arg(cDocECF)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Kind 1: the same 30-item sale closed with F4 into an NFC-e authorised by the simulated
// authority, from F4 to the note stored with its protocol and its DANFE job handed to the print
// server's "Laser" queue. "simulador_ms" is the simulator's own time (its time log; no polling
// wait, the batch is answered at the first poll), "programa_ms" the rest; measured beside the
// CF-e closing above in the same run (goal: at most 1.3 times its programa_ms): "razao_sat" and
// "razao_cpu_sat" are the medians' ratios of share and CPU when the 30-item CF-e closing ran first.
struct AmbienteNFCe {
    dfeteste::TSefazSim Sim;
    std::unique_ptr<TPrivateCups> Cups;
    QString Fila;
    bool Pronto = false;
};

AmbienteNFCe& PreparaNFCe(Ambiente& a)
{
    static AmbienteNFCe n;
    if (n.Pronto)
        return n;
    n.Cups = std::make_unique<TPrivateCups>();
    n.Fila = n.Cups->AddQueue(QStringLiteral("Laser"));
    n.Sim.Contribuinte("CSC=0123456789ABCDEF0123456789ABCDEF0123\nIdCSC=1\n");
    if (!n.Sim.Iniciar())
        return n;
    const TTestPki& pki = TTestPki::Instancia();
    // The demo company's e-CNPJ is the test PKI's certificate of CNPJ 11222333000181.
    gConexao->ExecuteDirect(
        QStringLiteral("update CONFIG set NFE_FORMA_EMISS = 1, NFE_VERSAODF = 3, NFE_WS_AMBIENTE = 1, "
                       "NFE_WS_UF = 'SP', NFE_TOKEN = '0123456789ABCDEF0123456789ABCDEF0123', NFE_IDTOKEN = '000001', "
                       "NFE_PATH_CERTF = '%1', NFE_SENHA_CERTF = '%2', NFE_PATH_ARQUIVO = '%3', GERENCIAL_NFCE = 'N', "
                       "NFE_DANFE_PREVIEW = 'N'")
            .arg(pki.OutraEmpresa.ArquivoPfx, QString::fromLatin1(pki.Senha), a.Pasta + QStringLiteral("/Docs")));
    QFile ini(a.Pasta + QStringLiteral("/config.ini"));
    if (ini.open(QIODevice::Append))
        ini.write("[NFCe]\r\nArquivoCA=" + pki.CA.ArquivoCertPEM.toUtf8()
            + "\r\nIniServicos=" + n.Sim.Servicos().toUtf8() + "\r\n");
    ini.close();
    DmPelgrum->Dados_Config(1);
    DmPelgrum->CarregaDadosEmpresa();
    DmPelgrum->AtualizaConfigFsc();
    TFscNFe* nfe = DmFsc->FscNFe1;
    nfe->Configuracoes()->Arquivos()->SetPathSchemas(dfeteste::PastaSchemas());
    nfe->Configuracoes()->WebServices()->AguardarConsultaRet = 0;
    n.Pronto = true;
    return n;
}

void FechamentoNFCe(benchmark::State& state)
{
    Ambiente& a = Prepara();
    AmbienteNFCe& n = PreparaNFCe(a);
    if (!n.Pronto) {
        state.SkipWithError("o simulador da SEFAZ não iniciou");
        return;
    }
    const QString tempos = n.Sim.Estado() + QStringLiteral("/tempos.log");
    int impressos = 0;
    bancada::Custo custo;
    bool conta = false;
    double cpuMs = 0;
    auto fecha = [&](qint64& ns, double& simuladorMs) {
        gTipoDocFiscal = cDocNFCe;
        if (!AbreVenda(a, 30))
            return false;
        const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
        const int chamadas = n.Sim.Log().size();
        gTipoDocFiscal = cDocNFCe;
        if (conta)
            custo.Comeca(*gConexao, true);
        QElapsedTimer t;
        t.start();
        const double cpu0 = CpuDoProcessoMs();
        a.Tela->ActFechamentoCupomExecute();
        ns = t.nsecsElapsed();
        cpuMs = CpuDoProcessoMs() - cpu0;
        if (conta)
            custo.Termina(*gConexao, true);
        a.Tela->TimerItens->stop();
        simuladorMs = sefazbench::TempoDoSimulador(tempos, int(n.Sim.Log().size() - chamadas));
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(QStringLiteral("select STATUS_NFE, CONFIRMADA from PEDIDO where ID = %1").arg(pedido));
        q.Open();
        const bool ok = !q.Eof() && q.Fields(0)->AsString() == QLatin1String("100")
            && q.Fields(1)->AsString() == QLatin1String("S");
        // The job handed over: the print server has it.
        ++impressos;
        return ok && !n.Cups->WaitJobs(n.Fila, impressos).isEmpty();
    };
    qint64 ns = 0;
    double simuladorMs = 0;
    // A first closing outside the count: the statements it needs are prepared, the TLS session made.
    fecha(ns, simuladorMs);
    conta = true;
    std::vector<double> programa, simulador, cpu;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ok = fecha(ns, simuladorMs);
        cpu.push_back(cpuMs);
        state.SetIterationTime(double(ns) / 1e9);
        programa.push_back(double(ns) / 1e6 - simuladorMs);
        simulador.push_back(simuladorMs);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("o fechamento não guardou a NFC-e autorizada");
            break;
        }
    }
    state.counters["programa_ms"] = sefazbench::Mediana(programa);
    state.counters["simulador_ms"] = sefazbench::Mediana(simulador);
    state.counters["cpu_ms"] = sefazbench::Mediana(cpu);
    // Against the CF-e closing of this run, when it ran first (goal: razao_sat at most 1.3).
    if (!gSatProgramaMs.empty()) {
        state.counters["razao_sat"] = sefazbench::Mediana(programa) / sefazbench::Mediana(gSatProgramaMs);
        state.counters["razao_cpu_sat"] = sefazbench::Mediana(cpu) / sefazbench::Mediana(gSatCpuMs);
    }
    custo.Publica(state, true);
}
BENCHMARK(FechamentoNFCe)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Libera();
    return 0;
}
