// The payments window on a 40.00 order: cash with change and merged cash rows, cards, the credit
// kinds, F10 without payments, discount and surcharge, deleting a payment; and the window of a card
// paid on a stand-alone terminal.
#include "checkout/uFrmFecharCupom.h"
#include "platform/ui/DataGrid.h"
#include "tests/support/CheckoutTeste.h"
#include "tests/support/LinhaPresaTeste.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The IDs of the FORMA_PAGTO rows that SetUp inserts. NovaVenda finds them in the window's list by
// these values, and they come back in the fourth field of Linhas().
const int kDinheiro = 3, kCartao = 4, kPrazo = 5; // payment means

// Fixture of the payments window. NovaVenda() writes an order and opens the window on it, and
// Paga() presses a payment key and answers the amount window. Linhas() and Cabecalho() then read
// what was saved in the database, while Restante() and the module's datasets show what the window
// holds, saved or not.
class Pagamentos : public CheckoutTeste {
protected:
    void SetUp() override
    {
        CheckoutTeste::SetUp();
        // Each string gives the columns from ID to QUANT_PAGTOS. The fourth, TIPO_DOCUMENTO, is
        // the kind also seen on the payments: 0 cash, 2 card, 3 credit.
        for (const char* linha : { "3, 'DINHEIRO', 0, 0, 'N', 'S', '0', 1", "4, 'CARTAO', 0, 2, 'N', 'N', '0', 1",
                 "5, 'PRAZO 30/60/90', 1, 3, 'S', 'N', '30/60/90', 3" })
            Executa(QStringLiteral("insert into FORMA_PAGTO (ID, DESCRICAO, TIPO_PAGTO, TIPO_DOCUMENTO, GERAR_CONTA, "
                                   "MOVIMENO_CAIXA, FORMA_PAGTO, QUANT_PAGTOS, ATIVO) values (%1, 'T')")
                        .arg(QLatin1String(linha)));
        // The coupon's customer is a global that outlives a test, so it is cleared both here and
        // in TearDown; a customer 7 left behind would let credit sales through.
        gClienteCupom = TClienteCupom();
        gClienteCupom.ID = 1; // the default customer
        Dm()->PAFECF->gDecimais = 2;
        // The texts expected in the fields, such as "35,00" and "0,00", follow from this mask.
        Dm()->PAFECF->gMascaraDec = QStringLiteral("0.00");
    }

    void TearDown() override
    {
        // The window goes before the base fixture takes down what it works on.
        Janela.reset();
        gClienteCupom = TClienteCupom();
        CheckoutTeste::TearDown();
    }

