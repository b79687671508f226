// The sale screen driven headless: opening a sale, the locks, closing, the item queue and entry,
// the customer identification, the price and discount dialogs and the receipt view.
#include "app/uModulosDados.h"
#include "catalog/uDMClientes.h"
#include "catalog/uFrmProdutos.h"
#include "checkout/uFrmAbreCaixa.h"
#include "checkout/uFrmCupomDAVPV.h"
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFechaMesa.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "checkout/uFrmPrecoProduto.h"
#include "checkout/uFrmRegistraDescAcres.h"
#include "core/uDmFsc.h"
#include "core/uFrmMensageemProd.h"
#include "fiscal/sat/FscSAT.h"
#include "platform/comp/FscBAL.h"
#include "platform/comp/FscECF.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiTesting.h"
#include "tests/support/SatSimTeste.h"
#include "tests/support/TelaVendaTeste.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>

namespace {

const QString kEan = QStringLiteral("7891000315507");

class Venda : public TelaVendaTeste {
protected:
    // Id 1: a unit product of 5.00 taxed at 7 %; 2: a fractional one of 9.00 for scale labels;
    // 3: a bulk product of 10.00; 4: no price.
    void Cadastros() override
    {
        Produto(1, 100,
            "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, ALIQUOTA_ICMS, CODIGO_NCM, EXCECAO_NCM, A_GRANEL",
            "'7891000315507', 5, 'UN', 'N', 2, 7, '04029900', 0, 'N'");
        Produto(2, 100, "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, A_GRANEL",
            "'0000000000012', 9, 'UN', 'S', 1, 'N'");
        Produto(3, 100, "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, A_GRANEL",
            "'0000000000033', 10, 'UN', 'S', 3, 'S'");
        Produto(4, 100, "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, A_GRANEL",
            "'0000000000013', 0, 'UN', 'S', 0, 'N'");
        Executa("update PRODUTOS set DESCRICAO = 'LEITE CONDENSADO INTEGRAL LATA 395G' where ID = 1");
        Executa("insert into NCM (CODIGO, EXCECAO, ALIQ_NACIONAL, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) values "
                "('04029900', 0, 10, 5, 1)");
        TDmPelgrum* dm = Dm();
        dm->PAFECF->gNumDigito = 5;
        dm->PAFECF->gDigito = QStringLiteral("2");
    }

    // Types the code and registers it at the next tick; with recusa the red bar's text is read
    // and returned (any other modal window fails the test).
    QString Registra(const QString& codigo, bool recusa = false)
    {
        QString texto;
        TModalDriver driver;
        if (recusa)
            driver.OnNext<TFrmMensageemProd>([&texto](TFrmMensageemProd* m) {
                texto = m->PnMensagem->text();
                m->reject();
            });
        Tela->EdtProduto->setText(codigo);
        Tela->EdtProdutoExit();
        Tela->TimerItensTimer();
        return texto;
    }
};

} // namespace

TEST_F(Venda, OpeningInKind2WritesTheHeaderOnce)
{
    AbreVenda();
    ASSERT_EQ(Conta("select count(*) from PEDIDO"), 1);
    TDmPelgrum* dm = Dm();
    EXPECT_EQ(dm->CdsPedidosCOO->AsInteger(), 0);
    EXPECT_EQ(Conta("select COO + CCF + GNF from PEDIDO"), 0);
    EXPECT_EQ(Valor("select CAIXA from PEDIDO").toString(), "001");
    EXPECT_EQ(Valor("select DAV from PEDIDO").toString(), "N");
    dm->Dados_Pedido(dm->CdsPedidosID->AsInteger(), 0);
    EXPECT_EQ(dm->CdsPedidosDATA_ENTREGA->AsDateTime().ToQDateTime(), Agora().ToQDateTime());
    EXPECT_EQ(Conta("select ID_CLASSIFICACAO from PEDIDO"), 11);
    EXPECT_EQ(Tela->PnInforma->text(), "Caixa Ocupado!");
    EXPECT_EQ(Tela->Panels[0]->text(), "Ultimo Cupom: 000000");
    // The placeholder CPF of the default customer leaves no name and no CPF.
    EXPECT_EQ(gClienteCupom.ID, 1);
    EXPECT_TRUE(gClienteCupom.Cliente.isEmpty());
    EXPECT_TRUE(gClienteCupom.CPF.isEmpty());
    EXPECT_EQ(Valor("select coalesce(CNPJCPF, '') from PEDIDO").toString(), "");

    const int id = dm->CdsPedidosID->AsInteger();
    AbreVenda();
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), 1);
    EXPECT_EQ(dm->CdsPedidosID->AsInteger(), id);
}

TEST_F(Venda, CancelledIdentificationOpensNothingAndDropsTheFirstCode)
{
    Tela->EnfileiraCodigo(kEan, false);
    Tela->EnfileiraCodigo(QStringLiteral("2X") + kEan, false);
    {
        TModalDriver driver;
        driver.OnNext<TFrmIdenticaCliente>([](TFrmIdenticaCliente* f) { f->BtnCancelar->click(); });
        Tela->TimerItensTimer();
    }
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), 0);
    ASSERT_EQ(Tela->CdsListaProd->RecordCount(), 1);
    Tela->CdsListaProd->First();
    EXPECT_EQ(Tela->CdsListaProd->FieldByName("codigo")->AsString(), QStringLiteral("2X") + kEan);
    EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
}

TEST_F(Venda, LockedScreenOnlyShowsTheLockMessage)
{
    Dm()->PAFECF->sControleECFAtivo = 1;
    Dm()->PAFECF->gModeloBal = 1;
    using Handler = void (TFrmEmiCupom::*)();
    for (Handler h : { &TFrmEmiCupom::ActIncluirCupomExecute, &TFrmEmiCupom::ActAcionarGavetaExecute,
             &TFrmEmiCupom::ActLePesoBalancaExecute, &TFrmEmiCupom::ActCancelarCupomExecute,
             &TFrmEmiCupom::ActCancelarItemExecute, &TFrmEmiCupom::ActAbastecimentoExecute,
             &TFrmEmiCupom::ActFecharMesaExecute }) {
        TModalDriver driver; // no window may open
        FDialogos.Expect(mtWarning, "Sistema bloqueado. Tenter entrar novamente!");
        (Tela.get()->*h)();
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), 0);
}

