// Orders of the main data module: the header, item and payment datasets, their new-row defaults
// and header and payment checks, the row signatures, the order totals and queries, and the
// account and cheque datasets.
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/CheckoutTeste.h"

#include <QInputDialog>
#include <QLineEdit>

namespace {

using Pedido = CheckoutTeste;

// ---- New header ----

TEST_F(Pedido, NewHeaderTakesTheConfigurationAndTheClassificationOfTheDocumentKind)
{
    TDmPelgrum* dm = Dm();
    // The generator starts at 56 because each Append draws a number and Cancel does not give it
    // back. The three rows of the loop use up 57, 58 and 59, so the row kept further down must get
    // ID 60.
    gConexao->ExecuteDirect("set generator PEDIDO_ID to 56");
    struct Caso {
        int TipoDoc;
        int Classificacao;
    };
    // Kind 0 gives classification 10 and kinds 1 and 2 give 11, so the default depends on
    // gTipoDocFiscal at the moment of Append. Dados_Pedido(0, 0) finds no order and leaves an
    // empty dataset ready for the new row.
    for (const Caso& c : { Caso { 0, 10 }, Caso { 2, 11 }, Caso { 1, 11 } }) {
        SCOPED_TRACE(c.TipoDoc);
        gTipoDocFiscal = c.TipoDoc;
        dm->Dados_Pedido(0, 0);
        dm->CdsPedidos->Append();
        EXPECT_EQ(dm->CdsPedidosID_CLASSIFICACAO->AsInteger(), c.Classificacao);
        dm->CdsPedidos->Cancel();
    }
    gTipoDocFiscal = 2;
    // Set to a value other than zero, so that the 0 expected after Append can come only from the
    // new-row code resetting the item counter.
    dm->sNumItem = 9;
    dm->CdsPedidos->Append();
    EXPECT_EQ(dm->CdsPedidosID->AsInteger(), 60);
    EXPECT_EQ(dm->CdsPedidosPEDIDO_NUM->AsString(), "0000000060");
    // Date and time are compared with constants, so the test depends on a clock held at 10/12/2026
    // 14:05:09. The closed month test and the account and cheque defaults count on the same day.
    EXPECT_EQ(dm->CdsPedidosDATA_PEDIDO->AsDateTime(), EncodeDate(2026, 12, 10));
    EXPECT_EQ(FormatDateTime("hh:nn:ss", dm->CdsPedidosHORA_PEDIDO->AsDateTime()), "14:05:09");
    EXPECT_EQ(dm->CdsPedidosIDEMPRESA->AsInteger(), 1);
    EXPECT_EQ(dm->CdsPedidosIDCLIENTE->AsInteger(), 1);
    EXPECT_EQ(dm->CdsPedidosID_VENDEDOR->AsInteger(), 2);
    EXPECT_EQ(dm->CdsPedidosID_FORMAPAG->AsInteger(), 3);
    EXPECT_EQ(dm->CdsPedidosTIPODOC->AsInteger(), 4);
    for (TField* f : { dm->CdsPedidosCONFIRMADA, dm->CdsPedidosENTREGUE, dm->CdsPedidosCANCELADO, dm->CdsPedidosDAV,
             dm->CdsPedidosABASTECIMENTO, dm->CdsPedidosDEVOLUCAO, dm->CdsPedidosNOTAMANUAL })
        EXPECT_EQ(f->AsString(), "N") << f->FieldName().toStdString();
    // These columns are checked for having a value, not for which one. A null here would turn any
    // SQL sum or concatenation that uses the column into null.
    for (TField* f : std::initializer_list<TField*> { dm->CdsPedidosVALOR, dm->CdsPedidosDESCONTO,
             dm->CdsPedidosVALOR_TOTAL, dm->CdsPedidosCOO, dm->CdsPedidosID_MESA, dm->CdsPedidosSTATUS_ABASTEC })
        EXPECT_FALSE(f->IsNull()) << f->FieldName().toStdString();
    EXPECT_EQ(dm->sNumItem, 0);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    // Nature, model and kind are not set by the test. They arrive during the save, copied from
    // classification 11, which kind 2 selected above; HeaderCopiesItsClassification covers the
    // same step with more cases.
    EXPECT_EQ(Valor("select NATOP || '/' || trim(MODELO) || '/' || TIPO_PEDIDO from PEDIDO where ID = 60").toString(),
        "VENDA CF-E/59/0");
}

// The refusal has to come from Append itself, before a number is drawn, so that a refused order
// leaves no gap in the sequence.
TEST_F(Pedido, NoNewOrderInAClosedStockMonth)
{
    // Month, year and company must match the new order: the clock gives December 2026 and the
    // header default gives company 1. With any of the three different, this row would not describe
    // the month being tested.
    Executa("insert into FECHAMENTO_EST (ID, MES, ANO, IDEMPRESA) values (1, '12', '2026', 1)");
    TDmPelgrum* dm = Dm();
    dm->Dados_Pedido(0, 0);
    // Read before the attempt and compared after it. If the month check ran after the ID was
    // drawn, the second reading would be one higher.
    const int gerador = Gerador("PEDIDO_ID");
    FDialogos.Expect(mtWarning, "Não é permitido movimentação de pedidos para o mes fechado!!!");
    // EAbort leaves Append after the warning, and the half-made row must be gone too, which the
    // IsEmpty check proves.
    EXPECT_THROW(dm->CdsPedidos->Append(), EAbort);
    EXPECT_TRUE(dm->CdsPedidos->IsEmpty());
    EXPECT_EQ(Gerador("PEDIDO_ID"), gerador);
}

// The number typed in the box: padded to six, a number in use asked again, cancel reported.
TEST_F(Pedido, TypedOrderNumberIsPaddedAndMustBeFree)
{
    // With "N" the order number is asked for in an input box. The first test, which does not set
    // this, gets the generated number padded to ten digits instead.
    gNumPedSeq = "N";
    Executa("insert into PEDIDO (ID, PEDIDO_NUM, IDEMPRESA) values (100, '000045', 1)");
    TDmPelgrum* dm = Dm();
    dm->Dados_Pedido(0, 0);
    TModalDriver driver;
    // Builds the handler that plays the user: it checks title and label, types the text and
    // accepts. It runs while the box is open, inside the Append or InformaNumped call that opened
    // it.
    auto digita = [](const QString& texto) {
        return [texto](QWidget* w) {
            auto* caixa = qobject_cast<QInputDialog*>(w);
            ASSERT_TRUE(caixa);
            EXPECT_EQ(caixa->windowTitle(), "Número do Pedido");
            EXPECT_EQ(caixa->labelText(), "Informe o Numero do Pedido");
            caixa->setTextValue(texto);
            caixa->accept();
        };
    };
    // Both answers and the warning must be queued before Append, which does not return until the
    // box is answered. "45" becomes 000045, which order 100 already has, so the warning appears
    // and the box opens again; "46" becomes 000046, which is free.
    driver.OnNextModal("InputQuery", digita("45"));
    driver.OnNextModal("InputQuery", digita("46"));
    FDialogos.Expect(mtWarning, "Pedido já cadastrado no aplicativo. verifique!!!");
    dm->CdsPedidos->Append();
    EXPECT_EQ(dm->CdsPedidosPEDIDO_NUM->AsString(), "000046");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    EXPECT_EQ(Valor("select count(*) from PEDIDO where PEDIDO_NUM = '000046'").toInt(), 1);

    // Cancel on a saved order without a number: the warning, and False.
    Executa("update PEDIDO set PEDIDO_NUM = null where PEDIDO_NUM = '000046'");
    // The ID is read from the row still loaded, then the order is loaded again. Without the reload
    // the dataset would still hold 000046 and not the null just written by SQL.
    dm->Dados_Pedido(dm->CdsPedidosID->AsInteger(), 0);
    driver.OnNextModal("InputQuery", [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    FDialogos.Expect(mtWarning, "Será necessário informar o número do pedido para inserir dados!!!");
    EXPECT_FALSE(dm->InformaNumped());
    // On a saved order the number is saved at once.
    driver.OnNextModal("InputQuery", digita("7"));
    // There is no GravaAlteracoes between this call and the query, so InformaNumped has to write
    // the number to the table by itself when the order already exists.
    EXPECT_TRUE(dm->InformaNumped());
    EXPECT_EQ(Valor("select count(*) from PEDIDO where PEDIDO_NUM = '000007'").toInt(), 1);
}

// Every required header column, one at a time.
TEST_F(Pedido, HeaderCompletenessCheck)
{
    TDmPelgrum* dm = Dm();
    dm->Dados_Pedido(0, 0);
    dm->CdsPedidos->Append();
    // A header fresh from Append passes, so its defaults already fill each required column. This
    // also shows that the failures below come from the one column cleared.
    EXPECT_TRUE(dm->VerificaCampos());
    for (TField* f : std::initializer_list<TField*> { dm->CdsPedidosIDCLIENTE, dm->CdsPedidosID_VENDEDOR,
             dm->CdsPedidosID_CLASSIFICACAO, dm->CdsPedidosTIPODOC, dm->CdsPedidosPEDIDO_NUM,
             dm->CdsPedidosID_FORMAPAG }) {
        SCOPED_TRACE(f->FieldName().toStdString());
        // The old value is kept and put back at the end of the pass, so that exactly one column is
        // missing each time and a failure points at that column.
        const QVariant antes = f->Value();
        f->Clear();
        FDialogos.Expect(mtWarning, "Os campos indicados com * são de preenchimento obrigatórios.");
        EXPECT_THROW(dm->VerificaCampos(), EAbort);
        f->SetValue(antes);
    }
    // For TIPODOC, -1 counts as not filled in although the field is not null, while 0 is a valid
    // choice. A check for null alone, or for values above zero, would fail one of these two.
    dm->CdsPedidosTIPODOC->SetAsInteger(-1);
    FDialogos.Expect(mtWarning, "Os campos indicados com * são de preenchimento obrigatórios.");
    EXPECT_THROW(dm->VerificaCampos(), EAbort);
    dm->CdsPedidosTIPODOC->SetAsInteger(0);
    EXPECT_TRUE(dm->VerificaCampos());
}

TEST_F(Pedido, NewItemAndMeasurementRowsBelongToTheCurrentOrder)
{
    TDmPelgrum* dm = Dm();
    dm->Dados_Pedido(0, 0);
    dm->CdsPedidos->Append();
    // The order is saved before its rows are added, and its ID is then used to open the items. The
    // item and the measurement row take their order from what is open in the module.
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    const int pedido = dm->CdsPedidosID->AsInteger();
    dm->Dados_PedidoItens(pedido);
    dm->CdsPedidoItens->Append();
    EXPECT_EQ(dm->CdsPedidoItensIDPEDIDO->AsInteger(), pedido);
    EXPECT_EQ(dm->CdsPedidoItensNUM_ITEM->AsInteger(), 1);
    EXPECT_EQ(dm->CdsPedidoItensCANCELADO->AsString(), "N");
    // Null and zero are told apart on purpose: AsFloat gives 0 for a null field as well, so the
    // IsNull test is what proves that the default was written.
    for (TField* f : { dm->CdsPedidoItensVALOR, dm->CdsPedidoItensVALOR_REAL, dm->CdsPedidoItensDESCONTO,
             dm->CdsPedidoItensACRESCIMO, dm->CdsPedidoItensVALOR_TOTAL, dm->CdsPedidoItensVALOR_REENBOLSO,
             dm->CdsPedidoItensVALOR_SUBSIDIO })
        EXPECT_TRUE(!f->IsNull() && f->AsFloat() == 0) << f->FieldName().toStdString();
    // The item is still being inserted at this point, but its ID was already given by Append, so
    // measurement rows can refer to it.
    const int item = dm->CdsPedidoItensID->AsInteger();
    dm->Dados_PedidoCompItem(pedido, item);
    dm->CdsPedidoCompItem->Append();
    EXPECT_EQ(dm->CdsPedidoCompItemID_PEDIDO->AsInteger(), pedido);
    EXPECT_EQ(dm->CdsPedidoCompItemID_ITEMPEDIDO->AsInteger(), item);
    EXPECT_EQ(dm->CdsPedidoCompItemTOTAL_M2->AsFloat(), 0);
    dm->CdsPedidoCompItemQUANT_VIGAS->SetAsFloat(3);
    // The measurement row is stored while its item exists only in the dataset. The item is
    // cancelled at the end and never reaches the table.
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidoCompItem));
    // The return value tells whether rows were found: true for the item just measured, false for
    // the next ID, which shows that the query filters by item as well as by order.
    EXPECT_TRUE(dm->Dados_PedidoCompItem(pedido, item));
    EXPECT_FALSE(dm->Dados_PedidoCompItem(pedido, item + 1));
    dm->CdsPedidoItens->Cancel();
}

// ---- Header before-post ----

struct CasoRecusa {
    // One refusal: Prepara spoils a freshly appended, otherwise valid header, and Mensagem is the
    // warning that the save must then show.
    const char* Nome;
    std::function<void(TDmPelgrum*)> Prepara;
    const char* Mensagem;
};

// Each case breaks one rule on a new header and expects the save to fail with its own message,
// leaving the table empty and the row open for correction.
TEST_F(Pedido, HeaderRefusalsStoreNothing)
{
    // The DAV case sets no customer, because a new header already has customer 1, the default one;
    // classification 13 alone is enough to break the rule. The discount case uses -0.01 to show
    // that the smallest negative amount is refused too.
    const CasoRecusa casos[] = {
        { "discount", [](TDmPelgrum* dm) { dm->CdsPedidosDESCONTO->SetAsFloat(-0.01); },
            "Não é permitido valores negativos!!!" },
        { "surcharge", [](TDmPelgrum* dm) { dm->CdsPedidosACRESCIMO->SetAsFloat(-1); },
            "Não é permitido valores negativos!!!" },
        { "value", [](TDmPelgrum* dm) { dm->CdsPedidosVALOR->SetAsFloat(-5); },
            "Não é permitido valores negativos!!!" },
        { "DAV with the default customer", [](TDmPelgrum* dm) { dm->CdsPedidosID_CLASSIFICACAO->SetAsInteger(13); },
            "Não é permitido DAV com cliente padrão!!!" },
        { "negative customer", [](TDmPelgrum* dm) { dm->CdsPedidosIDCLIENTE->SetAsInteger(-1); },
            "É necessário informar o cliente!!!" },
        { "no customer", [](TDmPelgrum* dm) { dm->CdsPedidosIDCLIENTE->Clear(); },
            "É necessário informar o cliente!!!" },
    };
    TDmPelgrum* dm = Dm();
    for (const CasoRecusa& c : casos) {
        SCOPED_TRACE(c.Nome);
        dm->Dados_Pedido(0, 0);
        dm->CdsPedidos->Append();
        c.Prepara(dm);
        // Two dialogs are expected in this order: the warning of the rule, then the "Operation
        // aborted" message from the save that was stopped. Pending() at zero afterwards proves
        // that both were shown.
        FDialogos.Expect(mtWarning, QString::fromUtf8(c.Mensagem)).Expect(mtCustom, "Operation aborted");
        EXPECT_FALSE(GravaAlteracoes(dm->CdsPedidos));
        EXPECT_EQ(FDialogos.Pending(), 0);
        // The row stays in insert state, so what was typed is not lost. That is also why the loop
        // must cancel it before the next case opens the dataset again.
        EXPECT_EQ(dm->CdsPedidos->State(), TDataSetState::dsInsert);
        EXPECT_EQ(Valor("select count(*) from PEDIDO").toInt(), 0);
        dm->CdsPedidos->Cancel();
    }
}

// The before-post step looks the classification up by the order's own ID_CLASSIFICACAO and copies
// nature, model, return flag and kind from it.
TEST_F(Pedido, HeaderCopiesItsClassification)
{
    struct Caso {
        const char* Nome;
        int Classificacao;
        const char* Confirmada;
        const char *Natop, *Modelo, *Devolucao;
        int TipoPedido;
    };
    // The unknown and issued cases differ in what they keep. Classification 99 finds nothing, so
    // model "XX" and kind 7 both survive. The issued order finds 16, so nature and kind are still
    // copied, kind going from 7 to 0, and only the model stays "XX".
    const Caso casos[] = {
        { "found", 11, "N", "VENDA CF-E", "59", "N", 0 },
        { "return", 15, "N", "DEVOLUCAO", "55", "S", 0 },
        // No classification: the fallback nature; model, kind and return flag stay.
        { "unknown", 99, "N", "VENDA DE MERCADORIAS", "XX", "N", 7 },
        // An issued order keeps the model of its document.
        { "issued", 16, "S", "VENDA NFE", "XX", "N", 0 },
    };
    TDmPelgrum* dm = Dm();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        dm->Dados_Pedido(0, 0);
        dm->CdsPedidos->Append();
        dm->CdsPedidosID_CLASSIFICACAO->SetAsInteger(c.Classificacao);
        dm->CdsPedidosCONFIRMADA->SetAsString(c.Confirmada);
        // "XX" and 7 are marks that no case expects from a classification. Finding them after the
        // save means the column was left alone; finding anything else means it was overwritten.
        dm->CdsPedidosMODELO->SetAsString("XX");
        dm->CdsPedidosTIPO_PEDIDO->SetAsInteger(7);
        // The classification dataset's cursor on another row must not lend its flags.
        dm->Dados_PedidoClassificacao(1, 0, false);
        // Row 15 is the return classification, the one that gives "S". If the save read the
        // current row of this dataset instead of looking up the order's own classification, the
        // cases with 11, 16 and 99 would come out as returns.
        dm->CdsPedidoClass->Locate("ID", 15);
        ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
        EXPECT_EQ(dm->CdsPedidosNATOP->AsString(), c.Natop);
        EXPECT_EQ(dm->CdsPedidosMODELO->AsString().trimmed(), c.Modelo);
        EXPECT_EQ(dm->CdsPedidosDEVOLUCAO->AsString(), c.Devolucao);
        EXPECT_EQ(dm->CdsPedidosTIPO_PEDIDO->AsInteger(), c.TipoPedido);
        // Saving marks the order as not synchronised, whether or not a classification was found.
        EXPECT_EQ(dm->CdsPedidosSINCRONIZADO->AsString(), "N");
    }
}