    // A new order with one item of 40.00 and its payments window shown, the means chosen.
    void NovaVenda(int meio = kDinheiro, double valor = 40)
    {
        // The previous window is destroyed before the datasets move to another order, so it never
        // sees them change under it.
        Janela.reset();
        TDmPelgrum* dm = Dm();
        dm->Dados_Pedido(0, 0);
        dm->CdsPedidos->Append();
        // A failed ASSERT here leaves only this function, not the test that called it.
        ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
        // The ID is read after the save; every query of the fixture uses it.
        Pedido = dm->CdsPedidosID->AsInteger();
        // The order's ID serves as the item's ID too, which keeps it unique from one sale to the
        // next. Each %1 and %2 is replaced in both its places.
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, "
                               "CANCELADO, NUM_ITEM) values (%1, %1, 1, 1, %2, %2, 'N', 1)")
                    .arg(Pedido)
                    .arg(valor));
        // Read again so that the datasets include the item just inserted by SQL, which the window
        // needs for its totals.
        ASSERT_TRUE(dm->Dados_Pedido(Pedido, 0));
        Janela = std::make_unique<TFrmFecharCupom>();
        // Called directly, since the window is never shown on screen and nothing else would run
        // its opening.
        Janela->FormShow();
        // Chosen by the means' ID, not by its position in the list.
        Janela->CbxPrazo->setCurrentIndex(Janela->CbxPrazo->findData(meio));
    }

    // A payment key with the amount typed in the amount window (empty: the window cancelled).
    void Paga(QAction* tecla, const QString& valor)
    {
        // The answer must be queued before the key is pressed: trigger() does not return until the
        // modal amount window has closed.
        TModalDriver driver;
        driver.OnNext<TFrmValorFormaPag>([valor](TFrmValorFormaPag* v) {
            if (valor.isEmpty())
                v->BtnCancelar->click();
            else {
                v->EdtValor->setText(valor);
                v->BtnConfirmar->click();
            }
        });
        tecla->trigger();
    }

    // The order's payments as "kind|value|change|means|description", in the order written.
    QStringList Linhas()
    {
        // A query of its own, not the window's dataset, so only rows really written to the
        // database count.
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(QStringLiteral("select TIPO_DOCUMENTO, VALOR, TROCO, ID_FORMAPAG_CUPOM, DESCRICAO, VINCULAR "
                                       "from PEDIDO_FORMAPAG where IDPEDIDO = %1 order by ID")
                            .arg(Pedido));
        q.Open();
        QStringList l;
        // The amounts come out without trailing zeros, so cash of 50.00 with change 10.00 is
        // "0|50|10|3|Dinheiro|N". The last field is VINCULAR: S when the question about a linked
        // document was answered yes, N otherwise.
        for (; !q.Eof(); q.Next())
            l << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(q.Fields(0)->AsInteger())
                     .arg(q.Fields(1)->AsFloat())
                     .arg(q.Fields(2)->AsFloat())
                     .arg(q.Fields(3)->AsInteger())
                     .arg(q.Fields(4)->AsString(), q.Fields(5)->AsString());
        return l;
    }

    // A column of the order as saved. For a discount or surcharge still unconfirmed it differs
    // from the value in CdsPedidos.
    double Cabecalho(const char* coluna)
    {
        return Valor(QStringLiteral("select %1 from PEDIDO where ID = %2").arg(QLatin1String(coluna)).arg(Pedido))
            .toDouble();
    }

    // What is still due as the window calculates it, after payments and any unsaved discount or
    // surcharge.
    double Restante() { return Janela->CdsTotalPago->FieldByName("RESTANTE")->AsFloat(); }

    std::unique_ptr<TFrmFecharCupom> Janela;
    int Pedido = 0;
};

// Asked at each card payment. The answer decides the VINCULAR column and whether the payment
// counts against the limit of linked ones.
const QString kVinculadoCartao = QString::fromUtf8("Deseja emitir documento vinculado para o pagamento?");