TEST_F(Venda, BusyLockSwitchesTheFifteenActionsAndKeepsUnlandedOnesOff)
{
    TFrmEmiCupom& t = *Tela;
    const QList<QAction*> quinze = { t.ActIncluirCupom, t.ActIncluirItem, t.ActFechamentoCupom, t.ActCancelarCupom,
        t.ActCancelarItem, t.ActAcionarGaveta, t.ActImprimirDAV, t.ActTEFAdm, t.ActEncerrar, t.ActVendaTEF,
        t.ActLePesoBalanca, t.ActConsultaProd, t.ActFecharMesa, t.ActPrevenda, t.ActAbastecimento };
    Dm()->PAFECF->gPosto = true;
    Dm()->PAFECF->gRestaurante = true;
    t.HabilitaAcoes(false);
    for (QAction* a : quinze)
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(t.ActMenuFiscal->isEnabled());
    t.HabilitaAcoes(true);
    const QList<QAction*> ligadas = { t.ActIncluirCupom, t.ActIncluirItem, t.ActFechamentoCupom, t.ActCancelarCupom,
        t.ActCancelarItem, t.ActAcionarGaveta, t.ActEncerrar, t.ActLePesoBalanca, t.ActPrevenda, t.ActFecharMesa,
        t.ActTEFAdm, t.ActVendaTEF, t.ActAbastecimento, t.ActConsultaProd };
    for (QAction* a : quinze)
        EXPECT_EQ(a->isEnabled(), ligadas.contains(a)) << a->objectName().toStdString();
    EXPECT_EQ(t.ActIncluirCupom->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(t.ActAbastecimento->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    EXPECT_EQ(t.ActCancelarItem->text(), "Cancelar Item");
}

// F3 lists the products; the one picked is sold, even where another shares its bar code.
TEST_F(Venda, ProductSearchSellsThePickedProduct)
{
    Produto(5, 100,
        "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, ALIQUOTA_ICMS, CODIGO_NCM, EXCECAO_NCM, A_GRANEL",
        "'7891000315507', 6, 'UN', 'N', 2, 7, '04029900', 0, 'N'");
    Executa("update PRODUTOS set DESCRICAO = 'LEITE CONDENSADO DESNATADO', ATIVO = 'T' where ID = 5");
    Executa("update PRODUTOS set ATIVO = 'T' where ID = 1");
    AbreVenda();
    for (int escolhido : { 5, 1 }) {
        SCOPED_TRACE(escolhido);
        TModalDriver driver;
        driver.OnNext<TFrmProdutos>([escolhido](TFrmProdutos* j) {
            EXPECT_TRUE(j->sApenasConsulta);
            j->CbxTipoPesq->setCurrentIndex(1);
            j->EdtLocalizar->setText(escolhido == 5 ? QStringLiteral("desnat") : QStringLiteral("integral"));
            j->ActLocalizar->trigger();
            ASSERT_EQ(j->CdsConsulta->RecordCount(), 1);
            PressKey(j->GridDados, Qt::Key_Return);
        });
        Tela->ActConsultaProd->trigger();
        Tela->TimerItensTimer();
        EXPECT_EQ(Conta("select IDPRODUTO from PEDIDO_ITENS order by ID desc rows 1"), escolhido);
    }
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), 2);
    // Esc leaves the sale as it was.
    TModalDriver driver;
    driver.OnNext<TFrmProdutos>([](TFrmProdutos* j) { j->reject(); });
    Tela->ActConsultaProd->trigger();
    Tela->TimerItensTimer();
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), 2);
}

TEST_F(Venda, ClosingWithAnOpenOrder)
{
    AbreVenda();
    const QString pergunta = QString::fromUtf8("O lançamento em aberto será cancelado. Prosseguir?");
    FDialogos.Expect(mtConfirmation, pergunta, mbNo).Expect(mtWarning, "Proceda o fechamento do lançamento!");
    EXPECT_FALSE(Tela->FormCloseQuery());
    EXPECT_EQ(Valor("select CANCELADO from PEDIDO").toString(), "N");

    // Esc asks first; No leaves the sale untouched.
    FDialogos.Expect(mtConfirmation, "Deseja realmente sair da Tela de Venda ?", mbNo);
    Tela->reject();
    const TDialogRecord esc = FDialogos.Last();
    EXPECT_EQ(esc.Caption, QString::fromUtf8("Atenção"));
    EXPECT_EQ(esc.DefaultButton, mbNo);
    EXPECT_EQ(Valor("select CANCELADO from PEDIDO").toString(), "N");

    Registra(kEan);
    const double estoque = Valor("select ESTOQUE from PRODUTOS where ID = 1").toDouble();
    FDialogos.Expect(mtConfirmation, pergunta, mbYes);
    EXPECT_TRUE(Tela->FormCloseQuery());
    EXPECT_EQ(Valor("select CANCELADO from PEDIDO").toString(), "S");
    EXPECT_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 1").toDouble(), estoque);
}

TEST_F(Venda, ItemCodes)
{
    AbreVenda();
    struct Caso {
        QString Codigo;
        double Quantidade; // of the new item; 0 when refused
        const char* Recusa;
    };
    const Caso casos[] = {
        { QStringLiteral("3X") + kEan, 3, nullptr },
        { QStringLiteral("3x") + kEan, 3, nullptr },
        { QStringLiteral("0X") + kEan, 0, "A quantidade não pode ser zero ou negativa!" },
        { QStringLiteral("X") + kEan, 0, "Código informado de forma incorreta. Verifique!" },
        { QStringLiteral("2,5X") + kEan, 0, "Este produto não pode ser vendido com quantidade fracionada!" },
        { QStringLiteral("abcX") + kEan, 0, "Q quantidade informada para o produto é inválida!" },
        { QStringLiteral("9999999999999"), 0, "Produto não cadastrado!" },
        // Scale label: digit 2, product 00012, price 004,50 on a 9.00 product -> 0.500.
        { QStringLiteral("2000120004501"), 0.5, nullptr },
        // The same label on a product without price is refused before dividing.
        { QStringLiteral("2000130004501"), 0, "Produto sem preço de venda. Verifique!!!" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Codigo.toStdString());
        const int antes = Conta("select count(*) from PEDIDO_ITENS");
        const QString recusa = Registra(c.Codigo, c.Recusa != nullptr);
        EXPECT_TRUE(Tela->CdsListaProd->IsEmpty());
        if (c.Recusa) {
            EXPECT_EQ(recusa, QString::fromUtf8(c.Recusa));
            EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), antes);
        } else {
            ASSERT_EQ(Conta("select count(*) from PEDIDO_ITENS"), antes + 1);
            EXPECT_DOUBLE_EQ(
                Valor("select QUANTIDADE from PEDIDO_ITENS order by ID desc rows 1").toDouble(), c.Quantidade);
        }
    }
}

TEST_F(Venda, QueueIsDrainedInOrderOneCodePerTick)
{
    AbreVenda();
    for (const QString& c : { QStringLiteral("0000000000012"), QStringLiteral("X1"), kEan })
        Tela->EnfileiraCodigo(c, false);
    auto fechaBarra = [](QString& texto) {
        return [&texto](TFrmMensageemProd* m) {
            texto = m->PnMensagem->text();
            m->reject();
        };
    };
    {
        TModalDriver driver;
        Tela->TimerItensTimer();
    }
    EXPECT_EQ(Coluna(Dm()->CdsPedidoItens, "EAN13"), QStringList { "0000000000012" });
    EXPECT_EQ(Tela->CdsListaProd->RecordCount(), 2);
    {
        TModalDriver driver;
        QString texto;
        driver.OnNext<TFrmMensageemProd>(fechaBarra(texto));
        Tela->ActFechamentoCupomExecute();
        EXPECT_EQ(texto, "Aguarde o registro de todos os itens!");
    }
    {
        TModalDriver driver;
        QString texto;
        driver.OnNext<TFrmMensageemProd>(fechaBarra(texto));
        Tela->TimerItensTimer();
        EXPECT_EQ(texto, QString::fromUtf8("Código informado de forma incorreta. Verifique!"));
    }
    EXPECT_EQ(Tela->CdsListaProd->RecordCount(), 1);
    {
        TModalDriver driver;
        Tela->TimerItensTimer();
    }
    EXPECT_TRUE(Tela->CdsListaProd->IsEmpty());
    EXPECT_EQ(Coluna(Dm()->CdsPedidoItens, "EAN13"), (QStringList { "0000000000012", kEan }));
    EXPECT_EQ(Coluna(Dm()->CdsPedidoItens, "NUM_ITEM"), (QStringList { "1", "2" }));
}

