// A register that stops dead while a fiscal-printer sale is closed: a second process of this test
// program closes the sale and ends itself with _exit from the printer's own events (right after a
// step's answer, or right before a request); the program started again on the same database and
// printer folder shows the sale screen, which answers for what the printer holds.
#include "catalog/uDmProdutos.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "tests/checkout/FechamentoECFSupport.h"
#include "tests/support/LinhaPresaTeste.h"
#include "tests/support/VendaDemoTeste.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <unistd.h>

namespace {

// The child's fault point: "subtotal", "pagamento2", "fechado", "desistencia", "item3", or after
// the sale "cancela" and "cancela-estoque".
const char* const kModoECF = "TIVENCO_TESTE_QUEDA_ECF";
const char* const kPastaECF = "TIVENCO_TESTE_QUEDA_ECF_PASTA"; // the program folder shared with the parent
constexpr int kSaidaQueda = 7;

const char* const kArrozECF = "7891234000019"; // 24.90
const char* const kFeijaoECF = "7891234000026"; // 8.49
const char* const kAcucarECF = "7891234000033"; // 4.59

QString PastaImpressora()
{
    return ProgramFolder() + QStringLiteral("/ECFVirtual");
}

// The sale screen in kind 0 (the modules started when they are not), the printer of the
// program's folder active and the terminal file holding its serial and grand total.
std::unique_ptr<TFrmEmiCupom> AbreTelaECF(std::unique_ptr<TModulosDados>& modulos)
{
    if (!modulos)
        VendaDemoTeste::IniciaModulosDemonstracao(modulos);
    gTipoDocFiscal = 0;
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    DmFsc->FscECF1->SetPasta(PastaImpressora());
    paf->gModeloECF = 17;
    EXPECT_TRUE(paf->AbrePortaSerial());
    paf->CapturaDadosECF();
    paf->AtualizaINI(false);
    auto tela = std::make_unique<TFrmEmiCupom>();
    tela->TimerItens->stop();
    tela->PausaFilaMs = 0;
    tela->PausaRegistroECFMs = 0;
    tela->PausaNovaTentativaECFMs = 0;
    tela->FormShow();
    tela->TimerItens->stop();
    return tela;
}

void Registra(TFrmEmiCupom& tela, const QString& codigo)
{
    TModalDriver driver;
    tela.EdtProduto->setText(codigo);
    tela.EdtProdutoExit();
    tela.TimerItensTimer();
    tela.TimerItens->stop();
}

// Rice, beans and sugar on the printer, and their payments in cash, cheque and card saved as the
// payments window keeps them; the order's id.
int VendeTresItens(TFrmEmiCupom& tela)
{
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        tela.ActIncluirCupomExecute();
    }
    for (const char* codigo : { kArrozECF, kFeijaoECF, kAcucarECF })
        Registra(tela, QString::fromLatin1(codigo));
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    fechamentoecf::SalvaPagamento(pedido, 0, 1, "Dinheiro", 20);
    fechamentoecf::SalvaPagamento(pedido, 1, 2, "Cheque", 10);
    fechamentoecf::SalvaPagamento(pedido, 2, 4, "Cartão", 7.98);
    return pedido;
}

// The last coupon cancelled, as F5 of this screen in kind 0 cancels it once released by the
// supervisor (ADMIN).
void CancelaUltimoCupom(TFrmEmiCupom& tela)
{
    gTipoDocFiscal = 0;
    tela.CancelarDocumentoECF(false, 1);
}

} // namespace