TEST_F(Pagamentos, CashCardsAndChange)
{
    // A sale of 40.00: the payments made in turn and the state they must leave. An empty amount
    // means the amount window is cancelled, and a null aviso means no warning.
    struct Caso {
        const char* nome;
        int meio;
        QList<std::pair<int, const char*>> pagamentos; // key (1 cash, 3 card) and amount
        QStringList linhas;
        double troco; // the header's VALOR_TROCO and the change handed to the closing
        bool confirmada;
        const char* aviso;
    };
    // Cash is merged: 20 + 25 is one row of 45 with change 5. Cards stay apart, one row per
    // transaction. A card of 50 would need change, which only cash may give, so no row is written
    // and the sale stays open.
    const QList<Caso> casos = {
        { "cash 50 on 40", kDinheiro, { { 1, "50,00" } }, { "0|50|10|3|Dinheiro|N" }, 10, true, nullptr },
        { "cash 20 then 25 are one row", kDinheiro, { { 1, "20,00" }, { 1, "25,00" } }, { "0|45|5|3|Dinheiro|N" }, 5,
            true, nullptr },
        { "a card above the remainder", kCartao, { { 3, "50,00" } }, {}, 0, false,
            "Apenas é permitido troco em dinheiro!" },
        { "two cards are two rows", kCartao, { { 3, "20,00" }, { 3, "20,00" } },
            { QString::fromUtf8("2|20|0|4|Cartão|N"), QString::fromUtf8("2|20|0|4|Cartão|N") }, 0, true, nullptr },
        { "cash cancelled in the amount window", kDinheiro, { { 1, "" } }, {}, 0, false, nullptr },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        NovaVenda(c.meio);
        for (auto [tecla, valor] : c.pagamentos) {
            // The card's question is expected even in the case that ends in the warning about
            // change, so both messages are awaited there.
            if (tecla == 3)
                FDialogos.Expect(mtConfirmation, kVinculadoCartao, mbNo);
            if (c.aviso)
                FDialogos.Expect(mtWarning, QString::fromUtf8(c.aviso));
            Paga(tecla == 1 ? Janela->ActDinheiro : Janela->ActCartao, QString::fromUtf8(valor));
        }
        // Each expected message must have been shown; one still pending means a step was skipped.
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Linhas(), c.linhas);
        EXPECT_DOUBLE_EQ(Cabecalho("VALOR_TROCO"), c.troco);
        EXPECT_EQ(Janela->sOK, c.confirmada);
        EXPECT_DOUBLE_EQ(Janela->sTroco, c.troco);
        // The sale's value is what was sold, not what was handed over: 40 even when 50 was paid,
        // and the change stays in its own column.
        EXPECT_DOUBLE_EQ(Cabecalho("VALOR"), 40);
        EXPECT_DOUBLE_EQ(Cabecalho("VALOR_TOTAL"), 40);
    }
}

// Another terminal holds the order's row: the cash entered waits a bounded time, the cashier
// reads why in plain words and nothing of the payment is written; once the row is free, the same
// payment closes the sale.
TEST_F(Pagamentos, AnOrderRowHeldElsewhereEndsInTimeWithNothingWritten)
{
    // The order is written and the window opened before the row is held, so only the payment meets
    // the lock.
    NovaVenda(kDinheiro);
    {
        // The update leaves the value as it was; its only effect is to hold the order's row until
        // the end of this block.
        TLinhaPresa presa(Banco(), QStringLiteral("update PEDIDO set VALOR = VALOR where ID = %1").arg(Pedido));
        FDialogos.ExpectContaining(mtCustom,
            QString::fromUtf8("Outro terminal está gravando os mesmos registros e não os liberou a tempo; nada "
                              "desta operação foi gravado."));
        Paga(Janela->ActDinheiro, QStringLiteral("50,00"));
        EXPECT_EQ(FDialogos.Pending(), 0);
        // The payment is a row of another table, which nobody holds. It must still be missing: row
        // and header are written together or not at all.
        EXPECT_EQ(Linhas(), QStringList());
        EXPECT_DOUBLE_EQ(Cabecalho("VALOR_TROCO"), 0);
        EXPECT_FALSE(Janela->sOK);
    }
    // Same window, same payment: the failed attempt must leave nothing that blocks a second one or
    // counts twice. A leftover 50 would show here in the row or in the change.
    Paga(Janela->ActDinheiro, QStringLiteral("50,00"));
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Linhas(), QStringList { "0|50|10|3|Dinheiro|N" });
    EXPECT_DOUBLE_EQ(Cabecalho("VALOR_TROCO"), 10);
    EXPECT_TRUE(Janela->sOK);
}

