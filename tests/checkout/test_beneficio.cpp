// The pharmacy-benefit sale on the demo database (CF-e kind, simulated SAT device and benefit
// client, slips on a private print queue): the authorisation window, the order built at the
// programme's prices in one transaction, the sale screen's Ctrl+Alt+V, and the report after the
// document with its linked receipt; the same sale closed on the virtual fiscal printer (kind 0)
// and as an NFC-e authorised by the simulated authority (kind 1).
#include "checkout/uFrmAutorizaVidaLink.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmLiberacao.h"
#include "checkout/unitVidaLink.h"
#include "core/uDmAuxiliar.h"
#include "core/uFrmMensageemProd.h"
#include "fiscal/nfce/FscNFe.h"
#include "fiscal/nfce/FscNFeDANFCeFortes.h"
#include "platform/comp/ECFVirtualBobina.h"
#include "platform/comp/FscECF.h"
#include "platform/print/RawPrint.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/checkout/FechamentoECFSupport.h"
#include "tests/support/CheckoutTeste.h"
#include "tests/support/CupsTeste.h"
#include "tests/support/FarmaciaSimTeste.h"
#include "tests/support/GlobalTeste.h"
#include "tests/support/SefazSimTeste.h"
#include "tests/support/TestPki.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace {

const char* const kArrozVl = "7891234000019"; // a demo product
const char* const kFeijaoVl = "7891234000026";

QString M40Vl(const char* t)
{
    return QString::fromUtf8(t).leftJustified(40, QLatin1Char(' '));
}

class Beneficio : public TCupsTeste<VendaDemoTeste> {
protected:
    void SetUp() override
    {
        ScaleSleeps(0.01);
        NovaFila(QStringLiteral("vidalink"));
        VendaDemoTeste::SetUp();
        IniciaModulos();
        AbreCaixa();
        SetRawCurrentPrinter(FFila);
        TPBMVidaLink* vl = DmAuxiliar->PBMVidaLink1;
        ASSERT_NE(vl, nullptr);
        vl->Pasta_Envio = FCli.Envio();
        vl->Pasta_Resposta = FCli.Resposta();
        vl->LimiteResposta = 5000;
        vl->Solicitacao.Limpa();
        FCli.Roteiro(QByteArray("autorizacao 000000001234 nome=MARIA DA SILVA;plano=PLANO001;conveniado=C1\n"
                                "medicamento 000000001234 ")
            + kArrozVl
            + " qtd=2;medio=2490;venda=1990;vista=2000;receber=150;subsidio=100;reembolso=500;repos=1250;vidalink=750\n"
              "medicamento 000000001234 "
            + kFeijaoVl
            + " qtd=1;medio=849;venda=799;vista=800;receber=0;subsidio=0;reembolso=0;repos=0;vidalink=0\n"
              "comprovante 000000001234 COMPROVANTE VIDALINK@AUT 000000001234@@ASSINATURA\n");
        FCli.Inicia();
        AntesDaTela();
        Tela = std::make_unique<TFrmEmiCupom>();
        Tela->TimerItens->stop();
        Tela->PausaFilaMs = 0;
        Tela->FormShow();
        Tela->TimerItens->stop();
        DepoisDaTela();
    }
    // The document kind's own set-up around the sale screen's start.
    virtual void AntesDaTela() { }
    virtual void DepoisDaTela() { }
    void TearDown() override
    {
        Tela.reset();
        SetRawCurrentPrinter(QString());
        VendaDemoTeste::TearDown();
        ScaleSleeps(1);
    }

    int Conta(const QString& sql) { return Valor(sql).toInt(); }

    // Ctrl+Alt+V with the window driven by Acao; the order built, 0 when none.
    void Autoriza(const std::function<void(TFrmAutorizaVidaLink*)>& Acao)
    {
        TModalDriver driver(20000);
        driver.OnNext<TFrmAutorizaVidaLink>(Acao);
        Tela->ActEmitirCupomVidaLink->trigger();
        EXPECT_EQ(driver.Pending(), 0);
    }
    static void ConsultaEConfirma(TFrmAutorizaVidaLink* f)
    {
        f->EdtAutorizacao->setText(QStringLiteral("1234"));
        f->BtnLocalizar->click();
        f->BtnConfirma->click();
    }

    // F4 in cash; whatever the closing opens after the payment goes to Depois.
    void FechaEmDinheiro(const QString& valor, const std::function<void(TModalDriver&)>& Depois = {})
    {
        TModalDriver driver(20000);
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
        driver.OnNext<TFrmValorFormaPag>([valor](TFrmValorFormaPag* v) {
            v->EdtValor->setText(valor);
            v->BtnConfirmar->click();
        });
        if (Depois)
            Depois(driver);
        Tela->ActFechamentoCupomExecute();
    }

