// A register that stops dead during the CF-e's emission: the sale is closed by a second process
// of this test program that ends itself with _exit at a fault point (right after the device's
// 06000 answer, or right before the device is called); the program started again on the same
// database and the same device lists the order as pending, and its resend gives exactly one CF-e.
// The same process may also cancel its sale with F5 and stop while the cancellation is written;
// or run as another terminal, with its own device, on a server database.
#include "catalog/uDmProdutos.h"
#include "checkout/uCancelamentoVenda.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmLiberacao.h"
#include "checkout/uFrmNFCePendente.h"
#include "fiscal/xml/dfeAuxiliar.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Format.h"
#include "tests/checkout/DemoServidoSupport.h"
#include "tests/support/DiscoPequenoTeste.h"
#include "tests/support/LinhaPresaTeste.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// "resposta", "envio" or "transacao": the child's fault point
const char* const kModo = "TIVENCO_TESTE_QUEDA";
const char* const kPasta = "TIVENCO_TESTE_QUEDA_PASTA"; // the program folder shared with the parent
constexpr int kSaidaResposta = 3;
constexpr int kSaidaEnvio = 4;
constexpr int kSaidaTransacao = 5;
constexpr int kSaidaAleatoria = 6; // killed by the timer
constexpr int kSaidaCompleta = 7; // the closing ended before the timer
constexpr int kSaidaFalhou = 8; // a check of the child failed before its end
// "aleatorio": microseconds after F4 at which the child kills itself
const char* const kAtraso = "TIVENCO_TESTE_QUEDA_ATRASO_US";
// When set: the session the child's first draw is forced to
const char* const kSessaoForcada = "TIVENCO_TESTE_QUEDA_SESSAO";
// When set: the terminal the child is
const char* const kCaixa = "TIVENCO_TESTE_QUEDA_CAIXA";
// When set: the folder of the device put in place of the child's once its sale screen is open
const char* const kTrocaSAT = "TIVENCO_TESTE_QUEDA_TROCA_SAT";
// When set: the child sells nothing, its F5 cancels the device's last sale as it stands
const char* const kSoF5 = "TIVENCO_TESTE_QUEDA_SO_F5";
// "disco-cheio": the folder whose disk another process fills once the sale's command starts
const char* const kEnche = "TIVENCO_TESTE_QUEDA_ENCHE";

std::unique_ptr<TFrmEmiCupom> AbreTela()
{
    auto tela = std::make_unique<TFrmEmiCupom>();
    tela->TimerItens->stop();
    tela->PausaFilaMs = 0;
    tela->FormShow();
    tela->TimerItens->stop();
    return tela;
}

// F4 paid in cash with that amount; depois, when given, answers the window that opens next.
void Fecha(TFrmEmiCupom& tela, const QString& valor, TModalDriver::TAction depois = {})
{
    TModalDriver driver;
    driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
    driver.OnNext<TFrmValorFormaPag>([valor](TFrmValorFormaPag* v) {
        v->EdtValor->setText(valor);
        v->BtnConfirmar->click();
    });
    if (depois)
        driver.OnNextModal(depois);
    tela.ActFechamentoCupomExecute();
}

// F5 released by the demo's ADMIN.
void F5Liberado(TFrmEmiCupom& tela)
{
    TModalDriver driver;
    driver.OnNext<TFrmLiberacao>([](TFrmLiberacao* f) {
        f->EdtUsuario->setText(QStringLiteral("ADMIN"));
        f->EdtSenha->setText(QStringLiteral("719"));
        f->EdtSenhaEnter();
    });
    tela.ActCancelarCupomExecute();
}

} // namespace

// The second process: a sale of one bag of sugar, closed with F4; the process ends at the fault
// point. Skipped unless the parent starts it.
TEST(QuedaVendaProcesso, FechaEParaNoPontoDeFalha)
{
    const QByteArray modo = qgetenv(kModo);
    if (modo.isEmpty())
        GTEST_SKIP() << "started by the register-crash tests only";
    SetProgramFolder(qEnvironmentVariable(kPasta));
    FreezeClock(EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0, 0));
    TScriptedDialogs dialogos;
    std::unique_ptr<TModulosDados> modulos;
    VendaDemoTeste::IniciaModulosDemonstracao(modulos);
    if (qEnvironmentVariableIsSet(kCaixa))
        DmPelgrum->PAFECF->gCaixa = qEnvironmentVariable(kCaixa);
    gTipoDocFiscal = 2;
    std::unique_ptr<TFrmEmiCupom> tela = AbreTela();
    if (qEnvironmentVariableIsSet(kSessaoForcada)) {
        // The sale's draw (after the device's status, the first of F4) lands on that session; the
        // rule then judges it as any draw.
        TFscSAT* sat = DmFsc->FscSAT1;
        sat->OnGetNumeroSessao
            = [regra = sat->OnGetNumeroSessao, forcada = qEnvironmentVariableIntValue(kSessaoForcada), sorteio = 0](
                  int& n) mutable {
                  if (++sorteio == 2)
                      n = forcada;
                  if (regra)
                      regra(n);
              };
    }
    const bool soF5 = qEnvironmentVariableIsSet(kSoF5);
    if (!soF5) {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        tela->ActIncluirCupomExecute();
        tela->EdtProduto->setText(QStringLiteral("7891234000033"));
        tela->EdtProdutoExit();
        tela->TimerItensTimer();
    }
    // Another device swapped in while the program runs, after the opening read the first one.
    if (qEnvironmentVariableIsSet(kTrocaSAT))
        qputenv("TIVENCO_SATSIM_DIR", qgetenv(kTrocaSAT));
    // The fault points, on the component's log: the line that starts the sale's command (the
    // session already on the order) and the line of the device's answer.
    QElapsedTimer relogio;
    qint64 chamadaUs = -1; // when the sale's command reached the device, from F4
    DmFsc->FscSAT1->OnGravarLog = [modo, &relogio, &chamadaUs](const QString& linha, bool&) {
        if (chamadaUs < 0 && relogio.isValid() && linha.contains(QLatin1String("Comando: EnviarDadosVenda")))
            chamadaUs = relogio.nsecsElapsed() / 1000;
        if (modo == "envio" && linha.contains(QLatin1String("Comando: EnviarDadosVenda")))
            _exit(kSaidaEnvio);
        if (modo == "disco-cheio" && linha.contains(QLatin1String("Comando: EnviarDadosVenda")))
            TDiscoPequeno::EnchePasta(qEnvironmentVariable(kEnche));
        if (modo == "resposta" && linha.contains(QLatin1String("Resposta:"))
            && linha.contains(QLatin1String("|06000|")))
            _exit(kSaidaResposta);
    };
    // Inside the one transaction after the answer: the till's credit is being saved, after the
    // key, the stored answer, the confirmation and the stock movement.
    DmPelgrum->CdsCaixaMov->AfterPost = [modo](TDataSet*) {
        if (modo == "transacao")
            _exit(kSaidaTransacao);
    };
    if (modo == "aleatorio") {
        // A kill at any moment of the closing, as a power cut or the operator's task manager.
        const unsigned long atraso = qEnvironmentVariable(kAtraso).toULong();
        std::thread([atraso] {
            std::this_thread::sleep_for(std::chrono::microseconds(atraso));
            _exit(kSaidaAleatoria);
        }).detach();
    }
    if (modo == "disco-cheio")
        dialogos.ExpectContaining(mtWarning,
            QStringLiteral("mas a venda do pedido %1 não foi gravada: o disco da pasta de dados \"%2\" está cheio. "
                           "Libere espaço nele (apague arquivos que não sejam do sistema ou amplie o disco).\r\nO "
                           "CF-e é válido: não registre a venda de novo. Finalize-a pela opção de pendentes, que a "
                           "grava com este mesmo CF-e.")
                .arg(DmPelgrum->CdsPedidosID->AsInteger())
                .arg(qEnvironmentVariable(kEnche)));
    relogio.start();
    if (!soF5)
        Fecha(*tela, QStringLiteral("4,59"));
    if (modo.startsWith("cancela-")) {
        // F5 on the sale just issued, which the component still holds; the fault points are the
        // device's 07000 answer, and inside the transaction after the answer the stock return
        // and the till's debit, once the order's state is written.
        DmFsc->FscSAT1->OnGravarLog = [modo](const QString& linha, bool&) {
            if (modo == "cancela-resposta" && linha.contains(QLatin1String("Resposta:"))
                && linha.contains(QLatin1String("|07000|")))
                _exit(kSaidaResposta);
        };
        DmProdutos->CdsMovimentoEst->AfterPost = [modo](TDataSet*) {
            if (modo == "cancela-estoque")
                _exit(kSaidaTransacao);
        };
        DmPelgrum->CdsCaixaMov->AfterPost = [modo](TDataSet*) {
            if (modo == "cancela-transacao")
                _exit(kSaidaTransacao);
        };
        dialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
        if (modo == "cancela-aleatorio") {
            // A kill at any moment of F5, from the release on.
            const unsigned long atraso = qEnvironmentVariable(kAtraso).toULong();
            std::thread([atraso] {
                std::this_thread::sleep_for(std::chrono::microseconds(atraso));
                _exit(kSaidaAleatoria);
            }).detach();
        }
        QElapsedTimer duracaoF5;
        duracaoF5.start();
        F5Liberado(*tela);
        if (modo == "cancela-medida") {
            QFile duracao(qEnvironmentVariable(kPasta) + QStringLiteral("/duracao_cancelamento"));
            if (duracao.open(QIODevice::WriteOnly | QIODevice::Truncate))
                duracao.write(QByteArray::number(duracaoF5.nsecsElapsed() / 1000));
            duracao.close();
        }
        const bool completo = modo == "cancela-completo" || modo == "cancela-medida" || modo == "cancela-aleatorio";
        _exit(::testing::Test::HasFailure() ? kSaidaFalhou : completo ? kSaidaCompleta : 1);
    }
    if (modo == "disco-cheio") {
        EXPECT_EQ(dialogos.Pending(), 0);
        _exit(::testing::Test::HasFailure() ? kSaidaFalhou : kSaidaCompleta);
    }
    if (modo == "aleatorio" || modo == "medida") {
        QFile duracao(qEnvironmentVariable(kPasta) + QStringLiteral("/duracao_fechamento"));
        if (duracao.open(QIODevice::WriteOnly | QIODevice::Truncate))
            duracao.write(QByteArray::number(relogio.nsecsElapsed() / 1000) + ' ' + QByteArray::number(chamadaUs));
        duracao.close();
        _exit(::testing::Test::HasFailure() ? kSaidaFalhou : kSaidaCompleta);
    }
    ADD_FAILURE() << "the closing ended without reaching the fault point";
}

