// A restaurant table sold on the demo database: F8, "Fechamento de Mesas", F4 on the table, the
// sale screen showing its items, F4 in cash, the CF-e from the simulated SAT device; the window's
// refusals and the conference printed on the slip printer's queue.
#include "checkout/uFrmEmiCupom.h"
#include "checkout/uFrmFechaMesa.h"
#include "checkout/uFrmFecharCupom.h"
#include "checkout/uFrmIdenticaCliente.h"
#include "platform/print/RawPrint.h"
#include "platform/ui/DataGrid.h"
#include "tests/checkout/MesasVendaSupport.h"
#include "tests/support/CupsTeste.h"
#include "tests/support/VendaDemoTeste.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

namespace {

// Fixture that holds an open sale screen in Tela over the demo database; each test drives it
// through F8 and then checks the screen, the tables and the device.
class MesasVenda : public VendaDemoTeste {
protected:
    // The order matters: AntesDosModulos runs before IniciaModulos so that a derived fixture can
    // write files the modules read when they start, and gRestaurante is set before the screen is
    // opened.
    void SetUp() override
    {
        VendaDemoTeste::SetUp();
        AntesDosModulos();
        IniciaModulos();
        AbreCaixa();
        DmPelgrum->PAFECF->gRestaurante = true;
        Tela = mesasvenda::AbreTela();
    }

    // The screen is destroyed first, while what the base fixture set up is still there.
    void TearDown() override
    {
        Tela.reset();
        VendaDemoTeste::TearDown();
    }

    virtual void AntesDosModulos() { }

    void F8(int conta, std::function<void(TFrmFechaMesa*)> acao, bool abreVenda = true)
    {
        mesasvenda::F8(*Tela, conta, std::move(acao), abreVenda);
    }

    // A null result counts as 0, so max(ID) on an empty PEDIDO gives 0 and the ASSERT_GT checks on
    // it stop the test.
    int Conta(const QString& sql) { return Valor(sql).toInt(); }

