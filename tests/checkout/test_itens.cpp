// The item rules: the line total, the margin, the tax codes, bases and values by source, the cost
// floor, the stock check, the price update, and the refusals that store nothing.
#include "platform/db/ScopedTransaction.h"
#include "tests/support/CheckoutTeste.h"

#include <array>
#include <functional>
#include <map>
#include <vector>

namespace {

using Itens = CheckoutProdutosTeste;

// Saves order items through the data module's datasets and checks what the save computes, refuses
// or passes on to the product. The usual path is to create a product, store an order, fill a row
// of CdsPedidoItens, call GravaAlteracoes and read the result back with SQL. The order is stored
// before its items because they depend on its ID and header fields. Switches such as
// gEstoqueNegativo and xPrecoDigitado live outside the order, so a test sets them before the save
// they should affect and puts them back where a later step needs the other value.
struct CasoItem {
    const char* Nome;
    const char* Colunas; // product columns and values, "COL=val;COL=val"
    bool PorEstado; // order of classification 16 (kind 0, model 55) to customer state SP
    // Valor is the price charged and ValorReal the one it is compared with. When they differ, the
    // margin is worked out from Valor; when they are equal, the product's own MARGEM_LUCRO is
    // used.
    double Quantidade, Valor, ValorReal, Desconto;
    int Decimais;
    // Only the columns listed are checked, so a case names just those its rule touches.
    std::map<QString, QString> Esperado; // item column -> value as text
};

// Each case builds one product and one order with one item, saves, and compares the stored
// columns. The inputs go through the datasets and the results come from the table, so the values
// checked are those really written.
TEST_F(Itens, TaxEngineCases)
{
    // The first case is 3 x 10.00 less 1.00, or 29.00: PIS at 1.65% is 0.4785, cut to 0.47, and
    // COFINS at 7.6% is 2.204, cut to 2.20. With MVA 40 a base of 100.00 grows to 140.00, and 18%
    // of that is 25.20; under CST 010 the item's own 18.00 is stated beside it and not taken off.
    // The margin is a share of the price: (10.00 - 7.50) / 10.00 is 25%, whatever the product's 50
    // says.
    const CasoItem casos[] = {
        { "line total and bases", "CST_INTERNO='041';ALIQUOTA_PIS=1.65;ALIQUOTA_COFINS=7.6;CST_PIS='01'", false, 3, 10,
            10, 1, 2,
            { { "VALOR_TOTAL", "29" }, { "BASE_PIS", "29" }, { "BASE_COFINS", "29" }, { "BASE_IPI", "29" },
                { "VALOR_PIS", "0.47" }, { "VALOR_COFINS", "2.2" }, { "CST_PIS", "01" }, { "VALOR_ICMS", "0" },
                { "BASE_ICMS", "0" } } },
        { "CST 000 at 18", "CST_INTERNO='000';ALIQUOTA_ICMS=18", false, 1, 100, 100, 0, 2,
            { { "BASE_ICMS", "100" }, { "ALIQ_ICMS", "18" }, { "VALOR_ICMS", "18" }, { "BASE_ICMS_ST", "0" },
                { "VALOR_ICMS_ST", "0" }, { "CST", "000" } } },
        { "CST 060 with MVA 40", "CST_INTERNO='060';ALIQUOTA_ICMS=18;MVA=40", false, 1, 100, 100, 0, 2,
            { { "VALOR_ICMS", "0" }, { "BASE_ICMS", "0" }, { "BASE_ICMS_ST", "140" }, { "ALIQ_ICMS_ST", "18" },
                { "VALOR_ICMS_ST", "25.2" }, { "MVA", "40" } } },
        { "CST 010 both", "CST_INTERNO='010';ALIQUOTA_ICMS=18;MVA=40", false, 1, 100, 100, 0, 2,
            { { "VALOR_ICMS", "18" }, { "BASE_ICMS", "100" }, { "BASE_ICMS_ST", "140" },
                { "VALOR_ICMS_ST", "25.2" } } },
        { "CST 040 leaves ICMS at zero", "CST_INTERNO='040';ALIQUOTA_ICMS=18;MVA=40", false, 1, 100, 100, 0, 2,
            { { "VALOR_ICMS", "0" }, { "ALIQ_ICMS", "0" }, { "VALOR_ICMS_ST", "0" } } },
        // The state row's codes and reduction, cut to 2: 66.67 and 12.0006 cut to 12.00.
        { "state row with reduction", "CST_INTERNO='000';CFOP_INTERNO='5102';ALIQUOTA_ICMS=7;REDUCAO_BASE=10", true, 1,
            100, 100, 0, 2,
            { { "BASE_ICMS", "66.67" }, { "VALOR_ICMS", "12" }, { "ALIQ_ICMS", "18" }, { "REDUCAO_BASE", "33.33" },
                { "CST", "020" }, { "CFOP", "6102" }, { "CSOSN", "500" }, { "BASE_PIS", "66.67" } } },
        // The product's reduction is cut to the terminal's decimals: 0.3333 of 10 is 3.333 -> 3.333 at 3.
        { "product reduction at the terminal's decimals", "CST_INTERNO='020';ALIQUOTA_ICMS=10;REDUCAO_BASE=66.67",
            false, 1, 10, 10, 0, 3, { { "BASE_ICMS", "3.333" }, { "VALOR_ICMS", "0.333" } } },
        { "cut, not rounded", "CST_INTERNO='041';ALIQUOTA_PIS=1.999", false, 1, 100, 100, 0, 2,
            { { "VALOR_PIS", "1.99" } } },
        { "margin from the price", "PRECO_COMPRA=7.5;MARGEM_LUCRO=50", false, 1, 10, 12, 0, 2, { { "MARGEM", "25" } } },
        { "margin from the product", "PRECO_COMPRA=7.5;MARGEM_LUCRO=33.339", false, 1, 10, 10, 0, 2,
            { { "MARGEM", "33.33" } } },
    };
    for (const CasoItem& c : casos) {
        SCOPED_TRACE(c.Nome);
        // Product 1 is created anew for each case with other columns, so the product, its stock
        // and its state row from the round before must go first.
        Executa("delete from PRODUTOS");
        Executa("delete from ESTOQUE");
        Executa("delete from PRODUTO_ALIQUOTA");
        QStringList cols, vals;
        // Splits "COL=val;COL=val" into two parallel lists for the insert. The name ends at the
        // first '=' and the rest is the value, quotes included, so a value may hold '=' but not
        // ';'.
        for (const QString& par : QString(c.Colunas).split(';')) {
            cols << par.section('=', 0, 0);
            vals << par.section('=', 1);
        }
        Produto(1, 100, cols.join(", "), vals.join(", "));
        // The SP row is there in every case, also where PorEstado is false. Those cases must
        // ignore it: "CST 000 at 18" still ends with CST 000 and an unreduced base of 100, not
        // with this row's 020 and 33.33.
        Executa("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF, CST, CSOSN, CFOP, ALIQUOTA, REDUCAO_BASE) values (1, "
                "1, 'SP', '020', '500', '6102', 18, 33.33)");
        // Set before the item is saved, because the computed values are cut to this many decimals:
        // 0.3333 becomes 0.333 at 3 decimals but would be 0.33 at 2.
        Dm()->PAFECF->gDecimais = c.Decimais;
        TDmPelgrum* dm = Dm();
        dm->Dados_Pedido(0, 0);
        dm->CdsPedidos->Append();
        // Both fields are needed for the state row to apply: the classification selects the rule,
        // and the delivery state selects the row. They are saved with the header before the item
        // is added, since the item's taxes depend on them.
        if (c.PorEstado) {
            dm->CdsPedidosID_CLASSIFICACAO->SetAsInteger(16);
            dm->CdsPedidosUF_END_ENTREGA->SetAsString("SP");
        }
        ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
        dm->Dados_PedidoItens(dm->CdsPedidosID->AsInteger());
        dm->CdsPedidoItens->Append();
        dm->CdsPedidoItensIDPRODUTO->SetAsInteger(1);
        dm->CdsPedidoItensQUANTIDADE->SetAsFloat(c.Quantidade);
        dm->CdsPedidoItensVALOR->SetAsFloat(c.Valor);
        dm->CdsPedidoItensVALOR_REAL->SetAsFloat(c.ValorReal);
        dm->CdsPedidoItensDESCONTO->SetAsFloat(c.Desconto);
        ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidoItens));
        const int id = dm->CdsPedidoItensID->AsInteger();
        for (const auto& [coluna, valor] : c.Esperado) {
            const QVariant v = Valor(QStringLiteral("select %1 from PEDIDO_ITENS where ID = %2").arg(coluna).arg(id));
            // Numeric columns are compared as numbers, so "12" matches a stored 12.00. Codes are
            // compared as text, trimmed because a fixed-width column may come back padded with
            // blanks.
            if (v.typeId() == QMetaType::Double)
                EXPECT_DOUBLE_EQ(v.toDouble(), valor.toDouble()) << coluna.toStdString();
            else
                EXPECT_EQ(v.toString().trimmed(), valor) << coluna.toStdString();
        }
        // The record's hash must agree with the row as it stands after the save, so it has to be
        // taken once the computed columns have their final values. A column filled in later would
        // break this.
        EXPECT_EQ(dm->CdsPedidoItensMD5REGISTRO->AsString(), GeraMD5Registro(dm->CdsPedidoItens));
    }
}