TEST_F(Venda, TimerRegistersQueuedCodesByItself)
{
    AbreVenda();
    Tela->TimerItens->setInterval(1);
    TModalDriver driver;
    for (int i = 0; i < 3; ++i)
        Tela->EnfileiraCodigo(kEan, false);
    Tela->TimerItens->start();
    for (int i = 0; i < 200 && !Tela->CdsListaProd->IsEmpty(); ++i)
        SleepProcessingEvents(5);
    Tela->TimerItens->stop();
    EXPECT_TRUE(Tela->CdsListaProd->IsEmpty());
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), 3);
}

TEST_F(Venda, BulkProductAsksGrams)
{
    AbreVenda();
    TModalDriver driver;
    driver.OnNext<QInputDialog>([](QInputDialog* d) {
        EXPECT_EQ(d->labelText(), "Insira o peso em GRAMAS:");
        d->setTextValue("1500");
        d->accept();
    });
    Tela->EdtProduto->setText("0000000000033");
    Tela->EdtProdutoExit();
    Tela->TimerItensTimer();
    EXPECT_DOUBLE_EQ(Valor("select QUANTIDADE from PEDIDO_ITENS").toDouble(), 1.5);
}

TEST_F(Venda, PercentDiscountAndTaxBurden)
{
    AbreVenda();
    Tela->AtivarDesconto1Click();
    {
        TModalDriver driver;
        driver.OnNext<TFrmRegistraDescAcres>([](TFrmRegistraDescAcres* d) {
            d->GrupoTipo->button(1)->click();
            d->EdtValor->setText("10");
            d->BtnConfirmar->click();
        });
        Tela->EdtProduto->setText(QStringLiteral("2X") + kEan);
        Tela->EdtProdutoExit();
        Tela->TimerItensTimer();
    }
    EXPECT_DOUBLE_EQ(Valor("select DESCONTO from PEDIDO_ITENS").toDouble(), 0.5);
    EXPECT_FALSE(Tela->xAtivaDesconto);
    EXPECT_EQ(Tela->xValDesc, 0);
    // Base 2 x 5.00 - 0.50 = 9.50: federal 10 %, state 5 %, municipal 1 %; kind 2 sums all three.
    EXPECT_NEAR(Valor("select VAL_CARGA_FED from PEDIDO").toDouble(), 0.95, 1e-9);
    EXPECT_NEAR(Valor("select VAL_CARGA_EST from PEDIDO").toDouble(), 0.475, 1e-9);
    EXPECT_NEAR(Valor("select VAL_CARGA_MUN from PEDIDO").toDouble(), 0.095, 1e-9);
    EXPECT_NEAR(Valor("select VALOR_CARGA_TRIB from PEDIDO").toDouble(), 1.52, 1e-9);
    EXPECT_EQ(Tela->EdtTotalCupom->text(), "9,50");
    // The discount dialog is not asked again for the next item.
    Registra(kEan);
    EXPECT_DOUBLE_EQ(Valor("select DESCONTO from PEDIDO_ITENS where NUM_ITEM = 2").toDouble(), 0);
}

// Ctrl+Alt+D shows on the screen that the next item asks its discount, until that item takes it;
// in the dialog the value typed and Enter confirm it, a negative one is refused where it is.
TEST_F(Venda, ArmedItemDiscountIsShownAndEnterInTheValueConfirmsIt)
{
    AbreVenda();
    EXPECT_TRUE(Tela->LbDescontoItem->isHidden());
    EXPECT_EQ(Tela->AtivarDesconto1->shortcut(), QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_D));
    Tela->AtivarDesconto1->trigger();
    EXPECT_TRUE(Tela->xAtivaDesconto);
    EXPECT_FALSE(Tela->LbDescontoItem->isHidden());
    EXPECT_EQ(Tela->LbDescontoItem->text(), QString::fromUtf8("Próximo item com desconto/acréscimo"));
    bool aberta = false;
    {
        TModalDriver driver;
        driver.OnNext<TFrmRegistraDescAcres>([this, &aberta](TFrmRegistraDescAcres* d) {
            aberta = true;
            TypeText(d->EdtValor, "-1");
            FDialogos.Expect(mtWarning, QString::fromUtf8("O valor não pode ser negativo!"));
            PressKey(d->EdtValor, Qt::Key_Return);
            EXPECT_TRUE(d->isVisible());
            d->EdtValor->selectAll();
            TypeText(d->EdtValor, "1,25");
            PressKey(d->EdtValor, Qt::Key_Return);
            EXPECT_EQ(d->result(), QDialog::Accepted);
            if (d->isVisible())
                d->reject();
        });
        Tela->EdtProduto->setText(kEan);
        Tela->EdtProdutoExit();
        Tela->TimerItensTimer();
    }
    EXPECT_TRUE(aberta);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_DOUBLE_EQ(Valor("select DESCONTO from PEDIDO_ITENS").toDouble(), 1.25);
    EXPECT_FALSE(Tela->xAtivaDesconto);
    EXPECT_TRUE(Tela->LbDescontoItem->isHidden());
}

TEST_F(Venda, FailedItemSaveIsNotShownAndReportsFalse)
{
    AbreVenda();
    // The item rule refuses a sale beyond the stock: the commit helper shows the refusal, and the
    // item's action, rolled back whole, adds no second message of its own.
    gEstoqueNegativo = QStringLiteral("N");
    Executa("update PRODUTOS set ESTOQUE = 0 where ID = 1");
    FDialogos.ExpectContaining(mtWarning, "estoque negativo").ExpectContaining(mtCustom, "Operation aborted");
    EXPECT_EQ(Registra(kEan), "");
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), 0);
    EXPECT_TRUE(Dm()->CdsPedidoItens->IsEmpty());
    EXPECT_EQ(Dm()->CdsPedidoItens->ChangeCount(), 0);
    EXPECT_TRUE(Tela->Memo->toPlainText().isEmpty());

    DmProdutos->Dados_Produto(kEan);
    FDialogos.ExpectContaining(mtWarning, "estoque negativo").ExpectContaining(mtCustom, "Operation aborted");
    EXPECT_FALSE(Dm()->InsereItemCupom(1, 0, 0, false));
    EXPECT_EQ(Dm()->CdsPedidoItens->ChangeCount(), 0);
}

