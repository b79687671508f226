// Row signatures on the order rows and products, the re-signing of an order, and the small
// printer reads of the terminal and of the sales.
#include "catalog/uDmProdutos.h"
#include "tests/support/CheckoutTeste.h"

#include <functional>
#include <stdexcept>

namespace {

class AssinaturaPedido : public CheckoutProdutosTeste {
protected:
    void SetUp() override
    {
        CheckoutProdutosTeste::SetUp();
        // Order 7 of the fiscal printer with two items and one payment, written as another program
        // would leave them: no signature yet. VALOR -1 is refused by the order's own checks.
        Executa("insert into PEDIDO (ID, PEDIDO_NUM, IDCLIENTE, ID_VENDEDOR, DATA_PEDIDO, ID_CLASSIFICACAO, "
                "CONFIRMADA, VALOR, VALOR_TOTAL, CANCELADO, COO, CCF, CAIXA, IDEMPRESA, NATOP, MODELO, DATA_ENTREGA, "
                "NUMSERIEECF) values (7, '0000000007', 1, 2, '2026-12-10', 10, 'S', -1, 29.5, 'N', 123, 45, '001', 1, "
                "'VENDA', '2D', '2026-12-10', 'BE0123456789')");
        for (int id : { 3, 4 })
            Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, "
                                   "VALOR_TOTAL, CANCELADO, NUM_ITEM, COO, CCF) values (%1, 7, 5, 'ARROZ %1', 2, "
                                   "14.75, 29.5, 'N', %1, 123, 45)")
                        .arg(id));
        Executa(
            "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, VALOR, TROCO, TIPO_DOCUMENTO, DESCRICAO, "
            "CONFIRMADO, COO, VINCULAR) values (9, 7, 1, 50, 20.5, 0, 'Dinheiro', 'N', 123, 'N')");
    }

    bool Confere(int tipo, int id1 = 0) { return Dm()->VerificaMD5Registro(tipo, tipo == 2 || tipo == 3 ? 5 : 7, id1); }
};

TEST_F(AssinaturaPedido, AdjustingResignsHeaderAndItemsButNotPayments)
{
    TDmPelgrum* dm = Dm();
    EXPECT_FALSE(Confere(0));
    EXPECT_FALSE(Confere(1, 3));
    dm->AjustarMD5Pedido(7);
    EXPECT_FALSE(dm->xAtMD5);
    EXPECT_TRUE(Confere(0));
    EXPECT_TRUE(Confere(1, 3));
    EXPECT_TRUE(Confere(1, 4));
    EXPECT_FALSE(Confere(8, 9));
    // Only the signature (and the synchronisation flag) changed: the order's own checks were off.
    EXPECT_EQ(Valor("select VALOR from PEDIDO where ID = 7").toDouble(), -1);
    EXPECT_EQ(Valor("select count(*) from PEDIDO").toInt(), 1);
    EXPECT_EQ(Valor("select count(*) from PEDIDO_ITENS").toInt(), 2);
    // The items' cursor stands after the last item.
    EXPECT_TRUE(dm->CdsPedidoItens->Eof());

    // An order that does not exist is not created.
    dm->AjustarMD5Pedido(99);
    EXPECT_EQ(Valor("select count(*) from PEDIDO").toInt(), 1);
}

// An item save that fails is shown and the next item is still signed; an error of another kind
// leaves the adjustment, and in both cases the flag is down again.
TEST_F(AssinaturaPedido, AdjustingLowersTheFlagWhateverHappens)
{
    TDmPelgrum* dm = Dm();
    auto original = dm->CdsPedidoItens->BeforePost;
    dm->CdsPedidoItens->BeforePost = [&](TDataSet* ds) {
        if (ds->FieldByName("ID")->AsInteger() == 3)
            throw Exception("falha no item");
        original(ds);
    };
    FDialogos.ExpectKind(mtCustom);
    dm->AjustarMD5Pedido(7);
    EXPECT_FALSE(dm->xAtMD5);
    EXPECT_FALSE(Confere(1, 3));
    EXPECT_TRUE(Confere(1, 4));

    dm->CdsPedidoItens->BeforePost = [](TDataSet*) { throw std::runtime_error("falha"); };
    EXPECT_THROW(dm->AjustarMD5Pedido(7), std::runtime_error);
    EXPECT_FALSE(dm->xAtMD5);
}