// Once the sale's discount is set at the closing, each item's ICMS is on what it charged: 3 x 10.00
// with 1.00 off (29.00) and 5.00 with 0.50 on (5.50), 2.00 off the sale shared 1.68 and 0.32, are
// bases 27.32 (ICMS at 18% 4.9176, cut to 4.91) and 5.18 (0.9324, 0.93); with 10% of the base
// reduced, 100.00 less 10.00 off is 90.00, base 81.00, ICMS 14.58; under substitution with MVA 40,
// 90.00 enlarged to 126.00 at 18% is 22.68 and no ICMS of the shop's own. The order sums them.
TEST_F(Itens, TheClosingStatesEachItemsIcmsOnWhatItCharged)
{
    // The four numbers of an item and the four of an expected row are told apart only by position.
    // Row k of esperado belongs to the item added k-th.
    const struct {
        const char* nome;
        const char* colunas;
        const char* valores;
        std::vector<std::array<double, 4>> itens; // quantity, price, discount, surcharge
        double desconto;
        std::vector<std::array<double, 4>> esperado; // base, ICMS, ST base, ST
    } casos[] = {
        { "two items at 18%", "CST_INTERNO, ALIQUOTA_ICMS", "'000', 18", { { 3, 10, 1, 0 }, { 1, 5, 0, 0.5 } }, 2,
            { { 27.32, 4.91, 0, 0 }, { 5.18, 0.93, 0, 0 } } },
        { "a reduced base", "CST_INTERNO, ALIQUOTA_ICMS, REDUCAO_BASE", "'020', 18, 10", { { 1, 100, 0, 0 } }, 10,
            { { 81, 14.58, 0, 0 } } },
        { "under substitution", "CST_INTERNO, ALIQUOTA_ICMS, MVA", "'060', 18, 40", { { 1, 100, 0, 0 } }, 10,
            { { 0, 0, 126, 22.68 } } },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        for (const char* t : { "PEDIDO_ITENS", "PEDIDO", "PRODUTOS", "ESTOQUE" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        Produto(1, 100, QLatin1String(c.colunas), QLatin1String(c.valores));
        Dm()->PAFECF->gDecimais = 2;
        TDmPelgrum* dm = Dm();
        const int pedido = NovoPedido();
        double valor = 0;
        for (const auto& [quantidade, preco, desconto, acrescimo] : c.itens) {
            dm->CdsPedidoItens->Append();
            dm->CdsPedidoItensIDPRODUTO->SetAsInteger(1);
            dm->CdsPedidoItensQUANTIDADE->SetAsFloat(quantidade);
            dm->CdsPedidoItensVALOR->SetAsFloat(preco);
            dm->CdsPedidoItensVALOR_REAL->SetAsFloat(preco);
            dm->CdsPedidoItensDESCONTO->SetAsFloat(desconto);
            dm->CdsPedidoItensACRESCIMO->SetAsFloat(acrescimo);
            ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidoItens));
            // Keeps the sum the header needs, before the sale's discount. In the first case it is
            // 29.00 + 5.50 = 34.50, so a discount of 2.00 leaves 32.50, which is also what the two
            // expected bases add up to.
            valor += quantidade * preco - desconto + acrescimo;
        }
        // Puts the closing's figures straight into the header, so that GravaICMSCobrado finds the
        // discount it has to share out. The items were saved before this and know nothing of it
        // yet.
        Executa(QStringLiteral("update PEDIDO set VALOR = %1, DESCONTO = %2, VALOR_TOTAL = %3 where ID = %4")
                    .arg(valor)
                    .arg(c.desconto)
                    .arg(valor - c.desconto)
                    .arg(pedido));
        {
            // The recalculation runs inside a transaction opened by the caller. The inner block
            // ends it after the commit, before the checks below read the tables.
            TScopedTransaction acao(*gConexao);
            dm->GravaICMSCobrado(pedido);
            acao.Commit();
        }
        // The order must match that of the esperado columns, since index j picks both the column
        // name and the expected value.
        const char* const colunas[] = { "BASE_ICMS", "VALOR_ICMS", "BASE_ICMS_ST", "VALOR_ICMS_ST" };
        double somas[4] = {};
        int k = 0;
        for (const auto& e : c.esperado) {
            // Raised before use because "rows k to k" counts from 1; with the items ordered by ID
            // it picks the k-th one added.
            ++k;
            for (int j = 0; j < 4; ++j) {
                EXPECT_DOUBLE_EQ(
                    Valor(QStringLiteral("select %1 from PEDIDO_ITENS where IDPEDIDO = %2 order by ID rows "
                                         "%3 to %3")
                              .arg(QLatin1String(colunas[j]))
                              .arg(pedido)
                              .arg(k))
                        .toDouble(),
                    e[j])
                    << k << " " << colunas[j];
                somas[j] += e[j];
            }
        }
        // The header must carry the sums of its items' values. A small tolerance is allowed here
        // because adding doubles such as 4.91 and 0.93 need not give exactly the stored 5.84.
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(
                Valor(QStringLiteral("select %1 from PEDIDO where ID = %2").arg(QLatin1String(colunas[j])).arg(pedido))
                    .toDouble(),
                somas[j], 1e-9)
                << colunas[j];
        // Loads the items again after the recalculation and checks each hash against its row:
        // changing the ICMS columns at the closing must renew the hash too.
        dm->Dados_PedidoItens(pedido);
        for (dm->CdsPedidoItens->First(); !dm->CdsPedidoItens->Eof(); dm->CdsPedidoItens->Next())
            EXPECT_EQ(dm->CdsPedidoItensMD5REGISTRO->AsString(), GeraMD5Registro(dm->CdsPedidoItens));
    }
}