TEST_F(Pagamentos, ConfirmWithoutPaymentsTakesTheRemainderInCash)
{
    NovaVenda(kDinheiro);
    // No amount window is answered here: the confirmation itself writes a cash row of the 40 that
    // remained, without change, and closes the sale.
    Janela->ActConfirmar->trigger();
    EXPECT_EQ(Linhas(), QStringList { "0|40|0|3|Dinheiro|N" });
    EXPECT_TRUE(Janela->sOK);
    EXPECT_EQ(Janela->result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(Janela->sTroco, 0);
}

TEST_F(Pagamentos, CreditKindsOnlyForAnIdentifiedCustomer)
{
    NovaVenda(kPrazo);
    const QString recusa
        = QString::fromUtf8("Não é permitido venda a prazo para cupom identificado para consumidor final!");
    // All three credit keys are refused while the customer is the default one, ID 1, even though
    // the chosen means is a credit one.
    for (QAction* a : { Janela->ActPromissoria, Janela->ActCarne, Janela->ActBoleto }) {
        FDialogos.Expect(mtWarning, recusa);
        // A driver with nothing queued: the refusal has to come before the amount is asked.
        TModalDriver driver; // no amount window
        a->trigger();
    }
    EXPECT_TRUE(Linhas().isEmpty());

    // A customer other than the default is enough for the same key, in the same window, to be
    // accepted.
    gClienteCupom.ID = 7;
    FDialogos.Expect(mtConfirmation, QString::fromUtf8("Deseja emitir documento vinculado para o documento?"), mbYes);
    Paga(Janela->ActPromissoria, "40,00");
    // Kind 3 with means 5; the final S comes from the yes to the question about the linked
    // document.
    EXPECT_EQ(Linhas(), QStringList { "3|40|0|5|A Prazo|S" });
    EXPECT_TRUE(Janela->sOK);
}

TEST_F(Pagamentos, CardNeedsACardMeans)
{
    // The means selected is cash, whose kind is 0, so the card key has nothing to record the
    // payment under and stops before the amount window.
    NovaVenda(kDinheiro);
    FDialogos.Expect(
        mtInformation, QString::fromUtf8("É necessário selecionar uma forma da pagamento vinculada a Cartão!"));
    TModalDriver driver;
    Janela->ActCartao->trigger();
    EXPECT_TRUE(Linhas().isEmpty());
}

TEST_F(Pagamentos, LinkedPaymentsAreCountedAgainstTheTerminalsLimit)
{
    // One linked payment allowed. The first card, answered yes, uses it up.
    Dm()->PAFECF->gCartoes = 1;
    NovaVenda(kCartao);
    FDialogos.Expect(mtConfirmation, kVinculadoCartao, mbYes);
    // Only 10 of the 40, so the window stays open for a second attempt.
    Paga(Janela->ActCartao, "10,00");
    FDialogos.Expect(mtInformation, QString::fromUtf8("Numero de transações permitidas já atingido!"));
    TModalDriver driver;
    // Refused before both the question and the amount window, so the first row remains alone.
    Janela->ActCartao->trigger();
    EXPECT_EQ(Linhas(), QStringList { QString::fromUtf8("2|10|0|4|Cartão|S") });
}

TEST_F(Pagamentos, DiscountThenSurcharge)
{
    NovaVenda();
    Janela->EdtDesconto->setText("5,00");
    // The handler for leaving the field is called directly, as the window never has the focus to
    // lose.
    Janela->EdtDescontoExit();
    EXPECT_DOUBLE_EQ(Dm()->CdsPedidosVALOR_TOTAL->AsFloat(), 35);
    EXPECT_DOUBLE_EQ(Restante(), 35);
    EXPECT_EQ(Janela->EdtValorTotal->text(), "35,00");
    Janela->EdtAcrescimo->setText("2,00");
    Janela->EdtAcrescimoExit();
    // The surcharge replaces the discount instead of adding to it: the total is 40 + 2 = 42, not
    // 35 + 2 = 37.
    EXPECT_DOUBLE_EQ(Dm()->CdsPedidosDESCONTO->AsFloat(), 0);
    EXPECT_DOUBLE_EQ(Dm()->CdsPedidosVALOR_TOTAL->AsFloat(), 42);
    EXPECT_DOUBLE_EQ(Restante(), 42);
    // Not saved until the window is confirmed; then paid in full.
    EXPECT_DOUBLE_EQ(Cabecalho("VALOR_TOTAL"), 40);
    // Closing the sale also saves the surcharge, so the header now holds 42 and 2.
    Paga(Janela->ActDinheiro, "42,00");
    EXPECT_TRUE(Janela->sOK);
    EXPECT_DOUBLE_EQ(Cabecalho("VALOR_TOTAL"), 42);
    EXPECT_DOUBLE_EQ(Cabecalho("ACRESCIMO"), 2);
}

// The window closes by itself once the payments reach what is due, the sale's discount or
// surcharge counted, not the products' value: 35,00 pays a sale of 40,00 less 5,00; 40,00 leaves
// 2,00 of one with 2,00 added.
TEST_F(Pagamentos, ClosesOncePaidWithTheSalesAdjustment)
{
    // The two cases fail in opposite ways if only the products' 40.00 were compared: the 35.00
    // would leave the discounted sale open, and the 40.00 would close the one with a surcharge too
    // early.
    const struct {
        const char* caso;
        bool desconto;
        const char* ajuste;
        const char* pago;
        bool fecha;
        double restante;
    } casos[] = {
        { "desconto", true, "5,00", "35,00", true, 0 },
        { "acrescimo", false, "2,00", "40,00", false, 2 },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        NovaVenda();
        QLineEdit* campo = c.desconto ? Janela->EdtDesconto : Janela->EdtAcrescimo;
        campo->setText(QString::fromLatin1(c.ajuste));
        c.desconto ? Janela->EdtDescontoExit() : Janela->EdtAcrescimoExit();
        Paga(Janela->ActDinheiro, QString::fromLatin1(c.pago));
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Janela->sOK, c.fecha);
        EXPECT_DOUBLE_EQ(Restante(), c.restante);
    }
}