// Orders (0), items (1), payments (8) and products (2, 3): a clean row passes, a direct change of
// one column fails, re-posting through the dataset passes again, an empty signature or a missing
// row fails.
TEST_F(AssinaturaPedido, SignatureCheckOnOrderRowsAndProducts)
{
    TDmPelgrum* dm = Dm();
    Produto(5, 10, "ATIVO, CODIGO_NCM, EDITA_DESC_PED, BENS_CONSUMO, PROD_COMPONENTE, A_GRANEL, ITEM_A_COMPOR",
        "'S', '10063021', 'N', 'N', 'N', 'N', 'N'");
    dm->AjustarMD5Pedido(7);
    dm->Dados_Pedido(7, 0);
    dm->Dados_PedidoFP(7, false);
    dm->xAtMD5 = true; // the payment keeps its stored values
    dm->CdsPedidoFP->Edit();
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidoFP));
    dm->xAtMD5 = false;
    ASSERT_TRUE(DmProdutos->Dados_Produto(5));
    DmProdutos->CdsProdutos->Edit();
    ASSERT_TRUE(GravaAlteracoes(DmProdutos->CdsProdutos));

    const struct {
        int tipo, id1;
        QString tabela, chave, alteracao;
        std::function<void()> reposta;
    } casos[] = {
        { 0, 0, "PEDIDO", "ID = 7", "VALOR_TOTAL = 30", [&] { dm->AjustarMD5Pedido(7); } },
        { 1, 4, "PEDIDO_ITENS", "ID = 4", "QUANTIDADE = 3", [&] { dm->AjustarMD5Pedido(7); } },
        { 8, 9, "PEDIDO_FORMAPAG", "ID = 9", "VALOR = 51",
            [&] {
                dm->Dados_PedidoFP(7, false);
                dm->xAtMD5 = true;
                dm->CdsPedidoFP->Edit();
                GravaAlteracoes(dm->CdsPedidoFP);
                dm->xAtMD5 = false;
            } },
        { 3, 0, "PRODUTOS", "ID = 5", "DESCRICAO = 'OUTRO'",
            [&] {
                DmProdutos->Dados_Produto(5);
                DmProdutos->CdsProdutos->Edit();
                GravaAlteracoes(DmProdutos->CdsProdutos);
            } },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tabela.toStdString());
        EXPECT_TRUE(Confere(c.tipo, c.id1));
        if (c.tipo == 3) {
            EXPECT_TRUE(Confere(2));
        }
        Executa("update " + c.tabela + " set " + c.alteracao + " where " + c.chave);
        EXPECT_FALSE(Confere(c.tipo, c.id1));
        c.reposta();
        EXPECT_TRUE(Confere(c.tipo, c.id1));
        Executa("update " + c.tabela + " set MD5REGISTRO = '' where " + c.chave);
        EXPECT_FALSE(Confere(c.tipo, c.id1));
        Executa("update " + c.tabela + " set MD5REGISTRO = null where " + c.chave);
        EXPECT_FALSE(Confere(c.tipo, c.id1));
    }
    // A child that is not the parent's, and rows that are gone.
    EXPECT_FALSE(Confere(1, 99));
    EXPECT_FALSE(Confere(8, 99));
    Executa("delete from PEDIDO_ITENS where ID = 4");
    EXPECT_FALSE(Confere(1, 4));
    Executa("delete from PEDIDO");
    EXPECT_FALSE(Confere(0));
    Executa("delete from PRODUTOS");
    EXPECT_FALSE(Confere(3));
}