// The codes already on the item stay; the empty ones come from the product; the fiscal counters
// come from the header.
TEST_F(Itens, CodesOnTheItemStayAndCountersComeFromTheHeader)
{
    Produto(1, 100, "CST_INTERNO, CSOSN_INTERNO, CFOP_INTERNO", "'000', '102', '5102'");
    TDmPelgrum* dm = Dm();
    NovoPedido();
    // The counters are put on a header that already exists and saved before the item is added. The
    // item never sets them itself, so finding 77, 8 and SAT123 on it shows they were copied.
    dm->CdsPedidos->Edit();
    dm->CdsPedidosCOO->SetAsInteger(77);
    dm->CdsPedidosCCF->SetAsInteger(8);
    dm->CdsPedidosNUMSERIEECF->SetAsString("SAT123");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    dm->CdsPedidoItens->Append();
    // Number and cancelled flag are set by Append itself, before anything is saved.
    EXPECT_EQ(dm->CdsPedidoItensNUM_ITEM->AsInteger(), 1);
    EXPECT_EQ(dm->CdsPedidoItensCANCELADO->AsString(), "N");
    dm->CdsPedidoItensIDPRODUTO->SetAsInteger(1);
    dm->CdsPedidoItensQUANTIDADE->SetAsFloat(1);
    dm->CdsPedidoItensVALOR->SetAsFloat(5);
    // Covers the three starting points: CFOP has a code and keeps 5405 over the product's 5102,
    // CST holds only blanks, which count as empty and give way to 000, and CSOSN is not touched
    // and becomes 102.
    dm->CdsPedidoItensCFOP->SetAsString("5405");
    dm->CdsPedidoItensCST->SetAsString("  ");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidoItens));
    EXPECT_EQ(Valor("select CST || '/' || CSOSN || '/' || CFOP || '/' || COO || '/' || CCF || '/' || NUMSERIEECF "
                    "from PEDIDO_ITENS")
                  .toString(),
        "000/102/5405/77/8/SAT123");
    // The number goes on from the item just stored. The new row is cancelled, as only its number
    // matters here.
    dm->CdsPedidoItens->Append();
    EXPECT_EQ(dm->CdsPedidoItensNUM_ITEM->AsInteger(), 2);
    dm->CdsPedidoItens->Cancel();
}