namespace {

class QuedaVenda : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        IniciaModulos();
        AbreCaixa();
        // The embedded engine lets one process at a time open the file.
        FModulos.reset();
    }

    void TearDown() override
    {
        Tela.reset();
        VendaDemoTeste::TearDown();
    }

    // The sugar's stock: the product's own figure and the company's stock row.
    QList<double> EstoqueAcucar()
    {
        return { Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(),
            Valor("select QUANTIDADE from ESTOQUE where IDPRODUTO = 3 and IDEMPRESA = 1").toDouble() };
    }

    // The program's device: the test's first one, or the second one of the folder.
    void UsaSegundoDispositivo(const QTemporaryDir& pasta, bool sim)
    {
        qputenv("TIVENCO_SATSIM_DIR", (sim ? pasta.path() : FDispositivo.Pasta()).toUtf8());
    }

    // A second simulated device of its own serial (a part of every key it issues) in the folder,
    // activated for the demo company; the program goes on with the first one.
    void AtivaSegundoDispositivo(const QTemporaryDir& pasta)
    {
        QFile controle(pasta.filePath(QStringLiteral("controle")));
        ASSERT_TRUE(controle.open(QIODevice::WriteOnly));
        controle.write("relogio=20261212100000\ncNF=123456\nnserieSAT=900004020\n");
        controle.close();
        UsaSegundoDispositivo(pasta, true);
        {
            TSQLConnection c;
            c.Params.Database = FBanco;
            c.Params.User_Name = QStringLiteral("SYSDBA");
            c.Open();
            AtivaSATDemonstracao(c);
        }
        UsaSegundoDispositivo(pasta, false);
    }

    // The second process closes a sale and stops at the fault point.
    void VendeEPara(const char* modo, int saida, qint64 atrasoUs = 0)
    {
        QProcess filho;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kModo), QLatin1String(modo));
        env.insert(QLatin1String(kPasta), FPasta);
        env.insert(QLatin1String(kAtraso), QString::number(atrasoUs));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (FSessaoForcada > 0)
            env.insert(QLatin1String(kSessaoForcada), QString::number(FSessaoForcada));
        if (!FCaixaFilho.isEmpty())
            env.insert(QLatin1String(kCaixa), FCaixaFilho);
        if (!FDispositivoFilho.isEmpty())
            env.insert(QStringLiteral("TIVENCO_SATSIM_DIR"), FDispositivoFilho);
        if (!FTrocaSATFilho.isEmpty())
            env.insert(QLatin1String(kTrocaSAT), FTrocaSATFilho);
        if (FSoF5Filho)
            env.insert(QLatin1String(kSoF5), QStringLiteral("1"));
        if (!FEnchePasta.isEmpty())
            env.insert(QLatin1String(kEnche), FEnchePasta);
        filho.setProcessEnvironment(env);
        filho.setProcessChannelMode(QProcess::MergedChannels);
        filho.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=QuedaVendaProcesso.FechaEParaNoPontoDeFalha") });
        const bool terminou = filho.waitForFinished(120000);
        // Kept whole: a later check that fails shows what the child printed (its own failures).
        FSaidaFilho = QString::fromLocal8Bit(filho.readAll());
        ASSERT_TRUE(terminou) << FSaidaFilho.toStdString();
        ASSERT_EQ(filho.exitStatus(), QProcess::NormalExit) << FSaidaFilho.toStdString();
        if (saida != 0)
            ASSERT_EQ(filho.exitCode(), saida) << FSaidaFilho.toStdString();
        else
            ASSERT_TRUE(filho.exitCode() == kSaidaAleatoria || filho.exitCode() == kSaidaCompleta)
                << filho.exitCode() << FSaidaFilho.toStdString();
    }

    // For a failure after a random kill: when the child died and what it printed but the platform's
    // own notices.
    std::string SaidaDoFilho(qint64 atrasoUs) const
    {
        QStringList linhas;
        for (const QString& linha : FSaidaFilho.split(QLatin1Char('\n')))
            if (!linha.contains(QLatin1String("propagateSizeHints")) && !linha.contains(QLatin1String("XDG_RUNTIME")))
                linhas << linha;
        return QStringLiteral("child killed %1 us in; its output:\n%2")
            .arg(atrasoUs)
            .arg(linhas.join(QLatin1Char('\n')).right(4000))
            .toStdString();
    }

    // The program again (as that terminal): the pending list, the order picked and closed again
    // with F4.
    int Reenvia(const QString& terminal = QStringLiteral("001"), TModalDriver::TAction depois = {})
    {
        IniciaModulos();
        DmPelgrum->PAFECF->gCaixa = terminal;
        const int pedido = Valor("select max(ID) from PEDIDO").toInt();
        {
            TFrmNFCePendente lista;
            lista.AbreLista();
            EXPECT_EQ(Coluna(lista.CdsLista, QStringLiteral("ID")), QStringList { QString::number(pedido) });
        }
        Tela = AbreTela();
        {
            TModalDriver driver;
            driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) { l->EscolheLinha(); });
            Tela->ReenviarPendentes1->trigger();
        }
        EXPECT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), pedido);
        Fecha(*Tela, QStringLiteral("4,59"), std::move(depois));
        return pedido;
    }

    static QStringList Coluna(TClientDataSet* cds, const QString& campo)
    {
        QStringList valores;
        for (cds->First(); !cds->Eof(); cds->Next())
            valores << cds->FieldByName(campo)->AsString();
        return valores;
    }

    QString DoPedido(int pedido, const char* coluna)
    {
        return Valor(QStringLiteral("select %1 from PEDIDO where ID = %2").arg(QLatin1String(coluna)).arg(pedido))
            .toString();
    }

    // The sale screen here with a sale of one bag of sugar open.
    void AbreVendaAcucar()
    {
        Tela = AbreTela();
        {
            TModalDriver driver;
            driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
            Tela->ActIncluirCupomExecute();
        }
        Tela->EdtProduto->setText(QStringLiteral("7891234000033"));
        Tela->EdtProdutoExit();
        Tela->TimerItensTimer();
    }

    // The cancellations the device issued, from its own record of sessions.
    int CancelamentosNoDispositivo() const
    {
        int n = 0;
        for (const QByteArray& linha : FDispositivo.Ler(QStringLiteral("sessoes")).split('\n'))
            n += linha.split('\t').value(1).split('|').value(1) == "07000";
        return n;
    }

    // The sales' keys the device's cancellations name, from its own record of sessions.
    QStringList ChavesCanceladasNoDispositivo() const
    {
        QStringList chaves;
        static const QRegularExpression chCanc(QStringLiteral("chCanc=\"CFe([0-9]{44})\""));
        for (const QByteArray& linha : FDispositivo.Ler(QStringLiteral("sessoes")).split('\n')) {
            const QList<QByteArray> campos = linha.split('\t').value(1).split('|');
            if (campos.value(1) != "07000" || campos.value(0) != linha.split('\t').value(0))
                continue;
            const QRegularExpressionMatch m = chCanc.match(QString::fromUtf8(QByteArray::fromBase64(campos.value(6))));
            chaves << (m.hasMatch() ? m.captured(1) : QString());
        }
        return chaves;
    }

    // Every sale and every cancellation of the device's record on exactly one order; each
    // cancellation on an order the books hold as cancelled.
    void CadaDocumentoEmUmPedido()
    {
        CadaVendaDoDispositivoEmUmPedido(FDispositivo.Ler(QStringLiteral("sessoes")));
        for (const QByteArray& linha : FDispositivo.Ler(QStringLiteral("sessoes")).split('\n')) {
            const QList<QByteArray> campos = linha.split('\t').value(1).split('|');
            if (campos.value(1) != "07000")
                continue;
            const QString chave = QString::fromLatin1(campos.value(8)).mid(3);
            EXPECT_EQ(Valor(QStringLiteral("select count(*) from PEDIDO where CHAVE_CANC = '%1' and CANCELADO = 'S'")
                                .arg(chave))
                          .toInt(),
                1)
                << chave.toStdString();
        }
    }

    // The order's cancellation recorded whole: the device's key and session, its XML, the request
    // gone, the bag of sugar back in stock and nothing of the sale left in the till.
    void ConfereCancelado(int pedido, double estoque)
    {
        EXPECT_EQ(DoPedido(pedido, "CANCELADO"), "S");
        EXPECT_EQ(DoPedido(pedido, "IDUSUARIOCANC"), "1");
        EXPECT_TRUE(DoPedido(pedido, "CANC_PENDENTE").isEmpty());
        const QString chaveCanc = DoPedido(pedido, "CHAVE_CANC");
        EXPECT_EQ(chaveCanc.size(), 44);
        EXPECT_EQ(
            Valor(QStringLiteral("select count(*) from NFE_XML where CHAVE_NFE = '%1'").arg(chaveCanc)).toInt(), 1);
        EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoque);
        EXPECT_NEAR(Valor(QStringLiteral("select sum(case when DC = 'D' then -VALOR else VALOR end) from CAIXA_MOV "
                                         "where IDPEDIDO = %1")
                              .arg(pedido))
                        .toDouble(),
            0, 0.001);
        EXPECT_EQ(Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1 and DC = 'D'").arg(pedido))
                      .toInt(),
            1);
    }

    void F5()
    {
        RunGuarded([this] { F5Liberado(*Tela); });
    }

    // The next sale rung up on the screen as the cashier does after a restart: F2, a bag of rice,
    // one of beans and one of sugar (37,98), F4 paid with 40,00. The order it went on.
    int ProximaVenda()
    {
        {
            TModalDriver driver;
            driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
            Tela->ActIncluirCupomExecute();
        }
        for (const char* ean : { "7891234000019", "7891234000026", "7891234000033" }) {
            Tela->EdtProduto->setText(QString::fromLatin1(ean));
            Tela->EdtProdutoExit();
            Tela->TimerItensTimer();
        }
        const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
        Fecha(*Tela, QStringLiteral("40,00"));
        return pedido;
    }

    QList<double> EstoquesDaVenda()
    {
        QList<double> estoques;
        for (int produto : { 1, 2, 3 })
            estoques << Valor(QStringLiteral("select ESTOQUE from PRODUTOS where ID = %1").arg(produto)).toDouble();
        return estoques;
    }

    // The sale rung up after the cancellation stands whole on an order of its own: confirmed with
    // a CF-e the device issued for it, its three items, each product's stock one down and the till
    // credited with its total. The cancelled order keeps its one item and its total; every sold
    // item is on an order that holds its document, and every document of the device is on one
    // order, by the device's own record.
    void ConfereProximaVenda(int venda, int cancelado, const QList<double>& estoquesAntes)
    {
        EXPECT_GT(venda, cancelado);
        EXPECT_EQ(DoPedido(venda, "CONFIRMADA"), "S");
        EXPECT_EQ(DoPedido(venda, "CANCELADO"), "N");
        const QString chave = DoPedido(venda, "CHAVE_NFE");
        EXPECT_EQ(chave.size(), 44);
        EXPECT_TRUE(FDispositivo.Ler(QStringLiteral("sessoes")).contains("|06000|")) << "the device issued no sale";
        EXPECT_TRUE(FDispositivo.Ler(QStringLiteral("sessoes")).contains("|CFe" + chave.toUtf8() + "|"));
        EXPECT_EQ(Valor(QStringLiteral("select count(*) from PEDIDO_ITENS where IDPEDIDO = %1").arg(venda)).toInt(), 3);
        EXPECT_NEAR(DoPedido(venda, "VALOR_TOTAL").toDouble(), 37.98, 0.001);
        EXPECT_NEAR(Valor(QStringLiteral("select coalesce(sum(case when DC = 'D' then -VALOR else VALOR end), 0) "
                                         "from CAIXA_MOV where IDPEDIDO = %1")
                              .arg(venda))
                        .toDouble(),
            37.98, 0.001);
        const QList<double> estoques = EstoquesDaVenda();
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(estoques.value(i), estoquesAntes.value(i) - 1) << "product " << i + 1;
        EXPECT_EQ(DoPedido(cancelado, "CANCELADO"), "S");
        EXPECT_EQ(
            Valor(QStringLiteral("select count(*) from PEDIDO_ITENS where IDPEDIDO = %1").arg(cancelado)).toInt(), 1);
        EXPECT_NEAR(DoPedido(cancelado, "VALOR_TOTAL").toDouble(), 4.59, 0.001);
        CadaItemVendidoComDocumento();
        CadaDocumentoEmUmPedido();
    }

    // No item stands on an order that is neither cancelled nor holding its document.
    void CadaItemVendidoComDocumento()
    {
        EXPECT_EQ(Valor("select count(*) from PEDIDO_ITENS i join PEDIDO p on p.ID = i.IDPEDIDO "
                        "where p.CANCELADO is distinct from 'S' and coalesce(trim(p.CHAVE_NFE), '') = ''")
                      .toInt(),
            0);
    }

    // The sales keys of a device's own record of sessions.
    static QStringList ChavesDasVendas(const QByteArray& sessoes)
    {
        QStringList chaves;
        for (const QByteArray& linha : sessoes.split('\n')) {
            const QList<QByteArray> resposta = linha.split('\t').value(1).split('|');
            if (resposta.value(1) == "06000" && resposta.value(0) == linha.split('\t').value(0))
                chaves << QString::fromLatin1(resposta.value(8)).mid(3);
        }
        return chaves;
    }

    // Every order that holds items and is not cancelled holds a key one of the devices issued for
    // a sale: no goods went out without their own document.
    void CadaItemEmPedidoComDocumento(const QStringList& chavesDosDispositivos)
    {
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(QStringLiteral("select p.ID, coalesce(trim(p.CHAVE_NFE), ''), p.CONFIRMADA from PEDIDO p "
                                       "where p.CANCELADO is distinct from 'S' and exists (select 1 from "
                                       "PEDIDO_ITENS i where i.IDPEDIDO = p.ID and i.CANCELADO = 'N')"));
        for (q.Open(); !q.Eof(); q.Next()) {
            SCOPED_TRACE(q.Fields(0)->AsInteger());
            EXPECT_EQ(q.Fields(2)->AsString(), "S");
            EXPECT_TRUE(chavesDosDispositivos.contains(q.Fields(1)->AsString()))
                << q.Fields(1)->AsString().toStdString();
        }
    }

    // Whether the device's counter is past every CF-e number its record of sessions holds.
    bool NumeroSemRegistroNoDispositivo() const
    {
        int contador = 0;
        for (const QByteArray& linha : FDispositivo.Ler(QStringLiteral("estado")).split('\n'))
            if (linha.startsWith("ultimoCFe="))
                contador = linha.mid(10).toInt();
        int registrado = 0;
        static const QRegularExpression chave(QStringLiteral("CFe([0-9]{44})"));
        const QString sessoes = QString::fromLatin1(FDispositivo.Ler(QStringLiteral("sessoes")));
        for (auto it = chave.globalMatch(sessoes); it.hasNext();)
            registrado = std::max(registrado, it.next().captured(1).mid(31, 6).toInt());
        return contador > registrado;
    }

    // A thousand sales after sale 1, as the database and the device keep them: numbered on from
    // sale 1's CF-e (same device, same sale), each under its own session.
    void MilVendas(const QString& chave1, int sessao1)
    {
        const int numero1 = chave1.mid(31, 6).toInt();
        QByteArray sessoes;
        TScopedTransaction transacao(*gConexao);
        TSQLQuery ins;
        ins.SetSQLConnection(gConexao);
        ins.SQL().SetText(
            QStringLiteral("insert into PEDIDO (ID, CAIXA, CONFIRMADA, CANCELADO, NUMEROSESSAO, "
                           "CHAVE_NFE) values (gen_id(PEDIDO_ID, 1), '001', 'S', 'N', :pSessao, :pChave)"));
        for (int i = 1; i <= 1000; ++i) {
            const int sessao = 700000 + i == sessao1 ? 800000 + i : 700000 + i;
            QString chave
                = chave1.left(31) + QStringLiteral("%1").arg(numero1 + i, 6, 10, QLatin1Char('0')) + chave1.mid(37, 6);
            int digito = 0;
            ASSERT_TRUE(DigitoChaveAcesso(digito, chave));
            chave += QString::number(digito);
            ins.ParamByName(QStringLiteral("pSessao"))->SetAsInteger(sessao);
            ins.ParamByName(QStringLiteral("pChave"))->SetAsString(chave);
            ins.ExecSQL();
            sessoes += QStringLiteral("%1\t%1|06000|0000|Emitido com sucesso||||20261212100000|CFe%2|4.59||\n")
                           .arg(sessao)
                           .arg(chave)
                           .toLatin1();
        }
        transacao.Commit();
        QFile registro(FDispositivo.Arquivo(QStringLiteral("sessoes")));
        ASSERT_TRUE(registro.open(QIODevice::Append));
        registro.write(sessoes);
        registro.close();
        QByteArray estado = FDispositivo.Ler(QStringLiteral("estado"));
        estado.replace("ultimoCFe=" + QByteArray::number(numero1) + "\n",
            "ultimoCFe=" + QByteArray::number(numero1 + 1000) + "\n");
        QFile arquivo(FDispositivo.Arquivo(QStringLiteral("estado")));
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        arquivo.write(estado);
    }
    // F5's draw of the cancellation's session (the one after the device's status, the first draw
    // of F5) lands on that session; pelaRegra: judged then by the session rule, as any draw.
    void ForcaSessaoDoCancelamento(int sessao, bool pelaRegra)
    {
        TFscSAT* sat = DmFsc->FscSAT1;
        sat->OnGetNumeroSessao = [regra = sat->OnGetNumeroSessao, sessao, pelaRegra, sorteio = 0](int& n) mutable {
            if (++sorteio == 2) {
                n = sessao;
                if (!pelaRegra)
                    return;
            }
            regra(n);
        };
    }

    // A bag of sugar rung up and closed on the screen already open, as the cashier's next sale.
    int VendeNaTela()
    {
        {
            TModalDriver driver;
            driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
            Tela->ActIncluirCupomExecute();
        }
        Tela->EdtProduto->setText(QStringLiteral("7891234000033"));
        Tela->EdtProdutoExit();
        Tela->TimerItensTimer();
        const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
        Fecha(*Tela, QStringLiteral("4,59"));
        return pedido;
    }

    // The keys of the device's cancellations, from its own record of sessions.
    QStringList ChavesDosCancelamentosNoDispositivo() const
    {
        QStringList chaves;
        for (const QByteArray& linha : FDispositivo.Ler(QStringLiteral("sessoes")).split('\n')) {
            const QList<QByteArray> campos = linha.split('\t').value(1).split('|');
            if (campos.value(1) == "07000" && campos.value(0) == linha.split('\t').value(0))
                chaves << QString::fromLatin1(campos.value(8)).mid(3);
        }
        return chaves;
    }

    // What F5's question says of a bag of sugar sold on terminal 001 under that key (its second
    // and third lines).
    static QString SugarNaPergunta(int pedido, const QString& chave, const QString& caixa = QStringLiteral("001"))
    {
        return QStringLiteral("CF-e %1 do SAT de série %2 (chave %3)\r\nPedido %4 do caixa %5, total R$ 4,59, "
                              "emitido em 12/12/2026 10:00:00.")
            .arg(chave.mid(31, 6).toInt())
            .arg(chave.mid(22, 9), chave)
            .arg(pedido)
            .arg(caixa);
    }

    std::unique_ptr<TFrmEmiCupom> Tela;
    int FSessaoForcada = 0; // the child's first draw
    QString FSaidaFilho; // what the last child printed
    QString FCaixaFilho; // the child's terminal
    QString FDispositivoFilho; // the child's device folder
    QString FTrocaSATFilho; // the device swapped in once the child's sale screen is open
    bool FSoF5Filho = false; // the child only presses F5
    QString FEnchePasta; // the folder the child's sale fills
};

} // namespace

TEST_F(QuedaVenda, StoppedAfterTheDevicesAnswerTheResendRecoversTheSameCFe)
{
    VendeEPara("resposta", kSaidaResposta);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    const int pedido = Reenvia();
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    const QString chave = DoPedido(pedido, "CHAVE_NFE");
    ASSERT_EQ(chave.size(), 44);
    // The key the device issued in the first run, read from its own record of that session.
    const QByteArray sessoes = FDispositivo.Ler(QStringLiteral("sessoes"));
    EXPECT_TRUE(sessoes.contains(DoPedido(pedido, "NUMEROSESSAO").toUtf8() + "\t"));
    EXPECT_TRUE(sessoes.contains("|CFe" + chave.toUtf8() + "|"));
    EXPECT_EQ(FDispositivo.Ler(QStringLiteral("log")).count("EnviarDadosVenda sessao"), 1);
    TFrmNFCePendente lista;
    lista.AbreLista();
    EXPECT_TRUE(lista.CdsLista->IsEmpty());
}