// The second process: rice, beans and sugar on the printer, paid in cash, cheque and card, closed
// with F4; the process ends at the fault point. Skipped unless the parent starts it.
TEST(QuedaECFProcesso, FechaEParaNoPontoDeFalha)
{
    const QByteArray modo = qgetenv(kModoECF);
    if (modo.isEmpty())
        GTEST_SKIP() << "started by the fiscal-printer crash tests only";
    SetProgramFolder(qEnvironmentVariable(kPastaECF));
    FreezeClock(EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0, 0));
    TScriptedDialogs dialogos;
    std::unique_ptr<TModulosDados> modulos;
    std::unique_ptr<TFrmEmiCupom> tela = AbreTelaECF(modulos);
    TFscECF* ecf = DmFsc->FscECF1;
    int itens = 0, pagamentos = 0;
    ecf->OnAguardandoRespostaChange = [&] {
        const QString op = ecf->OperacaoAtual();
        const bool antes = ecf->AguardandoResposta();
        if (modo == "item3" && antes && op == QLatin1String("VendeItem") && ++itens == 3)
            _exit(kSaidaQueda);
        if (modo == "subtotal" && !antes && op == QLatin1String("SubtotalizaCupom"))
            _exit(kSaidaQueda);
        if (modo == "pagamento2" && !antes && op == QLatin1String("EfetuaPagamento") && ++pagamentos == 2)
            _exit(kSaidaQueda);
        if ((modo == "desistencia" || modo == "cancela") && !antes && op == QLatin1String("CancelaCupom"))
            _exit(kSaidaQueda);
    };
    if (modo == "fechado") {
        const std::function<void()> doContainer = ecf->OnDepoisFechaCupom;
        ecf->OnDepoisFechaCupom = [doContainer] {
            if (doContainer)
                doContainer();
            _exit(kSaidaQueda);
        };
    }
    VendeTresItens(*tela);
    if (modo == "desistencia") {
        ecf->ProgramaRecusa({ QStringLiteral("EfetuaPagamento"), 1, false, QStringLiteral("ERRO 99") });
        dialogos.Expect(mtConfirmation, QStringLiteral("Impressora não responde, deseja tentar novamente"), mbNo);
    }
    fechamentoecf::FechaComPagamentosSalvos(*tela);
    if (modo.startsWith("cancela")) {
        // The sale finished; its coupon cancelled, stopped right after the printer's answer or
        // when the stock comes back inside the transaction that follows it.
        DmProdutos->CdsMovimentoEst->AfterPost = [modo](TDataSet*) {
            if (modo == "cancela-estoque")
                _exit(kSaidaQueda);
        };
        dialogos.Expect(mtConfirmation, QStringLiteral("Confirma o Cancelamento do documento?"), mbYes);
        CancelaUltimoCupom(*tela);
    }
    ADD_FAILURE() << "the closing ended without reaching the fault point";
}

namespace {

class QuedaECF : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        Escreve("ArqVerifica.ini", fechamentoecf::ArqVerifica());
        TFscECF ecf;
        fechamentoecf::ProgramaImpressora(ecf, FPasta + QStringLiteral("/ECFVirtual"), true);
        IniciaModulos();
        AbreCaixa();
        for (const char* tabela : { "PAF_REGISTRO_A2", "CAIXA_MOV", "MOVIMENTO_EST" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        for (int id : { 1, 2, 3 })
            FEstoque << Valor(QStringLiteral("select ESTOQUE from PRODUTOS where ID = %1").arg(id)).toDouble();
        // The embedded engine lets one process at a time open the file.
        FModulos.reset();
    }

    void TearDown() override
    {
        Tela.reset();
        VendaDemoTeste::TearDown();
    }

    // The second process closes a sale and stops at the fault point.
    void VendeEPara(const char* modo)
    {
        QProcess filho;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kModoECF), QLatin1String(modo));
        env.insert(QLatin1String(kPastaECF), FPasta);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        filho.setProcessEnvironment(env);
        filho.setProcessChannelMode(QProcess::MergedChannels);
        filho.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=QuedaECFProcesso.FechaEParaNoPontoDeFalha") });
        ASSERT_TRUE(filho.waitForFinished(120000)) << filho.readAll().toStdString();
        ASSERT_EQ(filho.exitStatus(), QProcess::NormalExit) << filho.readAll().toStdString();
        ASSERT_EQ(filho.exitCode(), kSaidaQueda) << filho.readAll().toStdString();
    }

    // The program again on the same database and printer, the sale screen not shown yet.
    void Reinicia() { IniciaModulos(); }
    // The sale screen shown.
    void Reabre() { Tela = AbreTelaECF(FModulos); }

    QString DoPedido(const char* coluna)
    {
        return Valor(
            QStringLiteral("select %1 from PEDIDO where ID = (select max(ID) from PEDIDO)").arg(QLatin1String(coluna)))
            .toString();
    }

    QByteArray Bobina() const
    {
        QFile f(FPasta + QStringLiteral("/ECFVirtual/bobina.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int NaBobina(const QByteArray& trecho) const { return int(Bobina().count(trecho)); }

    double A2() { return Valor("select coalesce(sum(VALOR), 0) from PAF_REGISTRO_A2").toDouble(); }
    // What an order leaves in the till: its credits less its debits.
    double NoCaixa(int pedido)
    {
        return Valor(QStringLiteral("select coalesce(sum(case when DC = 'D' then -VALOR else VALOR end), 0) from "
                                    "CAIXA_MOV where IDPEDIDO = %1")
                         .arg(pedido))
            .toDouble();
    }

    // The order's coupon cancelled and recorded whole: the request gone, the stock, the day's A2
    // and the till as before the sale; the printer's last document is the cancellation of that
    // coupon, and its roll shows each coupon and each cancellation once.
    void ConfereCancelado(int pedido, int cupons)
    {
        EXPECT_EQ(DoPedido("CANCELADO"), "S");
        EXPECT_EQ(DoPedido("IDUSUARIOCANC"), "1");
        EXPECT_EQ(DoPedido("CANC_PENDENTE"), "");
        EstoqueMenos({});
        EXPECT_NEAR(A2(), 0, 0.001);
        EXPECT_NEAR(NoCaixa(pedido), 0, 0.001);
        const TFscECFUltimoDocumento ultimo = DmFsc->FscECF1->UltimoDocumento();
        EXPECT_EQ(ultimo.Tipo, TFscECFTipoDocumento::Cancelamento);
        EXPECT_EQ(ultimo.COOCupom, DoPedido("COO").toInt());
        EXPECT_EQ(NaBobina("|CF|"), cupons);
        EXPECT_EQ(NaBobina("CUPOM FISCAL CANCELADO"), cupons);
        EXPECT_EQ(Valor("select count(*) from PEDIDO where CANCELADO = 'S'").toInt(), cupons);
    }

    // Each product's stock is what it was less what moved out.
    void EstoqueMenos(const QList<double>& saidas)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(Valor(QStringLiteral("select ESTOQUE from PRODUTOS where ID = %1").arg(i + 1)).toDouble(),
                FEstoque[i] - saidas.value(i))
                << "product " << i + 1;
    }

    QList<double> FEstoque;
    std::unique_ptr<TFrmEmiCupom> Tela;
};

} // namespace