TEST_F(Pagamentos, DiscountMustStayBelowTheProducts)
{
    struct Caso {
        const char* digitado;
        const char* aviso; // null: taken
        double total;
    };
    // The limit itself is refused: 40.00 off 40.00 would leave nothing to pay. The largest
    // discount that passes is 39,99, which leaves 0.01.
    const Caso casos[] = {
        { "40,00", "O desconto não pode ser igual ou maior que o valor dos produtos!", 40 },
        { "45,00", "O desconto não pode ser igual ou maior que o valor dos produtos!", 40 },
        { "-1,00", "Não é permitido desconto negativo!!!", 40 },
        { "39,99", nullptr, 0.01 },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.digitado);
        // A new sale per case, so a discount taken in one cannot change the total the next one
        // starts from.
        NovaVenda();
        if (c.aviso)
            FDialogos.Expect(mtWarning, QString::fromUtf8(c.aviso));
        Janela->EdtDesconto->setText(c.digitado);
        Janela->EdtDescontoExit();
        EXPECT_EQ(FDialogos.Pending(), 0);
        // Compared with a tolerance, because 40 - 39.99 in binary floating point is not exactly
        // 0.01.
        EXPECT_NEAR(Dm()->CdsPedidosVALOR_TOTAL->AsFloat(), c.total, 1e-9);
        EXPECT_NEAR(Restante(), c.total, 1e-9);
        // A refused discount is also cleared from the field, so what is shown agrees with the
        // total.
        if (c.aviso) {
            EXPECT_EQ(Janela->EdtDesconto->text(), "0,00");
        }
    }
}