// Pre-sale and DAV numbers: given at the first save of an open order, kept on later saves,
// withdrawn when the classification changes, frozen once the order has a document.
TEST_F(Pedido, PreSaleAndDavNumbersAreGivenOnce)
{
    TDmPelgrum* dm = Dm();
    dm->Dados_Pedido(0, 0);
    dm->CdsPedidos->Append();
    // Classification 12 is the pre-sale kind: the first save draws number 1 and writes it padded
    // to ten digits.
    dm->CdsPedidosID_CLASSIFICACAO->SetAsInteger(12);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    EXPECT_EQ(dm->CdsPedidosNUMPV->AsString(), "0000000001");
    // Edit followed by a save without changes runs the before-post step again. The number must
    // stay and the generator must still be at 1, so a number is drawn only when the order has
    // none.
    dm->CdsPedidos->Edit();
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    EXPECT_EQ(dm->CdsPedidosNUMPV->AsString(), "0000000001");
    EXPECT_EQ(Gerador("NUMPV_ID"), 1);

    // To a DAV: the pre-sale number goes, a DAV number comes (customer 8 is not the default).
    dm->CdsPedidos->Edit();
    // Both fields change in the same edit. With the default customer still on the order, the DAV
    // classification would be refused, as in HeaderRefusalsStoreNothing.
    dm->CdsPedidosID_CLASSIFICACAO->SetAsInteger(14);
    dm->CdsPedidosIDCLIENTE->SetAsInteger(8);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    EXPECT_TRUE(dm->CdsPedidosNUMPV->IsNull());
    EXPECT_EQ(dm->CdsPedidosDAV->AsString(), "S");
    EXPECT_EQ(dm->CdsPedidosNUMDAV->AsString(), "0000000001");
    dm->CdsPedidos->Edit();
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    EXPECT_EQ(dm->CdsPedidosNUMDAV->AsString(), "0000000001");

    // Once it has a COO nothing changes any more.
    dm->CdsPedidos->Edit();
    // The COO and the new classification are set in one save, and the COO wins: classification 10
    // is a plain sale, yet the DAV flag and its number remain.
    dm->CdsPedidosCOO->SetAsInteger(5);
    dm->CdsPedidosID_CLASSIFICACAO->SetAsInteger(10);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    EXPECT_EQ(dm->CdsPedidosDAV->AsString(), "S");
    EXPECT_EQ(dm->CdsPedidosNUMDAV->AsString(), "0000000001");
    EXPECT_EQ(Gerador("NUMDAV_ID"), 1);

    // Back to a plain sale while open: DAV withdrawn.
    dm->CdsPedidos->Edit();
    // The classification is still 10 from the step before. Taking the COO back to 0 opens the
    // order again, so this save finally applies it and clears the DAV flag and number.
    dm->CdsPedidosCOO->SetAsInteger(0);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    EXPECT_EQ(dm->CdsPedidosDAV->AsString(), "N");
    EXPECT_TRUE(dm->CdsPedidosNUMDAV->IsNull());
}