// Killed inside the transaction that follows the answer: none of its rows stand, only the session
// committed before the device was called; F4 finishes the sale with the one CF-e, every row once.
TEST_F(QuedaVenda, StoppedInsideTheTransactionAfterTheAnswerLeavesNoneOfItsRows)
{
    VendeEPara("transacao", kSaidaTransacao);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    IniciaModulos();
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    const QString sessao = DoPedido(pedido, "NUMEROSESSAO");
    EXPECT_GT(sessao.toInt(), 0);
    struct Contagem {
        const char* Sql;
        int DepoisDaQueda, DepoisDoF4;
    };
    const QString id = QString::number(pedido);
    const Contagem contagens[] = {
        { "select count(*) from PEDIDO where ID = %1 and CHAVE_NFE is not null", 0, 1 },
        { "select count(*) from PEDIDO where ID = %1 and CONFIRMADA = 'S'", 0, 1 },
        { "select count(*) from NFE_XML", 0, 1 },
        { "select count(*) from MOVIMENTO_EST where IDPRODUTO = 3", 0, 1 },
        { "select count(*) from CAIXA_MOV where IDPEDIDO = %1", 0, 1 },
    };
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    for (const Contagem& c : contagens) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(Valor(QString::fromLatin1(c.Sql).replace(QStringLiteral("%1"), id)).toInt(), c.DepoisDaQueda);
    }
    FModulos.reset();

    EXPECT_EQ(Reenvia(), pedido);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(FDispositivo.Ler(QStringLiteral("log")).count("EnviarDadosVenda sessao"), 1);
    EXPECT_EQ(DoPedido(pedido, "NUMEROSESSAO"), sessao);
    for (const Contagem& c : contagens) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(Valor(QString::fromLatin1(c.Sql).replace(QStringLiteral("%1"), id)).toInt(), c.DepoisDoF4);
    }
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoque - 1);
    TFrmNFCePendente lista;
    lista.AbreLista();
    EXPECT_TRUE(lista.CdsLista->IsEmpty());
}

TEST_F(QuedaVenda, StoppedBeforeTheDeviceWasCalledTheResendIssuesOnce)
{
    VendeEPara("envio", kSaidaEnvio);
    EXPECT_EQ(VendasNoDispositivo(), 0);
    const int pedido = Reenvia();
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    EXPECT_EQ(DoPedido(pedido, "CHAVE_NFE").size(), 44);
    EXPECT_EQ(FDispositivo.Ler(QStringLiteral("log")).count("EnviarDadosVenda sessao"), 1);
}

TEST_F(QuedaVenda, RefusedSaleResentFromThePendingListIsIssuedOnce)
{
    IniciaModulos();
    AbreVendaAcucar();
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\nforcar.EnviarDadosVenda=06098\n");
    FDialogos.ExpectContaining(mtCustom, "Messagem do retorno: ");
    QString barra;
    Fecha(*Tela, QStringLiteral("4,59"), [&barra](QWidget* w) {
        barra = w->findChild<QLabel*>(QStringLiteral("PnMensagem"))->text();
        qobject_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(barra, QString::fromUtf8("Erro ao emitir o SAT. Use a opção de pendentes!"));
    EXPECT_EQ(VendasNoDispositivo(), 0);
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\n");
    Tela.reset();
    FModulos.reset();

    const int pedido = Reenvia();
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    EXPECT_EQ(DoPedido(pedido, "CHAVE_NFE").size(), 44);
}

// Kills at random moments of the closing, each followed by a restart that finishes the pending
// sale: after every one, every CF-e the device issued is on exactly one order, no confirmed order
// lacks its key, stock movement or till credit, and the stock is the sum of the confirmed sales.
TEST_F(QuedaVenda, RandomKillsNeitherLoseNorDoubleASale)
{
    VendeEPara("medida", kSaidaCompleta);
    QFile arquivo(FPasta + QStringLiteral("/duracao_fechamento"));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const QList<QByteArray> medida = arquivo.readAll().split(' ');
    arquivo.close();
    const qint64 duracao = medida.value(0).toLongLong();
    const qint64 chamada = medida.value(1).toLongLong();
    ASSERT_GT(duracao, 0);
    ASSERT_GT(chamada, 0);

    IniciaModulos();
    const double estoqueInicial = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble()
        + Valor("select count(*) from PEDIDO where CONFIRMADA = 'S'").toInt();
    FModulos.reset();

    auto confere = [&](int volta) {
        SCOPED_TRACE(volta);
        const int confirmados = Valor("select count(*) from PEDIDO where CONFIRMADA = 'S'").toInt();
        EXPECT_EQ(
            Valor("select count(*) from PEDIDO where CONFIRMADA = 'S' and coalesce(CHAVE_NFE, '') = ''").toInt(), 0);
        EXPECT_EQ(Valor("select count(*) from PEDIDO where CONFIRMADA is distinct from 'S'").toInt(), 0);
        EXPECT_EQ(VendasNoDispositivo(), confirmados);
        for (const QByteArray& linha : FDispositivo.Ler(QStringLiteral("sessoes")).split('\n')) {
            const QList<QByteArray> campos = linha.split('\t').value(1).split('|');
            if (campos.value(1) != "06000")
                continue;
            const QString chave = QString::fromLatin1(campos.value(8)).mid(3);
            EXPECT_EQ(Valor(QStringLiteral("select count(*) from PEDIDO where CHAVE_NFE = '%1'").arg(chave)).toInt(), 1)
                << chave.toStdString();
        }
        EXPECT_EQ(Valor("select count(*) from MOVIMENTO_EST where IDPRODUTO = 3").toInt(), confirmados);
        EXPECT_EQ(Valor("select count(*) from CAIXA_MOV where IDPEDIDO is not null").toInt(), confirmados);
        EXPECT_EQ(
            Valor("select count(distinct IDPEDIDO) from CAIXA_MOV where IDPEDIDO is not null").toInt(), confirmados);
        EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoqueInicial - confirmados);
    };

    // Where the kills landed: the order's state found by the restart.
    QMap<QString, int> onde;
    QRandomGenerator sorteio(20261213);
    constexpr int kQuedas = 40;
    for (int volta = 0; volta < kQuedas && !HasFatalFailure(); ++volta) {
        // Every other kill aimed at the 20 ms after the device was called, where the answer is
        // being taken in; the others anywhere in the closing.
        const qint64 atraso = volta % 2 ? chamada + qint64(sorteio.bounded(20000))
                                        : qint64(sorteio.bounded(quint64(duracao + duracao / 5 + 1)));
        VendeEPara("aleatorio", 0, atraso);
        SCOPED_TRACE(SaidaDoFilho(atraso));
        IniciaModulos();
        const int pedido = Valor("select max(ID) from PEDIDO").toInt();
        const bool confirmado = DoPedido(pedido, "CONFIRMADA") == QLatin1String("S");
        const bool comSessao = DoPedido(pedido, "NUMEROSESSAO").toInt() > 0;
        onde[confirmado     ? QStringLiteral("concluída")
                : comSessao ? QStringLiteral("pendente com sessão")
                            : QStringLiteral("pendente sem sessão")]++;
        if (!confirmado) {
            FModulos.reset();
            EXPECT_EQ(Reenvia(), pedido);
            Tela.reset();
        }
        confere(volta);
        FModulos.reset();
    }
    QStringList resumo;
    for (auto it = onde.cbegin(); it != onde.cend(); ++it)
        resumo << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    RecordProperty("quedas", resumo.join(QStringLiteral("; ")).toStdString());
    std::cout << "closing " << duracao << " us, device called at " << chamada
              << " us; kills: " << resumo.join(QStringLiteral("; ")).toStdString() << "\n";
}

// Another terminal holds the stock row of the product being sold (ESTOQUE) and never lets it go:
// F4's record after the device's answer waits a bounded time, gives up whole and tells the cashier
// that the CF-e was issued and that the sale is finished from the pending list, never to ring it up
// again. Once the row is free, the pending list finishes the sale with that same CF-e.
TEST_F(QuedaVenda, AStockRowHeldElsewhereAtF4EndsInTimeAndThePendingListFinishesTheSale)
{
    IniciaModulos();
    const QList<double> antes = EstoqueAcucar();
    AbreVendaAcucar();
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    const int movimentos = Valor("select count(*) from MOVIMENTO_EST").toInt();
    TLinhaPresa presa(
        FBanco, QStringLiteral("update ESTOQUE set QUANTIDADE = QUANTIDADE where IDPRODUTO = 3 and IDEMPRESA = 1"));
    FDialogos.ExpectContaining(mtWarning,
        QStringLiteral("mas a venda do pedido %1 não foi gravada: outro terminal está gravando os mesmos registros e "
                       "não os liberou a tempo.\r\nO CF-e é válido: não registre a venda de novo. Finalize-a pela "
                       "opção de pendentes")
            .arg(pedido));
    Fecha(*Tela, QStringLiteral("4,59"));
    EXPECT_EQ(FDialogos.Pending(), 0);
    presa.Solta();
    // Issued once, and nothing of the record stands.
    ASSERT_EQ(VendasNoDispositivo(), 1);
    const QString chave = ChavesDasVendas(FDispositivo.Ler(QStringLiteral("sessoes"))).value(0);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "N");
    EXPECT_TRUE(DoPedido(pedido, "CHAVE_NFE").trimmed().isEmpty());
    EXPECT_EQ(EstoqueAcucar(), antes);
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1").arg(pedido)).toInt(), 0);
    EXPECT_EQ(Valor("select count(*) from MOVIMENTO_EST").toInt(), movimentos);
    Tela.reset();
    FModulos.reset();

    EXPECT_EQ(Reenvia(), pedido);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    EXPECT_EQ(DoPedido(pedido, "CHAVE_NFE"), chave);
    EXPECT_EQ(EstoqueAcucar(), (QList<double> { antes.value(0) - 1, antes.value(1) - 1 }));
    CadaItemVendidoComDocumento();
    CadaDocumentoEmUmPedido();
}

// Another terminal holds the order's row (PEDIDO) from the device's answer on, for about seven
// seconds: longer than one wait of the closing's record, shorter than all of them. The record
// meets the row held, runs again whole and finishes the sale once: one CF-e, the order confirmed
// with its key, the stock and the till moved once, and not a word to the cashier.
TEST_F(QuedaVenda, AnOrderRowHeldAWhileAtF4IsWaitedForAndTheSaleFinishedOnce)
{
    IniciaModulos();
    const QList<double> antes = EstoqueAcucar();
    AbreVendaAcucar();
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    const int movimentos = Valor("select count(*) from MOVIMENTO_EST").toInt();
    std::unique_ptr<TLinhaPresa> presa;
    std::thread solta;
    DmFsc->FscSAT1->OnGravarLog = [&](const QString& linha, bool&) {
        if (presa || !linha.contains(QLatin1String("Resposta:")) || !linha.contains(QLatin1String("|06000|")))
            return;
        presa = std::make_unique<TLinhaPresa>(
            FBanco, QStringLiteral("update PEDIDO set VALOR = VALOR where ID = %1").arg(pedido));
        solta = std::thread([p = presa.get()] {
            std::this_thread::sleep_for(std::chrono::seconds(7));
            p->Solta();
        });
    };
    Fecha(*Tela, QStringLiteral("4,59"));
    DmFsc->FscSAT1->OnGravarLog = nullptr;
    ASSERT_TRUE(solta.joinable());
    solta.join();
    presa.reset();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    const QString chave = ChavesDasVendas(FDispositivo.Ler(QStringLiteral("sessoes"))).value(0);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    EXPECT_EQ(DoPedido(pedido, "CHAVE_NFE"), chave);
    EXPECT_EQ(EstoqueAcucar(), (QList<double> { antes.value(0) - 1, antes.value(1) - 1 }));
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1").arg(pedido)).toInt(), 1);
    EXPECT_EQ(Valor("select count(*) from MOVIMENTO_EST").toInt(), movimentos + 1);
    CadaItemVendidoComDocumento();
    CadaDocumentoEmUmPedido();
}

// Another terminal holds the sold product's row (PRODUTOS) and never lets it go: F5's record of the
// device's cancellation, and then the sale screen's opening that settles the request, each wait a
// bounded time and give up whole with a message; the order stays a sale with its request. Once the
// row is free, the next opening records the cancellation whole, and the next sale gets its own
// order and CF-e.
TEST_F(QuedaVenda, AProductRowHeldElsewhereAtF5AndAtTheOpeningEndsInTimeAndTheRequestStays)
{
    IniciaModulos();
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    const auto naoGravado = [pedido] {
        return QStringLiteral("mas o cancelamento não foi gravado no pedido %1: Outro terminal está gravando os "
                              "mesmos registros e não os liberou a tempo")
            .arg(pedido);
    };
    const auto continuaVenda = [&] {
        EXPECT_EQ(DoPedido(pedido, "CANCELADO"), "N");
        EXPECT_FALSE(DoPedido(pedido, "CANC_PENDENTE").isEmpty());
        EXPECT_TRUE(DoPedido(pedido, "CHAVE_CANC").trimmed().isEmpty());
        EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoque - 1);
        EXPECT_EQ(Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1 and DC = 'D'").arg(pedido))
                      .toInt(),
            0);
    };
    {
        TLinhaPresa presa(FBanco, QStringLiteral("update PRODUTOS set ESTOQUE = ESTOQUE where ID = 3"));
        FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes)
            .ExpectContaining(mtCustom, naoGravado());
        F5();
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(CancelamentosNoDispositivo(), 1);
        continuaVenda();

        Tela.reset();
        FDialogos.ExpectContaining(mtCustom, naoGravado());
        Tela = AbreTela();
        EXPECT_EQ(FDialogos.Pending(), 0);
        continuaVenda();
    }
    Tela.reset();
    FDialogos.ExpectContaining(
        mtInformation, QStringLiteral("O SAT já havia cancelado a venda do pedido %1").arg(pedido));
    Tela = AbreTela();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(CancelamentosNoDispositivo(), 1);
    ConfereCancelado(pedido, estoque);
    const QList<double> estoques = EstoquesDaVenda();
    ConfereProximaVenda(ProximaVenda(), pedido, estoques);
}

// A session comes back to the draw after a thousand orders while the device still answers for it
// with its old sale. Sale 1 (a few minutes before, or a day and three hours before), then a thousand
// sales of this terminal, written straight to the database and to the device's own records; the
// next order draws sale 1's session and holds sale 1's basket. The device never issues it (the
// register killed before the call, or an answer nobody can read), or issues it and its answer is
// cut short on the way back. The resend never takes sale 1's CF-e, whatever the clocks say: the
// order gets its own, the one the device holds when it issued it.
struct TSessaoDeVolta {
    const char* nome;
    double diasAntes; // sale 1 that long before the rest, by both clocks
    const char* falha; // "morto", "ilegivel" or "cortada"
};

class SessaoDeVolta : public QuedaVenda, public ::testing::WithParamInterface<TSessaoDeVolta> { };

