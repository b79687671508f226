// What the sale screen reads of the books as they grow: a terminal with 1,000, 100,000 and
// 1,000,000 orders issued as CF-e by its device (100,000 a month, the last month the device's own),
// on the embedded engine. For each size, the opening of the sale screen (the device's status, the
// books' last CF-e of it, the pending requests), one item typed, F4 paid in cash (the session's
// draw forced onto a session an order used, half the time an old one the rule gives back, half a
// recent one it refuses, each shown apart) and F5 cancelling that sale: the records read and page
// fetches of each step, from the monitoring tables through a second connection, and its time.
// Every step is run once to prepare its statements, then kRodadas times; the figures are the
// largest of those. Goal: each step reads the same at the three sizes (within an index level).
#include "app/uDemonstracao.h"
#include "app/uModulosDados.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmLiberacao.h"
#include "core/uDmFsc.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "fiscal/sat/FscSAT.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ProgramaTeste.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace {

constexpr int kRodadas = 6;

// Each window of the steps, as soon as it shows, gets its answer.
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
                    v->EdtValor->setText(QStringLiteral("100,00"));
                    v->BtnConfirmar->click();
                },
                Qt::QueuedConnection);
        else if (auto* i = qobject_cast<TFrmIdenticaCliente*>(o))
            QMetaObject::invokeMethod(
                i, [i] { i->BtnConfirmar->click(); }, Qt::QueuedConnection);
        else if (auto* l = qobject_cast<TFrmLiberacao*>(o))
            QMetaObject::invokeMethod(
                l,
                [l] {
                    l->EdtUsuario->setText(QStringLiteral("ADMIN"));
                    l->EdtSenha->setText(QStringLiteral("719"));
                    l->EdtSenhaEnter();
                },
                Qt::QueuedConnection);
        return false;
    }
};

struct Custo {
    qint64 Fetches = 0;
    qint64 Registros = 0;
    double Ms = 0;
};

Custo CustoAte(TSQLConnection& observador, qint64 anexo)
{
    TScopedTransaction t(observador);
    TSQLQuery q;
    q.SetSQLConnection(&observador);
    q.SQL().SetText(QStringLiteral("select io.MON$PAGE_FETCHES, r.MON$RECORD_SEQ_READS + r.MON$RECORD_IDX_READS "
                                   "from MON$ATTACHMENTS a join MON$IO_STATS io on io.MON$STAT_ID = a.MON$STAT_ID "
                                   "join MON$RECORD_STATS r on r.MON$STAT_ID = a.MON$STAT_ID "
                                   "where a.MON$ATTACHMENT_ID = %1")
                        .arg(anexo));
    q.Open();
    Custo c { q.Fields(0)->AsLargeInt(), q.Fields(1)->AsLargeInt() };
    q.Close();
    t.Commit();
    return c;
}

QString Valor(const QString& sql)
{
    TSQLQuery q;
    q.SetSQLConnection(gConexao);
    q.SQL().SetText(sql);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0)->AsString();
}