// The order's tax totals: the items that are not cancelled; none gives zeros.
TEST_F(Pedido, TaxTotalsLeaveCancelledItemsOut)
{
    TDmPelgrum* dm = Dm();
    dm->Dados_Pedido(0, 0);
    dm->CdsPedidos->Append();
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    const int id = dm->CdsPedidosID->AsInteger();
    // An order without items must get zeros and not nulls. An SQL sum over no rows gives null, and
    // AsFloat would hide that, hence the separate IsNull check on the last column.
    EXPECT_EQ(dm->CdsPedidosBASE_ICMS->AsFloat(), 0);
    EXPECT_EQ(dm->CdsPedidosVALOR_ISS->AsFloat(), 0);
    EXPECT_FALSE(dm->CdsPedidosVALOR_ISS->IsNull());
    int item = 0;
    // Writes one item whose twelve tax columns hold base, base + 1, up to base + 11. As no two
    // columns share a value, a total taken from the wrong column shows up.
    auto insere = [&](const char* cancelado, double base) {
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, CANCELADO, BASE_ICMS, VALOR_ICMS, "
                               "BASE_ICMS_ST, VALOR_ICMS_ST, BASE_PIS, VALOR_PIS, BASE_COFINS, VALOR_COFINS, "
                               "BASE_IPI, VALOR_IPI, BASE_ISS, VALOR_ISS) values (%1, %2, 1, '%3', %4, %4 + 1, "
                               "%4 + 2, %4 + 3, %4 + 4, %4 + 5, %4 + 6, %4 + 7, %4 + 8, %4 + 9, %4 + 10, %4 + 11)")
                    .arg(++item)
                    .arg(id)
                    .arg(cancelado)
                    .arg(base));
    };
    insere("N", 10);
    insere("N", 20);
    // The cancelled item is made large, so that adding it by mistake would move each total by at
    // least 1000.
    insere("S", 1000);
    // The items went in by SQL, behind the dataset's back. Editing and saving the header is what
    // makes the totals be worked out again.
    dm->CdsPedidos->Edit();
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    // The order must follow the offsets used by insere, because the index below stands for the
    // offset.
    TField* campos[]
        = { dm->CdsPedidosBASE_ICMS, dm->CdsPedidosVALOR_ICMS, dm->CdsPedidosBASE_ICMS_ST, dm->CdsPedidosVALOR_ICMS_ST,
              dm->CdsPedidosBASE_PIS, dm->CdsPedidosVALOR_PIS, dm->CdsPedidosBASE_COFINS, dm->CdsPedidosVALOR_COFINS,
              dm->CdsPedidosBASE_IPI, dm->CdsPedidosVALOR_IPI, dm->CdsPedidosBASE_ISS, dm->CdsPedidosVALOR_ISS };
    // Column i holds 10 + i and 20 + i in the two valid items, so its total is 30 + 2i. For
    // VALOR_ICMS, i is 1: 11 + 21 = 32.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(campos[i]->AsFloat(), 30 + 2 * i) << campos[i]->FieldName().toStdString();
}