TEST_P(SessaoDeVolta, SessionBackAfterAThousandSalesNeverLendsTheOldSalesCFe)
{
    const TSessaoDeVolta& c = GetParam();
    const QString falha = QString::fromLatin1(c.falha);
    if (c.diasAntes > 0) {
        FreezeClock(Agora() - c.diasAntes);
        FDispositivo.Controle("relogio="
            + FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Agora() - c.diasAntes).toLatin1() + "\ncNF=123456\n");
    }
    IniciaModulos();
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    Tela.reset();
    const int venda1 = Valor("select max(ID) from PEDIDO").toInt();
    const QString chave1 = DoPedido(venda1, "CHAVE_NFE");
    const int sessao1 = DoPedido(venda1, "NUMEROSESSAO").toInt();
    ASSERT_EQ(chave1.size(), 44);
    ASSERT_GT(sessao1, 0);
    MilVendas(chave1, sessao1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(DmPelgrum->SessaoSATEmUso(sessao1));
    FModulos.reset();
    FreezeClock(Agora());
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\n");
    ASSERT_EQ(VendasNoDispositivo(), 1001);

    if (falha == QLatin1String("morto")) {
        FSessaoForcada = sessao1;
        VendeEPara("envio", kSaidaEnvio);
        FSessaoForcada = 0;
    } else {
        IniciaModulos();
        AbreVendaAcucar();
        TFscSAT* sat = DmFsc->FscSAT1;
        // Every draw after the device's status (the first of F4) lands on sale 1's session.
        sat->OnGetNumeroSessao = [regra = sat->OnGetNumeroSessao, sessao1, sorteio = 0](int& n) mutable {
            if (++sorteio > 1)
                n = sessao1;
            regra(n);
        };
        if (falha == QLatin1String("ilegivel"))
            sat->OnEnviarDadosVenda = [](const QString&, QString& r) { r = QStringLiteral("\x01\x02?%%||"); };
        else
            FDispositivo.Controle("relogio=20261212100000\ncNF=123456\ntruncar.EnviarDadosVenda=40\n");
        FDialogos.ExpectContaining(mtCustom,
            falha == QLatin1String("ilegivel") ? QStringLiteral("Messagem do retorno: ")
                                               : QString::fromUtf8("A resposta do SAT não traz um CF-e válido"));
        Fecha(*Tela, QStringLiteral("4,59"), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
        EXPECT_EQ(FDialogos.Pending(), 0);
        Tela.reset();
        FModulos.reset();
        FDispositivo.Controle("relogio=20261212100000\ncNF=123456\n");
    }
    const bool emitida = falha == QLatin1String("cortada");
    IniciaModulos();
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_EQ(DoPedido(pedido, "NUMEROSESSAO").toInt(), sessao1);
    ASSERT_EQ(DoPedido(pedido, "CONFIRMADA"), "N");
    FModulos.reset();
    EXPECT_EQ(VendasNoDispositivo(), emitida ? 1002 : 1001);

    EXPECT_EQ(Reenvia(), pedido);
    EXPECT_EQ(VendasNoDispositivo(), 1002);
    EXPECT_EQ(FDispositivo.Ler(QStringLiteral("log")).count("EnviarDadosVenda sessao"), 2);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    const QString chave = DoPedido(pedido, "CHAVE_NFE");
    EXPECT_EQ(chave.size(), 44);
    EXPECT_NE(chave, chave1);
    EXPECT_EQ(chave.mid(31, 6).toInt(), chave1.mid(31, 6).toInt() + 1001);
    EXPECT_EQ(DoPedido(pedido, "NUMEROSESSAO").toInt() == sessao1, emitida);
    EXPECT_EQ(DoPedido(venda1, "CHAVE_NFE"), chave1);
    CadaVendaDoDispositivoEmUmPedido(FDispositivo.Ler(QStringLiteral("sessoes")));
    TFrmNFCePendente lista;
    lista.AbreLista();
    EXPECT_TRUE(lista.CdsLista->IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Vendas, SessaoDeVolta,
    ::testing::Values(TSessaoDeVolta { "morto_venda1_um_dia_antes", 27.0 / 24, "morto" },
        TSessaoDeVolta { "morto_venda1_minutos_antes", 0, "morto" },
        TSessaoDeVolta { "ilegivel_nada_emitido", 0, "ilegivel" }, TSessaoDeVolta { "cortada_emitida", 0, "cortada" }),
    [](const ::testing::TestParamInfo<TSessaoDeVolta>& i) { return std::string(i.param.nome); });

// A register that stops dead while its last CF-e is being cancelled: right after the device's
// 07000 answer, or inside the transaction that follows it (at the stock return, at the till's
// debit). The device holds the cancellation whatever the stop: the request and its session went to
// the order before the device was called, and the program started again asks the device under
// that session and records the cancellation whole (key, state, stock back, till debit), once.
TEST_F(QuedaVenda, StoppedWhileCancellingIsRecordedWholeFromTheDeviceOnRestart)
{
    const struct {
        const char* modo;
        int saida;
    } casos[] = {
        { "cancela-resposta", kSaidaResposta },
        { "cancela-estoque", kSaidaTransacao },
        { "cancela-transacao", kSaidaTransacao },
        { "cancela-completo", kSaidaCompleta },
    };
    int cancelamentos = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.modo);
        const bool completo = c.saida == kSaidaCompleta;
        IniciaModulos();
        const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
        FModulos.reset();

        VendeEPara(c.modo, c.saida);
        EXPECT_EQ(CancelamentosNoDispositivo(), ++cancelamentos);
        IniciaModulos();
        const int pedido = Valor("select max(ID) from PEDIDO").toInt();
        EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
        // What the stop left: the request and the cancellation's session, nothing of the answer.
        EXPECT_EQ(DoPedido(pedido, "CANCELADO"), completo ? "S" : "N");
        EXPECT_EQ(DoPedido(pedido, "CANC_PENDENTE").isEmpty(), completo);
        EXPECT_GT(DoPedido(pedido, "SESSAO_CANC").toInt(), 0);

        // The program started again: the sale screen asks the device before anything else, and
        // tells the cashier which sale the cancellation it records now undid.
        if (!completo)
            FDialogos.ExpectContaining(
                mtInformation, QStringLiteral("O SAT já havia cancelado a venda do pedido %1").arg(pedido));
        Tela = AbreTela();
        EXPECT_EQ(FDialogos.Pending(), 0);
        ConfereCancelado(pedido, estoque);
        // The session rule knows the cancellation's session as it knows the sale's.
        EXPECT_TRUE(DmPelgrum->SessaoSATEmUso(DoPedido(pedido, "SESSAO_CANC").toInt()));
        CadaDocumentoEmUmPedido();
        EXPECT_EQ(CancelamentosNoDispositivo(), cancelamentos);
        // The screen is clear: the next sale is one of its own, never rung up on the cancelled order.
        EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
        const QList<double> estoques = EstoquesDaVenda();
        ConfereProximaVenda(ProximaVenda(), pedido, estoques);
        Tela.reset();
        FModulos.reset();
    }
    // A restart with nothing left to settle moves nothing.
    IniciaModulos();
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    const QVariant caixa = Valor("select sum(case when DC = 'D' then -VALOR else VALOR end) from CAIXA_MOV");
    Tela = AbreTela();
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoque);
    EXPECT_EQ(Valor("select sum(case when DC = 'D' then -VALOR else VALOR end) from CAIXA_MOV"), caixa);
}

// F5's 07000 cut short on its way back: the device cancelled the sale, the program could not read
// it and keeps the request. Started again, the sale screen records the cancellation and is clear:
// the next sale goes on a new order with its own CF-e, and the cancelled order is not touched.
TEST_F(QuedaVenda, CancellationCutOnTheWayBackSettledOnRestartLeavesTheNextSaleItsOwnOrder)
{
    IniciaModulos();
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\ntruncar.CancelarUltimaVenda=40\n");
    FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes)
        .ExpectContaining(mtCustom, QStringLiteral("O SAT pode ter cancelado a venda"));
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(CancelamentosNoDispositivo(), 1);
    EXPECT_EQ(DoPedido(pedido, "CANCELADO"), "N");
    EXPECT_FALSE(DoPedido(pedido, "CANC_PENDENTE").isEmpty());
    Tela.reset();
    FModulos.reset();

    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\n");
    IniciaModulos();
    FDialogos.ExpectContaining(
        mtInformation, QStringLiteral("O SAT já havia cancelado a venda do pedido %1").arg(pedido));
    Tela = AbreTela();
    EXPECT_EQ(FDialogos.Pending(), 0);
    ConfereCancelado(pedido, estoque);
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    const QList<double> estoques = EstoquesDaVenda();
    ConfereProximaVenda(ProximaVenda(), pedido, estoques);
    EXPECT_EQ(CancelamentosNoDispositivo(), 1);
}

// Killed while the device was appending its record of the cancellation: the dying process's write
// is cut at a page, past the cancellation's key. The device keeps its counter but holds no record
// of that CF-e, so it never cancelled the sale: the restart finds the session empty and clears the
// request, the opening names the number the device used without a record, and the next sale gets
// its own order and CF-e.
TEST_F(QuedaVenda, CancellationRecordCutShortInTheDeviceIsNoCancellation)
{
    IniciaModulos();
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    FModulos.reset();
    VendeEPara("cancela-resposta", kSaidaResposta);
    QFile registro(FDispositivo.Arquivo(QStringLiteral("sessoes")));
    ASSERT_TRUE(registro.open(QIODevice::ReadWrite));
    const QByteArray inteiro = registro.readAll();
    ASSERT_TRUE(inteiro.endsWith('\n'));
    const QList<QByteArray> campos = inteiro.mid(inteiro.lastIndexOf('\n', -2) + 1).split('|');
    ASSERT_EQ(campos.value(1), "07000");
    const QByteArray chaveCanc = campos.value(8);
    ASSERT_EQ(chaveCanc.size(), 47);
    // Cut inside the signature that follows the key: the key is on the file, the record is not.
    ASSERT_TRUE(registro.resize(inteiro.size() - 20));
    registro.close();
    EXPECT_EQ(CancelamentosNoDispositivo(), 0);
    EXPECT_TRUE(NumeroSemRegistroNoDispositivo());

    IniciaModulos();
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    EXPECT_FALSE(DoPedido(pedido, "CANC_PENDENTE").isEmpty());
    const int numero = chaveCanc.mid(3 + 31, 6).toInt();
    FDialogos.ExpectContaining(
        mtWarning, QStringLiteral("falta no banco de dados o CF-e %1 deste SAT").arg(numero), mbNo);
    Tela = AbreTela();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(pedido, "CANCELADO"), "N");
    EXPECT_TRUE(DoPedido(pedido, "CANC_PENDENTE").isEmpty());
    EXPECT_TRUE(DoPedido(pedido, "CHAVE_CANC").trimmed().isEmpty());
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoque - 1);
    const QList<double> estoques = EstoquesDaVenda();
    const int venda = ProximaVenda();
    EXPECT_GT(venda, pedido);
    EXPECT_EQ(DoPedido(venda, "CHAVE_NFE").mid(31, 6).toInt(), numero + 1);
    EXPECT_DOUBLE_EQ(EstoquesDaVenda().value(0), estoques.value(0) - 1);
    EXPECT_EQ(CancelamentosNoDispositivo(), 0);
    CadaItemVendidoComDocumento();
    CadaDocumentoEmUmPedido();
}

// Random kills inside F5, each followed by a restart that rings up the next sale: whatever the
// kill left, the restart settles it, and the next sale gets an order and a CF-e of its own with
// its stock and its money; every document of the device is on one order, every cancellation on
// a cancelled one, and no item stands on an order without its document.
TEST_F(QuedaVenda, RandomKillsInsideF5LeaveTheNextSaleItsOwnOrderAndCFe)
{
    VendeEPara("cancela-medida", kSaidaCompleta);
    QFile arquivo(FPasta + QStringLiteral("/duracao_cancelamento"));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const qint64 duracao = arquivo.readAll().toLongLong();
    arquivo.close();
    ASSERT_GT(duracao, 0);

    QMap<QString, int> onde;
    QRandomGenerator sorteio(20261215);
    constexpr int kQuedas = 30;
    for (int volta = 0; volta < kQuedas && !HasFatalFailure(); ++volta) {
        SCOPED_TRACE(volta);
        const qint64 atraso = qint64(sorteio.bounded(quint64(duracao + duracao / 5 + 1)));
        VendeEPara("cancela-aleatorio", 0, atraso);
        SCOPED_TRACE(SaidaDoFilho(atraso));
        IniciaModulos();
        const int pedido = Valor("select max(ID) from PEDIDO").toInt();
        ASSERT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
        const bool pendente = !DoPedido(pedido, "CANC_PENDENTE").isEmpty();
        onde[DoPedido(pedido, "CANCELADO") == QLatin1String("S") ? QStringLiteral("cancelado")
                : pendente                                       ? QStringLiteral("pedido pendente")
                                                                 : QStringLiteral("venda intacta")]++;
        // A kill inside the simulated device's own two writes (its counter, then its record of the
        // session) leaves a number it consumed with no CF-e anyone holds: the opening names it.
        // A cancellation the device holds and the books do not is recorded by the opening, which
        // tells so.
        const bool registrada = pendente
            && CancelamentosNoDispositivo()
                > Valor("select count(*) from PEDIDO where CANCELADO = 'S' and CHAVE_CANC is not null").toInt();
        if (registrada)
            FDialogos.ExpectContaining(
                mtInformation, QStringLiteral("O SAT já havia cancelado a venda do pedido %1").arg(pedido));
        if (NumeroSemRegistroNoDispositivo())
            FDialogos.ExpectContaining(mtWarning, QStringLiteral("falta no banco de dados o CF-e"), mbNo);
        Tela = AbreTela();
        EXPECT_EQ(FDialogos.Pending(), 0);
        // Settled by the device: cancelled whole when it holds the cancellation, a sale otherwise.
        const bool cancelado = DoPedido(pedido, "CANCELADO") == QLatin1String("S");
        EXPECT_TRUE(DoPedido(pedido, "CANC_PENDENTE").isEmpty());
        EXPECT_EQ(CancelamentosNoDispositivo(),
            Valor("select count(*) from PEDIDO where CANCELADO = 'S' and CHAVE_CANC is not null").toInt());
        EXPECT_NEAR(Valor(QStringLiteral("select coalesce(sum(case when DC = 'D' then -VALOR else VALOR end), 0) "
                                         "from CAIXA_MOV where IDPEDIDO = %1")
                              .arg(pedido))
                        .toDouble(),
            cancelado ? 0 : 4.59, 0.001);
        EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
        const QList<double> estoques = EstoquesDaVenda();
        const int venda = ProximaVenda();
        if (cancelado)
            ConfereProximaVenda(venda, pedido, estoques);
        else {
            EXPECT_GT(venda, pedido);
            EXPECT_EQ(DoPedido(venda, "CHAVE_NFE").size(), 44);
            CadaItemVendidoComDocumento();
            CadaDocumentoEmUmPedido();
        }
        // Every confirmed sale's stock is out once, and every cancelled one's is back.
        const double vendidos = Valor("select coalesce(sum(i.QUANTIDADE), 0) from PEDIDO_ITENS i join PEDIDO p on "
                                      "p.ID = i.IDPEDIDO where i.IDPRODUTO = 3 and p.CONFIRMADA = 'S' and "
                                      "p.CANCELADO = 'N'")
                                    .toDouble();
        EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble() + vendidos, 150);
        Tela.reset();
        FModulos.reset();
    }
    QStringList resumo;
    for (auto it = onde.cbegin(); it != onde.cend(); ++it)
        resumo << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    RecordProperty("quedas", resumo.join(QStringLiteral("; ")).toStdString());
    std::cout << "F5 " << duracao << " us; kills: " << resumo.join(QStringLiteral("; ")).toStdString() << "\n";
}

// A session comes back to an open order while the device still answers for it with sale 1. F5 on
// that order is told so and cancels the order alone; the next F5 cancels sale 2, the terminal's
// last document by the books, whatever CF-e the session query left in the component.
TEST_F(QuedaVenda, F5AfterAReusedSessionsQueryCancelsTheBooksLastSale)
{
    IniciaModulos();
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    const int venda1 = Valor("select max(ID) from PEDIDO").toInt();
    const int sessao1 = DoPedido(venda1, "NUMEROSESSAO").toInt();
    ASSERT_GT(sessao1, 0);
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    const int venda2 = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_EQ(DoPedido(venda2, "CHAVE_NFE").size(), 44);
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();

    // The open order holds sale 1's session, committed with the device's numbers of now, as a
    // closing stopped before the device was called leaves it.
    AbreVendaAcucar();
    const int aberto = DmPelgrum->CdsPedidosID->AsInteger();
    Executa(QStringLiteral("update PEDIDO set NUMEROSESSAO = %1, NCFE_SESSAO = '%2' where ID = %3")
                .arg(sessao1)
                .arg(DmPelgrum->NumerosCFeSATSessao())
                .arg(aberto));
    DmPelgrum->Dados_Pedido(aberto, 0);
    FDialogos.ExpectContaining(mtInformation, QStringLiteral("foi usada antes por outra venda"));
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(aberto, "CANCELADO"), "S");
    EXPECT_EQ(CancelamentosNoDispositivo(), 0);

    FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(CancelamentosNoDispositivo(), 1);
    EXPECT_EQ(DoPedido(venda2, "CANCELADO"), "S");
    EXPECT_EQ(DoPedido(venda1, "CANCELADO"), "N");
    ConfereCancelado(venda2, estoque + 1);
    CadaDocumentoEmUmPedido();
}