// The header's signature covers the order dataset's columns, whoever signs it: the dataset's save
// and the re-signing from the stored row give one signature, which the check and the register
// file's read of the row accept whatever the table keeps beside those columns (a terminal's
// claim of a pre-sale, a note's key in flight). A byte changed in a signed column fails it.
TEST_F(AssinaturaPedido, TheHeadersSignatureCoversTheOrderDatasetsColumnsOnly)
{
    TDmPelgrum* dm = Dm();
    const struct {
        const char* Nome;
        std::function<void()> Assina;
    } assinantes[] = {
        { "the order dataset's save", [dm] { dm->AjustarMD5Pedido(7); } },
        { "re-signed from the stored row", [dm] { dm->ReassinaPedido(7); } },
    };
    auto assinatura = [this] { return Valor("select MD5REGISTRO from PEDIDO where ID = 7").toString(); };
    QStringList assinaturas;
    for (const auto& a : assinantes) {
        SCOPED_TRACE(a.Nome);
        // Claimed by a terminal before the sale signs it.
        Executa("update PEDIDO set CAIXA_RESERVA = '001', CHAVE_NFE_ENVIO = null, CLIENTE = 'JOSE' where ID = 7");
        a.Assina();
        assinaturas << assinatura();
        EXPECT_TRUE(Confere(0));
        // Claimed by another terminal, a key in flight: still the row that was signed.
        Executa(
            "update PEDIDO set CAIXA_RESERVA = '002', CHAVE_NFE_ENVIO = '35261200000000000000650010000000071000000070' "
            "where ID = 7");
        EXPECT_TRUE(Confere(0));
        Executa("update PEDIDO set CAIXA_RESERVA = null, CHAVE_NFE_ENVIO = null where ID = 7");
        EXPECT_TRUE(Confere(0));
        // A signed column changed by one byte.
        Executa("update PEDIDO set CLIENTE = 'JOSF' where ID = 7");
        EXPECT_FALSE(Confere(0));
    }
    EXPECT_EQ(assinaturas.value(0), assinaturas.value(1));
    // Without a claim, the signature of the row read whole is the one stored: the headers signed
    // before a claim ever touched them keep theirs.
    Executa("update PEDIDO set CLIENTE = 'JOSE' where ID = 7");
    EXPECT_TRUE(Confere(0));
    auto linha = Consulta({ "select * from PEDIDO where ID = 7" });
    linha->Open();
    EXPECT_EQ(GeraMD5Registro(linha.get()), assinatura());
}

// The item dataset carries the order's COO and CCF joined in (COO_1, CCF_1): they are not the
// item's columns, so they stay out of its signature and a change of the order's counters leaves
// the items' signatures good.
TEST_F(AssinaturaPedido, JoinedOrderCountersStayOutOfTheItemSignature)
{
    TDmPelgrum* dm = Dm();
    Executa("update PEDIDO set COO = 500, CCF = 600 where ID = 7");
    dm->AjustarMD5Pedido(7);
    dm->Dados_PedidoItens(7);
    ASSERT_EQ(dm->CdsPedidoItens->FieldByName("COO_1")->AsInteger(), 500);
    EXPECT_TRUE(Confere(1, 3));
    Executa("update PEDIDO set COO = 501, CCF = 601 where ID = 7");
    EXPECT_TRUE(Confere(1, 3));
    EXPECT_TRUE(Confere(1, 4));
    // The item's own COO is signed.
    Executa("update PEDIDO_ITENS set COO = 501 where ID = 3");
    EXPECT_FALSE(Confere(1, 3));
}