TEST_F(Venda, ReceiptViewLinesAndReload)
{
    AbreVenda();
    const int id = Dm()->CdsPedidosID->AsInteger();
    DmProdutos->Dados_Produto(kEan);
    ASSERT_TRUE(Dm()->InsereItemCupom(2, 0, 0.5, false));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Dm()->InsereItemCupom(1, 0, 0, false));
    Executa("update PEDIDO_ITENS set CANCELADO = 'S' where NUM_ITEM = 2");
    Dm()->sNumItem = 0;
    Tela->Memo->clear();
    Tela->CarregaPedidoTela(id);
    const QString desc = QStringLiteral("LEITE CONDENSADO INTEGRAL LAT");
    const QStringList esperado = {
        "001  7891000315507  " + desc,
        "2,000  UN  5,00  9,50   T 07,00",
        "Desconto no item 001         -0,50",
        "002  7891000315507  " + desc,
        "1,000  UN  5,00  5,00   T 07,00",
        "Item cancelado: 002",
        "003  7891000315507  " + desc,
        "1,000  UN  5,00  5,00   T 07,00",
        "004  7891000315507  " + desc,
        "1,000  UN  5,00  5,00   T 07,00",
    };
    EXPECT_EQ(Tela->Memo->toPlainText().split('\n'), esperado);
    // Cancelled items do not count in the order total.
    EXPECT_EQ(Tela->EdtTotalCupom->text(), "19,50");
    EXPECT_EQ(Tela->EdtQuant->text(), "1,000");
    ASSERT_TRUE(Dm()->InsereItemCupom(1, 0, 0, false));
    EXPECT_EQ(Dm()->CdsPedidoItensNUM_ITEM->AsInteger(), 5);
}

TEST(LetraTributo, ByTaxKind)
{
    EXPECT_EQ(TFrmEmiCupom::RetornaLetraTributo(2, 7), "T 07,00");
    EXPECT_EQ(TFrmEmiCupom::RetornaLetraTributo(4, 18), "T 18,00");
    EXPECT_EQ(TFrmEmiCupom::RetornaLetraTributo(1, 7), "F 0,00");
    EXPECT_EQ(TFrmEmiCupom::RetornaLetraTributo(3, 0), "N 0,00");
    EXPECT_EQ(TFrmEmiCupom::RetornaLetraTributo(0, 0), "I 0,00");
    EXPECT_EQ(TFrmEmiCupom::RetornaLetraTributo(9, 0), "");
}

TEST_F(Venda, IdentificationDocuments)
{
    TFrmIdenticaCliente janela;
    janela.show();
    EXPECT_EQ(janela.IDCLiente, 1);
    EXPECT_TRUE(janela.EdtCliente->text().isEmpty());
    EXPECT_TRUE(janela.EdtCPF->text().isEmpty());
    struct Caso {
        const char* Cpf;
        const char* Recusa;
    };
    const Caso casos[] = {
        { "52998224724", "O CPF informado é inválido!" },
        { "11222333000180", "O CNPJ informado é inválido!" },
        // Nine digits are no document; the SAT would refuse the sale.
        { "529982247", "O Documento informado (CPF ou CNPJ) é inválido. Verifique!!!" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Cpf);
        janela.EdtCPF->setText(c.Cpf);
        FDialogos.Expect(mtWarning, QString::fromUtf8(c.Recusa));
        janela.BtnConfirmarClick();
        EXPECT_FALSE(janela.sOK);
        EXPECT_TRUE(janela.isVisible());
    }
    janela.EdtCPF->setText("529.982.247-25");
    janela.EdtPlaca->setText("ABC1234");
    janela.BtnConfirmarClick();
    EXPECT_TRUE(janela.sOK);
    EXPECT_EQ(gClienteCupom.CPF, "529.982.247-25");
    EXPECT_EQ(gClienteCupom.Placa, "ABC1234");

    // The plate of that sale does not reach the next one; F3 resets the record to the default.
    TFrmIdenticaCliente outra;
    outra.show();
    EXPECT_TRUE(outra.EdtPlaca->text().isEmpty());
    outra.EdtCliente->setText("OUTRO");
    outra.BtnCancelarClick();
    EXPECT_FALSE(outra.sOK);
    EXPECT_EQ(gClienteCupom.ID, 1);
    EXPECT_EQ(gClienteCupom.Cliente, "CONSUMIDOR");
    EXPECT_EQ(gClienteCupom.CPF, "11111111111");
    EXPECT_TRUE(gClienteCupom.Placa.isEmpty());
}

TEST_F(Venda, PriceQuery)
{
    Produto(12, 1, "EAN13, PRECO_VENDA", "'0000007891000', 3.5");
    Produto(123456, 1, "EAN13, PRECO_VENDA", "'1', 2");
    struct Caso {
        const char* Codigo;
        const char* Escrito; // the code entry afterwards
        const char* Descricao; // empty: not found
        const char* Preco;
    };
    const Caso casos[] = {
        { "12", "12", "PRODUTO 12", "R$3,50" },
        { "123456", "123456", "PRODUTO 123456", "R$2,00" },
        { "7891000", "0000007891000", "PRODUTO 12", "R$3,50" },
        { "13", "13", "", "" },
        { "1 or 1=1", "000001 or 1=1", "", "" },
        { "abc", "abc", "", "" },
    };
    TFrmPrecoProduto janela;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Codigo);
        janela.EdtCodigo->setText(c.Codigo);
        if (!*c.Descricao)
            FDialogos.Expect(mtWarning, QString::fromUtf8("Produto não encontrado no cadastro. Verifique!!!"));
        janela.EdtCodigoExit();
        EXPECT_EQ(janela.EdtCodigo->text(), c.Escrito);
        EXPECT_EQ(janela.EdtDescricao->text(), c.Descricao);
        EXPECT_EQ(janela.EdtPreco->text(), c.Preco);
    }
}

TEST_F(Venda, DiscountDialog)
{
    {
        TFrmRegistraDescAcres d;
        d.show();
        EXPECT_EQ(d.EdtValor->text(), "0,00");
        d.BtnConfirmarClick();
        EXPECT_EQ(d.xValDesc, 0);
        EXPECT_EQ(d.xValAcres, 0);
        EXPECT_FALSE(d.xPercentual);
    }
    {
        TFrmRegistraDescAcres d;
        d.show();
        d.GrupoAplicar->button(0)->click();
        d.GrupoTipo->button(1)->click();
        EXPECT_EQ(d.GrpValor->title(), " Percentual ");
        d.EdtValor->setText("10");
        d.BtnConfirmarClick();
        EXPECT_EQ(d.xValDesc, 0);
        EXPECT_EQ(d.xValAcres, 10);
        EXPECT_TRUE(d.xPercentual);
    }
    {
        TFrmRegistraDescAcres d;
        d.show();
        d.EdtValor->setText("-1");
        FDialogos.Expect(mtWarning, QString::fromUtf8("O valor não pode ser negativo!"));
        EXPECT_FALSE(d.EdtValorExit());
        d.EdtValor->setText("1,x");
        FDialogos.Expect(mtError, QString::fromUtf8("Valor inválido!"));
        d.BtnConfirmarClick();
        EXPECT_EQ(d.result(), 0);
    }
}