// With xAtMD5 set, a save writes the signature and skips the checks, numbering and copying that a
// normal header save does.
TEST_F(Pedido, SignatureOnlySaveKeepsEveryOtherColumn)
{
    TDmPelgrum* dm = Dm();
    // The row is chosen so that a normal save could not leave it as it is: negative value and
    // discount would be refused, classification 12 without NUMPV would get a number, and
    // SINCRONIZADO "S" would become "N".
    Executa("insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, CONFIRMADA, COO, VALOR, "
            "DESCONTO, DAV, NUMPV, SINCRONIZADO, MODELO) values (3, 1, 2, 12, 1, 'N', 0, -1, -2, 'N', null, 'S', "
            "'65')");
    ASSERT_TRUE(dm->Dados_Pedido(3, 0));
    // The flag is shared state of the data module and affects later saves as well, so it is
    // switched on just around this one and off again right after.
    dm->xAtMD5 = true;
    dm->CdsPedidos->Edit();
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    dm->xAtMD5 = false;
    // Nulls are turned into "-" because in SQL one null part makes the whole joined text null,
    // which would hide the other columns.
    EXPECT_EQ(Valor("select VALOR || '/' || DESCONTO || '/' || coalesce(NUMPV, '-') || '/' || SINCRONIZADO || '/' || "
                    "trim(MODELO) || '/' || coalesce(NATOP, '-') from PEDIDO where ID = 3")
                  .toString(),
        "-1.000000000000000/-2.000000000000000/-/S/65/-");
    EXPECT_EQ(Valor("select char_length(MD5REGISTRO) from PEDIDO where ID = 3").toInt(), 32);
}