TEST_F(AssinaturaPedido, PrinterOfASaleAndOfATerminal)
{
    TDmPelgrum* dm = Dm();
    dm->PAFECF->gSerial = "SERIALDOINI";
    dm->PAFECF->pModeloECF = "MODELO INI";
    EXPECT_EQ(dm->RetornaSerialECF(123, EncodeDate(2026, 12, 10)), "BE0123456789");
    EXPECT_EQ(dm->RetornaSerialECF(123, EncodeDate(2026, 12, 9)), "SERIALDOINI");
    EXPECT_EQ(dm->RetornaSerialECF(124, EncodeDate(2026, 12, 10)), "SERIALDOINI");

    Executa("insert into DADOS_PDV (CAIXA, DESCRICAO, SERIAL_ECF, ATIVO, LETRA_ADD, MODELO_ECF, TIPO_ECF, MARCA_ECF, "
            "VERSAO_ECF, DATA_SB, HORA_SB, IDEMPRESA) values ('001', 'CAIXA 1', 'BE0123456789', 'S', 'A', 'MP-4000 TH "
            "FI', 'ECF-IF', 'BEMATECH', '01.00.02', '2026-03-04', '05:06:07', 1)");
    Executa("insert into DADOS_PDV (CAIXA, SERIAL_ECF, ATIVO, MODELO_ECF) values ('002', 'SEMDATA', 'S', '')");
    EXPECT_EQ(dm->RetornaModeloECF("BE0123456789"), "MP-4000 TH FI");
    EXPECT_EQ(dm->RetornaModeloECF("SEMDATA"), "MODELO INI");
    EXPECT_EQ(dm->RetornaModeloECF("X' or '1'='1"), "MODELO INI");

    TFuncoesPAF* paf = dm->PAFECF;
    ASSERT_TRUE(dm->RetornaDadosImpressora("001"));
    EXPECT_EQ(paf->pLetraMFAds, "A");
    EXPECT_EQ(paf->pMarcaECF, "BEMATECH");
    EXPECT_EQ(paf->pModeloECF, "MP-4000 TH FI");
    EXPECT_EQ(paf->pTipoECF, "ECF-IF");
    EXPECT_EQ(paf->pSerial, "BE0123456789");
    EXPECT_EQ(paf->pVersao, "01.00.02");
    EXPECT_EQ(paf->pDataSP, "20260304");
    EXPECT_EQ(paf->pHoraSP, "050607");
    ASSERT_TRUE(dm->RetornaDadosImpressora("002"));
    EXPECT_EQ(paf->pDataSP, "        ");
    EXPECT_EQ(paf->pHoraSP, "      ");
    paf->pSerial = "INALTERADO";
    EXPECT_FALSE(dm->RetornaDadosImpressora("003"));
    EXPECT_EQ(paf->pSerial, "INALTERADO");
}

TEST_F(AssinaturaPedido, ManualInvoiceItemsOfThisTerminal)
{
    TDmPelgrum* dm = Dm();
    Executa("delete from REGISTRO61");
    dm->Dados_61(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 31));
    dm->CdsReg61->Append();
    EXPECT_EQ(dm->CdsReg61SERIE->AsString(), "D");
    EXPECT_EQ(dm->CdsReg61MODELO->AsString(), "02");
    EXPECT_EQ(dm->CdsReg61CAIXA->AsString(), "001");
    EXPECT_EQ(dm->CdsReg61IDEMPRESA->AsInteger(), 1);
    EXPECT_EQ(dm->CdsReg61DATA_EMISSAO->AsDateTime(), EncodeDate(2026, 12, 10));
    dm->CdsReg61NUM_ORDEM->SetAsString("000123");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsReg61));
    Executa("insert into REGISTRO61 (ID, DATA_EMISSAO, CAIXA) values (900, '2026-12-10', '002')");
    Executa("insert into REGISTRO61 (ID, DATA_EMISSAO, CAIXA) values (901, '2026-11-30', '001')");
    ASSERT_TRUE(dm->Dados_61(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 10)));
    EXPECT_EQ(Coluna(dm->CdsReg61, "NUM_ORDEM"), QStringList { "000123" });
    dm->PAFECF->gCaixa = "001' or '1'='1";
    EXPECT_FALSE(dm->Dados_61(EncodeDate(2026, 1, 1), EncodeDate(2026, 12, 31)));
}

} // namespace