TEST_F(Venda, ShowingInKind2InitialisesTheSat)
{
    satteste::Dispositivo dispositivo;
    TModuloTeste<TDmFsc> fsc(DmFsc, CriaDmFsc());
    DmFsc->sCodAtivacao = QString::fromLatin1(satteste::kCodigoAtivacao);
    DmFsc->sSwHAssinatura = QString::fromLatin1(satteste::kSignAC);
    TDmPelgrum* dm = Dm();
    dm->PAFECF->gNomeOperador = QStringLiteral("MARIA");
    dm->sAMBIENTE_SAT = 1;
    dm->sSAT_VERSAO = QStringLiteral("0.07");
    dm->sSAT_PAG_CODIGO = 65001;
    dm->sNOME_DLL_SAT = satteste::SimuladorLib();

    Tela->FormShow();
    QStringList paineis;
    for (QLabel* p : Tela->Panels)
        paineis << p->text();
    EXPECT_EQ(paineis,
        (QStringList { "Ultimo Documento: ", "Operador: MARIA", "PDV: 001", "Pressione Ctrl+Alt+M para o menu fiscal",
            "SAT Inicializado", "MODO: Normal" }));
    EXPECT_EQ(Tela->PnInforma->text(), "Caixa Livre");
    EXPECT_EQ(Tela->EdtTotalCupom->text(), "0,00");
    // A second screen in the same run finds the component initialised.
    {
        TFrmEmiCupom outra;
        outra.TimerItens->stop();
        outra.FormShow();
        EXPECT_EQ(outra.Panels[4]->text(), "SAT Inicializado");
    }
    DmFsc->FscSAT1->DesInicializar();
    dm->sNOME_DLL_SAT = dispositivo.Arquivo("nao-existe.so");
    TFrmEmiCupom sem;
    sem.TimerItens->stop();
    FDialogos.ExpectKind(mtError);
    sem.FormShow();
    EXPECT_EQ(sem.Panels[4]->text(), QString::fromUtf8("SAT não Inicializado"));
}

// Kind 0 against the virtual fiscal printer: the day opened by an X reading, the terminal file
// holding the printer's serial and grand total.
class VendaECF : public Venda {
protected:
    void SetUp() override
    {
        Venda::SetUp();
        Executa("delete from CONTROLEDOCECF");
        FFsc.Instala(CriaDmFsc());
        ECF = PreparaECFVirtual(FPasta.filePath(QStringLiteral("ecf")));
    }

    void TearDown() override
    {
        Tela.reset();
        FDm.Libera();
        FFsc.Libera();
        Venda::TearDown();
    }

    TModuloTeste<TDmFsc> FFsc { DmFsc };
    TFscECF* ECF = nullptr;
};

TEST_F(VendaECF, OpeningAndItemsOnThePrinter)
{
    AbreVenda();
    ASSERT_EQ(Conta("select count(*) from PEDIDO"), 1);
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estVenda);
    EXPECT_EQ(Conta("select COO from PEDIDO"), ECF->NumCupom().toInt());
    EXPECT_GT(Conta("select COO from PEDIDO"), 0);
    EXPECT_EQ(Valor("select CNPJCPF from PEDIDO").toString(), "11111111111");
    EXPECT_EQ(Valor("select NUMSERIEECF from PEDIDO").toString(), ECF->NumSerie());

    // F2 again with the coupon open.
    FDialogos.Expect(mtWarning, QString::fromUtf8("Já existe um documento fiscal em aberto. Verifique!"));
    Tela->ActIncluirCupomExecute();

    Registra(QStringLiteral("2X") + kEan);
    ASSERT_EQ(Conta("select count(*) from PEDIDO_ITENS"), 1);
    // Kind 0 counts only the federal share in the order's burden.
    EXPECT_NEAR(Valor("select VALOR_CARGA_TRIB from PEDIDO").toDouble(), 1.0, 1e-9);
    EXPECT_NEAR(Valor("select VAL_CARGA_EST from PEDIDO").toDouble(), 0.5, 1e-9);

    // A rate the printer does not hold: the row goes again, the numbering with it.
    Executa("update PRODUTOS set ALIQUOTA_ICMS = 9 where ID = 1");
    FDialogos.Expect(mtWarning, "Erro ao incluir item. Verifique!");
    Registra(kEan);
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), 1);
    EXPECT_EQ(Dm()->sNumItem, 1);
    EXPECT_EQ(Tela->Memo->toPlainText().count("7891000315507"), 1);

    // The screen cannot close over the open coupon; a screen opened again redraws that sale.
    FDialogos.Expect(mtWarning, QString::fromUtf8("É necessário finalizar o cupom aberto!"));
    EXPECT_FALSE(Tela->FormCloseQuery());
    const QString tela = Tela->Memo->toPlainText();
    Tela.reset();
    Executa("update PRODUTOS set ALIQUOTA_ICMS = 7 where ID = 1");
    TFrmEmiCupom nova;
    nova.TimerItens->stop();
    nova.FormShow();
    EXPECT_EQ(nova.Memo->toPlainText().toStdString(), tela.toStdString());
    EXPECT_EQ(Dm()->CdsPedidoItens->RecordCount(), 1);
}

TEST_F(Venda, Kind1ShowsTheEmissionModeAndWarnsOffNormal)
{
    gTipoDocFiscal = 1;
    Dm()->sFormas = 2;
    FDialogos.ExpectContaining(mtWarning, QString::fromUtf8("utilização de contingência off-line"));
    Tela->FormShow();
    EXPECT_EQ(Tela->Panels[4]->text(), QString::fromUtf8("MODO: Contingência"));
    EXPECT_TRUE(Tela->MnuOpcoesNFCe->menuAction()->isVisible());
    // Arming the discount needs an open order.
    FDialogos.Expect(mtWarning, QString::fromUtf8("É necessário abrir o cupom para ativar o desconto no item!"));
    Tela->AtivarDesconto1Click();
    EXPECT_FALSE(Tela->xAtivaDesconto);
}

// On a database of several companies the screen works on the terminal's own company and its
// configuration, not on the first company's; with no company chosen it reads them all as before.
TEST_F(Venda, ShowOpensTheTerminalsCompanyAndItsConfiguration)
{
    Executa("insert into EMPRESA (ID, PERFIL_PAFECF) values (1, 'Z')");
    Executa("insert into EMPRESA (ID, PERFIL_PAFECF) values (2, 'N')");
    Executa("insert into CONFIG (ID_EMPRESA, CLIENTE_PADRAO, VENDEDOR_PADRAO, CLASSIFICA_PADRAO, CLASSIFICA_NFCE, "
            "FORMAPAG_PADRAO, TIPODOC_PADRAO) values (2, 5, 2, 10, 11, 3, 4)");
    const struct {
        int Terminal, Empresa, Cliente;
        bool NotaManual; // hidden for the first company's profile Z
    } casos[] = { { 2, 2, 5, true }, { 0, 1, 1, false } };
    TDmPelgrum* dm = Dm();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Terminal);
        gIDEmpresa = c.Terminal;
        dm->Dados_Config(1);
        Tela->FormShow();
        EXPECT_EQ(dm->CdsEmpresaID->AsInteger(), c.Empresa);
        EXPECT_EQ(dm->CdsEmpresaPERFIL_PAFECF->AsString(), c.Empresa == 1 ? "Z" : "N");
        ASSERT_EQ(dm->CdsConfig->RecordCount(), 1);
        EXPECT_EQ(dm->CdsConfigID_EMPRESA->AsInteger(), c.Empresa);
        EXPECT_EQ(dm->CdsConfigCLIENTE_PADRAO->AsInteger(), c.Cliente);
        EXPECT_EQ(Tela->NotaManual1->isVisible(), c.NotaManual);
    }
}

