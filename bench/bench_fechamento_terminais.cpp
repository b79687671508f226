// Terminals closing CF-e sales at the same time on one server database: one terminal alone, then
// four at once, twice each, in the same run. Each terminal is a child process of this program
// with its own program folder, its own simulated SAT device (its own serial) and its own three
// products, released by a signal file so that the closings overlap; it closes kVendas sales of
// three items with F4 paid in cash and writes the time of each closing, from F4 to "Caixa Livre".
// "um_ms" is the median closing of the terminal alone, "quatro_ms" the median of the four at
// once, "razao" their ratio (goal: at most 1.3). The products are apart so that only what all
// terminals write in every closing is measured, not the stock rows a real shop may share.
#include "app/uDemonstracao.h"
#include "app/uModulosDados.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/sat/FscSAT.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/checkout/DemoServidoSupport.h"
#include "tests/support/DbTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

const char* const kTerminal = "TIVENCO_BENCH_TERMINAL"; // in a child: its terminal ("001" ...)
const char* const kBanco = "TIVENCO_BENCH_TERMINAL_BANCO";
const char* const kSinal = "TIVENCO_BENCH_TERMINAL_SINAL";
const char* const kSaida = "TIVENCO_BENCH_TERMINAL_SAIDA"; // the file of its closing times
constexpr int kVendas = 40;
constexpr int kTerminais = 4;
constexpr int kPrimeiroProduto = 301;

QString Caixa(int t)
{
    return QStringLiteral("%1").arg(t + 1, 3, 10, QLatin1Char('0'));
}

QString Codigo(int terminal, int i)
{
    return QStringLiteral("78998000%1").arg(kPrimeiroProduto + terminal * 3 + i, 5, 10, QLatin1Char('0'));
}

// Each payment window, as soon as it shows, gets its amount.
class Operador : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        if (auto* f = qobject_cast<TFrmFecharCupom*>(o))
            QMetaObject::invokeMethod(
                f, [f] { f->ActDinheiro->trigger(); }, Qt::QueuedConnection);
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

// A child: the terminal's closings, their times (ms) one a line in the output file. 0 when all
// were confirmed.
int Terminal()
{
    const QString caixa = qEnvironmentVariable(kTerminal);
    const int t = caixa.toInt() - 1;
    QTemporaryDir raiz;
    QDir(raiz.path()).mkpath(QStringLiteral("bin"));
    const QString pasta = raiz.filePath(QStringLiteral("bin"));
    SetProgramFolder(pasta);
    auto escreve = [&pasta](const char* nome, const QByteArray& texto) {
        QFile f(pasta + QLatin1Char('/') + QLatin1String(nome));
        f.open(QIODevice::WriteOnly);
        f.write(texto);
    };
    escreve("config.ini", demoservido::Config(qEnvironmentVariable(kBanco)));
    escreve("ArqVerifica.ini",
        "[PAFECF]\r\nCAIXA=" + caixa.toLatin1() + "\r\n[GERAL]\r\nDECIMAIS=2\r\n[FORMAPAGTO]\r\nDINHEIRO=DINHEIRO\r\n");
    TScriptedDialogs dialogos;
    auto modulos = std::make_unique<TModulosDados>();
    gIDEmpresa = 1;
    TDmPelgrum* dm = DmPelgrum;
    dm->Dados_Empresa(1);
    dm->Dados_Config(1);
    dm->CarregaDadosEmpresa();
    dm->PAFECF->gCaixa = caixa;
    dm->PAFECF->gOperador = QStringLiteral("ADMIN");
    dm->PAFECF->gNomeOperador = QStringLiteral("ADMINISTRADOR");
    gTipoDocFiscal = cDocSAT;
    Operador operador;
    qApp->installEventFilter(&operador);
    auto tela = std::make_unique<TFrmEmiCupom>();
    tela->TimerItens->stop();
    tela->PausaFilaMs = 0;
    tela->FormShow();
    auto fecha = [&](qint64& ns) {
        tela->ActIncluirCupomExecute();
        for (int i = 0; i < 3; ++i) {
            tela->EdtProduto->setText(Codigo(t, i));
            tela->EdtProdutoExit();
            tela->TimerItensTimer();
        }
        tela->TimerItens->stop();
        const int pedido = dm->CdsPedidosID->AsInteger();
        QElapsedTimer relogio;
        relogio.start();
        tela->ActFechamentoCupomExecute();
        ns = relogio.nsecsElapsed();
        tela->TimerItens->stop();
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido));
        q.Open();
        return !q.Eof() && q.Fields(0)->AsString() == QLatin1String("S");
    };
    qint64 ns = 0;
    // A first closing outside the count: the statements it needs are prepared.
    if (!fecha(ns))
        return 2;
    const QString sinal = qEnvironmentVariable(kSinal);
    for (int i = 0; i < 6000 && !QFile::exists(sinal); ++i)
        QThread::msleep(5);
    QByteArray tempos;
    for (int v = 0; v < kVendas; ++v) {
        if (!fecha(ns))
            return 3;
        tempos += QByteArray::number(double(ns) / 1e6, 'f', 3) + '\n';
    }
    QFile saida(qEnvironmentVariable(kSaida));
    if (!saida.open(QIODevice::WriteOnly) || saida.write(tempos) != tempos.size())
        return 4;
    qApp->removeEventFilter(&operador);
    tela.reset();
    modulos.reset();
    return 0;
}