bool Roda(int pedidos)
{
    QTemporaryDir raiz, dispositivo;
    QDir(raiz.path()).mkpath(QStringLiteral("bin"));
    const QString pasta = raiz.filePath(QStringLiteral("bin"));
    SetProgramFolder(pasta);
    const QString banco = TestTempFolder() + QStringLiteral("/BENCH_LIVROS_SAT_%1.FDB").arg(pedidos);
    QFile::remove(banco);
    if (!QFile::copy(TProgramaTeste::ModeloDemo(), banco))
        return false;
    QFile(banco).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    auto escreve = [&pasta](const char* nome, const QByteArray& texto) {
        QFile f(pasta + QLatin1Char('/') + QLatin1String(nome));
        f.open(QIODevice::WriteOnly);
        f.write(texto);
    };
    escreve("config.ini", "[DADOS]\r\nPATH=" + banco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n");
    escreve("ArqVerifica.ini",
        "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\nVALOR_SANGRIA=100000\r\n[FORMAPAGTO]\r\nDINHEIRO="
        "DINHEIRO\r\n");
    qputenv("TIVENCO_SATSIM_DIR", dispositivo.path().toUtf8());
    {
        QFile controle(dispositivo.filePath(QStringLiteral("controle")));
        controle.open(QIODevice::WriteOnly);
        controle.write("relogio=20261212100000\n");
    }
    {
        TSQLConnection c;
        c.Params.Database = banco;
        c.Params.User_Name = QStringLiteral("SYSDBA");
        c.Open();
        c.ExecuteDirect(QStringLiteral("update CONFIG set NOME_DLL_SAT = '%1', SAT_POS_PORTA = '/dev/null'")
                            .arg(QStringLiteral(TIVENCO_SATSIM_LIB)));
        AtivaSATDemonstracao(c);
        c.ExecuteDirect(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, "
                                       "FECHADO, IDEMPRESA, CAIXA, IDOPERADOR) values (gen_id(CAIXA_ID, 1), "
                                       "current_date, current_timestamp, 100, 2, 'N', 1, '001', 1)"));
    }

    TScriptedDialogs dialogos;
    auto modulos = std::make_unique<TModulosDados>();
    gIDEmpresa = 1;
    TDmPelgrum* dm = DmPelgrum;
    dm->Dados_Empresa(1);
    dm->Dados_Config(1);
    dm->CarregaDadosEmpresa();
    dm->PAFECF->gCaixa = QStringLiteral("001");
    dm->PAFECF->gOperador = QStringLiteral("ADMIN");
    dm->PAFECF->gNomeOperador = QStringLiteral("ADMINISTRADOR");
    gTipoDocFiscal = cDocSAT;
    Operador operador;
    qApp->installEventFilter(&operador);

    std::unique_ptr<TFrmEmiCupom> tela;
    auto abre = [&] {
        tela = std::make_unique<TFrmEmiCupom>();
        tela->TimerItens->stop();
        tela->PausaFilaMs = 0;
        tela->FormShow();
        tela->TimerItens->stop();
    };
    auto item = [&] {
        tela->EdtProduto->setText(QStringLiteral("7891234000033"));
        tela->EdtProdutoExit();
        tela->TimerItensTimer();
        tela->TimerItens->stop();
    };
    int sessaoForcada = 0;
    auto f4 = [&] {
        TFscSAT* sat = DmFsc->FscSAT1;
        const TFscSATGetNumeroSessao regra = sat->OnGetNumeroSessao;
        // The sale's draw, after the one of the device's status that F4 asks first.
        sat->OnGetNumeroSessao = [regra, forcada = sessaoForcada, sorteio = 0](int& n) mutable {
            if (++sorteio == 2 && forcada > 0)
                n = forcada;
            regra(n);
        };
        tela->ActFechamentoCupomExecute();
        tela->TimerItens->stop();
        sat->OnGetNumeroSessao = regra;
    };
    auto f5 = [&] {
        dialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
        tela->ActCancelarCupomExecute();
    };

    // The first sale: the device's key, whose state, issuer and serial the books' orders share.
    abre();
    tela->ActIncluirCupomExecute();
    item();
    f4();
    const QString chave = Valor(QStringLiteral("select max(CHAVE_NFE) from PEDIDO"));
    if (chave.size() != 44) {
        std::printf("the first sale was not issued\n");
        return false;
    }
    tela.reset();
    modulos.reset();
    {
        // The books: kPedidos orders of this terminal issued by this device, numbered on (999999
        // followed by 1), 100,000 a month back from the device's month, each under its own session.
        TSQLConnection c;
        c.Params.Database = banco;
        c.Params.User_Name = QStringLiteral("SYSDBA");
        c.Open();
        c.ExecuteDirect(QStringLiteral("execute block as declare i integer = 1; declare m integer; begin "
                                       "while (i <= %1) do begin m = 12 - (%1 - i) / 100000; "
                                       "insert into PEDIDO (ID, CAIXA, CONFIRMADA, CANCELADO, MODELO, NUMEROSESSAO, "
                                       "CHAVE_NFE) values (gen_id(PEDIDO_ID, 1), '001', 'S', 'N', '59', "
                                       "mod(:i * 7919, 999999) + 1, '%2' || lpad(:m, 2, '0') || '%3' || "
                                       "lpad(mod(:i, 999999) + 1, 6, '0') || '1234560'); i = i + 1; end end")
                            .arg(pedidos)
                            .arg(chave.left(4), chave.mid(6, 25)));
    }
    // The device has issued them: its last number and key are the books' last.
    {
        TSQLConnection c;
        c.Params.Database = banco;
        c.Params.User_Name = QStringLiteral("SYSDBA");
        c.Open();
        gConexao = &c;
        const QString ultima = Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = (select max(ID) from "
                                                    "PEDIDO)"));
        gConexao = nullptr;
        QFile estado(dispositivo.filePath(QStringLiteral("estado")));
        estado.open(QIODevice::ReadOnly);
        QByteArray texto;
        for (const QByteArray& linha : estado.readAll().split('\n'))
            if (!linha.isEmpty() && !linha.startsWith("ultimoCFe=") && !linha.startsWith("listaFinal="))
                texto += linha + '\n';
        estado.close();
        estado.open(QIODevice::WriteOnly | QIODevice::Truncate);
        estado.write(texto + "ultimoCFe=" + ultima.mid(31, 6).toLatin1() + "\nlistaFinal=" + ultima.toLatin1() + "\n");
    }

    modulos = std::make_unique<TModulosDados>();
    dm = DmPelgrum;
    dm->Dados_Empresa(1);
    dm->Dados_Config(1);
    dm->CarregaDadosEmpresa();
    dm->PAFECF->gCaixa = QStringLiteral("001");
    dm->PAFECF->gOperador = QStringLiteral("ADMIN");
    dm->PAFECF->gNomeOperador = QStringLiteral("ADMINISTRADOR");
    TSQLConnection observador;
    observador.Params.Database = banco;
    observador.Params.User_Name = QStringLiteral("SYSDBA");
    observador.Open();
    const qint64 anexo = Valor(QStringLiteral("select current_connection from RDB$DATABASE")).toLongLong();
    const int primeiro = Valor(QStringLiteral("select min(ID) from PEDIDO where CAIXA = '001'")).toInt();
    const int ultimo = Valor(QStringLiteral("select max(ID) from PEDIDO")).toInt();

    const char* const nomes[] = { "opening", "item", "F4 (session of an old order, given back)", "F5",
        "F4 (session of a recent order, refused)" };
    Custo pior[5];
    auto mede = [&](int passo, bool conta, const std::function<void()>& faz) {
        const Custo antes = CustoAte(observador, anexo);
        QElapsedTimer t;
        t.start();
        faz();
        const double ms = t.nsecsElapsed() / 1e6;
        const Custo depois = CustoAte(observador, anexo);
        if (!conta)
            return;
        pior[passo].Fetches = std::max(pior[passo].Fetches, depois.Fetches - antes.Fetches);
        pior[passo].Registros = std::max(pior[passo].Registros, depois.Registros - antes.Registros);
        pior[passo].Ms = std::max(pior[passo].Ms, ms);
    };
    int confirmadas = 0, canceladas = 0, reusadas = 0;
    for (int r = 0; r <= kRodadas; ++r) {
        const bool conta = r > 0;
        // An old order's session (given back by the rule) or a recent one's (refused).
        const int alvo = r % 2 ? primeiro + 10 + r : ultimo - r;
        sessaoForcada = Valor(QStringLiteral("select NUMEROSESSAO from PEDIDO where ID = %1").arg(alvo)).toInt();
        mede(0, conta, abre);
        tela->ActIncluirCupomExecute();
        mede(1, conta, item);
        const int pedido = dm->CdsPedidosID->AsInteger();
        mede(r % 2 ? 2 : 4, conta, f4);
        confirmadas += Valor(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido)) == "S";
        reusadas += Valor(QStringLiteral("select NUMEROSESSAO from PEDIDO where ID = %1").arg(pedido)).toInt()
            == sessaoForcada;
        mede(3, conta, f5);
        canceladas += Valor(QStringLiteral("select CANCELADO from PEDIDO where ID = %1").arg(pedido)) == "S";
        tela.reset();
    }
    qApp->removeEventFilter(&operador);
    observador.Close();
    modulos.reset();
    for (int p = 0; p < 5; ++p)
        std::printf("%9d orders  %-42s %8lld fetches %8lld records %9.2f ms\n", pedidos, nomes[p], pior[p].Fetches,
            pior[p].Registros, pior[p].Ms);
    std::printf("%9d orders  %d of %d sales issued and cancelled, %d under an old order's session given back\n",
        pedidos, std::min(confirmadas, canceladas), kRodadas + 1, reusadas);
    for (const TDialogRecord& d : dialogos.Records())
        if (!d.Expected)
            std::printf("unexpected dialog: %s\n", qPrintable(TScriptedDialogs::Describe(d)));
    QFile::remove(banco);
    SetProgramFolder(QString());
    return confirmadas == kRodadas + 1 && canceladas == kRodadas + 1 && dialogos.Pending() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The device's clock and the terminal's agree.
    FreezeClock(EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0, 0));
    QList<int> tamanhos { 1000, 100000, 1000000 };
    if (argc > 1)
        tamanhos = { QString::fromLatin1(argv[1]).toInt() };
    bool ok = true;
    for (int pedidos : tamanhos)
        ok = Roda(pedidos) && ok;
    return ok ? 0 : 1;
}