    // The programme refuses the next report: its message, then the closing's.
    void ProgramaRecusaORelato()
    {
        FCli.Roteiro(FCli.Ler("roteiro") + "VENDA recusa=AUTORIZACAO EXPIRADA\n");
        FDialogos
            .Expect(mtCustom, QStringLiteral("Problemas no retorno da venda !\r\r") + M40Vl("AUTORIZACAO EXPIRADA"))
            .Expect(mtWarning, QString::fromUtf8("Erro ao confirmar a autorização!"));
    }
    // F4 in cash that ends with the kind's failure in the large message window; its text.
    QString FechaEmDinheiroComFalha()
    {
        QString barra;
        FechaEmDinheiro(QStringLiteral("50,00"), [&barra](TModalDriver& d) {
            d.OnNextModal([&barra](QWidget* w) {
                auto* m = qobject_cast<TFrmMensageemProd*>(w);
                ASSERT_NE(m, nullptr) << TModalDriver::Describe(w).toStdString();
                barra = m->PnMensagem->text();
                m->reject();
            });
        });
        return barra;
    }

    farmaciateste::Cliente FCli;
    std::unique_ptr<TFrmEmiCupom> Tela;
};

TEST_F(Beneficio, JanelaDeAutorizacao)
{
    Autoriza([this](TFrmAutorizaVidaLink* f) {
        // Confirmar with nothing looked up.
        FDialogos.Expect(mtWarning, QString::fromUtf8("É necessário selecionar uma autorização!"));
        f->BtnConfirma->click();
        EXPECT_TRUE(f->isVisible());
        // Two lookups: both listings stay.
        f->EdtAutorizacao->setText(QStringLiteral("1234"));
        f->BtnLocalizar->click();
        f->BtnLocalizar->click();
        const QString um = QString::fromUtf8("EAN...........: 7891234000019\n"
                                             "Qtd Autorizada: 2\n"
                                             "Preço Medio...: 24,90\n"
                                             "Preço Venda...: 19,90\n"
                                             "Preço Vista...: 20,00\n"
                                             "Preço Receber.: 1,50\n"
                                             "Vlr. Subsidio.: 1,00\n"
                                             "Vlr. Reembolso: 5,00\n"
                                             "% Reposição...: 12,50\n"
                                             "% Vidalink....: 7,50\n")
            + QString(75, '-') + "\n"
            + QString::fromUtf8("EAN...........: 7891234000026\n"
                                "Qtd Autorizada: 1\n"
                                "Preço Medio...: 8,49\n"
                                "Preço Venda...: 7,99\n"
                                "Preço Vista...: 8,00\n"
                                "Preço Receber.: 0,00\n"
                                "Vlr. Subsidio.: 0,00\n"
                                "Vlr. Reembolso: 0,00\n"
                                "% Reposição...: 0,00\n"
                                "% Vidalink....: 0,00\n")
            + QString(75, '-');
        EXPECT_EQ(f->RichEdit1->toPlainText(), um + "\n" + um);
        f->BtnConfirma->click();
    });
    const int pedido = Conta("select max(ID) from PEDIDO where NAUTORIZA_VIDALINK = '000000001234'");
    ASSERT_GT(pedido, 0);
    // The order at the programme's prices, loaded on the screen and opened as a document.
    EXPECT_EQ(DmPelgrum->CdsPedidosID->AsInteger(), pedido);
    EXPECT_DOUBLE_EQ(
        Valor(QStringLiteral("select VALOR_TOTAL from PEDIDO where ID = %1").arg(pedido)).toDouble(), 47.79);
    EXPECT_EQ(Conta(QStringLiteral("select count(*) from PEDIDO_ITENS where IDPEDIDO = %1").arg(pedido)), 2);
    EXPECT_DOUBLE_EQ(DmPelgrum->RetornaReembolsoVidaLink(pedido), (5.00 + 2.50) * 2);

    // A typed item is refused on a benefit order.
    FDialogos.Expect(mtWarning, QString::fromUtf8("Não é permitido inserir itens em cupom de autorização VidaLink!!!"));
    {
        TModalDriver driver;
        Tela->EdtProduto->setText(kFeijaoVl);
        Tela->EdtProdutoExit();
        Tela->TimerItensTimer();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Conta(QStringLiteral("select count(*) from PEDIDO_ITENS where IDPEDIDO = %1").arg(pedido)), 2);
}