TEST_F(Pagamentos, DiscountAndSurchargeExcludeEachOther)
{
    NovaVenda();
    // 40 + 3 = 43. The discount of 4 that follows counts from the products' 40 again, giving 36
    // and not 39.
    Janela->EdtAcrescimo->setText("3,00");
    Janela->EdtAcrescimoExit();
    EXPECT_DOUBLE_EQ(Dm()->CdsPedidosVALOR_TOTAL->AsFloat(), 43);
    // A discount replaces the surcharge.
    Janela->EdtDesconto->setText("4,00");
    Janela->EdtDescontoExit();
    EXPECT_DOUBLE_EQ(Dm()->CdsPedidosACRESCIMO->AsFloat(), 0);
    EXPECT_DOUBLE_EQ(Dm()->CdsPedidosVALOR_TOTAL->AsFloat(), 36);
    // A negative surcharge is refused and leaves the discount standing.
    FDialogos.Expect(mtWarning, QString::fromUtf8("Não é permitido acrescimo negativo!!!"));
    Janela->EdtAcrescimo->setText("-1,00");
    Janela->EdtAcrescimoExit();
    EXPECT_EQ(FDialogos.Pending(), 0);
    // The refused text goes back to zero while the discount of 4 and the total of 36 stay.
    EXPECT_EQ(Janela->EdtAcrescimo->text(), "0,00");
    EXPECT_DOUBLE_EQ(Dm()->CdsPedidosDESCONTO->AsFloat(), 4);
    EXPECT_DOUBLE_EQ(Dm()->CdsPedidosVALOR_TOTAL->AsFloat(), 36);
    EXPECT_DOUBLE_EQ(Restante(), 36);
    // A surcharge of zero clears nothing either.
    Janela->EdtAcrescimo->setText("0,00");
    // Leaving the field at zero is what passing through it does, so it must not count as a
    // surcharge that replaces the discount.
    Janela->EdtAcrescimoExit();
    EXPECT_DOUBLE_EQ(Dm()->CdsPedidosDESCONTO->AsFloat(), 4);
    EXPECT_DOUBLE_EQ(Dm()->CdsPedidosVALOR_TOTAL->AsFloat(), 36);
}

TEST_F(Pagamentos, DeletingAPaymentRecomputesTheChange)
{
    NovaVenda(kDinheiro);
    // This closes the sale with change 10. The window object still exists, so the payment can be
    // deleted from it.
    Paga(Janela->ActDinheiro, "50,00");
    ASSERT_DOUBLE_EQ(Cabecalho("VALOR_TROCO"), 10);
    FDialogos.Expect(mtConfirmation, QString::fromUtf8("Confirma a exclusão desta forma de pagamento?"), mbYes);
    Janela->ActExcluirExecute();
    EXPECT_TRUE(Linhas().isEmpty());
    EXPECT_DOUBLE_EQ(Cabecalho("VALOR_TROCO"), 0);
    // The whole 40 is due again, and with no payment left the discount can be edited once more.
    EXPECT_DOUBLE_EQ(Restante(), 40);
    EXPECT_TRUE(Janela->EdtDesconto->isEnabled());

    // Cash 30 and a card 20: change 10; without the card the cash row no longer gives change.
    NovaVenda(kCartao);
    FDialogos.Expect(mtConfirmation, kVinculadoCartao, mbNo);
    Paga(Janela->ActCartao, "20,00");
    // The means is changed to cash before the cash key, so that the two payments have different
    // means: 4 for the card and 3 for the cash.
    Janela->CbxPrazo->setCurrentIndex(Janela->CbxPrazo->findData(kDinheiro));
    Paga(Janela->ActDinheiro, "30,00");
    ASSERT_DOUBLE_EQ(Cabecalho("VALOR_TROCO"), 10);
    TDmPelgrum* dm = Dm();
    // The deletion acts on the dataset's current row, so the card has to be the current one;
    // otherwise the cash could be deleted instead.
    ASSERT_TRUE(dm->CdsPedidoFP->Locate("TIPO_DOCUMENTO", 2));
    FDialogos.Expect(mtConfirmation, QString::fromUtf8("Confirma a exclusão desta forma de pagamento?"), mbYes);
    Janela->ActExcluirExecute();
    // 30 in cash against 40: the change of 10 existed only because of the card's 20, so it must
    // drop to zero and 10 is due again.
    EXPECT_EQ(Linhas(), QStringList { "0|30|0|3|Dinheiro|N" });
    EXPECT_DOUBLE_EQ(Cabecalho("VALOR_TROCO"), 0);
    EXPECT_DOUBLE_EQ(Restante(), 10);
}