// Ctrl+Alt+M opens the Menu Fiscal from the sale screen with the printer idle only; with a coupon
// open the identification dialog's Ctrl+Alt+M still opens it.
TEST_F(VendaECF, MenuFiscalFromTheSaleScreenWithTheIdlePrinterOnly)
{
    int abertas = 0;
    // One driver at a time: the sale's own identification dialog has its own.
    auto menu = [&abertas](const std::function<void()>& acao) {
        TModalDriver driver;
        driver.OnNextModal(QStringLiteral("FrmMenuFiscal"), [&abertas](QWidget* w) {
            ++abertas;
            qobject_cast<QDialog*>(w)->reject();
        });
        acao();
    };
    // The window reopens the current company, and with it the company's settings.
    Executa("insert into EMPRESA (ID, RAZAO_SOCIAL) values (1, 'LOJA')");
    menu([this] { Tela->ActMenuFiscal->trigger(); });
    EXPECT_EQ(abertas, 1);
    AbreVenda();
    ASSERT_EQ(ECF->Estado(), TFscECFEstado::estVenda);
    Tela->ActMenuFiscal->trigger();
    EXPECT_EQ(abertas, 1);
    menu([] { VerificaMenuFiscalDialogo(); });
    EXPECT_EQ(abertas, 2);
    // The cash-opening and cash-closing, table-closing and pre-sale windows open it in any
    // printer state too.
    TFrmAbreCaixa caixa;
    TFrmFechaCaixa fechamento;
    TFrmFechaMesa mesa;
    TFrmCupomDAVPV davpv;
    for (QWidget* janela : std::initializer_list<QWidget*> { &caixa, &fechamento, &mesa, &davpv }) {
        SCOPED_TRACE(janela->objectName().toStdString());
        QAction* acao = janela->findChild<QAction*>(QStringLiteral("ActMenuFiscal"));
        ASSERT_NE(acao, nullptr);
        EXPECT_EQ(acao->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));
        menu([acao] { acao->trigger(); });
    }
    EXPECT_EQ(abertas, 6);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

// A terminal check that fails is shown, and the menu still opens, in state 2: the readings and
// reports that need a printer in order are off, the files stay on.
// Ctrl+Alt+M opens the Menu Fiscal from the sale screen of every document kind (the menu entry
// is shown in kind 0 only). A printer that does not answer locks only the fiscal-printer
// terminal: elsewhere the window greys what needs the printer and the next sale still opens.
TEST_F(VendaECF, MenuFiscalKeyInEveryKindLocksOnlyTheFiscalPrinterTerminal)
{
    Executa("insert into EMPRESA (ID, RAZAO_SOCIAL) values (1, 'LOJA')");
    ECF->SetDesligada(true);
    TFuncoesPAF* paf = Dm()->PAFECF;
    Dm()->sFormas = 1;
    Dm()->sSAT_VERSAO = QStringLiteral("0.07");
    for (int tipo : { cDocNFCe, cDocSAT }) {
        SCOPED_TRACE(tipo);
        gTipoDocFiscal = tipo;
        paf->sControleECFAtivo = 0;
        // No SAT device here: its set-up says so, and the screen goes on.
        if (tipo == cDocSAT)
            FDialogos.ExpectContaining(mtError, QString::fromUtf8("Arquivo não encontrado"));
        Tela = std::make_unique<TFrmEmiCupom>();
        Tela->TimerItens->stop();
        ASSERT_TRUE(ShowAndActivate(Tela.get()));
        EXPECT_FALSE(Tela->MnuMenuFiscal->isVisible());
        int aberturas = 0;
        {
            TModalDriver driver;
            driver.OnNextModal(QStringLiteral("FrmMenuFiscal"), [&](QWidget* w) {
                ++aberturas;
                EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("BtnLeituraX"))->isEnabled());
                EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("BtnVendas"))->isEnabled());
                qobject_cast<QDialog*>(w)->reject();
            });
            PressKey(nullptr, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
        }
        EXPECT_EQ(aberturas, 1);
        EXPECT_EQ(paf->sControleECFAtivo, 0);
        Tela->hide();
    }
    AbreVenda();
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), 1);
    // The fiscal-printer terminal stays locked until the printer answers.
    Executa("delete from PEDIDO");
    gTipoDocFiscal = cDocECF;
    paf->sControleECFAtivo = 0;
    TModalDriver driver;
    driver.OnNextModal(QStringLiteral("FrmMenuFiscal"), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    Tela->ActMenuFiscal->trigger();
    EXPECT_EQ(paf->sControleECFAtivo, 1);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST_F(VendaECF, MenuFiscalAfterAFailingCheckOpensInState2)
{
    Executa("insert into EMPRESA (ID, RAZAO_SOCIAL) values (1, 'LOJA')");
    TFrmFechaCaixa fechamento;
    QAction* acao = fechamento.findChild<QAction*>(QStringLiteral("ActMenuFiscal"));
    ASSERT_NE(acao, nullptr);
    Dm()->PAFECF->sControleECFAtivo = 0;
    ASSERT_TRUE(QFile::remove(Dm()->PAFECF->NomeArquivoINI()));
    FDialogos.Expect(mtWarning, QStringLiteral("Arquivo de configuração não encontrado. Verifique!"));
    bool aberta = false;
    TModalDriver driver;
    driver.OnNextModal(QStringLiteral("FrmMenuFiscal"), [&aberta](QWidget* w) {
        aberta = true;
        for (const char* nome : { "BtnIdentifica", "BtnParamentros" })
            EXPECT_FALSE(w->findChild<QPushButton*>(QLatin1String(nome))->isEnabled()) << nome;
        for (const char* nome : { "BtnLeituraX", "BtnMovimento", "BtnVendas" })
            EXPECT_TRUE(w->findChild<QPushButton*>(QLatin1String(nome))->isEnabled()) << nome;
        qobject_cast<QDialog*>(w)->reject();
    });
    acao->trigger();
    EXPECT_TRUE(aberta);
    EXPECT_EQ(Dm()->PAFECF->sControleECFAtivo, 2);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

TEST_F(VendaECF, FailedOpeningShowsItsReasonAndLocks)
{
    ECF->SetSemPapel(true);
    FDialogos.Expect(mtCustom, "ECF Sem papel. Verifique!")
        .Expect(mtError, "Erro ao abrir cupom fiscal. Verifique o ECF!")
        // The reason of the failed opening, lost before: the operator saw only the lock.
        .Expect(mtError, "Erro ao comunicar com o ECF!");
    AbreVenda();
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), 0);
    EXPECT_EQ(Dm()->PAFECF->sControleECFAtivo, 1);
}