TEST_F(Beneficio, MesmaAutorizacaoOutraVezERecusada)
{
    Executa("insert into PEDIDO (ID, IDEMPRESA, NAUTORIZA_VIDALINK) values (gen_id(PEDIDO_ID, 1), 1, '000000001234')");
    const int antes = Conta("select count(*) from PEDIDO");
    Autoriza([this](TFrmAutorizaVidaLink* f) {
        f->EdtAutorizacao->setText(QStringLiteral("1234"));
        f->BtnLocalizar->click();
        FDialogos.Expect(mtWarning, QString::fromUtf8("Foi encontrado um cupom emitido para esta autorização!"));
        f->BtnConfirma->click();
        EXPECT_TRUE(f->isVisible());
        f->BtnCancelar->click();
    });
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), antes);
    EXPECT_EQ(DmAuxiliar->PBMVidaLink1->Solicitacao.Count(), 0);
}

// "Confirmar" never builds an order without medicines: after "Cancelar" and Ctrl+Alt+V again,
// after a refused consultation that followed an accepted one, or for an authorisation that covers
// none.
TEST_F(Beneficio, PedidoSemMedicamentosNuncaEGerado)
{
    FCli.Roteiro(FCli.Ler("roteiro") + "autorizacao 000000005678 nome=JOAO DA SILVA\n");
    const QString semAutorizacao = QString::fromUtf8("É necessário selecionar uma autorização!");
    auto consulta = [](TFrmAutorizaVidaLink* f, const char* numero) {
        f->EdtAutorizacao->setText(QString::fromLatin1(numero));
        f->BtnLocalizar->click();
    };
    const struct {
        const char* nome;
        std::function<void(TFrmAutorizaVidaLink*)> passos; // before "Confirmar"; a window they close
                                                           // is followed by a new one
        QString aviso;
    } casos[] = {
        { "cancelada e reaberta",
            [&](TFrmAutorizaVidaLink* f) {
                consulta(f, "1234");
                f->BtnCancelar->click();
            },
            semAutorizacao },
        { "consulta recusada depois de uma aceita",
            [&](TFrmAutorizaVidaLink* f) {
                consulta(f, "1234");
                FCli.Roteiro(FCli.Ler("roteiro") + "CONSULTA recusa=AUTORIZACAO EXPIRADA\n");
                FDialogos.ExpectContaining(mtCustom, QStringLiteral("AUTORIZACAO EXPIRADA"));
                consulta(f, "1234");
            },
            semAutorizacao },
        { "autorizacao sem medicamentos", [&](TFrmAutorizaVidaLink* f) { consulta(f, "5678"); },
            QString::fromUtf8("A autorização não possui medicamentos autorizados. Consulte novamente!") },
    };
    const int pedidos = Conta("select count(*) from PEDIDO");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto confirma = [&](TFrmAutorizaVidaLink* f) {
            FDialogos.Expect(mtWarning, c.aviso);
            f->BtnConfirma->click();
            EXPECT_TRUE(f->isVisible());
            f->BtnCancelar->click();
        };
        bool fechou = false;
        Autoriza([&](TFrmAutorizaVidaLink* f) {
            c.passos(f);
            fechou = !f->isVisible();
            if (!fechou)
                confirma(f);
        });
        if (fechou)
            Autoriza(confirma);
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Conta("select count(*) from PEDIDO"), pedidos);
    }
}

// A cancelled order gives its authorisation back: the customer's sale can be built.
TEST_F(Beneficio, PedidoCanceladoLiberaAAutorizacao)
{
    Executa("insert into PEDIDO (ID, IDEMPRESA, NAUTORIZA_VIDALINK, CANCELADO) values (gen_id(PEDIDO_ID, 1), 1, "
            "'000000001234', 'S')");
    Autoriza(&Beneficio::ConsultaEConfirma);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Conta("select count(*) from PEDIDO where NAUTORIZA_VIDALINK = '000000001234' and CANCELADO = 'N'"), 1);
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS i join PEDIDO p on p.ID = i.IDPEDIDO "
                    "where p.NAUTORIZA_VIDALINK = '000000001234' and p.CANCELADO = 'N'"),
        2);
}

TEST_F(Beneficio, AutorizacaoNaConsultaEhParametroNaoTexto)
{
    Executa("insert into PEDIDO (ID, IDEMPRESA, NAUTORIZA_VIDALINK) values (gen_id(PEDIDO_ID, 1), 1, '000000001234')");
    EXPECT_TRUE(DmPelgrum->VerificaAutorizacao(QStringLiteral("000000001234")));
    EXPECT_FALSE(DmPelgrum->VerificaAutorizacao(QStringLiteral("1' or '1'='1")));
    EXPECT_FALSE(DmPelgrum->VerificaAutorizacao(QStringLiteral("000000009999")));
}