TEST_F(Pagamentos, ConfirmedPaymentStays)
{
    NovaVenda(kCartao);
    FDialogos.Expect(mtConfirmation, kVinculadoCartao, mbNo);
    Paga(Janela->ActCartao, "20,00");
    // Confirmed straight in the database, behind the window's back.
    Executa(QStringLiteral("update PEDIDO_FORMAPAG set CONFIRMADO = 'S' where IDPEDIDO = %1").arg(Pedido));
    // The dataset still holds the old value; without this reload the window would take the payment
    // as unconfirmed and delete it.
    Dm()->Dados_PedidoFP(Pedido, false);
    // The question comes first and the refusal only after the yes, so two messages are expected in
    // this order.
    FDialogos.Expect(mtConfirmation, QString::fromUtf8("Confirma a exclusão desta forma de pagamento?"), mbYes)
        .Expect(mtWarning, QString::fromUtf8("Forma de pagamento confirmada não pode ser excluída!"));
    Janela->ActExcluirExecute();
    EXPECT_EQ(Linhas().size(), 1);
}

TEST_F(Pagamentos, CancelKeepsSavedRowsAndDropsTheUnsavedDiscount)
{
    NovaVenda(kCartao);
    Janela->EdtDesconto->setText("5,00");
    Janela->EdtDescontoExit();
    FDialogos.Expect(mtConfirmation, kVinculadoCartao, mbNo);
    // The card's row is saved at once, but the discount typed before it is not saved along with
    // it.
    Paga(Janela->ActCartao, "10,00");
    Janela->ActCancelar->trigger();
    EXPECT_FALSE(Janela->sOK);
    EXPECT_EQ(Janela->result(), QDialog::Rejected);
    // Cancelling the window does not undo a payment already written; only the pending discount is
    // lost, so the saved header still has 0.
    EXPECT_EQ(Linhas().size(), 1);
    EXPECT_DOUBLE_EQ(Cabecalho("DESCONTO"), 0);
}

TEST_F(Pagamentos, CardTerminalWindow)
{
    // The card brands are inserted before FormShow, which fills the list from this table.
    Executa("insert into BANDEIRAS_TEF (CODIGO, DESCRICAO) values (1, 'VISA')");
    Executa("insert into BANDEIRAS_TEF (CODIGO, DESCRICAO) values (2, 'ELO')");
    TFrmDadosPOS w;
    w.FormShow();
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Informar Dados Cartão POS"));
    EXPECT_EQ(w.CbxTipoOperacao->currentText(), "Credito");
    EXPECT_EQ(w.CbxBandeiras->count(), 2);
    const QString falta = QString::fromUtf8("É necessário informar a bandeira e o Número da transação!");
    FDialogos.Expect(mtWarning, falta);
    // A transaction number without a brand: the list has two entries, yet none counts as chosen
    // until the operator picks one.
    w.EdtNSU->setText("123");
    w.BtnOK->click();
    EXPECT_FALSE(w.sOK);
    w.CbxBandeiras->setCurrentIndex(1);
    // The opposite case, a brand without a number, gets the same message. Each refusal leaves sOK
    // false and the window usable.
    w.EdtNSU->clear();
    FDialogos.Expect(mtWarning, falta);
    w.BtnOK->click();
    EXPECT_FALSE(w.sOK);
    // The brand chosen above is still selected, so completing the number is enough for the window
    // to accept.
    w.EdtNSU->setText("123");
    w.BtnOK->click();
    EXPECT_TRUE(w.sOK);
}

} // namespace