// Stopped in the payment phase (after the subtotal, or after the second of three payments): the
// printer's coupon and the order cancelled, nothing of the sale written.
TEST_F(QuedaECF, StoppedInThePaymentPhaseCancelsCouponAndOrder)
{
    for (const char* modo : { "subtotal", "pagamento2" }) {
        SCOPED_TRACE(modo);
        const int cancelados = NaBobina("CUPOM FISCAL CANCELADO");
        VendeEPara(modo);
        Reinicia();
        Reabre();
        EXPECT_EQ(NaBobina("CUPOM FISCAL CANCELADO") - cancelados, 1);
        EXPECT_EQ(DoPedido("CANCELADO"), "S");
        EXPECT_EQ(DoPedido("CONFIRMADA"), "N");
        EXPECT_DOUBLE_EQ(A2(), 0);
        EstoqueMenos({});
        EXPECT_EQ(DmFsc->FscECF1->Estado(), TFscECFEstado::estLivre);
        Tela.reset();
        FModulos.reset();
    }
}

// Stopped right after the printer closed the coupon: the sale is out, and the screen finishes it
// once: confirmed, stock moved, A2 and cash written, no second coupon and no cancellation.
TEST_F(QuedaECF, StoppedAfterThePrinterClosedTheCouponFinishesTheSaleOnce)
{
    VendeEPara("fechado");
    Reinicia();
    EXPECT_EQ(NaBobina("FIM DO CUPOM FISCAL"), 1);
    EXPECT_EQ(DoPedido("CONFIRMADA"), "N");
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        if (!FModulos)
            Reinicia();
        Reabre();
        EXPECT_EQ(DoPedido("CONFIRMADA"), "S");
        EXPECT_EQ(DoPedido("CANCELADO"), "N");
        EXPECT_EQ(DoPedido("MODELO").trimmed(), "2D");
        EstoqueMenos({ 1, 1, 1 });
        EXPECT_EQ(Valor("select count(*) from MOVIMENTO_EST").toInt(), 3);
        EXPECT_DOUBLE_EQ(Valor("select VALOR from PAF_REGISTRO_A2 where DESCRICAO = 'Dinheiro'").toDouble(), 20);
        EXPECT_DOUBLE_EQ(Valor("select VALOR from PAF_REGISTRO_A2 where DESCRICAO = 'Cheque'").toDouble(), 10);
        EXPECT_DOUBLE_EQ(Valor("select VALOR from PAF_REGISTRO_A2 where DESCRICAO = 'Cartão'").toDouble(), 7.98);
        EXPECT_EQ(Valor("select count(*) from PAF_REGISTRO_A2").toInt(), 3);
        // Cash, cheque and card move the register.
        EXPECT_EQ(Valor("select count(*) from CAIXA_MOV").toInt(), 3);
        EXPECT_EQ(NaBobina("|CF|"), 1);
        EXPECT_EQ(NaBobina("CANCELADO"), 0);
        EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
        Tela.reset();
        FModulos.reset();
    }
}