// ---- Row signatures ----
// Each expected digest is the MD5 of the text form written out below it, computed outside the
// program (md5sum). Text form: the fields in column order without MD5REGISTRO (and COO_1, CCF_1);
// texts trimmed, empty when null; integers and floats as written with the comma, 0 when null;
// moments "dd/mm/yyyy" plus " hh:nn:ss" when they have a time, 30/12/1899 when null.

class PedidoAssinatura : public CheckoutTeste {
protected:
    // Gives each test of this class one confirmed order, ID 7, with COO 123 and terminal 001. The
    // base SetUp must run first. The header digest is computed from these very values, so changing
    // any of them means computing a new digest; the payment and totals tests build on the row too.
    void SetUp() override
    {
        CheckoutTeste::SetUp();
        Executa("insert into PEDIDO (ID, PEDIDO_NUM, IDCLIENTE, ID_VENDEDOR, DATA_PEDIDO, HORA_PEDIDO, "
                "ID_CLASSIFICACAO, CONFIRMADA, VALOR, VALOR_TOTAL, CANCELADO, COO, CAIXA, IDEMPRESA, NATOP, "
                "MODELO) values (7, '0000000007', 1, 2, '2026-12-10', '1899-12-30 14:05:09', 10, 'S', 29.5, 29.5, "
                "'N', 123, '001', 1, 'VENDA', '59')");
    }
};

TEST_F(PedidoAssinatura, HeaderItemAndPaymentRows)
{
    Executa("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, VALOR_TOTAL, CANCELADO, "
            "NUM_ITEM, EAN13, CST, CFOP, ALIQ_ICMS, BASE_ICMS, VALOR_ICMS, COO, UNIDADE, CSOSN) values (3, 7, 5, "
            "'ARROZ 5KG', 2, 14.75, 29.5, 'N', 1, '7890000000001', '000', '5102', 18, 29.5, 5.31, 123, 'UN', '102')");
    Executa("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, VALOR, TROCO, TIPO_DOCUMENTO, DESCRICAO, "
            "CONFIRMADO, COO, VINCULAR) values (4, 7, 1, 50, 20.5, 0, 'Dinheiro', 'N', 123, 'N')");
    TDmPelgrum* dm = Dm();
    // Signing mode keeps the save from altering other columns. A normal save would copy the
    // classification and recalculate totals, and the text behind the digest would no longer match
    // the inserted rows.
    dm->xAtMD5 = true;
    // Abre opens the dataset just before it is signed, and Esperado is the digest written down in
    // advance, not one computed by the program under test.
    struct Caso {
        TClientDataSet* Cds;
        std::function<bool()> Abre;
        const char* Tabela;
        const char* Esperado;
    };
    const Caso casos[] = {
        // "7" "0000000007" "1" "2" "10/12/2026" "30/12/1899 14:05:09" "30/12/1899" "30/12/1899" "10" "S" ""
        // "29,5" "0" "0" "0" "29,5" "N" "0" "" x7 "" "0" "0" "0" "0" "0" "0" "123" "0" "0" "" "" "" "0" "001" "1"
        // "0" "VENDA" "0" x9 "" "0" "0" "" "0" "" "" "" "" "" "" "" "" "" "" "0" "0" "" "0" "0" "0" "0" "0" "0"
        // "0" "0" "0" "0" "0" "0" "0" "" "" "" "0" "0" "0" "" "0" "59" "30/12/1899" "30/12/1899" "" "" "" "" "0"
        // "0":
        // 700000000071210/12/202630/12/1899 14:05:0930/12/189930/12/189910S29,500029,5N000000012300000110VENDA
        // 0000000000000000000000000000005930/12/189930/12/189900
        { dm->CdsPedidos, [dm] { return dm->Dados_Pedido(7, 0); }, "PEDIDO", "62C8950B34A6F24F0772ABF8784374F4" },
        // 375ARROZ 5KG214,750029,5000N1789000000000100051021829,55,3100000000000000123000000000000UN00000102
        // 000 (the charged value and the two shares, null on a row inserted without them)
        { dm->CdsPedidoItens, [dm] { return dm->Dados_PedidoItens(7); }, "PEDIDO_ITENS",
            "CF401DB2EFDC102890117E67D8F4C3A4" },
        // 4715020,50DinheiroN012300N0
        { dm->CdsPedidoFP, [dm] { return dm->Dados_PedidoFP(7, false); }, "PEDIDO_FORMAPAG",
            "B25511A1471FC6112D1934118A3A398B" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Tabela);
        ASSERT_TRUE(c.Abre());
        // Nothing is changed in the row; Edit is there so that the save has a row to post, and
        // posting is what signs it.
        c.Cds->Edit();
        ASSERT_TRUE(GravaAlteracoes(c.Cds));
        // Checked in the dataset and in the table, since a digest set on the field could still be
        // left out of the update.
        EXPECT_EQ(c.Cds->FieldByName("MD5REGISTRO")->AsString(), c.Esperado);
        EXPECT_EQ(Valor(QStringLiteral("select MD5REGISTRO from %1").arg(c.Tabela)).toString(), c.Esperado);
    }
    // The joined header columns are there, before the table's last seven, and not written back.
    EXPECT_EQ(dm->CdsPedidoItens->FieldByName("COO_1")->AsInteger(), 123);
    // COO_1 is followed by CCF_1 and the last seven columns of the table, nine places from the end
    // counting itself. With 40 fields its index would be 31, and 31 + 9 = 40.
    EXPECT_EQ(dm->CdsPedidoItens->FieldByName("COO_1")->Index() + 9, dm->CdsPedidoItens->FieldCount());
}

// ---- Payments ----