    std::unique_ptr<TFrmEmiCupom> Tela;
};

TEST_F(MesasVenda, TableSoldAsACFeOfItsValidItems)
{
    F8(1, [](TFrmFechaMesa* f) { f->ActFecharMesa->trigger(); });
    const int pedido = DmPelgrum->CdsPedidosID->AsInteger();
    ASSERT_GT(pedido, 0);
    // Beer 2 x 3.99 and the moved soft drink 8.99; the cancelled water shows as cancelled.
    EXPECT_EQ(Tela->EdtTotalCupom->text(), "16,97");
    const QString memo = Tela->Memo->toPlainText();
    EXPECT_TRUE(memo.contains("CERVEJA PILSEN LATA 350ML")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("REFRIGERANTE COLA 2L")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("Item cancelado: 003")) << memo.toStdString();
    EXPECT_TRUE(Tela->sMesa);

    {
        // The answers are queued before the closing starts, because its windows run inside that
        // call; Pending() at 0 then proves that both were opened.
        TModalDriver driver;
        driver.OnNext<TFrmFecharCupom>([](TFrmFecharCupom* f) { f->ActDinheiro->trigger(); });
        driver.OnNext<TFrmValorFormaPag>([](TFrmValorFormaPag* v) {
            v->EdtValor->setText("20,00");
            v->BtnConfirmar->click();
        });
        Tela->ActFechamentoCupomExecute();
        EXPECT_EQ(driver.Pending(), 0);
    }
    EXPECT_EQ(VendasNoDispositivo(), 1);
    EXPECT_EQ(Valor(QStringLiteral("select CONFIRMADA from PEDIDO where ID = %1").arg(pedido)).toString(), "S");
    EXPECT_DOUBLE_EQ(
        Valor(QStringLiteral("select VALOR_TOTAL from PEDIDO where ID = %1").arg(pedido)).toDouble(), 16.97);
    // The access key of a Brazilian electronic fiscal document has 44 digits.
    EXPECT_EQ(Valor(QStringLiteral("select CHAVE_NFE from PEDIDO where ID = %1").arg(pedido)).toString().size(), 44);
    EXPECT_EQ(Conta("select STATUS from MESAS_ABERTAS where ID = 1"), 3);
    // The CF-e sent to the device holds the two valid items, their total the sale's.
    const QByteArray enviado = FDispositivo.Ler("ultima_venda.xml");
    // The memo showed three items, but the cancelled water must not reach the device: 7.98 + 8.99
    // = 16.97.
    EXPECT_EQ(enviado.count("<det nItem="), 2) << enviado.toStdString();
    EXPECT_TRUE(enviado.contains("<vCFe>16.97</vCFe>")) << enviado.toStdString();
    // Nothing of the table was left: no new account.
    EXPECT_EQ(Conta("select count(*) from MESAS_ABERTAS where STATUS = 0"), 1);
}

// An account kept at 0 closes with no document; its stock never moved, so none comes back, whether
// its items were cancelled or given on the house (table 2's two waters).
TEST_F(MesasVenda, ZeroTotalAccountIsClosedWithoutADocument)
{
    const struct {
        const char* nome;
        const char* itens; // what the account's items became
    } casos[] = {
        { "itens cancelados", "update MESAS_ITENS set CANCELADO = 'S' where ID_MESA = 2" },
        { "cortesia da casa", "update MESAS_ITENS set CANCELADO = 'N' where ID_MESA = 2" },
    };
    // Both cases use account 2, so each pass reopens it and unties its items from the order made
    // by the pass before; otherwise the second would start from a closed account.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Executa(c.itens);
        Executa("update MESAS_ABERTAS set VALOR = 0, STATUS = 0 where ID = 2");
        Executa("update MESAS_ITENS set IDPEDIDO = null where ID_MESA = 2");
        // Stock is read in three places before the closing (the product's own figure, the sum of
        // its ESTOQUE rows and the number of movements), so that a return booked in just one of
        // them still shows.
        const double produto = Valor("select ESTOQUE from PRODUTOS where ID = 7").toDouble();
        const double loja = Valor("select sum(QUANTIDADE) from ESTOQUE where IDPRODUTO = 7").toDouble();
        const int movimentos = Conta("select count(*) from MOVIMENTO_EST");
        F8(2, [](TFrmFechaMesa* f) { f->ActFecharMesa->trigger(); });
        const int pedido = Conta("select max(ID) from PEDIDO");
        ASSERT_GT(pedido, 0);
        // Both flags are read as one string: the order must be confirmed and cancelled at once. A
        // null in either would make the concatenation null and fail the comparison.
        EXPECT_EQ(
            Valor(QStringLiteral("select CONFIRMADA || CANCELADO from PEDIDO where ID = %1").arg(pedido)).toString(),
            "SS");
        EXPECT_EQ(Conta("select STATUS from MESAS_ABERTAS where ID = 2"), 2);
        EXPECT_EQ(VendasNoDispositivo(), 0);
        EXPECT_DOUBLE_EQ(Valor("select ESTOQUE from PRODUTOS where ID = 7").toDouble(), produto);
        EXPECT_DOUBLE_EQ(Valor("select sum(QUANTIDADE) from ESTOQUE where IDPRODUTO = 7").toDouble(), loja);
        EXPECT_EQ(Conta("select count(*) from MOVIMENTO_EST"), movimentos);
    }
}

TEST_F(MesasVenda, WindowRefusals)
{
    // An account without items.
    Executa("delete from MESAS_ITENS where ID_MESA = 2");
    F8(
        2,
        [this](TFrmFechaMesa* f) {
            // Each message is expected just before the action that raises it. Conference and
            // closing refuse an empty account with the same text, hence the two equal
            // expectations.
            FDialogos.Expect(mtWarning, QString::fromUtf8("Não itens para conferencia!!!"));
            f->ActConferir->trigger();
            FDialogos.Expect(mtWarning, QString::fromUtf8("Não itens para conferencia!!!"));
            f->ActFecharMesa->trigger();
            EXPECT_TRUE(f->Memo1->toPlainText().isEmpty());
        },
        false);
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), 0);

    // An order that got a fiscal-printer number meanwhile is not loaded.
    F8(
        1,
        [this](TFrmFechaMesa* f) {
            // The closing creates the order and leaves its number in sIDPedido. The COO is written
            // before this callback returns, so the order already carries it when the sale screen
            // comes to load it, and the warning is expected from that later step.
            f->ActFecharMesa->trigger();
            Executa(QStringLiteral("update PEDIDO set COO = 55 where ID = %1").arg(f->sIDPedido));
            FDialogos.Expect(mtWarning, QString::fromUtf8("Este pedido não pode ser impresso!!!"));
        },
        false);
    EXPECT_TRUE(DmPelgrum->CdsPedidos->IsEmpty());
    EXPECT_FALSE(Tela->sMesa);

    // A failure while making the order: the message, the window stays, nothing written.
    Executa("delete from PEDIDO_ITENS");
    // Clears what the previous step made and frees the account's items from its order, so that the
    // zero counts at the end speak only for the failed closing.
    Executa("delete from PEDIDO");
    Executa("update MESAS_ITENS set IDPEDIDO = null");
    // Pointing one item at product 999 is what makes the closing fail partway.
    Executa("update MESAS_ITENS set ID_PRODUTO = 999 where ID = 2");
    F8(
        1,
        [this](TFrmFechaMesa* f) {
            FDialogos.Expect(mtWarning, "Erro ao realizar o fechamento. Tente novamente!");
            f->ActFecharMesa->trigger();
            EXPECT_TRUE(f->isVisible());
            EXPECT_EQ(f->sIDPedido, 0);
        },
        false);
    EXPECT_EQ(Conta("select count(*) from PEDIDO"), 0);
    EXPECT_EQ(Conta("select count(*) from PEDIDO_ITENS"), 0);
}