// The order built from a Solicitacao filled by hand.
class PedidoBeneficio : public Beneficio {
protected:
    TMedicamentos& Medicamento(const char* ean, double qtd, qint64 vendaCentavos)
    {
        TSolicitacao& s = DmAuxiliar->PBMVidaLink1->Solicitacao;
        s.Autorizacao = QStringLiteral("000000005555");
        TMedicamentos& m = s.Add();
        m.Ean = QString::fromLatin1(ean);
        m.Qtd_Autorizada = qtd;
        m.Preco_Venda = Currency::FromRaw(vendaCentavos * 100);
        return m;
    }
};

TEST_F(PedidoBeneficio, TotalCortadoNasCasasDoTerminal)
{
    DmPelgrum->PAFECF->gDecimais = 1;
    TMedicamentos& m = Medicamento(kArrozVl, 3, 1099);
    m.Valor_Reembolso = Currency::FromRaw(50000);
    m.Preco_AReceber = Currency::FromRaw(10000);
    m.Valor_Subsidio = Currency::FromRaw(5000);
    const int id = DmPelgrum->RegistraCupomAutorizaaco();
    ASSERT_GT(id, 0);
    const QString onde = QStringLiteral(" from PEDIDO_ITENS where IDPEDIDO = %1").arg(id);
    // 10.99 x 3 = 32.97, cut (not rounded) to one decimal.
    EXPECT_DOUBLE_EQ(Valor("select VALOR_TOTAL" + onde).toDouble(), 32.9);
    EXPECT_DOUBLE_EQ(Valor("select VALOR" + onde).toDouble(), 10.99);
    EXPECT_DOUBLE_EQ(Valor("select QUANTIDADE" + onde).toDouble(), 3);
    EXPECT_EQ(Valor("select CANCELADO" + onde).toString(), "N");
    EXPECT_DOUBLE_EQ(Valor("select VALOR_REENBOLSO" + onde).toDouble(), 5.00);
    EXPECT_DOUBLE_EQ(Valor("select VALOR_SUBSIDIO" + onde).toDouble(), 1.50);
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("select VALOR_TOTAL from PEDIDO where ID = %1").arg(id)).toDouble(), 32.9);
    EXPECT_EQ(Valor(QStringLiteral("select NAUTORIZA_VIDALINK from PEDIDO where ID = %1").arg(id)).toString(),
        "000000005555");
}

// The programme's price is the sale's: with the price update switched on the shelf keeps its own.
TEST_F(PedidoBeneficio, PrecoDoProgramaNaoMudaOPrecoDoProduto)
{
    const QString preco = QStringLiteral("select PRECO_VENDA from PRODUTOS where EAN13 = '%1'").arg(kArrozVl);
    const double prateleira = Valor(preco).toDouble();
    ASSERT_NE(prateleira, 19.90);
    TGlobalTeste<QString> atualiza(gAtualizarPreco, QStringLiteral("S"));
    Medicamento(kArrozVl, 2, 1990);
    const int id = DmPelgrum->RegistraCupomAutorizaaco();
    ASSERT_GT(id, 0);
    EXPECT_DOUBLE_EQ(
        Valor(QStringLiteral("select VALOR from PEDIDO_ITENS where IDPEDIDO = %1").arg(id)).toDouble(), 19.90);
    EXPECT_DOUBLE_EQ(Valor(preco).toDouble(), prateleira);
}

TEST_F(PedidoBeneficio, ReembolsoPelaQuantidade)
{
    TMedicamentos& m = Medicamento(kArrozVl, 2, 1000);
    m.Valor_Reembolso = Currency::FromRaw(50000);
    m.Valor_Subsidio = Currency::FromRaw(15000);
    const int id = DmPelgrum->RegistraCupomAutorizaaco();
    ASSERT_GT(id, 0);
    EXPECT_DOUBLE_EQ(DmPelgrum->RetornaReembolsoVidaLink(id), 13.00);
    EXPECT_DOUBLE_EQ(DmPelgrum->RetornaReembolsoVidaLink(id + 1000), 0);
}

TEST_F(PedidoBeneficio, EanDesconhecidoNaoGravaNada)
{
    Medicamento(kArrozVl, 1, 1000);
    Medicamento("7890000000000", 1, 500);
    const int pedidos = Conta("select count(*) from PEDIDO");
    const int itens = Conta("select count(*) from PEDIDO_ITENS");
    FDialogos.ExpectContaining(mtWarning, "7890000000000");
    EXPECT_EQ(DmPelgrum->RegistraCupomAutorizaaco(), 0);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), pedidos);
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), itens);
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
}