TEST_F(PedidoAssinatura, PaymentTakesTheHeaderCountersAndIsSigned)
{
    Executa("update PEDIDO set CCF = 44, GNF = 5, NUMSERIEECF = 'BE0123' where ID = 7");
    TDmPelgrum* dm = Dm();
    // The header must be loaded after the update and before the payment is added, because the
    // counters and the order ID come from it.
    ASSERT_TRUE(dm->Dados_Pedido(7, 0));
    dm->Dados_PedidoFP(7, false);
    dm->CdsPedidoFP->Append();
    EXPECT_EQ(dm->CdsPedidoFPIDPEDIDO->AsInteger(), 7);
    EXPECT_EQ(dm->CdsPedidoFPCONFIRMADO->AsString(), "N");
    EXPECT_EQ(dm->CdsPedidoFPVINCULAR->AsString(), "N");
    EXPECT_EQ(dm->CdsPedidoFPTROCO->AsFloat(), 0);
    dm->CdsPedidoFPID_FORMAPAG_CUPOM->SetAsInteger(3);
    dm->CdsPedidoFPVALOR->SetAsFloat(10);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidoFP));
    EXPECT_EQ(Valor("select COO || '/' || CCF || '/' || GNF || '/' || NUMSERIEECF from PEDIDO_FORMAPAG").toString(),
        "123/44/5/BE0123");
    // Computing the digest again on the saved row gives the same result only if signing came last,
    // after the counters were filled in. The stored digest does not disturb this, as MD5REGISTRO
    // is not part of the text.
    EXPECT_EQ(dm->CdsPedidoFPMD5REGISTRO->AsString(), GeraMD5Registro(dm->CdsPedidoFP));
}

TEST_F(PedidoAssinatura, PaymentRowsInTheOrderOfTheTerminalsTefKind)
{
    int id = 0;
    // IDs 1 to 5 get the kinds 2, 0, 1, 2, 3. Kind 2 occurs twice, and rows 1 and 3 are the ones
    // with VINCULAR "S".
    for (auto [tipo, vincular, confirmado] :
        { std::tuple { 2, "S", "S" }, { 0, "N", "N" }, { 1, "S", "N" }, { 2, "N", "N" }, { 3, "N", "N" } })
        Executa(QStringLiteral("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, TIPO_DOCUMENTO, "
                               "VINCULAR, CONFIRMADO) values (%1, 7, 1, %2, '%3', '%4')")
                    .arg(++id)
                    .arg(tipo)
                    .arg(vincular)
                    .arg(confirmado));
    TDmPelgrum* dm = Dm();
    struct Caso {
        int Tef;
        bool Conf;
        QStringList Ids;
    };
    // For TEF kinds 0 and 2 the document kinds rise: 0, 1, 2, 2, 3. For TEF kind 1 they fall: 3,
    // 2, 2, 1, 0. With Conf true just the linked rows 3 and 1 come, rising even for TEF kind 1.
    // Row 3 is not confirmed, so the filter goes by VINCULAR and not by CONFIRMADO.
    for (const Caso& c :
        { Caso { 0, false, { "2", "3", "1", "4", "5" } }, Caso { 2, false, { "2", "3", "1", "4", "5" } },
            Caso { 1, false, { "5", "1", "4", "3", "2" } }, Caso { 1, true, { "3", "1" } } }) {
        SCOPED_TRACE(c.Tef);
        // Must be set before the query is opened, since the order of the rows is decided there.
        dm->PAFECF->sTipoTef = c.Tef;
        ASSERT_TRUE(dm->Dados_PedidoFP(7, c.Conf));
        QStringList tipos = Coluna(dm->CdsPedidoFP, "TIPO_DOCUMENTO");
        // Rows of one kind come in any order: compare the kinds, and the ids where kinds differ.
        QStringList esperado;
        for (const QString& i : c.Ids)
            esperado << Valor("select TIPO_DOCUMENTO from PEDIDO_FORMAPAG where ID = " + i).toString();
        EXPECT_EQ(tipos, esperado);
    }
}

// ---- Totals ----

TEST_F(PedidoAssinatura, TotalsCutEachValueAndLeaveCancelledItemsOut)
{
    Executa("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, VALOR, VINCULAR) values (1, 7, 1, 10, 'N')");
    Executa("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, VALOR, VINCULAR) values (2, 7, 1, 0.555, "
            "'N')");
    int id = 0;
    // The last row tells net from gross: 3 x 2.5 is 7.5, less the discount of 0.5 gives the stored
    // total 7.0.
    for (auto [cancelado, quant, valor, desconto, total] : { std::tuple { "N", 1.0, 1.999, 0.0, 1.999 },
             { "N", 1.0, 2.005, 0.0, 2.005 }, { "S", 2.0, 5.0, 0.0, 10.0 }, { "N", 3.0, 2.5, 0.5, 7.0 } })
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, CANCELADO, QUANTIDADE, VALOR, "
                               "DESCONTO, VALOR_TOTAL) values (%1, 7, 1, '%2', %3, %4, %5, %6)")
                    .arg(++id)
                    .arg(cancelado)
                    .arg(quant)
                    .arg(valor)
                    .arg(desconto)
                    .arg(total));
    TDmPelgrum* dm = Dm();
    // 10 + 0.555 is 10.555, cut to 10.55; rounding would give 10.56. Order 8 has no payments and
    // gives 0 rather than an error.
    EXPECT_DOUBLE_EQ(dm->RetornaTotalFormaPafCupom(7), 10.55);
    EXPECT_DOUBLE_EQ(dm->RetornaTotalFormaPafCupom(8), 0);
    // 1.99 + 2.00 + 7.00: each cut, the cancelled 10.00 left out (cutting the sum would give 11.00).
    EXPECT_DOUBLE_EQ(dm->RetornaTotalCupom(7), 10.99);
    EXPECT_DOUBLE_EQ(dm->RetornaTotalCupom(8), 0);
    // 1.999 + 2.005 + 7.5 = 11.504, cut.
    EXPECT_DOUBLE_EQ(dm->RetornaTotalCupomSemDesconto(7), 11.5);
}