struct Bancada {
    QString Banco;
    QTemporaryDir Pasta;
    std::vector<std::unique_ptr<QTemporaryDir>> Dispositivos;
    QString Falha;
};

Bancada& Prepara()
{
    static Bancada b;
    if (!b.Banco.isEmpty() || !b.Falha.isEmpty())
        return b;
    QString porque;
    if (!EnsureTestServer(&porque)) {
        b.Falha = porque;
        return b;
    }
    b.Banco = demoservido::Banco(QStringLiteral("BENCH_TERMINAIS.FDB"));
    auto c = OpenServerDatabase(b.Banco);
    c->ExecuteDirect(QStringLiteral("update CONFIG set NOME_DLL_SAT = '%1', SAT_POS_PORTA = '/dev/null'")
                         .arg(QStringLiteral(TIVENCO_SATSIM_LIB)));
    for (int t = 0; t < kTerminais; ++t) {
        c->ExecuteDirect(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, "
                                        "FECHADO, IDEMPRESA, CAIXA, IDOPERADOR) values (gen_id(CAIXA_ID, 1), "
                                        "current_date, current_timestamp, 100, 2, 'N', 1, '%1', 1)")
                             .arg(Caixa(t)));
        for (int i = 0; i < 3; ++i) {
            const int id = kPrimeiroProduto + t * 3 + i;
            c->ExecuteDirect(QStringLiteral(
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
                                 .arg(Codigo(t, i)));
            c->ExecuteDirect(QStringLiteral("insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (%1, 1, "
                                            "%1, 100000)")
                                 .arg(id));
        }
        // Each terminal's own device, of its own serial.
        b.Dispositivos.push_back(std::make_unique<QTemporaryDir>());
        QFile controle(b.Dispositivos.back()->filePath(QStringLiteral("controle")));
        controle.open(QIODevice::WriteOnly);
        controle.write("nserieSAT=90000410" + QByteArray::number(t + 1) + "\n");
        controle.close();
        qputenv("TIVENCO_SATSIM_DIR", b.Dispositivos.back()->path().toUtf8());
        AtivaSATDemonstracao(*c);
    }
    qunsetenv("TIVENCO_SATSIM_DIR");
    return b;
}

// n terminals at once; the closing times of all of them, or empty with the failure.
std::vector<double> Rodada(Bancada& b, int n, int volta, QString& falha)
{
    const QString sinal = b.Pasta.filePath(QStringLiteral("larga%1_%2").arg(n).arg(volta));
    std::vector<std::unique_ptr<QProcess>> filhos;
    for (int t = 0; t < n; ++t) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kTerminal), Caixa(t));
        env.insert(QLatin1String(kBanco), b.Banco);
        env.insert(QLatin1String(kSinal), sinal);
        env.insert(QLatin1String(kSaida), b.Pasta.filePath(QStringLiteral("tempos_%1").arg(t)));
        env.insert(QStringLiteral("TIVENCO_SATSIM_DIR"), b.Dispositivos[size_t(t)]->path());
        env.insert(QStringLiteral("ISC_USER"), TestServerUser());
        env.insert(QStringLiteral("ISC_PASSWORD"), TestServerPassword());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        QFile::remove(b.Pasta.filePath(QStringLiteral("tempos_%1").arg(t)));
        p->start(QCoreApplication::applicationFilePath(), {});
        filhos.push_back(std::move(p));
    }
    // Time for every terminal to start and prepare; then all at once.
    QThread::msleep(4000);
    QFile(sinal).open(QIODevice::WriteOnly);
    std::vector<double> tempos;
    for (int t = 0; t < n; ++t) {
        QProcess& p = *filhos[size_t(t)];
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            falha = QStringLiteral("terminal %1 (saída %2): %3")
                        .arg(Caixa(t))
                        .arg(p.exitCode())
                        .arg(QString::fromUtf8(p.readAll().right(2000)));
            return {};
        }
        QFile f(b.Pasta.filePath(QStringLiteral("tempos_%1").arg(t)));
        f.open(QIODevice::ReadOnly);
        for (const QByteArray& linha : f.readAll().split('\n'))
            if (!linha.isEmpty())
                tempos.push_back(linha.toDouble());
    }
    return tempos;
}

double Mediana(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void QuatroTerminaisContraUm(benchmark::State& state)
{
    Bancada& b = Prepara();
    if (!b.Falha.isEmpty() || b.Banco.isEmpty()) {
        state.SkipWithError(("servidor: " + b.Falha).toStdString().c_str());
        return;
    }
    std::vector<double> um, quatro;
    int volta = 0;
    for (auto _ : state) {
        // Alternating, so that a machine busier at one moment weighs on both.
        for (int n : { 1, kTerminais }) {
            QString falha;
            const std::vector<double> t = Rodada(b, n, ++volta, falha);
            if (t.empty()) {
                state.SkipWithError(falha.toStdString().c_str());
                return;
            }
            (n == 1 ? um : quatro).insert((n == 1 ? um : quatro).end(), t.begin(), t.end());
        }
    }
    state.counters["um_ms"] = Mediana(um);
    state.counters["quatro_ms"] = Mediana(quatro);
    state.counters["razao"] = Mediana(quatro) / Mediana(um);
}
BENCHMARK(QuatroTerminaisContraUm)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kTerminal))
        return Terminal();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