// A cancellation request committed under a session the device holds for a sale (stopped before
// the device was called): the device answers that session with the sale's CF-e, which holds no
// cancellation, so the restart clears the request and F5 cancels the last sale. The cancellation
// draws no session the device answers for.
TEST_F(QuedaVenda, RequestUnderASessionTheDeviceHoldsForASaleIsClearedAndF5Cancels)
{
    IniciaModulos();
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    const int venda1 = Valor("select max(ID) from PEDIDO").toInt();
    const int sessao1 = DoPedido(venda1, "NUMEROSESSAO").toInt();
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    const int venda2 = Valor("select max(ID) from PEDIDO").toInt();
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    GravaSolicitacaoCancelamento(venda2, 1, sessao1);
    Tela.reset();
    FModulos.reset();

    IniciaModulos();
    Tela = AbreTela();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(venda2, "CANCELADO"), "N");
    EXPECT_TRUE(DoPedido(venda2, "CANC_PENDENTE").isEmpty());
    EXPECT_TRUE(DoPedido(venda2, "SESSAO_CANC").isEmpty());
    EXPECT_EQ(CancelamentosNoDispositivo(), 0);

    // The cancellation's first draw lands on sale 1's session, which the books no longer guard
    // (as after a thousand orders): the device still answers for it, so another is drawn.
    ForcaSessaoDoCancelamento(sessao1, false);
    FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(CancelamentosNoDispositivo(), 1);
    ConfereCancelado(venda2, estoque + 1);
    const int sessaoCanc = DoPedido(venda2, "SESSAO_CANC").toInt();
    EXPECT_GT(sessaoCanc, 0);
    EXPECT_NE(sessaoCanc, sessao1);
    EXPECT_FALSE(FDispositivo.Ler(QStringLiteral("log"))
                     .contains("CancelarUltimaVenda sessao " + QByteArray::number(sessao1) + " "));
    EXPECT_EQ(DoPedido(venda1, "CANCELADO"), "N");
    CadaDocumentoEmUmPedido();
}

// The device could not be asked when the program started again: the order stays a sale with its
// request, and the cashier is told. The next F5 asks the device, records its cancellation whole
// and sends no second one.
TEST_F(QuedaVenda, CancellationTheRestartCouldNotAskIsRecordedByTheNextF5)
{
    IniciaModulos();
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    FModulos.reset();
    VendeEPara("cancela-resposta", kSaidaResposta);
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\nforcar.ConsultarNumeroSessao=11099\n");
    IniciaModulos();
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    FDialogos.ExpectContaining(
        mtWarning, QStringLiteral("Não foi possível saber do SAT se a venda do pedido %1 foi cancelada").arg(pedido));
    Tela = AbreTela();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(pedido, "CANCELADO"), "N");
    EXPECT_FALSE(DoPedido(pedido, "CANC_PENDENTE").isEmpty());
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoque - 1);

    // Still unanswered: F5 tells so again, asks nothing and sends nothing.
    FDialogos.ExpectContaining(mtWarning, QStringLiteral("Não foi possível saber do SAT"));
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(pedido, "CANCELADO"), "N");

    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\n");
    FDialogos.ExpectContaining(
        mtInformation, QStringLiteral("O SAT já havia cancelado a venda do pedido %1").arg(pedido));
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    ConfereCancelado(pedido, estoque);
    CadaDocumentoEmUmPedido();
    EXPECT_EQ(FDispositivo.Ler(QStringLiteral("log")).count("CancelarUltimaVenda sessao"), 1);
    EXPECT_EQ(CancelamentosNoDispositivo(), 1);
    EXPECT_TRUE(Extrato().contains("CANCELAMENTO"));

    // Once more: the order is cancelled already and the device is not asked to cancel.
    FDialogos.Expect(mtWarning, QString::fromUtf8("A última venda já esta cancelada."));
    F5();
    EXPECT_EQ(FDispositivo.Ler(QStringLiteral("log")).count("CancelarUltimaVenda sessao"), 1);
}

// A request the device holds nothing of (stopped before the device was called) is cleared when the
// program starts again: the sale stands, and F5 cancels it as usual.
TEST_F(QuedaVenda, RequestTheDeviceNeverSawIsClearedAndTheSaleStands)
{
    IniciaModulos();
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    FModulos.reset();
    VendeEPara("medida", kSaidaCompleta);
    IniciaModulos();
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    GravaSolicitacaoCancelamento(pedido, 1, 654321);
    Tela = AbreTela();
    EXPECT_EQ(DoPedido(pedido, "CANCELADO"), "N");
    EXPECT_TRUE(DoPedido(pedido, "CANC_PENDENTE").isEmpty());
    EXPECT_TRUE(DoPedido(pedido, "SESSAO_CANC").isEmpty());
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoque - 1);
    EXPECT_EQ(CancelamentosNoDispositivo(), 0);
}

namespace {

// Two terminals on the server's database, each with its own device: 001 here, 002 the child
// process (or this process once 001 is done).
class QuedaVendaTerminais : public QuedaVenda {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        // A database of its own for each test of the program's run.
        static int n = 0;
        FServidor = demoservido::Banco(QStringLiteral("QUEDA_TERMINAIS%1.FDB").arg(++n));
        ASSERT_FALSE(FServidor.isEmpty());
        // The modules connect as the program does, with the server's user.
        qputenv("ISC_USER", TestServerUser().toUtf8());
        qputenv("ISC_PASSWORD", TestServerPassword().toUtf8());
        Escreve("config.ini", demoservido::Config(FServidor));
        ASSERT_TRUE(FDispositivo002.isValid());
        {
            auto c = OpenServerDatabase(FServidor);
            c->ExecuteDirect(QStringLiteral("update CONFIG set NOME_DLL_SAT = '%1', SAT_POS_PORTA = '%2'")
                                 .arg(satteste::SimuladorLib(), FExtrato));
            AtivaSATDemonstracao(*c);
            // 002's own device, of its own serial (a part of every key it issues).
            UsaDispositivo002(true);
            QFile controle(FDispositivo002.filePath(QStringLiteral("controle")));
            ASSERT_TRUE(controle.open(QIODevice::WriteOnly));
            controle.write("relogio=20261212100000\ncNF=123456\nnserieSAT=900004020\n");
            controle.close();
            AtivaSATDemonstracao(*c);
            UsaDispositivo002(false);
        }
        IniciaModulos();
        AbreCaixa();
        FModulos.reset();
    }

    void TearDown() override
    {
        QuedaVenda::TearDown();
        qunsetenv("ISC_USER");
        qunsetenv("ISC_PASSWORD");
    }

    void UsaDispositivo002(bool sim)
    {
        qputenv("TIVENCO_SATSIM_DIR", (sim ? FDispositivo002.path() : FDispositivo.Pasta()).toUtf8());
    }

    QByteArray Sessoes002() const
    {
        QFile f(FDispositivo002.filePath(QStringLiteral("sessoes")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString FServidor;
    QTemporaryDir FDispositivo002;
};

} // namespace

// Terminal 002 stops right after its device issued the CF-e. Terminal 001's pending list shows
// the order as 002's and will not pick it (001's device knows nothing of it, and would issue a
// second CF-e); 002's restart finishes it with the CF-e its own device issued.
TEST_F(QuedaVendaTerminais, AnotherTerminalsPendingOrderIsFinishedOnlyByItsOwnTerminal)
{
    FCaixaFilho = QStringLiteral("002");
    FDispositivoFilho = FDispositivo002.path();
    VendeEPara("resposta", kSaidaResposta);
    ASSERT_EQ(VendasEmSessoes(Sessoes002()), 1);

    IniciaModulos();
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_EQ(DoPedido(pedido, "CAIXA"), "002");
    {
        TFrmNFCePendente lista;
        lista.AbreLista();
        EXPECT_EQ(Coluna(lista.CdsLista, QStringLiteral("ID")), QStringList { QString::number(pedido) });
        EXPECT_EQ(Coluna(lista.CdsLista, QStringLiteral("CAIXA")), QStringList { QStringLiteral("002") });
    }
    Tela = AbreTela();
    FDialogos.ExpectContaining(mtWarning, QString::fromUtf8("é do caixa 002"));
    {
        TModalDriver driver;
        driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) {
            l->EscolheLinha();
            if (l->isVisible())
                l->reject();
        });
        Tela->ReenviarPendentes1->trigger();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    Tela.reset();
    FModulos.reset();
    EXPECT_FALSE(FDispositivo.Ler(QStringLiteral("log")).contains("EnviarDadosVenda"));
    EXPECT_FALSE(FDispositivo.Ler(QStringLiteral("log")).contains("ConsultarNumeroSessao"));

    UsaDispositivo002(true);
    EXPECT_EQ(Reenvia(QStringLiteral("002")), pedido);
    UsaDispositivo002(false);
    EXPECT_EQ(VendasEmSessoes(Sessoes002()), 1);
    EXPECT_EQ(VendasNoDispositivo(), 0);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    EXPECT_EQ(DoPedido(pedido, "CHAVE_NFE").size(), 44);
    CadaVendaDoDispositivoEmUmPedido(Sessoes002());
}

// Two sales, the database copied, three more sales, the copy put back: the device holds three CF-e
// the books lost. The sale screen names them; a sale whose draw lands on a lost sale's session
// (refused by the device) is resent and gets a CF-e of its own, never the lost sale's, though the
// basket is the same.
TEST_F(QuedaVenda, RestoredDatabaseNeverLendsALostSalesCFeToANewSale)
{
    auto vende = [this] {
        AbreVendaAcucar();
        Fecha(*Tela, QStringLiteral("4,59"));
        Tela.reset();
        return Valor("select max(ID) from PEDIDO").toInt();
    };
    IniciaModulos();
    vende();
    vende();
    FModulos.reset();
    const QString copia = FBanco + QStringLiteral(".copia");
    QFile::remove(copia);
    ASSERT_TRUE(QFile::copy(FBanco, copia));
    IniciaModulos();
    QList<int> sessoesPerdidas;
    QStringList chavesPerdidas;
    for (int i = 0; i < 3; ++i) {
        const int pedido = vende();
        sessoesPerdidas << DoPedido(pedido, "NUMEROSESSAO").toInt();
        chavesPerdidas << DoPedido(pedido, "CHAVE_NFE");
        ASSERT_EQ(chavesPerdidas.last().size(), 44);
    }
    FModulos.reset();
    ASSERT_TRUE(QFile::remove(FBanco));
    ASSERT_TRUE(QFile::rename(copia, FBanco));
    const int primeiro = chavesPerdidas.first().mid(31, 6).toInt();
    const int ultimo = chavesPerdidas.last().mid(31, 6).toInt();
    ASSERT_EQ(ultimo, primeiro + 2);
    const QString aviso = QStringLiteral("faltam no banco de dados os CF-e de %1 a %2").arg(primeiro).arg(ultimo);

    IniciaModulos();
    FDialogos.ExpectContaining(mtWarning, aviso, mbNo);
    AbreVendaAcucar();
    EXPECT_EQ(FDialogos.Pending(), 0);
    // The sale's draw (after the device's status, the first of F4) lands on the first lost sale's
    // session, which the restored books do not know.
    TFscSAT* sat = DmFsc->FscSAT1;
    sat->OnGetNumeroSessao
        = [regra = sat->OnGetNumeroSessao, forcada = sessoesPerdidas.first(), sorteio = 0](int& n) mutable {
              if (++sorteio == 2)
                  n = forcada;
              if (regra)
                  regra(n);
          };
    FDialogos.ExpectContaining(mtCustom, QStringLiteral("Messagem do retorno: "));
    Fecha(*Tela, QStringLiteral("4,59"), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(FDialogos.Pending(), 0);
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_EQ(DoPedido(pedido, "NUMEROSESSAO").toInt(), sessoesPerdidas.first());
    ASSERT_EQ(DoPedido(pedido, "CONFIRMADA"), "N");
    Tela.reset();
    FModulos.reset();

    // The restart names the lost CF-e again; the resend asks the device under that session, finds
    // the lost sale's CF-e, numbered before the session was committed, and issues the sale's own.
    FDialogos.ExpectContaining(mtWarning, aviso, mbNo);
    EXPECT_EQ(Reenvia(), pedido);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    const QString chave = DoPedido(pedido, "CHAVE_NFE");
    EXPECT_EQ(chave.mid(31, 6).toInt(), ultimo + 1);
    EXPECT_FALSE(chavesPerdidas.contains(chave));

    // By the device's own record: every CF-e on exactly one order, but the lost ones, on none.
    const QStringList chaves = ChavesDasVendas(FDispositivo.Ler(QStringLiteral("sessoes")));
    EXPECT_EQ(chaves.size(), 6);
    for (const QString& c : chaves)
        EXPECT_EQ(Valor(QStringLiteral("select count(*) from PEDIDO where CHAVE_NFE = '%1'").arg(c)).toInt(),
            chavesPerdidas.contains(c) ? 0 : 1)
            << c.toStdString();
    CadaItemEmPedidoComDocumento(chaves);
}

// The register stopped right after its device issued the CF-e; a device of another serial (its
// numbers from 1) was put in before the restart. The new device knows nothing of the session: the
// resend issues nothing until the cashier, told the sale may hold a CF-e in the old device,
// decides. Keeping the order pending, then putting the old device back, the resend finds the CF-e.
TEST_F(QuedaVenda, ReplacedDeviceIssuesNothingUntilTheCashierDecides)
{
    VendeEPara("resposta", kSaidaResposta);
    ASSERT_EQ(VendasNoDispositivo(), 1);
    QTemporaryDir outro;
    ASSERT_TRUE(outro.isValid());
    ASSERT_NO_FATAL_FAILURE(AtivaSegundoDispositivo(outro));
    auto usaOutro = [&](bool sim) { UsaSegundoDispositivo(outro, sim); };
    usaOutro(true);
    auto sessoesOutro = [&outro] {
        QFile f(outro.filePath(QStringLiteral("sessoes")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString aviso = QString::fromUtf8("a venda pode ter um CF-e emitido no SAT 900004019");

    FDialogos.ExpectContaining(mtConfirmation, aviso, mbNo);
    const int pedido = Reenvia(QStringLiteral("001"), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(FDialogos.Pending(), 0);
    const QString sessao = DoPedido(pedido, "NUMEROSESSAO");
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "N");
    EXPECT_TRUE(DoPedido(pedido, "CHAVE_NFE").isEmpty());
    EXPECT_EQ(VendasEmSessoes(sessoesOutro()), 0);
    {
        QFile log(outro.filePath(QStringLiteral("log")));
        EXPECT_FALSE(log.open(QIODevice::ReadOnly) && log.readAll().contains("EnviarDadosVenda"));
    }
    // F5 and the closing of the window ask the same of the order: the new device's silence does
    // not clear it.
    ASSERT_TRUE(DmPelgrum->Dados_Pedido(pedido, 0));
    EXPECT_TRUE(Tela->MotivoPedidoEmitido().contains(aviso));
    EXPECT_EQ(VendasEmSessoes(sessoesOutro()), 0);
    Tela.reset();
    FModulos.reset();

    // The old device back: the resend finds the CF-e it issued under the session.
    usaOutro(false);
    EXPECT_EQ(Reenvia(), pedido);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    EXPECT_EQ(DoPedido(pedido, "NUMEROSESSAO"), sessao);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(VendasEmSessoes(sessoesOutro()), 0);
    CadaVendaDoDispositivoEmUmPedido(FDispositivo.Ler(QStringLiteral("sessoes")));
    CadaItemEmPedidoComDocumento(ChavesDasVendas(FDispositivo.Ler(QStringLiteral("sessoes"))));
}

// The program started again after a sale: F5 cancels the device's last sale, which the component
// of the new run never held, from the CF-e stored with its order. The device's own record shows
// the cancellation of that key; the next sale goes on an order of its own.
TEST_F(QuedaVenda, AfterARestartF5CancelsTheDevicesLastSale)
{
    VendeEPara("medida", kSaidaCompleta);
    IniciaModulos();
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    const QString chave = DoPedido(pedido, "CHAVE_NFE");
    ASSERT_EQ(chave.size(), 44);
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    Tela = AbreTela();
    FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    ConfereCancelado(pedido, estoque + 1);
    EXPECT_EQ(CancelamentosNoDispositivo(), 1);
    EXPECT_EQ(ChavesCanceladasNoDispositivo(), QStringList { chave });
    const QList<double> estoques = EstoquesDaVenda();
    ConfereProximaVenda(ProximaVenda(), pedido, estoques);
}

// Sale 1 stopped before the device was called; after a restart sale 2 is issued and then sale 1
// resent from the pending list: the device's last sale is sale 1, on the lower order. F5 cancels
// it, by the device's own numbering; sale 2 stands.
TEST_F(QuedaVenda, PendingOrderResentPastALaterSaleIsTheSaleF5Cancels)
{
    VendeEPara("envio", kSaidaEnvio);
    IniciaModulos();
    const int pedido1 = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_GT(DoPedido(pedido1, "NUMEROSESSAO").toInt(), 0);
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    const int pedido2 = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_GT(pedido2, pedido1);
    ASSERT_EQ(DoPedido(pedido2, "CHAVE_NFE").size(), 44);
    {
        TModalDriver driver;
        driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) { l->EscolheLinha(); });
        Tela->ReenviarPendentes1->trigger();
    }
    ASSERT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), pedido1);
    Fecha(*Tela, QStringLiteral("4,59"));
    const QString chave1 = DoPedido(pedido1, "CHAVE_NFE");
    ASSERT_EQ(chave1.size(), 44);
    ASSERT_GT(chave1.mid(31, 6).toInt(), DoPedido(pedido2, "CHAVE_NFE").mid(31, 6).toInt());
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();

    FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    ConfereCancelado(pedido1, estoque + 1);
    EXPECT_EQ(DoPedido(pedido2, "CANCELADO"), "N");
    EXPECT_EQ(ChavesCanceladasNoDispositivo(), QStringList { chave1 });
    CadaItemVendidoComDocumento();
    CadaDocumentoEmUmPedido();
}

// The device's last CF-e is on no order (a database put back from a copy): F5 says so with the
// device's number and sends nothing.
TEST_F(QuedaVenda, F5OnALastCFeTheBooksDoNotHoldSendsNothing)
{
    IniciaModulos();
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    const QString chave = DoPedido(pedido, "CHAVE_NFE");
    ASSERT_EQ(chave.size(), 44);
    Tela.reset();
    Executa(QStringLiteral("update PEDIDO set CHAVE_NFE = null where ID = %1").arg(pedido));
    Tela = AbreTela();
    FDialogos.ExpectContaining(mtWarning,
        QStringLiteral("é o CF-e %1 (chave %2), e nenhum pedido do banco de dados tem esse CF-e")
            .arg(chave.mid(31, 6).toInt())
            .arg(chave));
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_FALSE(FDispositivo.Ler(QStringLiteral("log")).contains("CancelarUltimaVenda"));
    EXPECT_EQ(DoPedido(pedido, "CANCELADO"), "N");
    EXPECT_TRUE(DoPedido(pedido, "CANC_PENDENTE").isEmpty());
}

// A session that a thousand orders took out of the books' rule, while the device still answers
// for it with sale 1: the cancellation's draw lands on it and the rule lets it by; the device is
// asked, answers with the sale, and the cancellation goes under another session.
TEST_F(QuedaVenda, CancellationNeverGoesUnderASessionTheDeviceAnswersWithASale)
{
    IniciaModulos();
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    Tela.reset();
    const int venda1 = Valor("select max(ID) from PEDIDO").toInt();
    const QString chave1 = DoPedido(venda1, "CHAVE_NFE");
    const int sessao1 = DoPedido(venda1, "NUMEROSESSAO").toInt();
    ASSERT_EQ(chave1.size(), 44);
    MilVendas(chave1, sessao1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(DmPelgrum->SessaoSATEmUso(sessao1));
    FModulos.reset();

    IniciaModulos();
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    const int venda2 = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_EQ(DoPedido(venda2, "CHAVE_NFE").mid(31, 6).toInt(), chave1.mid(31, 6).toInt() + 1001);
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    ForcaSessaoDoCancelamento(sessao1, true);
    FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes);
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    ConfereCancelado(venda2, estoque + 1);
    EXPECT_GT(DoPedido(venda2, "SESSAO_CANC").toInt(), 0);
    EXPECT_NE(DoPedido(venda2, "SESSAO_CANC").toInt(), sessao1);
    const QByteArray log = FDispositivo.Ler(QStringLiteral("log"));
    EXPECT_TRUE(log.contains("ConsultarNumeroSessao sessao "));
    EXPECT_FALSE(log.contains("CancelarUltimaVenda sessao " + QByteArray::number(sessao1) + " "));
    // The device still answers sale 1's session with sale 1.
    QByteArray resposta;
    for (const QByteArray& linha : FDispositivo.Ler(QStringLiteral("sessoes")).split('\n'))
        if (linha.startsWith(QByteArray::number(sessao1) + "\t"))
            resposta = linha;
    EXPECT_TRUE(resposta.contains("|06000|")) << resposta.toStdString();
    EXPECT_TRUE(resposta.contains("|CFe" + chave1.toLatin1() + "|")) << resposta.toStdString();
    EXPECT_EQ(DoPedido(venda1, "CANCELADO"), "N");
}

// Device A is swapped for device B while the program runs.
// (a) A sale killed after A's 06000; in a new run, after the opening read A, B is put in and the
//     pending order resent: B is asked (it knows nothing of the session) and nothing is issued
//     until the cashier decides; with A back, its CF-e is recovered.
// (b) The opening reads A, B is put in, and the next sale is killed right after B's answer: the
//     session names B. Started again with A back, A is asked too and nothing is issued until the
//     cashier decides; with B back, B's CF-e is recovered.
// Every CF-e of either device ends on exactly one order, by the devices' own records.
TEST_F(QuedaVenda, DeviceSwappedWhileTheProgramRunsIssuesNoSecondCFe)
{
    QTemporaryDir dirB;
    ASSERT_TRUE(dirB.isValid());
    ASSERT_NO_FATAL_FAILURE(AtivaSegundoDispositivo(dirB));
    auto usaB = [&](bool sim) { UsaSegundoDispositivo(dirB, sim); };
    auto ler = [&dirB](const char* nome) {
        QFile f(dirB.filePath(QLatin1String(nome)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto naoEmite = [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); };

    // (a)
    VendeEPara("resposta", kSaidaResposta);
    ASSERT_EQ(VendasNoDispositivo(), 1);
    IniciaModulos();
    const int pedido1 = Valor("select max(ID) from PEDIDO").toInt();
    Tela = AbreTela();
    usaB(true);
    FDialogos.ExpectContaining(mtConfirmation,
        QString::fromUtf8("o SAT ligado agora é o de série 900004020, que não sabe dela: a venda pode ter um CF-e "
                          "emitido no SAT 900004019"),
        mbNo);
    {
        TModalDriver driver;
        driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) { l->EscolheLinha(); });
        Tela->ReenviarPendentes1->trigger();
    }
    ASSERT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), pedido1);
    Fecha(*Tela, QStringLiteral("4,59"), naoEmite);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(pedido1, "CONFIRMADA"), "N");
    EXPECT_TRUE(ler("log").contains("ConsultarNumeroSessao sessao"));
    EXPECT_FALSE(ler("log").contains("EnviarDadosVenda"));
    Tela.reset();
    FModulos.reset();
    usaB(false);
    EXPECT_EQ(Reenvia(), pedido1);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(pedido1, "CONFIRMADA"), "S");
    EXPECT_EQ(VendasNoDispositivo(), 1);
    Tela.reset();
    FModulos.reset();

    // (b)
    FTrocaSATFilho = dirB.path();
    VendeEPara("resposta", kSaidaResposta);
    FTrocaSATFilho.clear();
    ASSERT_EQ(VendasEmSessoes(ler("sessoes")), 1);
    IniciaModulos();
    const int pedido2 = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_GT(pedido2, pedido1);
    EXPECT_TRUE(DoPedido(pedido2, "NCFE_SESSAO").startsWith(QStringLiteral("900004020:")))
        << DoPedido(pedido2, "NCFE_SESSAO").toStdString();
    FModulos.reset();
    FDialogos.ExpectContaining(mtConfirmation,
        QString::fromUtf8("o SAT ligado agora é o de série 900004019, que não sabe dela: a venda pode ter um CF-e "
                          "emitido no SAT 900004020"),
        mbNo);
    EXPECT_EQ(Reenvia(QStringLiteral("001"), naoEmite), pedido2);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(pedido2, "CONFIRMADA"), "N");
    EXPECT_EQ(VendasNoDispositivo(), 1);
    Tela.reset();
    FModulos.reset();
    usaB(true);
    EXPECT_EQ(Reenvia(), pedido2);
    usaB(false);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(pedido2, "CONFIRMADA"), "S");
    EXPECT_EQ(VendasEmSessoes(ler("sessoes")), 1);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(DoPedido(pedido2, "CHAVE_NFE").mid(22, 9), QStringLiteral("900004020"));

    CadaVendaDoDispositivoEmUmPedido(FDispositivo.Ler(QStringLiteral("sessoes")));
    CadaVendaDoDispositivoEmUmPedido(ler("sessoes"));
    CadaItemEmPedidoComDocumento(
        ChavesDasVendas(FDispositivo.Ler(QStringLiteral("sessoes"))) + ChavesDasVendas(ler("sessoes")));
    CadaItemVendidoComDocumento();
}

