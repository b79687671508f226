// A dispensing sold from the sale screen on the demo database, kind 2: Ctrl+Alt+P, the simulated
// Companytec controller delivering 20 litres on nozzle 01, the pick, the item, F4 in cash and the
// CF-e of the simulated SAT device carrying the fuel item.

#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "fuel/uCapturaAbastecimentos.h"
#include "fuel/uDmPosto.h"
#include "fuel/uFrmCupomAbastecimento.h"
#include "fuel/uFuncoesKerbavin.h"
#include "platform/ui/ModalDriver.h"
#include "tests/checkout/MesasVendaSupport.h"
#include "tests/fuel/BombasTeste.h"
#include "tests/support/CheckoutTeste.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class VendaTelaPosto : public VendaDemoTeste {
protected:
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        uFuncoesKerbavin::EsqueceBicosConcentrador();
        FEstacao.Escrever("companytec", "bicos", "01;5.89;0;S\n02;5.89;0;S\n03;5.89;0;S\n04;5.89;0;S\n");
        IniciaModulos();
        AbreCaixa();
        Tela = mesasvenda::AbreTela();
        gAbastecimento = TAbastecimento();
    }

    void TearDown() override
    {
        Tela.reset();
        gAbastecimento = TAbastecimento();
        uFuncoesKerbavin::EsqueceBicosConcentrador();
        VendaDemoTeste::TearDown();
    }

    // Ctrl+Alt+P: the window's capture ticks until the dispensing is stored, F5 lists it, then F4
    // confirmed.
    void EscolheNaTela()
    {
        TModalDriver driver;
        driver.OnNext<TFrmCupomAbastecimento>([this](TFrmCupomAbastecimento* f) {
            f->Captura()->Pausa = 0;
            for (int i = 0; i < 5 && Conta("select count(*) from ABASTECIMENTOS") == 0; ++i)
                f->Captura()->Timer1Timer();
            f->ActAtualizar->trigger();
            ASSERT_EQ(DmPosto->CdsAbastecimentos1->RecordCount(), 1)
                << FEstacao.Chamadas("companytec").join('|').toStdString();
            FDialogos.Expect(
                mtConfirmation, QString::fromUtf8("Confirma a emissão do cupom deste abastecimento?"), mbYes);
            f->ActEmitirCupom->trigger();
            if (f->isVisible())
                f->reject();
        });
        Tela->ActAbastecimentoExecute();
        EXPECT_EQ(driver.Pending(), 0);
    }

    // The queued item taken, the sale opened with the customer confirmed.
    void ProcessaFila()
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnConfirmar->click(); });
        Tela->TimerItensTimer();
        Tela->TimerItens->stop();
    }

    int Conta(const QString& sql) { return Valor(sql).toInt(); }

    bombasteste::Estacao FEstacao;
    std::unique_ptr<TFrmEmiCupom> Tela;
};