// Sums an item's quantity over orders delivered that day, confirmed, not cancelled and belonging
// to this terminal, which is 001.
TEST_F(PedidoAssinatura, QuantitySoldOnADayByThisTerminal)
{
    Executa("update PEDIDO set DATA_ENTREGA = '2026-12-10' where ID = 7");
    Executa("insert into PEDIDO (ID, IDEMPRESA, DATA_ENTREGA, CONFIRMADA, CANCELADO, COO, CAIXA) values (8, 1, "
            "'2026-12-10', 'S', 'N', 9, '002')");
    Executa("insert into PEDIDO (ID, IDEMPRESA, DATA_ENTREGA, CONFIRMADA, CANCELADO, COO, CAIXA) values (9, 1, "
            "'2026-12-10', 'S', 'S', 10, '001')");
    int id = 0;
    // Four items of 1.5 each, two of them on order 7. Order 8 belongs to terminal 002 and order 9
    // is cancelled, so the result is 3; letting either of them in would give 4.5.
    for (int pedido : { 7, 7, 8, 9 })
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, QUANTIDADE) values (%1, %2, 5, 1.5)")
                    .arg(++id)
                    .arg(pedido));
    TDmPelgrum* dm = Dm();
    // The time of 09:00 must not matter: the delivery date has no time, so comparing it with the
    // full moment would find nothing.
    EXPECT_DOUBLE_EQ(dm->CapturaQuantVendidaData(5, EncodeDate(2026, 12, 10) + EncodeTime(9, 0, 0, 0)), 3);
    EXPECT_DOUBLE_EQ(dm->CapturaQuantVendidaData(5, EncodeDate(2026, 12, 11)), 0);
}

// ---- Period queries ----

TEST_F(Pedido, PeriodQueriesBindDatesAndTerminal)
{
    struct Linha {
        int Id;
        const char* Data;
        const char* Caixa;
        const char* Confirmada;
        int Coo;
        const char* Modelo;
    };
    // Order 2 is from another terminal, 3 is unconfirmed, 4 has model 65, 5 has no COO and 6 falls
    // after the period. Otherwise the rows are alike, so an order wrongly in or out points at one
    // condition.
    for (const Linha& l :
        { Linha { 1, "2026-12-01", "001", "S", 1, "59" }, Linha { 2, "2026-12-05", "002", "S", 2, "59" },
            Linha { 3, "2026-12-05", "001", "N", 3, "59" }, Linha { 4, "2026-12-06", "001", "S", 4, "65" },
            Linha { 5, "2026-12-06", "001", "S", 0, "59" }, Linha { 6, "2026-12-11", "001", "S", 6, "59" } }) {
        Executa(QStringLiteral("insert into PEDIDO (ID, PEDIDO_NUM, IDEMPRESA, DATA_ENTREGA, CAIXA, CONFIRMADA, COO, "
                               "MODELO) values (%1, '%1', 1, '%2', '%3', '%4', %5, '%6')")
                    .arg(l.Id)
                    .arg(l.Data, l.Caixa, l.Confirmada)
                    .arg(l.Coo)
                    .arg(l.Modelo));
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO) values (%1, %1, 1)").arg(l.Id));
    }
    TDmPelgrum* dm = Dm();
    // The start has a time of 10:00, yet order 1 of that same day is expected, so the time has to
    // be dropped from the lower limit.
    const TDateTime ini = EncodeDate(2026, 12, 1) + EncodeTime(10, 0, 0, 0), fim = EncodeDate(2026, 12, 10);
    struct Caso {
        const char* Caixa;
        int Tipo;
        bool Apenas;
        QStringList Ids;
    };
    // FormatSettings is global, so it is copied here and put back after the loop. The changed
    // separator would alter any date written into the SQL as text in the local format, whereas a
    // bound date is not affected.
    const TFormatSettings antes = FormatSettings;
    FormatSettings.DateSeparator = QLatin1Char('.');
    // Type 1 takes the period as it is, giving 1 to 5. Type 0 also drops model 65 and COO 0, so
    // terminal 001 gives 1 and 3. Confirmed-only then drops 3, leaving 1 and 2 over both
    // terminals. The last terminal text contains quotes and must be compared as one plain value,
    // which matches no row.
    for (const Caso& c : { Caso { "", 1, false, { "1", "2", "3", "4", "5" } }, Caso { "001", 0, false, { "1", "3" } },
             Caso { "", 0, true, { "1", "2" } }, Caso { "001' or '1'='1", 1, false, {} } }) {
        SCOPED_TRACE(c.Caixa);
        EXPECT_EQ(dm->Dados_Pedido(ini, fim, c.Caixa, c.Tipo, c.Apenas), !c.Ids.isEmpty());
        EXPECT_EQ(Coluna(dm->CdsPedidos, "ID"), c.Ids);
        EXPECT_EQ(dm->Dados_PedidoItens(ini, fim, c.Caixa, c.Tipo, c.Apenas), !c.Ids.isEmpty());
        EXPECT_EQ(Coluna(dm->CdsPedidoItens, "IDPEDIDO"), c.Ids);
    }
    FormatSettings = antes;
    // The overload by ID ignores the conditions of the period query: order 4, with model 65, is
    // found. ID 0 finds none, which is what the other tests use to get an empty dataset.
    ASSERT_TRUE(dm->Dados_Pedido(4, 1));
    EXPECT_EQ(dm->CdsPedidosID->AsInteger(), 4);
    EXPECT_FALSE(dm->Dados_Pedido(0, 0));
}

// ---- Formats ----

class PedidoFormatos : public CheckoutTeste, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        // Cleared before the base SetUp runs, because this class writes ArqVerifica.ini itself.
        // The file must be complete before the test first calls Dm(), so that the module is set up
        // with these decimals.
        FCriarArquivoTerminal = false;
        CheckoutTeste::SetUp();
        EscreveArquivo(QStringLiteral("ArqVerifica.ini"),
            QStringLiteral("[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=%1\r\n").arg(GetParam()).toLatin1());
    }
};