TEST_F(VendaECF, PrinterNotAnsweringEmptiesTheQueueAndLocks)
{
    Tela->EnfileiraCodigo(kEan, false);
    ECF->SetDesligada(true);
    FDialogos.Expect(mtWarning, "ECF não esta em linha ou desligada. verifique!");
    Tela->ActIncluirCupomExecute();
    EXPECT_TRUE(Tela->CdsListaProd->IsEmpty());
    EXPECT_EQ(Dm()->PAFECF->sControleECFAtivo, 1);
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), 0);
}

// A product sold by a unit other than "UN" (or in bulk) asks its quantity only when none came with
// the code: a quantity typed before it, a weight label or a weight read from the scale is kept,
// fractions included.
TEST_F(Venda, UnitOtherThanUNAsksAWholeQuantityOnlyWhenNoneWasGiven)
{
    Produto(5, 100, "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, A_GRANEL",
        "'0000000000055', 2, 'KG', 'S', 1, 'N'");
    AbreVenda();
    struct Caso {
        const char* Codigo;
        QStringList Respostas; // typed in the prompts, in order
        double Quantidade; // 0: not included
    };
    const Caso casos[] = {
        { "0,347X0000000000055", {}, 0.347 },
        { "2X0000000000055", {}, 2 },
        // Label of 6,00 on a 2,00 product: 3,000 by the label.
        { "2000550006001", {}, 3 },
        { "0,25X0000000000033", {}, 0.25 },
        { "0000000000055", { "1,5", "2" }, 2 },
        { "0000000000055", { "abc" }, 0 },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Codigo);
        const int antes = Conta("select count(*) from PEDIDO_ITENS");
        TModalDriver driver;
        for (const QString& r : c.Respostas)
            driver.OnNext<QInputDialog>([r](QInputDialog* d) {
                EXPECT_EQ(d->windowTitle(), "Quantidade");
                EXPECT_EQ(d->labelText(), "Insira a quantidade deseja:");
                d->setTextValue(r);
                d->accept();
            });
        for (int i = 1; i < c.Respostas.size(); ++i)
            FDialogos.Expect(mtError, QString::fromUtf8("Valor inválido - Deseja digitar outro Peso?"), mbYes);
        QString barra;
        if (c.Quantidade == 0) {
            FDialogos.Expect(mtError, QString::fromUtf8("Valor inválido - Deseja digitar outro Peso?"), mbNo)
                .Expect(mtWarning, QString::fromUtf8("O Produto não foi incluído"));
            driver.OnNext<TFrmMensageemProd>([&barra](TFrmMensageemProd* m) {
                barra = m->PnMensagem->text();
                m->reject();
            });
        }
        Tela->EdtProduto->setText(c.Codigo);
        Tela->EdtProdutoExit();
        Tela->TimerItensTimer();
        EXPECT_EQ(FDialogos.Pending(), 0);
        if (c.Quantidade == 0) {
            EXPECT_EQ(barra, "Erro ao incluir item no banco de dados. Verifique!");
            EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), antes);
        } else {
            ASSERT_EQ(Conta("select count(*) from PEDIDO_ITENS"), antes + 1);
            EXPECT_DOUBLE_EQ(
                Valor("select QUANTIDADE from PEDIDO_ITENS order by ID desc rows 1").toDouble(), c.Quantidade);
        }
    }
}

// F11 then the code of a product sold by the kilo, and of one sold in bulk: each item is the weight
// the scale read, nothing asked.
TEST_F(Venda, WeightFromTheScaleIsTheItemOfAProductSoldByWeight)
{
    Produto(5, 100, "EAN13, PRECO_VENDA, UNIDADE, FRACIONADO, TRIBUTACAO, A_GRANEL",
        "'0000000000055', 2, 'KG', 'S', 1, 'N'");
    TModuloTeste<TDmFsc> fsc(DmFsc, CriaDmFsc());
    TFuncoesPAF* paf = Dm()->PAFECF;
    DmFsc->FscBAL1->SetPasta(FPasta.filePath("bal"));
    DmFsc->FscBAL1->SetRoteiro({ "0,347", "1.5" });
    paf->gModeloBal = 2;
    AbreVenda();
    for (const char* codigo : { "0000000000055", "0000000000033" }) {
        SCOPED_TRACE(codigo);
        Tela->ActLePesoBalancaExecute();
        Registra(QString::fromLatin1(codigo));
    }
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Coluna(Dm()->CdsPedidoItens, "QUANTIDADE"), (QStringList { "0,347", "1,5" }));
}

TEST_F(Venda, PendingContingencyNotesAreNoticedOnShowAndClose)
{
    TDmPelgrum* dm = Dm();
    struct Caso {
        const char* Tipo; // NFE_TIPOEMISS
        const char* Chave;
        bool Pendente;
    };
    const Caso casos[] = {
        { "9", "'35261211222333000181650010000000011000000010'", true },
        { "1", "'35261211222333000181650010000000021000000020'", false },
        // A CF-e carries its key without an NFC-e emission type.
        { "null", "'CFe35261211222333000181590000000000000000001'", false },
        // A key that was never written names no note.
        { "9", "''", false },
        { "9", "null", false },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.Tipo) + " " + c.Chave);
        Executa("delete from PEDIDO");
        Executa(QStringLiteral("insert into PEDIDO (ID, NFE_TIPOEMISS, CHAVE_NFE) values (1, %1, %2)")
                    .arg(QLatin1String(c.Tipo), QLatin1String(c.Chave)));
        EXPECT_EQ(dm->VerificaNFeContingencia(), c.Pendente);
    }

    Executa("update PEDIDO set NFE_TIPOEMISS = 9, CHAVE_NFE = '35261211222333000181650010000000011000000010'");
    gTipoDocFiscal = 1;
    dm->sFormas = 1;
    const QString aviso = QString::fromUtf8("Existe notas emitidas em contingência pendente de envio!");
    QStringList avisos;
    auto barra = [&avisos](TFrmMensageemProd* m) {
        avisos << m->PnMensagem->text();
        m->reject();
    };
    {
        TModalDriver driver;
        driver.OnNext<TFrmMensageemProd>(barra);
        Tela->FormShow();
    }
    EXPECT_EQ(avisos, QStringList { aviso });
    EXPECT_EQ(Tela->Panels[4]->text(), "MODO: Normal");
    {
        TModalDriver driver;
        driver.OnNext<TFrmMensageemProd>(barra);
        EXPECT_TRUE(Tela->FormCloseQuery());
    }
    EXPECT_EQ(avisos, (QStringList { aviso, aviso }));

    // Outside the normal mode the operator already knows: only the contingency warning.
    dm->sFormas = 9;
    TFrmEmiCupom outra;
    outra.TimerItens->stop();
    TModalDriver driver;
    FDialogos.ExpectContaining(mtWarning, QString::fromUtf8("utilização de contingência off-line"));
    outra.FormShow();
    EXPECT_EQ(outra.Panels[4]->text(), "MODO: OffLine");
    // Kind 2 never asks.
    gTipoDocFiscal = 2;
    dm->sFormas = 1;
    EXPECT_TRUE(outra.FormCloseQuery());
}