TEST_F(PedidoBeneficio, EanDesconhecidoDeixaAJanelaAberta)
{
    Medicamento("7890000000000", 1, 500);
    TFrmAutorizaVidaLink janela;
    FDialogos.ExpectContaining(mtWarning, "7890000000000");
    janela.BtnConfirma->click();
    EXPECT_EQ(janela.sIDPedido, 0);
    EXPECT_EQ(janela.result(), 0);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST_F(Beneficio, VendaEmDinheiroInformaOProgramaEImprimeOComprovante)
{
    Autoriza(&Beneficio::ConsultaEConfirma);
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    ASSERT_GT(pedido, 0);
    FechaEmDinheiro(QStringLiteral("50,00"));
    const QString chave = Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(pedido)).toString();
    ASSERT_EQ(chave.size(), 44);
    EXPECT_EQ(Valor(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido)).toString(), "S");
    // One report: terminal 001 and the CF-e's own number, then the medicines and quantities.
    EXPECT_EQ(FCli.Log().count("pedido"), 3);
    EXPECT_EQ(FCli.Pedido(3),
        "0001130001" + chave.mid(31, 6).toLatin1() + "000000001234\r\n" + kArrozVl + "02\r\n" + kFeijaoVl + "01\r\n");
    EXPECT_EQ(FCli.Ler("vendas"), "000000001234;0001;" + chave.mid(31, 6).toLatin1() + "\n");
    EXPECT_EQ(Impressos(1),
        QByteArray("\x1B\x40              CUPOM VIDALINK                \r\nCOMPROVANTE VIDALINK\r\nAUT "
                   "000000001234\r\n\r\nASSINATURA\r\n\x0C"));
}

TEST_F(Beneficio, RelatoRecusadoDeixaOPedidoEmitido)
{
    Autoriza(&Beneficio::ConsultaEConfirma);
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    ProgramaRecusaORelato();
    const QString barra = FechaEmDinheiroComFalha();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(barra, "Erro ao emitir o SAT. Use a opção de pendentes!");
    EXPECT_EQ(Valor(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido)).toString(), "S");
    EXPECT_EQ(Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(pedido)).toString().size(), 44);
    EXPECT_EQ(FCli.Ler("vendas"), "");
}

TEST_F(Beneficio, DepoisDeReiniciarORelatoNaoTemMedicamentos)
{
    Autoriza(&Beneficio::ConsultaEConfirma);
    // What a restart loses: the consultation held in memory.
    DmAuxiliar->PBMVidaLink1->Solicitacao.Limpa();
    FDialogos.Expect(mtCustom, "Nenhum produto vendido !")
        .Expect(mtWarning, QString::fromUtf8("Erro ao confirmar a autorização!"));
    FechaEmDinheiro(QStringLiteral("50,00"),
        [](TModalDriver& d) { d.OnNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); }); });
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(FCli.Log().count("pedido"), 2);
}

// Kind 0 on the virtual fiscal printer: the benefit order's items are registered on the printer
// as the order is opened there.
class BeneficioECF : public Beneficio {
protected:
    void SetUp() override
    {
        Beneficio::SetUp();
        TFscECF* ecf = DmFsc->FscECF1;
        fechamentoecf::ProgramaImpressora(*ecf, FPasta + QStringLiteral("/ECFVirtual"), false);
        // The programme's payment means, which takes a linked voucher.
        ecf->Ativar();
        QString convenio = QStringLiteral("CONVENIO");
        ecf->ProgramaFormaPagamento(convenio, true);
        ecf->Desativar();
        // The printer's payment names, kept in the terminal file that the checks of Ctrl+Alt+V
        // read again.
        TFuncoesPAF* paf = DmPelgrum->PAFECF;
        paf->gDINHEIRO = QStringLiteral("DINHEIRO");
        paf->gCONVENIO = convenio;
        ECF = PreparaECFVirtual(ecf->Pasta());
        Tela->PausaRegistroECFMs = 0;
        Tela->PausaNovaTentativaECFMs = 0;
    }

    QList<ECFVirtual::TDocBobina> Bobina() const { return ECFVirtual::Documentos(ECF->Pasta()); }

    TFscECF* ECF = nullptr;
};

// The receipt of the demo script, as the printer prints it line by line.
const QStringList kComprovanteVl { QStringLiteral("COMPROVANTE VIDALINK"), QStringLiteral("AUT 000000001234"),
    QString(), QStringLiteral("ASSINATURA") };

TEST_F(BeneficioECF, ItensRegistradosNaImpressora)
{
    Autoriza(&Beneficio::ConsultaEConfirma);
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    ASSERT_GT(pedido, 0);
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estVenda);
    EXPECT_EQ(ECF->NumUltItem(), 2);
    // At the programme's prices: 2 x 19.90 + 7.99.
    EXPECT_NEAR(ECF->SubTotal(), 47.79, 1e-9);
    EXPECT_EQ(
        Valor(QStringLiteral("select COO from PEDIDO where ID = %1").arg(pedido)).toInt(), ECF->NumCupom().toInt());
}