TEST_F(VendaTelaPosto, DispensingPickedSoldOnACFeAndGoneFromTheList)
{
    FEstacao.Escrever("companytec", "fila", "01;20;5.89\n");
    EscolheNaTela();
    const int abastecimento = Conta("select max(ID) from ABASTECIMENTOS");
    ASSERT_GT(abastecimento, 0);
    ProcessaFila();

    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    ASSERT_GT(pedido, 0);
    const QString item = QStringLiteral(" from PEDIDO_ITENS where IDPEDIDO = %1").arg(pedido);
    EXPECT_EQ(Conta("select count(*)" + item), 1);
    EXPECT_EQ(Conta("select ID_ABASTECIMENTO" + item), abastecimento);
    EXPECT_EQ(Conta("select ID_BICO" + item), 1);
    EXPECT_DOUBLE_EQ(Valor("select QUANTIDADE" + item).toDouble(), 20);
    EXPECT_DOUBLE_EQ(Valor("select VALOR" + item).toDouble(), 5.89);
    // The simulated meter started at 0: 0 to 20.
    EXPECT_DOUBLE_EQ(Valor("select EI" + item).toDouble(), 0);
    EXPECT_DOUBLE_EQ(Valor("select EF" + item).toDouble(), 20);
    EXPECT_EQ(Valor(QStringLiteral("select ABASTECIMENTO from PEDIDO where ID = %1").arg(pedido)).toString(), "S");
    EXPECT_EQ(Conta(QStringLiteral("select STATUS_ABASTEC from ABASTECIMENTOS where ID = %1").arg(abastecimento)), 4);
    EXPECT_EQ(Tela->EdtTotalCupom->text(), "117,80");

    {
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
        driver.OnNext<TFrmValorFormaPag>([](TFrmValorFormaPag* v) {
            v->EdtValor->setText("117,80");
            v->BtnConfirmar->click();
        });
        Tela->ActFechamentoCupomExecute();
        EXPECT_EQ(driver.Pending(), 0);
    }
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(Valor(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido)).toString(), "S");
    EXPECT_EQ(Conta(QStringLiteral("select STATUS_ABASTEC from PEDIDO where ID = %1").arg(pedido)), 4);
    const QByteArray enviado = FDispositivo.Ler("ultima_venda.xml");
    EXPECT_EQ(enviado.count("<det nItem="), 1) << enviado.toStdString();
    EXPECT_TRUE(enviado.contains("<uCom>L</uCom><qCom>20.0000</qCom>")) << enviado.toStdString();
    EXPECT_TRUE(enviado.contains("<xProd>GASOLINA COMUM</xProd>")) << enviado.toStdString();
    EXPECT_TRUE(enviado.contains("<vCFe>117.80</vCFe>")) << enviado.toStdString();
    EXPECT_EQ(Conta(QStringLiteral("select STATUS_ABASTEC from ABASTECIMENTOS where ID = %1").arg(abastecimento)), 4);
    EXPECT_FALSE(DmPosto->Dados_Abastecimentos1(0, 0));
    EXPECT_EQ(FDialogos.Pending(), 0);
}

// A fiscal-printer terminal with the automatic station flag: entering the code field from another
// control with no sale open opens the dispensing screen once. The sale screen coming back to the
// front (that screen closing), kind 2, the flag off or an open sale open nothing.
TEST_F(VendaTelaPosto, AutomaticStationOpensTheDispensingScreenOnEnteringTheCodeField)
{
    QTemporaryDir ecf;
    PreparaECFVirtual(ecf.path());
    DmPelgrum->sPostoAutomatico = QStringLiteral("S");
    auto entra = [this](Qt::FocusReason razao) {
        QFocusEvent e(QEvent::FocusIn, razao);
        QCoreApplication::sendEvent(Tela->EdtProduto, &e);
        QCoreApplication::processEvents();
    };
    {
        TModalDriver driver;
        int abertas = 0;
        driver.OnNext<TFrmCupomAbastecimento>([&abertas](TFrmCupomAbastecimento* f) {
            ++abertas;
            f->reject();
        });
        entra(Qt::TabFocusReason);
        EXPECT_EQ(driver.Pending(), 0);
        entra(Qt::ActiveWindowFocusReason);
        EXPECT_EQ(abertas, 1);
    }
    // Nothing opens: a window would stay unhandled and fail the test.
    auto nada = [&](const char* caso) {
        SCOPED_TRACE(caso);
        TModalDriver driver(300);
        entra(Qt::MouseFocusReason);
        EXPECT_TRUE(driver.Seen().isEmpty());
    };
    gTipoDocFiscal = 2;
    nada("kind 2");
    gTipoDocFiscal = 0;
    DmPelgrum->sPostoAutomatico = QStringLiteral("N");
    nada("flag off");
    DmPelgrum->sPostoAutomatico = QStringLiteral("S");
    Executa(QStringLiteral("insert into PEDIDO (ID, CANCELADO) values (990, 'N')"));
    DmPelgrum->Dados_Pedido(990, 0);
    nada("a sale open");
    DmPelgrum->Dados_Pedido(0, 0);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

} // namespace