// A screen shown over the fiscal printer left in each state by an interrupted run.
TEST_F(VendaECF, ShowRecoversFromThePrinterState)
{
    struct Caso {
        const char* Nome;
        std::function<void()> Prepara;
        TFscECFEstado Depois;
        const char* Cancelado; // the sale's order afterwards; nullptr: no order
    };
    auto vendaAberta = [this] {
        AbreVenda();
        Registra(kEan);
    };
    // The company whose configuration the screen reads again as it shows.
    Executa("insert into EMPRESA (ID, PERFIL_PAFECF) values (1, 'N')");
    const Caso casos[] = {
        // A coupon in payment is cancelled with its order; the screen starts with no sale.
        { "pagamento",
            [&] {
                vendaAberta();
                ECF->SubtotalizaCupom(0);
            },
            TFscECFEstado::estLivre, "S" },
        // The printer refusing the cancellation keeps the order as it is.
        { "pagamento sem papel",
            [&] {
                vendaAberta();
                ECF->SubtotalizaCupom(0);
                ECF->SetSemPapel(true);
                FDialogos.Expect(mtCustom, "ECF Sem papel. Verifique!")
                    .Expect(mtWarning, "Erro ao comunicar com a impressora!");
            },
            TFscECFEstado::estPagamento, "N" },
        // A coupon no order knows of is cancelled.
        { "venda sem pedido", [this] { ECF->AbreCupom(); }, TFscECFEstado::estLivre, nullptr },
        // A management report left open is closed; a non-fiscal voucher is cancelled.
        { "relatorio", [this] { ECF->AbreRelatorioGerencial(0); }, TFscECFEstado::estLivre, nullptr },
        { "nao fiscal", [this] { ECF->AbreNaoFiscal(); }, TFscECFEstado::estLivre, nullptr },
        // A printer that does not answer: nothing to recover, the screen still opens whole.
        { "desligada", [this] { ECF->SetDesligada(true); }, TFscECFEstado::estLivre, nullptr },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        Executa("delete from PEDIDO_ITENS");
        Executa("delete from PEDIDO");
        Tela = std::make_unique<TFrmEmiCupom>();
        Tela->TimerItens->stop();
        Tela->PausaFilaMs = 0;
        Dm()->Dados_Pedido(0, 0);
        c.Prepara();
        Tela.reset();
        TFrmEmiCupom nova;
        nova.TimerItens->stop();
        {
            TModalDriver driver; // no window may open
            nova.FormShow();
        }
        EXPECT_EQ(FDialogos.Pending(), 0);
        ECF->SetSemPapel(false);
        ECF->SetDesligada(false);
        EXPECT_EQ(ECF->Estado(), c.Depois);
        if (c.Cancelado)
            EXPECT_EQ(Valor("select CANCELADO from PEDIDO").toString(), c.Cancelado);
        else
            EXPECT_EQ(Conta("select count(*) from PEDIDO"), 0);
        EXPECT_TRUE(Dm()->CdsPedidos->IsEmpty());
        EXPECT_TRUE(nova.Memo->toPlainText().isEmpty());
        EXPECT_EQ(nova.Panels[3]->text(), "Pressione Ctrl+Alt+M para o menu fiscal");
        EXPECT_EQ(nova.EdtTotalCupom->text(), "0,00");
        if (ECF->Estado() == TFscECFEstado::estPagamento)
            ECF->CancelaCupom();
    }
}

// A coupon still open for sale brings its order back, its payments to be confirmed again.
TEST_F(VendaECF, ShowRedrawsTheOpenCouponAndUnconfirmsItsPayments)
{
    AbreVenda();
    Registra(QStringLiteral("2X") + kEan);
    const int id = Dm()->CdsPedidosID->AsInteger();
    Executa(QStringLiteral("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, VALOR, TIPO_DOCUMENTO, "
                           "CONFIRMADO, VINCULAR) values (1, %1, 3, 10, 2, 'S', 'S')")
                .arg(id));
    Tela.reset();
    TFrmEmiCupom nova;
    nova.TimerItens->stop();
    nova.FormShow();
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estVenda);
    EXPECT_EQ(Dm()->CdsPedidosID->AsInteger(), id);
    EXPECT_EQ(Valor("select CONFIRMADO from PEDIDO_FORMAPAG").toString(), "N");
    EXPECT_EQ(nova.Memo->toPlainText().split('\n').value(1), "2,000  UN  5,00  10,00   T 07,00");
    EXPECT_EQ(nova.EdtTotalCupom->text(), "10,00");
}

TEST_F(Venda, WeightFromTheScaleServesExactlyOneItem)
{
    TModuloTeste<TDmFsc> fsc(DmFsc, CriaDmFsc());
    TFuncoesPAF* paf = Dm()->PAFECF;
    FDialogos.Expect(mtWarning, "Não há balança configurada no sistema. Verifique1");
    Tela->ActLePesoBalancaExecute();

    DmFsc->FscBAL1->SetPasta(FPasta.filePath("bal"));
    DmFsc->FscBAL1->SetRoteiro({ "1,255", "0", "0.75" });
    paf->gModeloBal = 2;
    paf->gPortaBal = "/dev/ttyS1";
    AbreVenda();
    Tela->ActLePesoBalancaExecute();
    EXPECT_EQ(Tela->Panels[2]->text(), QString::fromUtf8("O peso capturado da balança é: 1,255"));
    Registra("0000000000012");
    Registra("0000000000012");
    EXPECT_EQ(Tela->Panels[2]->text(), "");

    FDialogos.Expect(mtError, QString::fromUtf8("Erro ao capturar peso da balança. Verifique!"));
    Tela->ActLePesoBalancaExecute();
    EXPECT_EQ(Tela->pPesoBalanca, 0);
    Tela->ActLePesoBalancaExecute();
    // A quantity typed before the code takes the weight's place.
    Registra("3X0000000000012");
    EXPECT_EQ(Coluna(Dm()->CdsPedidoItens, "QUANTIDADE"), (QStringList { "1,255", "1", "3" }));
    EXPECT_EQ(Tela->pPesoBalanca, 0);
}

// Ctrl+Alt+P with the sale's fuel items at the terminal's limit: the red bar, and the dispensing
// screen never opens.
TEST_F(Venda, FuelEntryRefusedAtTheLimitBeforeTheScreen)
{
    AbreVenda();
    TDmPelgrum* dm = Dm();
    Executa("update PRODUTOS set COMBUSTIVEL = 'S' where ID = 1");
    Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, NUM_ITEM, IDPRODUTO, QUANTIDADE, VALOR) values "
                           "(900, %1, 1, 1, 20, 5)")
                .arg(dm->CdsPedidosID->AsInteger()));
    dm->PAFECF->gAbastCupom = 1;
    QString texto;
    TModalDriver driver;
    driver.OnNext<TFrmMensageemProd>([&texto](TFrmMensageemProd* m) {
        texto = m->PnMensagem->text();
        m->reject();
    });
    Tela->ActAbastecimentoExecute();
    EXPECT_EQ(texto, "Total de abastecimentos permitidos já atingido!");
    EXPECT_EQ(gAbastecimento.ID, 0);
}