TEST_F(BeneficioECF, ItemRecusadoCancelaOCupom)
{
    Executa(QStringLiteral("insert into USUARIOS (ID, USUARIO, SENHA, ATIVO, TIPO_USUARIO, ID_PERFIL) values "
                           "(2, 'SUPER', '%1', 'T', 1, 1)")
                .arg(EmbaralhaTexto(QStringLiteral("Chefe"), cChaveSistema)));
    ECF->ProgramaRecusa({ QStringLiteral("VendeItem"), 2, false, QStringLiteral("ERRO 99: COMANDO NAO EXECUTADO") });
    FDialogos.Expect(mtWarning, "Erro ao incluir item. Verifique!")
        .Expect(mtWarning, QString::fromUtf8("O cupom fiscal será cancelado!"))
        .Expect(mtConfirmation, "Confirma o Cancelamento do documento?", mbYes);
    {
        TModalDriver driver(20000);
        driver.OnNext<TFrmAutorizaVidaLink>(&Beneficio::ConsultaEConfirma);
        driver.OnNext<TFrmLiberacao>([](TFrmLiberacao* f) {
            f->EdtUsuario->setText(QStringLiteral("SUPER"));
            f->EdtSenha->setText(QStringLiteral("Chefe"));
            f->EdtSenhaEnter();
        });
        Tela->ActEmitirCupomVidaLink->trigger();
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    EXPECT_EQ(Valor("select CANCELADO from PEDIDO where NAUTORIZA_VIDALINK = '000000001234'").toString(), "S");
}

// F4 in cash: the coupon closed on the printer, the programme told the printer's number and the
// coupon's, and the receipt printed as a managerial report, since cash takes no linked voucher.
TEST_F(BeneficioECF, VendaEmDinheiroFechaOCupomEInformaOPrograma)
{
    Autoriza(&Beneficio::ConsultaEConfirma);
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    ASSERT_GT(pedido, 0);
    const int coo = ECF->NumCupom().toInt();
    FechaEmDinheiro(QStringLiteral("50,00"));
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Valor(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido)).toString(), "S");
    EXPECT_EQ(Valor(QStringLiteral("select COO from PEDIDO where ID = %1").arg(pedido)).toInt(), coo);
    const QByteArray cupom = QByteArray::number(coo).rightJustified(6, '0');
    EXPECT_EQ(FCli.Log().count("pedido"), 3);
    EXPECT_EQ(FCli.Pedido(3), "0001130001" + cupom + "000000001234\r\n" + kArrozVl + "02\r\n" + kFeijaoVl + "01\r\n");
    EXPECT_EQ(FCli.Ler("vendas"), "000000001234;0001;" + cupom + "\n");

    const QList<ECFVirtual::TDocBobina> docs = Bobina();
    ASSERT_GE(docs.size(), 2);
    EXPECT_EQ(docs.at(docs.size() - 2).Tipo, "CF");
    EXPECT_EQ(docs.at(docs.size() - 2).COO, coo);
    const ECFVirtual::TDocBobina& slip = docs.last();
    EXPECT_EQ(slip.Tipo, "RG");
    EXPECT_EQ(slip.Linhas.mid(slip.Linhas.size() - 5),
        kComprovanteVl + QStringList { QString::fromUtf8("FIM DO RELATÓRIO") });
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
}