// The device's numbering wraps from 999999 to 1 inside a month: 999998, 999999, 1, 2 (and 3), all
// on orders. The opening says nothing; with the database put back to a copy taken at CF-e 1 (or at
// 999999, before the wrap), it names exactly the CF-e the copy lacks. Either way the next sale gets
// the device's next number, and by the device's own record every CF-e is on one order, the lost
// ones on none.
struct TNumeracaoQueVolta {
    const char* nome;
    bool restaurado;
    int naCopia; // sales from 999998 on before the copy is taken
    int vendas; // sales from 999998 on before the restart
};

class NumeracaoQueVolta : public QuedaVenda, public ::testing::WithParamInterface<TNumeracaoQueVolta> { };

TEST_P(NumeracaoQueVolta, TheBooksLastCFeFollowsTheDeviceAcrossTheWrap)
{
    {
        // The device has issued up to CF-e 999997 (a sale of an earlier day, not on these books).
        QByteArray estado, uf, cnpj;
        for (const QByteArray& linha : FDispositivo.Ler(QStringLiteral("estado")).split('\n')) {
            if (linha.startsWith("cUF="))
                uf = linha.mid(4);
            if (linha.startsWith("CNPJ="))
                cnpj = linha.mid(5);
            if (!linha.isEmpty() && !linha.startsWith("ultimoCFe=") && !linha.startsWith("listaFinal="))
                estado += linha + '\n';
        }
        QString chave = QString::fromLatin1(uf) + FormatDateTime(QStringLiteral("yymm"), Agora())
            + QString::fromLatin1(cnpj) + QStringLiteral("59900004019999997123456");
        ASSERT_EQ(chave.size(), 43);
        int digito = 0;
        ASSERT_TRUE(DigitoChaveAcesso(digito, chave));
        chave += QString::number(digito);
        QFile arquivo(FDispositivo.Arquivo(QStringLiteral("estado")));
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        arquivo.write(estado + "ultimoCFe=999997\nlistaFinal=" + chave.toLatin1() + "\n");
    }
    auto vende = [this] {
        AbreVendaAcucar();
        Fecha(*Tela, QStringLiteral("4,59"));
        Tela.reset();
        return DoPedido(Valor("select max(ID) from PEDIDO").toInt(), "CHAVE_NFE").mid(31, 6).toInt();
    };
    const TNumeracaoQueVolta& p = GetParam();
    // The device's number of the sale k (from 0) from CF-e 999998 on.
    const auto numero = [](int k) { return (999997 + k) % 999999 + 1; };
    const QString copia = FBanco + QStringLiteral(".copia");
    QFile::remove(copia);
    IniciaModulos();
    for (int k = 0; k < p.vendas; ++k) {
        if (k == p.naCopia) {
            FModulos.reset();
            ASSERT_TRUE(QFile::copy(FBanco, copia));
            IniciaModulos();
        }
        EXPECT_EQ(vende(), numero(k));
    }
    FModulos.reset();
    const QStringList chaves = ChavesDasVendas(FDispositivo.Ler(QStringLiteral("sessoes")));
    ASSERT_EQ(chaves.size(), p.vendas);
    if (p.restaurado) {
        ASSERT_TRUE(QFile::remove(FBanco));
        ASSERT_TRUE(QFile::rename(copia, FBanco));
        FDialogos.ExpectContaining(mtWarning,
            QStringLiteral("já emitiu até o CF-e %1, mas o banco de dados só tem os CF-e dele até o %2: faltam no "
                           "banco de dados os CF-e de %3 a %1 deste SAT")
                .arg(numero(p.vendas - 1))
                .arg(numero(p.naCopia - 1))
                .arg(numero(p.naCopia)),
            mbNo);
    }

    IniciaModulos();
    AbreVendaAcucar();
    EXPECT_EQ(FDialogos.Pending(), 0);
    Fecha(*Tela, QStringLiteral("4,59"));
    Tela.reset();
    EXPECT_EQ(DoPedido(Valor("select max(ID) from PEDIDO").toInt(), "CHAVE_NFE").mid(31, 6).toInt(), numero(p.vendas));
    const QStringList todas = ChavesDasVendas(FDispositivo.Ler(QStringLiteral("sessoes")));
    ASSERT_EQ(todas.size(), p.vendas + 1);
    for (int k = 0; k < todas.size(); ++k)
        EXPECT_EQ(
            Valor(QStringLiteral("select count(*) from PEDIDO where CHAVE_NFE = '%1'").arg(todas.value(k))).toInt(),
            p.restaurado && k >= p.naCopia && k < p.vendas ? 0 : 1)
            << todas.value(k).toStdString();
    CadaItemEmPedidoComDocumento(todas);
}

INSTANTIATE_TEST_SUITE_P(Vendas, NumeracaoQueVolta,
    ::testing::Values(TNumeracaoQueVolta { "todas_nos_pedidos", false, 3, 5 },
        TNumeracaoQueVolta { "banco_restaurado", true, 3, 5 },
        TNumeracaoQueVolta { "copia_antes_da_volta", true, 2, 4 }),
    [](const ::testing::TestParamInfo<TNumeracaoQueVolta>& i) { return std::string(i.param.nome); });

// The CF-e a restore took from the books are named at the first opening of the sale screen of each
// run, until the shop says it settled them; then that range no more, but a gap of other bounds
// (a further sale, and the copy that knows the settled range put back again) is named.
TEST_F(QuedaVenda, CFeLostByARestoreNamedUntilTheShopSaysItSettledThem)
{
    auto vende = [this] {
        AbreVendaAcucar();
        Fecha(*Tela, QStringLiteral("4,59"));
        Tela.reset();
        return DoPedido(Valor("select max(ID) from PEDIDO").toInt(), "CHAVE_NFE").mid(31, 6).toInt();
    };
    auto copia = [this](const QString& nome) {
        QFile::remove(nome);
        ASSERT_TRUE(QFile::copy(FBanco, nome));
    };
    auto restaura = [this](const QString& nome) {
        ASSERT_TRUE(QFile::remove(FBanco));
        ASSERT_TRUE(QFile::copy(nome, FBanco));
    };
    auto abre = [this] {
        Tela = AbreTela();
        Tela.reset();
    };
    const QString copiaA = FBanco + QStringLiteral(".copiaA"), copiaB = FBanco + QStringLiteral(".copiaB");
    IniciaModulos();
    const int primeira = vende();
    FModulos.reset();
    copia(copiaA);
    IniciaModulos();
    vende();
    const int terceira = vende();
    FModulos.reset();
    restaura(copiaA);
    const QString faixa
        = QStringLiteral("faltam no banco de dados os CF-e de %1 a %2 deste SAT").arg(primeira + 1).arg(terceira);
    const QString pergunta = QString::fromUtf8("Esses CF-e já foram conferidos e acertados fora do programa?");

    IniciaModulos();
    FDialogos.ExpectContaining(mtWarning, faixa, mbNo);
    abre();
    EXPECT_TRUE(FDialogos.Last().Text.contains(pergunta)) << FDialogos.Last().Text.toStdString();
    abre();
    EXPECT_EQ(FDialogos.Pending(), 0);
    FModulos.reset();

    IniciaModulos();
    FDialogos.ExpectContaining(mtWarning, faixa, mbYes);
    abre();
    EXPECT_EQ(FDialogos.Pending(), 0);
    FModulos.reset();
    copia(copiaB);

    IniciaModulos();
    abre();
    const int quarta = vende();
    FModulos.reset();
    restaura(copiaB);
    IniciaModulos();
    FDialogos.ExpectContaining(mtWarning,
        QStringLiteral("faltam no banco de dados os CF-e de %1 a %2 deste SAT").arg(primeira + 1).arg(quarta), mbNo);
    abre();
    EXPECT_EQ(FDialogos.Pending(), 0);
    FModulos.reset();
    QFile::remove(copiaA);
    QFile::remove(copiaB);
}