TEST_P(PedidoFormatos, MoneyDatesAndTimesOfTheNewDatasets)
{
    const QString dinheiro = GetParam() == 2 ? "1.234,50" : "1.234,5000";
    TDmPelgrum* dm = Dm();
    struct Caso {
        TClientDataSet* Cds;
        const char* Campos;
    };
    for (const Caso& c : { Caso { dm->CdsPedidos, "VALOR;DESCONTO;VALOR_TOTAL;VALOR_TROCO" },
             Caso { dm->CdsPedidoItens, "VALOR;VALOR_TOTAL" }, Caso { dm->CdsPedidoFP, "VALOR;TROCO" },
             Caso { dm->CdsContas, "VALOR_CONTA;JUROS" }, Caso { dm->CdsContasAux, "VALOR_QUITATO" },
             Caso { dm->CdsCheques, "VALOR" }, Caso { dm->CdsPedidoCompItem, "VALOR_M2" } }) {
        c.Cds->Close();
        // CreateDataSet builds an empty dataset in memory from the field definitions, so the
        // formats can be checked without a query.
        c.Cds->CreateDataSet();
        // Without its new-record handler, Append draws no generator numbers and needs no open
        // order. What is checked is the format alone.
        c.Cds->OnNewRecord = nullptr;
        c.Cds->Append();
        for (const QString& nome : QString(c.Campos).split(';')) {
            // 1234.5 shows the thousands point, the decimal comma and the zeros filled in on the
            // right: 1.234,50 with two decimals, 1.234,5000 with four.
            c.Cds->FieldByName(nome)->SetAsFloat(1234.5);
            EXPECT_EQ(c.Cds->FieldByName(nome)->DisplayText(), dinheiro) << nome.toStdString();
        }
    }
    // CdsPedidos and CdsContas are still in the row appended by the loop, which is why they can be
    // written to here. The 4th of March has a different day and month, so swapping them would
    // show.
    dm->CdsPedidosDATA_PEDIDO->SetAsDateTime(EncodeDate(2026, 3, 4));
    EXPECT_EQ(dm->CdsPedidosDATA_PEDIDO->DisplayText(), "04/03/2026");
    dm->CdsPedidosHORA_PEDIDO->SetAsDateTime(EncodeTime(9, 7, 5, 0));
    // The seconds are stored but not shown: 09:07:05 appears as 09:07.
    EXPECT_EQ(dm->CdsPedidosHORA_PEDIDO->DisplayText(), "09:07");
    dm->CdsContasDATA_VENC->SetAsDateTime(EncodeDate(2026, 3, 4));
    EXPECT_EQ(dm->CdsContasDATA_VENC->DisplayText(), "04/03/2026");
}

INSTANTIATE_TEST_SUITE_P(Decimais, PedidoFormatos, ::testing::Values(2, 4));

// ---- Accounts and cheques ----

TEST_F(Pedido, NewAccountAndChequeRows)
{
    TDmPelgrum* dm = Dm();
    EXPECT_FALSE(dm->Dados_Contas(0));
    // The kind of account is not a parameter of Append; the new-row code takes it from this
    // member, so it must be set beforehand.
    dm->sTipoConta = 1;
    dm->CdsContas->Append();
    EXPECT_GT(dm->CdsContasID->AsInteger(), 0);
    EXPECT_EQ(dm->CdsContasIDEMPRESA->AsInteger(), 1);
    EXPECT_EQ(dm->CdsContasDATA_LANC->AsDateTime(), EncodeDate(2026, 12, 10));
    EXPECT_EQ(dm->CdsContasTIPO->AsInteger(), 1);
    EXPECT_EQ(dm->CdsContasSTATUS->AsInteger(), 0);
    for (TField* f : { dm->CdsContasVALOR_CONTA, dm->CdsContasVALOR_DESCONTO, dm->CdsContasVALOR_ACRESCIMO,
             dm->CdsContasJUROS, dm->CdsContasMULTA, dm->CdsContasVALOR_QUITATO })
        EXPECT_TRUE(!f->IsNull() && f->AsFloat() == 0) << f->FieldName().toStdString();
    dm->CdsContasIDCONTATO->SetAsInteger(1);
    ASSERT_TRUE(GravaAlteracoes(dm->CdsContas));
    // Opening the account again by its ID proves that it reached the table, since the return value
    // tells whether a row was found.
    EXPECT_TRUE(dm->Dados_Contas(dm->CdsContasID->AsInteger()));

    // A cheque while no order is open has no order; with one open it takes its id.
    EXPECT_FALSE(dm->Dados_Cheque(0));
    dm->CdsCheques->Append();
    EXPECT_TRUE(dm->CdsChequesID_PEDIDO->IsNull());
    EXPECT_EQ(dm->CdsChequesSTATUS->AsInteger(), 0);
    EXPECT_EQ(dm->CdsChequesVALOR->AsFloat(), 0);
    EXPECT_EQ(dm->CdsChequesDATA_CAD->AsDateTime(), EncodeDate(2026, 12, 10));
    // The order is filled in when the cheque row is created, so this row has to be dropped and a
    // new one appended once an order is open.
    dm->CdsCheques->Cancel();
    dm->Dados_Pedido(0, 0);
    dm->CdsPedidos->Append();
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    dm->CdsCheques->Append();
    // The link comes from the header currently open in the module, not from an argument.
    EXPECT_EQ(dm->CdsChequesID_PEDIDO->AsInteger(), dm->CdsPedidosID->AsInteger());
    ASSERT_TRUE(GravaAlteracoes(dm->CdsCheques));
    EXPECT_TRUE(dm->Dados_Cheque(dm->CdsChequesID->AsInteger()));
}

// The remainder of a partial settlement is an open account linked to the settled one.
TEST_F(Pedido, PartialSettlementRemainderIsLinked)
{
    Executa("insert into CONTAS (ID, IDCONTATO, IDEMPRESA, TIPO, NUMCONTA, SERIE, DATA_VENC, VALOR_CONTA, STATUS, "
            "CONTATO) values (40, 3, 1, 0, '0000000007', 2, '2027-01-09', 100, 1, 'MARIA')");
    // Account 40 was inserted with a fixed ID, so the generator is moved up to it. The procedure
    // then draws 41, the ID the query below looks for.
    gConexao->ExecuteDirect("set generator CONTAS_ID to 40");
    Executa("execute procedure proc_grava_conta_parcial(40, 12.5)");
    // The new account points back to 40, has the remainder of 12.5 as its value and is open with
    // status 0, although 40 itself has status 1. Number, series and contact are copied. The long
    // row of zeros is how the database writes a floating-point value as text.
    EXPECT_EQ(Valor("select IDCTAVINCULADA || '/' || VALOR_CONTA || '/' || STATUS || '/' || NUMCONTA || '/' || SERIE "
                    "|| '/' || CONTATO || '/' || IDCONTATO from CONTAS where ID = 41")
                  .toString(),
        "40/12.50000000000000/0/0000000007/2/MARIA/3");
}

} // namespace