// The slip on the printer: linked to the coupon when it was paid in the programme's means and the
// amount fits what was paid there; a managerial report otherwise.
TEST_F(BeneficioECF, ComprovanteVinculadoAoCupomOuRelatorioGerencial)
{
    struct Caso {
        const char* nome;
        const char* forma; // the coupon's payment
        double reembolso;
        bool cooDoCupom;
        const char* tipo;
        QStringList cabecalho; // the voucher's own lines before the receipt
    };
    const Caso casos[] = {
        { "vinculado", "CONVENIO", 13.00, true, "CC", { "CONVENIO 13,00" } },
        { "acima do pago", "CONVENIO", 20.01, true, "RG", {} },
        { "outra forma", "01", 13.00, true, "RG", {} },
        { "outro cupom", "CONVENIO", 13.00, false, "RG", {} },
    };
    TFuncoesPAF* paf = DmPelgrum->PAFECF;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ECF->AbreCupom();
        ECF->VendeItem(QStringLiteral("1"), QStringLiteral("MEDICAMENTO"), QStringLiteral("FF"), 1, 20, 0);
        ECF->SubtotalizaCupom();
        ECF->EfetuaPagamento(QString::fromLatin1(c.forma), 20);
        ECF->FechaCupom();
        const int coo = ECF->NumCupom().toInt();
        paf->EmiteGerencialVidaLink(kComprovanteVl.join(QStringLiteral("\r\n")),
            QString::number(c.cooDoCupom ? coo : coo - 1), QStringLiteral("CONVENIO"), c.reembolso);
        EXPECT_EQ(FDialogos.Pending(), 0);
        const ECFVirtual::TDocBobina slip = Bobina().last();
        EXPECT_EQ(slip.Tipo, QString::fromLatin1(c.tipo));
        QStringList esperado = kComprovanteVl + QStringList { QString::fromUtf8("FIM DO RELATÓRIO") };
        if (!c.cabecalho.isEmpty()) {
            esperado
                = QStringList { QStringLiteral("COO do documento vinculado: %1").arg(coo, 6, 10, QLatin1Char('0')) }
                + c.cabecalho + esperado;
        }
        EXPECT_EQ(slip.Linhas.mid(slip.Linhas.size() - esperado.size()), esperado);
        EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    }
}

// A report refused once the coupon is closed, by the programme or by the printer (out of paper
// for the slip): the coupon stands and the order is issued; no failure road cancels either.
class BeneficioECFRelatoRecusado : public BeneficioECF, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        if (ECF)
            ECF->SetSemPapel(false);
        BeneficioECF::TearDown();
    }
};

TEST_P(BeneficioECFRelatoRecusado, CupomEPedidoFicamEmitidos)
{
    const bool peloPrograma = GetParam();
    Autoriza(&Beneficio::ConsultaEConfirma);
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    ASSERT_GT(pedido, 0);
    const int coo = ECF->NumCupom().toInt();
    const QByteArray cupom = QByteArray::number(coo).rightJustified(6, '0');
    if (peloPrograma) {
        ProgramaRecusaORelato();
    } else {
        // The paper runs out as the coupon closes: the linked voucher and the report are refused.
        auto depois = ECF->OnDepoisFechaCupom;
        ECF->OnDepoisFechaCupom = [this, depois] {
            if (depois)
                depois();
            ECF->SetSemPapel(true);
        };
        FDialogos.Expect(mtCustom, "ECF Sem papel. Verifique!")
            .Expect(mtCustom, "ECF Sem papel. Verifique!")
            .Expect(mtError, "Erro ao comunicar com a impressora!!!");
    }
    FechaEmDinheiro(QStringLiteral("50,00"));
    EXPECT_EQ(FDialogos.Pending(), 0);

    const QString onde = QStringLiteral(" from PEDIDO where ID = %1").arg(pedido);
    EXPECT_EQ(Valor("select CONFIRMADA" + onde).toString(), "S");
    EXPECT_EQ(Valor("select coalesce(CANCELADO, 'N')" + onde).toString(), "N");
    EXPECT_EQ(Valor("select COO" + onde).toInt(), coo);
    // The programme recorded the sale only when it took the report.
    EXPECT_EQ(FCli.Ler("vendas"), peloPrograma ? QByteArray() : "000000001234;0001;" + cupom + "\n");
    // The coupon is the printer's last document, closed, with nothing open after it.
    const QList<ECFVirtual::TDocBobina> docs = Bobina();
    ASSERT_FALSE(docs.isEmpty());
    EXPECT_EQ(docs.last().Tipo, "CF");
    EXPECT_EQ(docs.last().COO, coo);
    EXPECT_EQ(ECF->UltimoDocumento().Tipo, TFscECFTipoDocumento::CupomFechado);
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
    // The screen is free for the next sale.
    EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(ProgramaOuImpressora, BeneficioECFRelatoRecusado, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "PeloPrograma" : "PelaImpressora"); });