// A status query of an earlier opening left its answer (10000) under a number; a sale then drawn
// under it stops before the device is called. The number is never drawn again while the device may
// hold it; and when the books no longer know it was used (a database put back to a copy taken
// before that opening), the resend, told the device's last command under it was no sale, goes on:
// either way the sale is issued once.
struct TSessaoDeStatus {
    const char* nome;
    bool restaurado;
};

class SessaoDeStatus : public QuedaVenda, public ::testing::WithParamInterface<TSessaoDeStatus> { };

TEST_P(SessaoDeStatus, SaleKilledUnderAStatusQuerysSessionIsIssuedOnceByTheResend)
{
    const QString copia = FBanco + QStringLiteral(".copia");
    QFile::remove(copia);
    ASSERT_TRUE(QFile::copy(FBanco, copia));
    IniciaModulos();
    Tela = AbreTela();
    Tela.reset();
    FModulos.reset();
    int status = 0;
    for (const QByteArray& linha : FDispositivo.Ler(QStringLiteral("sessoes")).split('\n'))
        if (linha.split('\t').value(1).split('|').value(1) == "10000")
            status = linha.split('\t').value(0).toInt();
    ASSERT_GT(status, 0);
    if (GetParam().restaurado) {
        ASSERT_TRUE(QFile::remove(FBanco));
        ASSERT_TRUE(QFile::rename(copia, FBanco));
    }

    FSessaoForcada = status;
    VendeEPara("envio", kSaidaEnvio);
    FSessaoForcada = 0;
    EXPECT_EQ(VendasNoDispositivo(), 0);
    IniciaModulos();
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    EXPECT_EQ(DoPedido(pedido, "NUMEROSESSAO").toInt() == status, GetParam().restaurado);
    FModulos.reset();

    EXPECT_EQ(Reenvia(), pedido);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(FDispositivo.Ler(QStringLiteral("log")).count("EnviarDadosVenda sessao"), 1);
    EXPECT_EQ(DoPedido(pedido, "CONFIRMADA"), "S");
    EXPECT_EQ(DoPedido(pedido, "CHAVE_NFE").size(), 44);
    CadaVendaDoDispositivoEmUmPedido(FDispositivo.Ler(QStringLiteral("sessoes")));
    CadaItemEmPedidoComDocumento(ChavesDasVendas(FDispositivo.Ler(QStringLiteral("sessoes"))));
    TFrmNFCePendente lista;
    lista.AbreLista();
    EXPECT_TRUE(lista.CdsLista->IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Vendas, SessaoDeStatus,
    ::testing::Values(TSessaoDeStatus { "numero_guardado", false }, TSessaoDeStatus { "banco_restaurado", true }),
    [](const ::testing::TestParamInfo<TSessaoDeStatus>& i) { return std::string(i.param.nome); });

// F5 whose 07000 was cut on its way back (the device cancelled sale 1), then sale 2 on the same
// screen, then a restart: the opening records sale 1's cancellation and tells the cashier which
// sale and which CF-e; F5 then names sale 2 before the device is asked, and the cashier who meant
// sale 1 says no: sale 2 stays a sale and nothing more reaches the device.
TEST_F(QuedaVenda, CutCancellationThenASaleThenARestartIsToldAndF5NamesTheSaleItWouldCancel)
{
    IniciaModulos();
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    const int venda1 = Valor("select max(ID) from PEDIDO").toInt();
    const QString chave1 = DoPedido(venda1, "CHAVE_NFE");
    ASSERT_EQ(chave1.size(), 44);
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\ntruncar.CancelarUltimaVenda=40\n");
    FDialogos
        .Expect(mtConfirmation,
            QStringLiteral("Confirma o cancelamento da ultima venda?\r\n\r\n") + SugarNaPergunta(venda1, chave1), mbYes)
        .ExpectContaining(mtCustom,
            QString::fromUtf8("\r\nO SAT pode ter cancelado a venda do pedido %1 (CF-e %2). Ele será consultado "
                              "quando a tela de venda abrir de novo ou no próximo F5, o que vier antes: o "
                              "cancelamento que ele tiver feito será gravado e avisado então, sem nada enviar de "
                              "novo ao SAT.")
                .arg(venda1)
                .arg(chave1.mid(31, 6).toInt()));
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    ASSERT_EQ(CancelamentosNoDispositivo(), 1);
    EXPECT_EQ(DoPedido(venda1, "CANCELADO"), "N");
    FDispositivo.Controle("relogio=20261212100000\ncNF=123456\n");

    const int venda2 = VendeNaTela();
    const QString chave2 = DoPedido(venda2, "CHAVE_NFE");
    ASSERT_EQ(chave2.size(), 44);
    Tela.reset();
    FModulos.reset();

    const QString canc = ChavesDosCancelamentosNoDispositivo().value(0);
    ASSERT_EQ(canc.size(), 44);
    IniciaModulos();
    FDialogos.Expect(mtInformation,
        QString::fromUtf8("O SAT já havia cancelado a venda do pedido %1: o CF-e %2 (chave %3), cancelado pelo CF-e "
                          "%4 (chave %5).\r\nO cancelamento foi gravado no pedido, com o estoque e o caixa.")
            .arg(venda1)
            .arg(chave1.mid(31, 6).toInt())
            .arg(chave1)
            .arg(canc.mid(31, 6).toInt())
            .arg(canc));
    Tela = AbreTela();
    EXPECT_EQ(FDialogos.Pending(), 0);
    ConfereCancelado(venda1, estoque - 1);

    FDialogos.Expect(mtConfirmation,
        QStringLiteral("Confirma o cancelamento da ultima venda?\r\n\r\n") + SugarNaPergunta(venda2, chave2), mbNo);
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(venda2, "CANCELADO"), "N");
    EXPECT_TRUE(DoPedido(venda2, "CANC_PENDENTE").isEmpty());
    EXPECT_EQ(FDispositivo.Ler(QStringLiteral("log")).count("CancelarUltimaVenda sessao"), 1);
    EXPECT_EQ(ChavesCanceladasNoDispositivo(), QStringList { chave1 });
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoque - 1);
    CadaDocumentoEmUmPedido();
}

// Two terminals on one database with their devices exchanged: 002 holds 001's device and 001 holds
// 002's. F5 on each names the other terminal's sale in plain words before the device is asked; a
// No sends nothing. Confirmed, the device cancels that sale, and its money leaves the till where F5
// was pressed, by a debit that names the order and both tills; the other till is not touched, and
// the terminal's own last sale stays a sale until its own device cancels it.
TEST_F(QuedaVendaTerminais, ExchangedDevicesNameTheOtherTerminalsSaleAndTakeItsMoneyFromThisTill)
{
    IniciaModulos();
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    Tela.reset();
    const int venda1 = Valor("select max(ID) from PEDIDO").toInt();
    FModulos.reset();
    UsaDispositivo002(true);
    IniciaModulos();
    DmPelgrum->PAFECF->gCaixa = QStringLiteral("002");
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    Tela.reset();
    const int venda2 = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_EQ(DoPedido(venda1, "CAIXA"), "001");
    ASSERT_EQ(DoPedido(venda2, "CAIXA"), "002");
    const QString chave1 = DoPedido(venda1, "CHAVE_NFE"), chave2 = DoPedido(venda2, "CHAVE_NFE");
    ASSERT_EQ(chave1.mid(22, 9), QStringLiteral("900004019"));
    ASSERT_EQ(chave2.mid(22, 9), QStringLiteral("900004020"));
    const int caixa001 = Valor("select ID from CAIXA where CAIXA = '001' and FECHADO = 'N'").toInt();
    const int caixa002 = Valor("select ID from CAIXA where CAIXA = '002' and FECHADO = 'N'").toInt();
    const auto saldo = [this](int caixa) {
        return Valor(QStringLiteral("select coalesce(sum(case when DC = 'D' then -VALOR else VALOR end), 0) from "
                                    "CAIXA_MOV where ID_CAIXA = %1")
                         .arg(caixa))
            .toDouble();
    };
    const auto debito = [this](int pedido) {
        return Valor(QStringLiteral("select ID_CAIXA || '|' || HISTORICO from CAIXA_MOV where IDPEDIDO = %1 and DC = "
                                    "'D'")
                         .arg(pedido))
            .toString();
    };
    FModulos.reset();
    const auto pergunta = [](int pedido, const QString& chave, const char* dono, const char* aqui) {
        return QStringLiteral("Confirma o cancelamento da ultima venda?\r\n\r\n")
            + SugarNaPergunta(pedido, chave, QLatin1String(dono))
            + QString::fromUtf8("\r\n\r\nAtenção: esta venda é do caixa %1 (pedido %2), não deste caixa %3; o SAT "
                                "ligado aqui é o que a emitiu. Se confirmar, o valor dela sai do caixa %3.")
                  .arg(QLatin1String(dono))
                  .arg(pedido)
                  .arg(QLatin1String(aqui));
    };

    // 002 with 001's device.
    UsaDispositivo002(false);
    IniciaModulos();
    DmPelgrum->PAFECF->gCaixa = QStringLiteral("002");
    Tela = AbreTela();
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    const double saldo001 = saldo(caixa001), saldo002 = saldo(caixa002);
    FDialogos.Expect(mtConfirmation, pergunta(venda1, chave1, "001", "002"), mbNo);
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(CancelamentosNoDispositivo(), 0);
    EXPECT_EQ(DoPedido(venda1, "CANCELADO"), "N");
    FDialogos.Expect(mtConfirmation, pergunta(venda1, chave1, "001", "002"), mbYes);
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(ChavesCanceladasNoDispositivo(), QStringList { chave1 });
    ConfereCancelado(venda1, estoque + 1);
    EXPECT_EQ(
        debito(venda1), QStringLiteral("%1|CANC. CFe: Pedido %2 (caixa 001) no caixa 002").arg(caixa002).arg(venda1));
    EXPECT_NEAR(saldo(caixa001), saldo001, 0.001);
    EXPECT_NEAR(saldo(caixa002), saldo002 - 4.59, 0.001);
    EXPECT_EQ(DoPedido(venda2, "CANCELADO"), "N");
    Tela.reset();
    FModulos.reset();

    // 001 with 002's device.
    UsaDispositivo002(true);
    IniciaModulos();
    Tela = AbreTela();
    FDialogos.Expect(mtConfirmation, pergunta(venda2, chave2, "002", "001"), mbYes);
    F5();
    UsaDispositivo002(false);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(venda2, "CANCELADO"), "S");
    EXPECT_EQ(DoPedido(venda2, "CHAVE_CANC").mid(22, 9), QStringLiteral("900004020"));
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoque + 2);
    EXPECT_EQ(
        debito(venda2), QStringLiteral("%1|CANC. CFe: Pedido %2 (caixa 002) no caixa 001").arg(caixa001).arg(venda2));
    EXPECT_NEAR(saldo(caixa001), saldo001 - 4.59, 0.001);
    EXPECT_NEAR(saldo(caixa002), saldo002 - 4.59, 0.001);
    EXPECT_EQ(Sessoes002().count("|07000|"), 1);
}

// F5 cancels sale 2; sale 1, left pending before the device was called, is then resent and issued
// past it: the device's last sale is now sale 1, on the lower order, and the next F5 names and
// cancels it, whatever the highest order says.
TEST_F(QuedaVenda, F5AfterAPendingSaleResentPastACancelledOneCancelsTheResentSale)
{
    VendeEPara("envio", kSaidaEnvio);
    IniciaModulos();
    const int venda1 = Valor("select max(ID) from PEDIDO").toInt();
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    const int venda2 = Valor("select max(ID) from PEDIDO").toInt();
    const QString chave2 = DoPedido(venda2, "CHAVE_NFE");
    ASSERT_EQ(chave2.size(), 44);
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    FDialogos.Expect(mtConfirmation,
        QStringLiteral("Confirma o cancelamento da ultima venda?\r\n\r\n") + SugarNaPergunta(venda2, chave2), mbYes);
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    ConfereCancelado(venda2, estoque + 1);

    {
        TModalDriver driver;
        driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) { l->EscolheLinha(); });
        Tela->ReenviarPendentes1->trigger();
    }
    ASSERT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), venda1);
    Fecha(*Tela, QStringLiteral("4,59"));
    const QString chave1 = DoPedido(venda1, "CHAVE_NFE");
    ASSERT_EQ(chave1.size(), 44);
    FDialogos.Expect(mtConfirmation,
        QStringLiteral("Confirma o cancelamento da ultima venda?\r\n\r\n") + SugarNaPergunta(venda1, chave1), mbYes);
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    ConfereCancelado(venda1, estoque + 1);
    EXPECT_EQ(ChavesCanceladasNoDispositivo(), (QStringList { chave2, chave1 }));
    CadaItemVendidoComDocumento();
    CadaDocumentoEmUmPedido();
}

// Killed after device A issued the sale; started again, the opening reads A, then B is put in and
// the order picked from the pending list. F5 on it asks the device connected now: B knows nothing of
// the session, which is A's, so the order is not cancelled without its document; with A back, A
// answers that it issued the CF-e, and F5 still refuses.
TEST_F(QuedaVenda, F5OnAnOrderPendingUnderASwappedOutDevicesSessionIsRefused)
{
    QTemporaryDir dirB;
    ASSERT_TRUE(dirB.isValid());
    ASSERT_NO_FATAL_FAILURE(AtivaSegundoDispositivo(dirB));
    auto usaB = [&](bool sim) { UsaSegundoDispositivo(dirB, sim); };
    VendeEPara("resposta", kSaidaResposta);
    ASSERT_EQ(VendasNoDispositivo(), 1);
    IniciaModulos();
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    Tela = AbreTela();
    usaB(true);
    {
        TModalDriver driver;
        driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) { l->EscolheLinha(); });
        Tela->ReenviarPendentes1->trigger();
    }
    ASSERT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), pedido);
    for (const bool comA : { false, true }) {
        SCOPED_TRACE(comA ? "device A back" : "device B");
        usaB(!comA);
        FDialogos.ExpectContaining(mtWarning,
            comA ? QString::fromUtf8("O SAT já emitiu o CF-e deste pedido")
                 : QString::fromUtf8("a venda pode ter um CF-e emitido no SAT 900004019"));
        F5();
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(DoPedido(pedido, "CANCELADO"), "N");
        ASSERT_FALSE(DmPelgrum->CdsPedidos->IsEmpty());
        EXPECT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), pedido);
    }
    usaB(false);
    QFile logB(dirB.filePath(QStringLiteral("log")));
    ASSERT_TRUE(logB.open(QIODevice::ReadOnly));
    const QByteArray log = logB.readAll();
    EXPECT_TRUE(log.contains("ConsultarNumeroSessao sessao"));
    EXPECT_FALSE(log.contains("CancelarUltimaVenda"));
    EXPECT_FALSE(log.contains("EnviarDadosVenda"));
    EXPECT_EQ(CancelamentosNoDispositivo(), 0);
}