// Stopped right after the printer closed the coupon, and another terminal holds a product's stock
// when the screen opens again: the opening waits a bounded time, says why in Portuguese and
// records nothing of the sale; the next opening, the row let go, finishes it once.
TEST_F(QuedaECF, ACouponClosedOnPaperWithAStockRowHeldIsFinishedOnceByTheNextOpening)
{
    VendeEPara("fechado");
    Reinicia();
    {
        TLinhaPresa presa(FBanco, QStringLiteral("update PRODUTOS set ESTOQUE = ESTOQUE where ID = 2"));
        FDialogos.Expect(mtCustom,
            QString::fromUtf8("Outro terminal está gravando os mesmos registros e não os liberou a tempo; nada desta "
                              "operação foi gravado.\r\nTente novamente em instantes."));
        Reabre();
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
    EXPECT_EQ(DoPedido("CONFIRMADA"), "N");
    EstoqueMenos({});
    EXPECT_EQ(Valor("select count(*) from MOVIMENTO_EST").toInt(), 0);
    EXPECT_EQ(Valor("select count(*) from PAF_REGISTRO_A2").toInt(), 0);
    EXPECT_EQ(Valor("select count(*) from CAIXA_MOV").toInt(), 0);
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    Tela.reset();
    FModulos.reset();

    Reinicia();
    Reabre();
    EXPECT_EQ(DoPedido("CONFIRMADA"), "S");
    EXPECT_EQ(DoPedido("CANCELADO"), "N");
    EstoqueMenos({ 1, 1, 1 });
    EXPECT_EQ(Valor("select count(*) from MOVIMENTO_EST").toInt(), 3);
    EXPECT_EQ(Valor("select count(*) from PAF_REGISTRO_A2").toInt(), 3);
    EXPECT_EQ(Valor("select count(*) from CAIXA_MOV").toInt(), 3);
    EXPECT_EQ(NaBobina("|CF|"), 1);
    EXPECT_EQ(NaBobina("CANCELADO"), 0);
}

// Stopped right after the printer cancelled the coupon of a closing given up: the order is
// cancelled, and nothing else.
TEST_F(QuedaECF, StoppedAfterTheGiveUpCancelledTheCouponCancelsTheOrderOnly)
{
    VendeEPara("desistencia");
    Reinicia();
    EXPECT_EQ(DoPedido("CANCELADO"), "N");
    // The cashier is told which coupon the cancellation recorded now undid.
    FDialogos.ExpectContaining(mtInformation, QStringLiteral("A impressora já havia cancelado o cupom"));
    Reabre();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido("CANCELADO"), "S");
    EXPECT_EQ(DoPedido("CONFIRMADA"), "N");
    EXPECT_EQ(NaBobina("CUPOM FISCAL CANCELADO"), 1);
    EXPECT_DOUBLE_EQ(A2(), 0);
    EXPECT_EQ(Valor("select count(*) from CAIXA_MOV").toInt(), 0);
    EstoqueMenos({});
}

// Stopped right before the printer registered the third item, its row already stored: the screen
// shows the sale with two items, and F4 closes it with the printer's total equal to the order's.
TEST_F(QuedaECF, StoppedBeforeTheThirdItemRedrawsTwoAndClosesEqual)
{
    VendeEPara("item3");
    Reinicia();
    EXPECT_EQ(Valor("select count(*) from PEDIDO_ITENS").toInt(), 3);
    Reabre();
    EXPECT_EQ(Valor("select count(*) from PEDIDO_ITENS").toInt(), 2);
    EXPECT_EQ(DmPelgrum->CdsPedidoItens->RecordCount(), 2);
    EXPECT_FALSE(Tela->Memo->toPlainText().contains(QLatin1String(kAcucarECF)));
    EXPECT_EQ(DmPelgrum->sNumItem, 2);
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    fechamentoecf::SalvaPagamento(pedido, 0, 1, "Dinheiro", 40);
    fechamentoecf::FechaComPagamentosSalvos(*Tela);
    EXPECT_EQ(DoPedido("CONFIRMADA"), "S");
    EXPECT_DOUBLE_EQ(Valor("select VALOR_TOTAL from PEDIDO where ID = (select max(ID) from PEDIDO)").toDouble(), 33.39);
    EXPECT_EQ(NaBobina("\nTOTAL R$ 33,39\n"), 1);
    EstoqueMenos({ 1, 1, 0 });
}