TEST_F(Itens, RefusalsStoreNothing)
{
    // One unit in stock at a cost of 8.00. The item built in the loop, one unit at 10.00, keeps
    // within both limits, so each refusal comes from what its case changes.
    Produto(1, 1, "PRECO_COMPRA", "8");
    struct Caso {
        const char* Nome;
        std::function<void(TDmPelgrum*)> Prepara;
        const char* Mensagem;
    };
    // Each Prepara spoils one thing in an otherwise acceptable item, so the message shows which
    // rule refused it. The first four share a message, and zero is refused for quantity and price
    // just as a negative is for discount and surcharge.
    const Caso casos[] = {
        { "zero quantity", [](TDmPelgrum* dm) { dm->CdsPedidoItensQUANTIDADE->SetAsFloat(0); },
            "Não é permitido valores negativos!!!" },
        { "zero price", [](TDmPelgrum* dm) { dm->CdsPedidoItensVALOR->SetAsFloat(0); },
            "Não é permitido valores negativos!!!" },
        { "negative discount", [](TDmPelgrum* dm) { dm->CdsPedidoItensDESCONTO->SetAsFloat(-1); },
            "Não é permitido valores negativos!!!" },
        { "negative surcharge", [](TDmPelgrum* dm) { dm->CdsPedidoItensACRESCIMO->SetAsFloat(-1); },
            "Não é permitido valores negativos!!!" },
        { "stock",
            [](TDmPelgrum* dm) {
                gEstoqueNegativo = "N";
                dm->CdsPedidoItensQUANTIDADE->SetAsFloat(2);
            },
            "O produto não pode fica com estoque negativo. Verifique!!!" },
        { "no product", [](TDmPelgrum* dm) { dm->CdsPedidoItensIDPRODUTO->SetAsInteger(0); },
            "É necessário selecionar o produto!!!" },
        { "below cost",
            [](TDmPelgrum* dm) {
                // With the switch at "N" the cost is a floor: 7.99 is one cent under the product's
                // 8.00.
                gPermitirValorNegativo = "N";
                dm->CdsPedidoItensVALOR->SetAsFloat(7.99);
            },
            "O Preco de Venda não pode ser menor que preço de compra!!!" },
        { "model 55 kind 0 without a state row",
            [](TDmPelgrum* dm) {
                // These last two cases change the header, not the item, and save it while the item
                // is still being inserted. Only SP has a state row, so RJ finds none; the next
                // case leaves the state unset and must get the same message.
                dm->CdsPedidos->Edit();
                dm->CdsPedidosID_CLASSIFICACAO->SetAsInteger(16);
                dm->CdsPedidosUF_END_ENTREGA->SetAsString("RJ");
                GravaAlteracoes(dm->CdsPedidos);
            },
            "É necessário cadastrar a aliquota do produto para o estado do cliente!!!" },
        { "model 55 kind 0 without the customer's state",
            [](TDmPelgrum* dm) {
                dm->CdsPedidos->Edit();
                dm->CdsPedidosID_CLASSIFICACAO->SetAsInteger(16);
                GravaAlteracoes(dm->CdsPedidos);
            },
            "É necessário cadastrar a aliquota do produto para o estado do cliente!!!" },
    };
    Executa("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF, CST, ALIQUOTA) values (1, 1, 'SP', '000', 18)");
    TDmPelgrum* dm = Dm();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        // Two cases turn one of these to "N", so both go back to "S" each round; otherwise a later
        // case could be refused for the wrong reason.
        gEstoqueNegativo = "S";
        gPermitirValorNegativo = "S";
        NovoPedido();
        dm->CdsPedidoItens->Append();
        dm->CdsPedidoItensIDPRODUTO->SetAsInteger(1);
        dm->CdsPedidoItensQUANTIDADE->SetAsFloat(1);
        dm->CdsPedidoItensVALOR->SetAsFloat(10);
        c.Prepara(dm);
        // A refusal shows two dialogs in this order: the warning with its reason, then the message
        // of the aborted save.
        FDialogos.Expect(mtWarning, QString::fromUtf8(c.Mensagem)).Expect(mtCustom, "Operation aborted");
        EXPECT_FALSE(GravaAlteracoes(dm->CdsPedidoItens));
        EXPECT_EQ(FDialogos.Pending(), 0);
        // A refused row stays in insert state with nothing written, so it can still be corrected.
        // Here it is cancelled to leave the dataset free for the next round.
        EXPECT_EQ(dm->CdsPedidoItens->State(), TDataSetState::dsInsert);
        EXPECT_EQ(Valor("select count(*) from PEDIDO_ITENS").toInt(), 0);
        dm->CdsPedidoItens->Cancel();
    }
    // While pendings are being resolved the stock is not checked.
    gEstoqueNegativo = "N";
    // The same sale as the "stock" case, two units with one in stock and the switch at "N", now
    // goes through because of this flag.
    dm->xSolucaoPendentes = true;
    NovoPedido();
    dm->CdsPedidoItens->Append();
    dm->CdsPedidoItensIDPRODUTO->SetAsInteger(1);
    dm->CdsPedidoItensQUANTIDADE->SetAsFloat(2);
    dm->CdsPedidoItensVALOR->SetAsFloat(10);
    EXPECT_TRUE(GravaAlteracoes(dm->CdsPedidoItens));
    // The flag belongs to the data module and not to the order, so it is set back by hand once the
    // save is done.
    dm->xSolucaoPendentes = false;
}