// Kind 1: the order's NFC-e authorised by the simulated authority, then the programme told the
// terminal and the note's number, and the slip on the raw queue.
class BeneficioNFCe : public Beneficio {
protected:
    void AntesDaTela() override
    {
        const TTestPki& pki = TTestPki::Instancia();
        // The company the test certificate was issued to.
        Executa("update EMPRESA set CNPJ_CPF = '12345678000195' where ID = 1");
        Executa(QStringLiteral("update CONFIG set NFE_FORMA_EMISS = 1, NFE_VERSAODF = 3, NFE_WS_AMBIENTE = 1, "
                               "NFE_WS_UF = 'SP', NFE_TOKEN = '0123456789ABCDEF0123456789ABCDEF0123', "
                               "NFE_IDTOKEN = '000001', NFE_PATH_CERTF = '%1', NFE_SENHA_CERTF = '%2', "
                               "NFE_PATH_ARQUIVO = '%3', GERENCIAL_NFCE = 'N'")
                    .arg(pki.ECNPJ.ArquivoPfx, QString::fromLatin1(pki.Senha), FPasta + "/Docs"));
        FSefaz.Contribuinte("CSC=0123456789ABCDEF0123456789ABCDEF0123\nIdCSC=1\n");
        ASSERT_TRUE(FSefaz.Iniciar()) << FSefaz.Erro.toStdString();
        QFile config(FPasta + QStringLiteral("/config.ini"));
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write("[NFCe]\r\nArquivoCA=" + pki.CA.ArquivoCertPEM.toUtf8()
            + "\r\nIniServicos=" + FSefaz.Servicos().toUtf8() + "\r\n");
        config.close();
        TDmPelgrum* dm = DmPelgrum;
        ASSERT_TRUE(dm->Dados_Empresa(1));
        dm->CarregaDadosEmpresa();
        gTipoDocFiscal = cDocNFCe;
        // The DANFE on a queue of its own, apart from the benefit slip.
        FFilaDanfe = QStringLiteral("danfe") + FFila;
        FArquivoDanfe = FCups->AddQueue(FFilaDanfe);
    }
    void DepoisDaTela() override
    {
        TFscNFe* nfe = DmFsc->FscNFe1;
        nfe->Configuracoes()->Arquivos()->SetPathSchemas(dfeteste::PastaSchemas());
        nfe->Configuracoes()->WebServices()->AguardarConsultaRet = 0;
        nfe->Configuracoes()->WebServices()->SetTimeOut(dfeteste::kEsperaSimuladorMs);
        DmFsc->FscNFeDANFCeFortes1->Impressora = FFilaDanfe;
        DmFsc->FscNFeDANFCeFortes1->MostrarPreview = false;
    }

    dfeteste::TSefazSim FSefaz;
    QString FFilaDanfe;
    QString FArquivoDanfe;
};

TEST_F(BeneficioNFCe, VendaEmDinheiroEmiteANotaEInformaOPrograma)
{
    Autoriza(&Beneficio::ConsultaEConfirma);
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    ASSERT_GT(pedido, 0);
    FechaEmDinheiro(QStringLiteral("50,00"));
    EXPECT_EQ(FDialogos.Pending(), 0);
    const QString onde = QStringLiteral(" from PEDIDO where ID = %1").arg(pedido);
    const QString chave = Valor("select CHAVE_NFE" + onde).toString();
    ASSERT_EQ(chave.size(), 44);
    EXPECT_EQ(chave.mid(20, 2), "65");
    EXPECT_EQ(Valor("select STATUS_NFE" + onde).toString(), "100");
    EXPECT_EQ(Valor("select CONFIRMADA" + onde).toString(), "S");
    // The note's own number (nNF, nine digits in the key) in the report's six.
    const QByteArray nota = QByteArray::number(chave.mid(25, 9).toInt()).rightJustified(6, '0');
    EXPECT_EQ(FCli.Log().count("pedido"), 3);
    EXPECT_EQ(FCli.Pedido(3), "0001130001" + nota + "000000001234\r\n" + kArrozVl + "02\r\n" + kFeijaoVl + "01\r\n");
    EXPECT_EQ(FCli.Ler("vendas"), "000000001234;0001;" + nota + "\n");
    EXPECT_EQ(Impressos(1),
        QByteArray("\x1B\x40              CUPOM VIDALINK                \r\nCOMPROVANTE VIDALINK\r\nAUT "
                   "000000001234\r\n\r\nASSINATURA\r\n\x0C"));
    // The DANFE went to its own queue.
    EXPECT_TRUE(FCups->WaitJobCount(FArquivoDanfe, 1).startsWith("%PDF"));
}

// A refused report after the note is authorised: the note and the order stay, and the closing
// ends with the note's failure message, as it does with the CF-e.
TEST_F(BeneficioNFCe, RelatoRecusadoDeixaANotaEOPedidoEmitidos)
{
    Autoriza(&Beneficio::ConsultaEConfirma);
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    ASSERT_GT(pedido, 0);
    ProgramaRecusaORelato();
    const QString barra = FechaEmDinheiroComFalha();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(barra, "Erro ao emitir a NFCe. Use a opção de pendentes!");
    const QString onde = QStringLiteral(" from PEDIDO where ID = %1").arg(pedido);
    EXPECT_EQ(Valor("select STATUS_NFE" + onde).toString(), "100");
    EXPECT_EQ(Valor("select CONFIRMADA" + onde).toString(), "S");
    EXPECT_EQ(FCli.Ler("vendas"), "");
}

} // namespace