// TCupsTeste wraps MesasVenda, adding a print queue whose received bytes can be read back with
// Impressos.
class MesasConferencia : public TCupsTeste<MesasVenda> {
protected:
    // The queue must exist before the base SetUp, which calls AntesDosModulos and needs FFila for
    // cupom.ini. The assertion confirms that the name was read from there.
    void SetUp() override
    {
        NovaFila(QStringLiteral("conferencia"));
        TCupsTeste<MesasVenda>::SetUp();
        ASSERT_EQ(gNomeImpressora, FFila);
    }
    void AntesDosModulos() override { Escreve("cupom.ini", "[IMPRESSORA]\r\nNOME=" + FFila.toUtf8() + "\r\n"); }
};

TEST_F(MesasConferencia, ConferencePrintedRawUnaccented)
{
    // Product 8 is on table 1's account; its accented name must come out as CAFE in the printed
    // bytes.
    Executa("update PRODUTOS set DESCRICAO = 'CAFÉ' where ID = 8");
    QString memo;
    QStringList quebradas;
    F8(
        1,
        [&memo, &quebradas](TFrmFechaMesa* f) {
            f->ActConferir->trigger();
            memo = f->Memo1->toPlainText();
            // On screen each line stays one line, as printed: none breaks at the memo's edge.
            QApplication::processEvents();
            // A text block is one line of the conference, and a layout of more than one line means
            // the memo wrapped it. Events are processed first so that the layouts are up to date.
            for (QTextBlock b = f->Memo1->document()->begin(); b.isValid(); b = b.next())
                if (b.layout() && b.layout()->lineCount() > 1)
                    quebradas << b.text();
            f->ActImprimir->trigger();
        },
        false);
    // The two rulers are not the same: l2 has doubled asterisks near its end, and the comparison
    // is byte for byte, so neither can replace the other.
    const QString l1 = "-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*";
    const QString l2 = "-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-**-*-**-*-*-*";
    const QByteArray tracos(89, '-');
    // The escape byte stands in a literal of its own because a hex escape takes in every hex digit
    // after it: "\x1BE" would be read as one value, not as 1B followed by E. The cancelled water
    // has no line here, and the two subtotals, 8,99 and 7,98, make the 16,97.
    const QByteArray esperado = "\x1B"
                                "E"
                                "\r\n\r\n"
        + l1.toLatin1() + "\r\n Mesa 1:   12/12/2026 10:00:00\r\n" + l2.toLatin1()
        + "\r\nProduto(s)      |Qtd|     |Vl.unit|        |SubTotal|\r\n" + l1.toLatin1()
        + "\r\n6 - REFRIGERANTE COLA 2L\r\nQuantidade: 1   X  R$: 8,99   = R$ 8,99\r\n" + tracos
        + "\r\n8 - CAFE\r\nQuantidade: 2   X  R$: 3,99   = R$ 7,98\r\n" + tracos
        + "\r\nVALOR TOTAL DO PEDIDO  -> R$ 16,97"
          "\x1B"
          "F"
          "\x1B"
          "5"
          "\r\n";
    EXPECT_EQ(Impressos(1), esperado) << Impressos(1).toStdString() << "\n" << memo.toStdString();
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // lines that wrapped.
    EXPECT_EQ(quebradas, QStringList());
}

TEST_F(MesasVenda, ConferenceWithoutQueueSendsNothing)
{
    // This fixture writes no printer name, unlike MesasConferencia, so printing must end in the
    // warning.
    F8(
        1,
        [this](TFrmFechaMesa* f) {
            FDialogos.Expect(
                mtWarning, QString::fromUtf8("Impressora não encontrada. Defina em Configurações de cupom"));
            f->ActImprimir->trigger();
        },
        false);
}

} // namespace