// F5 on the last coupon of a finished sale: the printer cancels it, and the order is cancelled with
// its stock back, its payments out of the day's A2 and its money out of the till, in one go; also
// when the printer did the work and still reported an error. A printer that refuses leaves the sale
// as it was.
TEST_F(QuedaECF, CancellingTheLastCouponReturnsStockA2AndTill)
{
    Reinicia();
    Reabre();
    TFscECF* ecf = DmFsc->FscECF1;
    int cupons = 0;
    for (const bool erroDepois : { false, true }) {
        SCOPED_TRACE(erroDepois);
        const int pedido = VendeTresItens(*Tela);
        fechamentoecf::FechaComPagamentosSalvos(*Tela);
        ++cupons;
        ASSERT_EQ(DoPedido("CONFIRMADA"), "S");
        EstoqueMenos({ 1, 1, 1 });
        EXPECT_NEAR(A2(), 37.98, 0.001);
        // Every payment of the sale moves the register, the card too.
        EXPECT_NEAR(NoCaixa(pedido), 37.98, 0.001);
        FDialogos.Expect(mtConfirmation, "Confirma o Cancelamento do documento?", mbYes);
        if (erroDepois) {
            ecf->ProgramaRecusa({ QStringLiteral("CancelaCupom"), 1, true, QStringLiteral("ERRO 99") });
            FDialogos.Expect(mtWarning, "Erro ao comunicar com a impressora!");
        }
        CancelaUltimoCupom(*Tela);
        EXPECT_EQ(FDialogos.Pending(), 0);
        ConfereCancelado(pedido, cupons);
        EXPECT_EQ(Valor(QStringLiteral("select count(*) from CAIXA_MOV where IDPEDIDO = %1 and DC = 'D'").arg(pedido))
                      .toInt(),
            1);
    }

    const int pedido = VendeTresItens(*Tela);
    fechamentoecf::FechaComPagamentosSalvos(*Tela);
    ecf->ProgramaRecusa({ QStringLiteral("CancelaCupom"), 1, false, QStringLiteral("ERRO 99") });
    FDialogos.Expect(mtConfirmation, "Confirma o Cancelamento do documento?", mbYes)
        .Expect(mtWarning, "Erro ao comunicar com a impressora!")
        .Expect(mtWarning, QString::fromUtf8("Não foi possível cancelar o cupom!"));
    RunGuarded([this] { CancelaUltimoCupom(*Tela); });
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(DoPedido("CANCELADO"), "N");
    EXPECT_EQ(DoPedido("CANC_PENDENTE"), "");
    EstoqueMenos({ 1, 1, 1 });
    EXPECT_NEAR(A2(), 37.98, 0.001);
    EXPECT_NEAR(NoCaixa(pedido), 37.98, 0.001);
    EXPECT_EQ(NaBobina("CUPOM FISCAL CANCELADO"), cupons);
}

// Stopped while the last coupon is cancelled: right after the printer's answer, or when the stock
// comes back inside the transaction that follows it. The printer holds the cancellation and the
// books only the request; the sale screen started again reads the printer's last document and
// records the cancellation whole, once.
TEST_F(QuedaECF, StoppedWhileCancellingTheLastCouponIsRecordedWholeOnRestart)
{
    int cupons = 0;
    for (const char* modo : { "cancela", "cancela-estoque" }) {
        SCOPED_TRACE(modo);
        VendeEPara(modo);
        ++cupons;
        Reinicia();
        const int pedido = Valor("select max(ID) from PEDIDO").toInt();
        EXPECT_EQ(NaBobina("CUPOM FISCAL CANCELADO"), cupons);
        EXPECT_EQ(DoPedido("CONFIRMADA"), "S");
        EXPECT_EQ(DoPedido("CANCELADO"), "N");
        EXPECT_EQ(DoPedido("CANC_PENDENTE"), "1");
        EstoqueMenos({ 1, 1, 1 });
        EXPECT_NEAR(A2(), 37.98, 0.001);
        EXPECT_NEAR(NoCaixa(pedido), 37.98, 0.001);
        // The cashier is told which coupon the cancellation recorded now undid.
        FDialogos.ExpectContaining(mtInformation, QStringLiteral("A impressora já havia cancelado o cupom"));
        Reabre();
        EXPECT_EQ(FDialogos.Pending(), 0);
        ConfereCancelado(pedido, cupons);
        Tela.reset();
        // Opened again: nothing is left to settle.
        Reabre();
        ConfereCancelado(pedido, cupons);
        Tela.reset();
        FModulos.reset();
    }
}