// A price the operator typed for the item.
TEST_F(Itens, PriceUpdateOnlyBeyondOneCent)
{
    Produto(1, 100, "PRECO_VENDA", "10");
    gAtualizarPreco = "S";
    TDmPelgrum* dm = Dm();
    dm->xPrecoDigitado = true;
    // One cent either way leaves the shelf at 10.00, and two cents change it. The price is not
    // reset between rounds, so 10.02, the one that alters the product, has to come last.
    for (auto [valor, esperado] : { std::pair { 10.01, 10.0 }, { 9.99, 10.0 }, { 10.02, 10.02 } }) {
        SCOPED_TRACE(valor);
        NovoPedido();
        dm->CdsPedidoItens->Append();
        dm->CdsPedidoItensIDPRODUTO->SetAsInteger(1);
        dm->CdsPedidoItensQUANTIDADE->SetAsFloat(1);
        dm->CdsPedidoItensVALOR->SetAsFloat(valor);
        ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidoItens));
        EXPECT_DOUBLE_EQ(Valor("select PRECO_VENDA from PRODUTOS where ID = 1").toDouble(), esperado);
    }
    dm->xPrecoDigitado = false;
}

// A price the sale sets (a programme's or a table's over the inserted item, a pre-sale's or a
// dispensing's on the row) is the sale's: the shelf keeps its own with the update switched on.
TEST_F(Itens, OnlyATypedPriceReachesTheShelf)
{
    Produto(1, 100, "PRECO_VENDA, UNIDADE", "24.9, 'UN'");
    gAtualizarPreco = "S";
    TDmPelgrum* dm = Dm();
    // Saves a row with 19.90 put directly in VALOR. Two cases share it and differ only in
    // xPrecoDigitado, so the flag alone decides between a shelf price of 24.90 and 19.90.
    auto naLinha = [dm] {
        dm->CdsPedidoItens->Append();
        dm->CdsPedidoItensIDPRODUTO->SetAsInteger(1);
        dm->CdsPedidoItensQUANTIDADE->SetAsFloat(1);
        dm->CdsPedidoItensVALOR->SetAsFloat(19.9);
        return GravaAlteracoes(dm->CdsPedidoItens);
    };
    const struct {
        const char* nome;
        std::function<bool()> grava;
        bool digitado;
        double prateleira;
    } casos[] = {
        { "set over the inserted item",
            [dm] {
                // The product is loaded first, then the item is inserted at its normal price, and
                // only afterwards is the stored row edited to 19.90. A failed insert returns false
                // and stops the test at the ASSERT below.
                DmProdutos->Dados_Produto(1);
                if (!dm->InsereItemCupom(1, 0, 0, false))
                    return false;
                dm->CdsPedidoItens->Edit();
                dm->CdsPedidoItensVALOR->SetAsFloat(19.9);
                return GravaAlteracoes(dm->CdsPedidoItens);
            },
            false, 24.9 },
        { "on the row", naLinha, false, 24.9 },
        { "typed by the operator", naLinha, true, 19.9 },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Restores the shelf price each round, so a change left by one case cannot pass for the
        // result of the next.
        Executa("update PRODUTOS set PRECO_VENDA = 24.9 where ID = 1");
        NovoPedido();
        // Turned on only around the save under test and off right after it, before the prices are
        // checked.
        dm->xPrecoDigitado = c.digitado;
        ASSERT_TRUE(c.grava());
        dm->xPrecoDigitado = false;
        // The item itself must carry 19.90 in all three cases; only the shelf price may differ.
        // The highest ID is the item just saved.
        EXPECT_DOUBLE_EQ(Valor("select VALOR from PEDIDO_ITENS order by ID desc rows 1").toDouble(), 19.9);
        EXPECT_DOUBLE_EQ(Valor("select PRECO_VENDA from PRODUTOS where ID = 1").toDouble(), c.prateleira);
    }
}

} // namespace