// The order left pending before the device was called holds a session that a later cancellation
// then used (the rule's guard lost, as after a thousand orders): the device answers that session
// with the cancellation (07000). That tells nothing of this order's sale: the resend sends nothing
// and says so, and the order stays pending with its session.
TEST_F(QuedaVenda, ResendUnderASessionACancellationUsedLastSendsNothing)
{
    VendeEPara("envio", kSaidaEnvio);
    IniciaModulos();
    const int pendente = Valor("select max(ID) from PEDIDO").toInt();
    const int sessao = DoPedido(pendente, "NUMEROSESSAO").toInt();
    ASSERT_GT(sessao, 0);
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    const int venda = Valor("select max(ID) from PEDIDO").toInt();
    ForcaSessaoDoCancelamento(sessao, false);
    FDialogos.ExpectContaining(mtConfirmation, QStringLiteral("Pedido %1 do caixa 001").arg(venda), mbYes);
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    ASSERT_EQ(DoPedido(venda, "SESSAO_CANC").toInt(), sessao);
    Tela.reset();
    FModulos.reset();
    const int vendas = VendasNoDispositivo();

    // The pending order picked and closed again with F4.
    IniciaModulos();
    Tela = AbreTela();
    {
        TModalDriver driver;
        driver.OnNext<TFrmNFCePendente>([](TFrmNFCePendente* l) { l->EscolheLinha(); });
        Tela->ReenviarPendentes1->trigger();
    }
    ASSERT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), pendente);
    FDialogos.ExpectContaining(
        mtCustom, QString::fromUtf8("Não foi possível consultar a sessão %1 no SAT").arg(sessao));
    Fecha(*Tela, QStringLiteral("4,59"), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(VendasNoDispositivo(), vendas);
    EXPECT_FALSE(FDispositivo.Ler(QStringLiteral("log"))
                     .contains("EnviarDadosVenda sessao " + QByteArray::number(sessao) + " "));
    EXPECT_EQ(DoPedido(pendente, "CONFIRMADA"), "N");
    EXPECT_TRUE(DoPedido(pendente, "CHAVE_NFE").isEmpty());
    EXPECT_EQ(DoPedido(pendente, "NUMEROSESSAO").toInt(), sessao);
}

// A cut F5's cancellation settled later, by the opening of a new run or by the next F5 of the same
// run with a sale between: its extract shows the shop's header and, in the cancelled CF-e's block,
// the sale it cancelled (its key, its QR code), never the sale the component holds since.
TEST_F(QuedaVenda, ACancellationSettledLaterPrintsTheCancelledSalesExtract)
{
    for (const bool novaExecucao : { true, false }) {
        SCOPED_TRACE(novaExecucao ? "the opening of a new run" : "the next F5 of the same run");
        IniciaModulos();
        AbreVendaAcucar();
        Fecha(*Tela, QStringLiteral("4,59"));
        const int venda1 = Valor("select max(ID) from PEDIDO").toInt();
        const QString chave1 = DoPedido(venda1, "CHAVE_NFE");
        ASSERT_EQ(chave1.size(), 44);
        FDispositivo.Controle("relogio=20261212100000\ncNF=123456\ntruncar.CancelarUltimaVenda=40\n");
        // The cut answer's reason ends its sentence before the next one begins.
        FDialogos.ExpectContaining(mtConfirmation, "Confirma o cancelamento da ultima venda?\r\n", mbYes)
            .ExpectContaining(
                mtCustom, QStringLiteral("(campo 6).\r\nO SAT pode ter cancelado a venda do pedido %1").arg(venda1));
        F5();
        ASSERT_EQ(FDialogos.Pending(), 0);
        FDispositivo.Controle("relogio=20261212100000\ncNF=123456\n");
        const int venda2 = VendeNaTela();
        const QString chave2 = DoPedido(venda2, "CHAVE_NFE");
        ASSERT_EQ(chave2.size(), 44);
        const QStringList cancelamentos = ChavesDosCancelamentosNoDispositivo();
        const QString canc = cancelamentos.isEmpty() ? QString() : cancelamentos.last();
        ASSERT_EQ(canc.size(), 44);
        QFile::remove(FExtrato);
        FDialogos.ExpectContaining(
            mtInformation, QStringLiteral("O SAT já havia cancelado a venda do pedido %1").arg(venda1));
        if (novaExecucao) {
            Tela.reset();
            FModulos.reset();
            IniciaModulos();
            Tela = AbreTela();
        } else
            F5();
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(DoPedido(venda1, "CANCELADO"), "S");
        EXPECT_EQ(DoPedido(venda2, "CANCELADO"), "N");

        const QByteArray extrato = Extrato();
        // The shop's header, as the demo company's row holds it.
        EXPECT_TRUE(extrato.contains("CNPJ:11.222.333/0001-81 IE:110042490114")) << extrato.toStdString();
        EXPECT_FALSE(extrato.contains("CNPJ:00.000.000/0000-00"));
        // The cancelled CF-e's block: sale 1's QR code (its key, moment and total), then the
        // cancellation's own.
        const qsizetype bloco = extrato.indexOf("DADOS DO CUPOM FISCAL ELETR");
        ASSERT_GE(bloco, 0);
        const qsizetype venda = extrato.indexOf(chave1.toLatin1() + "|20261212100000|4.59|", bloco);
        EXPECT_GT(venda, bloco);
        EXPECT_GT(extrato.indexOf(canc.toLatin1() + "|20261212100000|4.59|", bloco), venda)
            << extrato.mid(bloco).toStdString();
        EXPECT_FALSE(extrato.contains(chave2.toLatin1()));
        EXPECT_FALSE(extrato.contains("|18991230000000|"));
        Tela.reset();
        FModulos.reset();
    }
}

// 001 sells with its own device; the devices are exchanged and F5 on 002, confirmed, is killed
// right after the device's 07000: the order keeps the request. Then the restarts, with the devices
// still exchanged (001 first or 002 first) or put back: only the terminal that holds the device
// the request went to settles it, the other clears nothing; the cancellation is recorded once,
// and its money leaves 002's till, where F5 was pressed, as its question said.
TEST_F(QuedaVendaTerminais, ACancellationKilledAfterAnotherTerminalsDeviceAnsweredIsRecordedOnceOnTheAskingTill)
{
    enum TReinicio { TrocadosPrimeiro001, TrocadosPrimeiro002, DevolvidosPrimeiro001 };
    IniciaModulos();
    const int caixa001 = Valor("select ID from CAIXA where CAIXA = '001' and FECHADO = 'N'").toInt();
    const int caixa002 = Valor("select ID from CAIXA where CAIXA = '002' and FECHADO = 'N'").toInt();
    FModulos.reset();
    const auto saldo = [this](int caixa) {
        return Valor(QStringLiteral("select coalesce(sum(case when DC = 'D' then -VALOR else VALOR end), 0) from "
                                    "CAIXA_MOV where ID_CAIXA = %1")
                         .arg(caixa))
            .toDouble();
    };
    int cancelamentos = 0;
    for (const TReinicio reinicio : { TrocadosPrimeiro001, TrocadosPrimeiro002, DevolvidosPrimeiro001 }) {
        SCOPED_TRACE(reinicio);
        UsaDispositivo002(false);
        IniciaModulos();
        AbreVendaAcucar();
        Fecha(*Tela, QStringLiteral("4,59"));
        Tela.reset();
        const int venda = Valor("select max(ID) from PEDIDO").toInt();
        ASSERT_EQ(DoPedido(venda, "CAIXA"), "001");
        const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
        const double saldo001 = saldo(caixa001), saldo002 = saldo(caixa002);
        FModulos.reset();

        // 002 holding 001's device.
        FCaixaFilho = QStringLiteral("002");
        FSoF5Filho = true;
        VendeEPara("cancela-resposta", kSaidaResposta);
        ASSERT_EQ(CancelamentosNoDispositivo(), ++cancelamentos);
        IniciaModulos();
        ASSERT_EQ(DoPedido(venda, "CANCELADO"), "N");
        ASSERT_FALSE(DoPedido(venda, "CANC_PENDENTE").isEmpty());
        FModulos.reset();

        // The terminal that holds 001's device now, and the other one.
        const bool primeiroTem001 = reinicio != TrocadosPrimeiro001;
        const char* const primeiro = reinicio == TrocadosPrimeiro002 ? "002" : "001";
        const char* const segundo = reinicio == TrocadosPrimeiro002 ? "001" : "002";
        const bool segundoTem001 = !primeiroTem001;
        const std::pair<const char*, bool> ordem[] = { { primeiro, primeiroTem001 }, { segundo, segundoTem001 } };
        for (const auto& [terminal, tem001] : ordem) {
            SCOPED_TRACE(terminal);
            // Exchanged: 001 holds 002's device; put back: 002 holds its own.
            UsaDispositivo002(!tem001);
            IniciaModulos();
            DmPelgrum->PAFECF->gCaixa = QLatin1String(terminal);
            if (tem001)
                FDialogos.ExpectContaining(
                    mtInformation, QStringLiteral("O SAT já havia cancelado a venda do pedido %1").arg(venda));
            Tela = AbreTela();
            EXPECT_EQ(FDialogos.Pending(), 0);
            EXPECT_EQ(DoPedido(venda, "CANCELADO"),
                tem001 || terminal == segundo ? QStringLiteral("S") : QStringLiteral("N"));
            Tela.reset();
            FModulos.reset();
        }
        UsaDispositivo002(false);
        IniciaModulos();
        ConfereCancelado(venda, estoque + 1);
        EXPECT_EQ(Valor(QStringLiteral("select ID_CAIXA || '|' || HISTORICO from CAIXA_MOV where IDPEDIDO = %1 and DC "
                                       "= 'D'")
                            .arg(venda))
                      .toString(),
            QStringLiteral("%1|CANC. CFe: Pedido %2 (caixa 001) no caixa 002").arg(caixa002).arg(venda));
        EXPECT_NEAR(saldo(caixa001), saldo001, 0.001);
        EXPECT_NEAR(saldo(caixa002), saldo002 - 4.59, 0.001);
        EXPECT_EQ(CancelamentosNoDispositivo(), cancelamentos);
        EXPECT_EQ(Sessoes002().count("|07000|"), 0);
        CadaDocumentoEmUmPedido();
        FModulos.reset();
    }
}

// The device's clock is not the terminal's: F5's question tells the moment on the CF-e, never the
// order's.
TEST_F(QuedaVenda, F5sQuestionTellsTheMomentTheDeviceWroteOnTheCFe)
{
    IniciaModulos();
    // Within the hour: no warning of the device's clock, and still another moment than the order's.
    FDispositivo.Controle("relogio=20261212104723\ncNF=123456\n");
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    const int venda = Valor("select max(ID) from PEDIDO").toInt();
    const QString chave = DoPedido(venda, "CHAVE_NFE");
    ASSERT_EQ(chave.size(), 44);
    FDialogos.Expect(mtConfirmation,
        QStringLiteral("Confirma o cancelamento da ultima venda?\r\n\r\nCF-e %1 do SAT de série 900004019 (chave %2)"
                       "\r\nPedido %3 do caixa 001, total R$ 4,59, emitido em 12/12/2026 10:47:23.")
            .arg(chave.mid(31, 6).toInt())
            .arg(chave)
            .arg(venda),
        mbNo);
    F5();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido(venda, "CANCELADO"), "N");
    EXPECT_EQ(CancelamentosNoDispositivo(), 0);
}

// The terminal renamed with a sale pending under its old name: the device's CF-e the books lack is
// that order's, and the new name's opening names the order instead of a database put back.
TEST_F(QuedaVenda, ARenamedTerminalsOpeningNamesTheSalePendingUnderTheOldName)
{
    IniciaModulos();
    AbreVendaAcucar();
    Fecha(*Tela, QStringLiteral("4,59"));
    Tela.reset();
    FModulos.reset();
    VendeEPara("resposta", kSaidaResposta);
    IniciaModulos();
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    ASSERT_TRUE(DoPedido(pedido, "CHAVE_NFE").isEmpty());
    DmPelgrum->PAFECF->gCaixa = QStringLiteral("005");
    FDialogos.Expect(mtWarning,
        QString::fromUtf8("O SAT de série 900004019 já emitiu até o CF-e 2, e o banco de dados só tem os CF-e dele até "
                          "o 1: o pedido %1 (caixa 001) foi enviado a este SAT com outro nome de caixa e está "
                          "pendente (o caixa pode ter sido renomeado). O CF-e que falta pode ser dele: finalize-o pela "
                          "lista de pendentes com esse nome de caixa. Nenhum desses CF-e será usado para outra venda.")
            .arg(pedido));
    Tela = AbreTela();
    EXPECT_EQ(FDialogos.Pending(), 0);
}

namespace {

// The demo database alone on a small disk of its own (24 MB free), in a mount namespace of the
// test's own that its children share.
class QuedaVendaDiscoCheio : public QuedaVenda {
protected:
    void SetUp() override
    {
        QString motivo;
        if (!MontagensProprias(motivo))
            GTEST_SKIP() << motivo.toStdString();
        QuedaVenda::SetUp();
        if (HasFatalFailure())
            return;
        FDisco.emplace(QFileInfo(FBanco).size() + 24 * 1024 * 1024);
        if (!FDisco->Montado())
            GTEST_SKIP() << FDisco->Motivo().toStdString();
        const QString banco = FDisco->Pasta() + QStringLiteral("/DADOS.FDB");
        ASSERT_TRUE(QFile::copy(FBanco, banco));
        QFile::remove(FBanco);
        FBanco = banco;
        Escreve("config.ini", "[DADOS]\r\nPATH=" + FBanco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n");
    }
    void TearDown() override
    {
        QuedaVenda::TearDown();
        FDisco.reset();
    }

    std::optional<TDiscoPequeno> FDisco;
};

} // namespace

// Another process fills the data folder's disk between F4's first write (the session on the order)
// and the device's answer: the program is told in Portuguese and ends by itself, no signal from
// the engine; with room again the next start lists the order as pending and its resend records the
// CF-e the device issued, once.
TEST_F(QuedaVendaDiscoCheio, FilledBeforeTheDevicesAnswerTheSaleIsRecordedOnceByTheNextStart)
{
    {
        // Rules of the test's own in the closing's transaction: the engine writes its monitoring
        // memory (pages of its mapped files not touched before), and the transaction megabytes
        // more than the sale (past any room the engine allocated ahead in the file), the write
        // that meets the full disk.
        TSQLConnection c;
        c.Params.Database = FBanco;
        c.Params.User_Name = QStringLiteral("SYSDBA");
        c.Open();
        c.ExecuteDirect(QStringLiteral("create table DISCO_CHEIO_VENDA_TESTE (TEXTO blob sub_type text)"));
        c.ExecuteDirect(QStringLiteral(
            "create trigger DISCO_CHEIO_VENDA_TESTE for NFE_XML after insert as declare n integer; begin select "
            "count(*) from mon$statements, mon$record_stats into n; insert into DISCO_CHEIO_VENDA_TESTE select "
            "list(uuid_to_char(gen_uuid()), '') from rdb$types a, rdb$types b rows 60000; end"));
    }
    FEnchePasta = FDisco->Pasta();
    VendeEPara("disco-cheio", kSaidaCompleta);
    EXPECT_LT(FDisco->Livre(), 1024 * 1024);
    EXPECT_EQ(VendasNoDispositivo(), 1);

    FDisco->Libera();
    IniciaModulos();
    const int pedido = Valor("select max(ID) from PEDIDO").toInt();
    const QString sessao = DoPedido(pedido, "NUMEROSESSAO");
    EXPECT_GT(sessao.toInt(), 0);
    const QString id = QString::number(pedido);
    struct Contagem {
        const char* Sql;
        int DepoisDoDiscoCheio, DepoisDoF4;
    };
    const Contagem contagens[] = {
        { "select count(*) from PEDIDO where ID = %1 and CHAVE_NFE is not null", 0, 1 },
        { "select count(*) from PEDIDO where ID = %1 and CONFIRMADA = 'S'", 0, 1 },
        { "select count(*) from NFE_XML", 0, 1 },
        { "select count(*) from MOVIMENTO_EST where IDPRODUTO = 3", 0, 1 },
        { "select count(*) from CAIXA_MOV where IDPEDIDO = %1", 0, 1 },
    };
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble();
    for (const Contagem& c : contagens) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(Valor(QString::fromLatin1(c.Sql).replace(QStringLiteral("%1"), id)).toInt(), c.DepoisDoDiscoCheio);
    }
    FModulos.reset();

    EXPECT_EQ(Reenvia(), pedido);
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(DoPedido(pedido, "NUMEROSESSAO"), sessao);
    for (const Contagem& c : contagens) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(Valor(QString::fromLatin1(c.Sql).replace(QStringLiteral("%1"), id)).toInt(), c.DepoisDoF4);
    }
    EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 3").toDouble(), estoque - 1);
    EXPECT_NEAR(Valor(QStringLiteral("select sum(VALOR) from CAIXA_MOV where IDPEDIDO = %1").arg(pedido)).toDouble(),
        4.59, 0.001);
    CadaVendaDoDispositivoEmUmPedido(FDispositivo.Ler(QStringLiteral("sessoes")));
}
