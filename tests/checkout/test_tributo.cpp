// The tax calculation of an order: each item from its product's rate row for the delivery state,
// the order's sums, the row signatures, and a failure that leaves everything as it was.
#include "tests/support/CheckoutTeste.h"

namespace {

class TributoPedido : public CheckoutProdutosTeste {
protected:
    void SetUp() override
    {
        CheckoutProdutosTeste::SetUp();
        Executa("delete from PRODUTO_ALIQUOTA");
        // Product: MVA, IPI, PIS and COFINS rates.
        Produto(1, 0, "MVA, ALIQUOTA_IPI, ALIQUOTA_PIS, ALIQUOTA_COFINS", "40, 5, 2, 8");
        Produto(2, 0, "MVA, ALIQUOTA_IPI, ALIQUOTA_PIS, ALIQUOTA_COFINS", "40, 0, 2, 8");
        Produto(3, 0, "MVA, ALIQUOTA_IPI, ALIQUOTA_PIS, ALIQUOTA_COFINS", "30, 5, 2, 8");
        Produto(4, 0, "MVA, ALIQUOTA_IPI, ALIQUOTA_PIS, ALIQUOTA_COFINS", "40, 0, 0, 0");
        // Rate rows: 1 taxed at 18 % with a 10 % base reduction; 2 under substitution ("x60");
        // 3 only for another state; 4 under substitution without a rate.
        for (const char* linha : { "1, 1, 'SP', '000', '5102', 18, 10", "2, 2, 'SP', '060', '5405', 18, 5",
                 "3, 3, 'RJ', '000', '6102', 12, 0", "4, 4, 'SP', '260', '5405', 0, 0" })
            Executa(
                QStringLiteral("insert into PRODUTO_ALIQUOTA (ID, IDPRODUTO, UF, CST, CFOP, ALIQUOTA, REDUCAO_BASE) "
                               "values (%1)")
                    .arg(QLatin1String(linha)));
        Pedido = NovoPedido();
        Executa(QStringLiteral("update PEDIDO set UF_END_ENTREGA = 'SP' where ID = %1").arg(Pedido));
        // Item id, product, total, cancelled.
        for (const char* linha :
            { "1, 1, 100, 'N'", "2, 2, 50, 'N'", "3, 3, 30, 'N'", "4, 4, 20, 'N'", "5, 1, 1000, 'S'" })
            Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, VALOR_TOTAL, CANCELADO, "
                                   "NUM_ITEM) values (%1, %2, %3, %1)")
                        .arg(QString::fromLatin1(linha).section(',', 0, 0))
                        .arg(Pedido)
                        .arg(QString::fromLatin1(linha).section(',', 1)));
    }

    int Pedido = 0;
};

} // namespace

TEST_F(TributoPedido, EachItemFromItsRateRow)
{
    ASSERT_TRUE(Dm()->CalcularTributoPedido(Pedido, "000", "5102"));
    struct Caso {
        int Item;
        const char *Cst, *Cfop;
        double Mva, Aliq, Base, Valor, Reducao, AliqST, BaseST, ValorST, Pis, Cofins, Ipi;
    };
    const Caso casos[] = {
        // 18 % of 100; PIS 2 %, COFINS 8 %, IPI 5 %.
        { 1, "000", "5102", 40, 18, 100, 18, 10, 0, 0, 0, 2, 8, 5 },
        // Substitution: base 50 + 40 % MVA = 70, 18 % of it; no ICMS of its own, the reduction kept.
        { 2, "060", "5405", 40, 0, 0, 0, 5, 18, 70, 12.6, 1, 4, 0 },
        // No rate row for the delivery state: nothing but the product's MVA.
        { 3, "", "", 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
        // Substitution without a rate: no substitution amounts either.
        { 4, "260", "5405", 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
        // A cancelled item is calculated too.
        { 5, "000", "5102", 40, 18, 1000, 180, 10, 0, 0, 0, 20, 80, 50 },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Item);
        auto coluna = [&](const char* nome) {
            return Valor(
                QStringLiteral("select %1 from PEDIDO_ITENS where ID = %2").arg(QLatin1String(nome)).arg(c.Item));
        };
        EXPECT_EQ(coluna("coalesce(CST, '')").toString(), c.Cst);
        EXPECT_EQ(coluna("coalesce(CFOP, '')").toString(), c.Cfop);
        const std::pair<const char*, double> valores[] = { { "MVA", c.Mva }, { "ALIQ_ICMS", c.Aliq },
            { "BASE_ICMS", c.Base }, { "VALOR_ICMS", c.Valor }, { "REDUCAO_BASE", c.Reducao },
            { "ALIQ_ICMS_ST", c.AliqST }, { "BASE_ICMS_ST", c.BaseST }, { "VALOR_ICMS_ST", c.ValorST },
            { "VALOR_PIS", c.Pis }, { "VALOR_COFINS", c.Cofins }, { "VALOR_IPI", c.Ipi } };
        for (const auto& [nome, esperado] : valores)
            EXPECT_NEAR(coluna(nome).toDouble(), esperado, 1e-9) << nome;
        EXPECT_TRUE(Dm()->VerificaMD5Registro(1, Pedido, c.Item));
    }
}

TEST_F(TributoPedido, OrderSumsLeaveCancelledItemsOutAndStaySigned)
{
    TDmPelgrum* dm = Dm();
    ASSERT_TRUE(dm->CalcularTributoPedido(Pedido, "090", "5929"));
    const QString sql = QStringLiteral("select %1 from PEDIDO where ID = %2");
    EXPECT_EQ(Valor(sql.arg("CST").arg(Pedido)).toString(), "090");
    EXPECT_EQ(Valor(sql.arg("CFOP").arg(Pedido)).toString(), "5929");
    const std::pair<const char*, double> somas[] = { { "BASE_ICMS", 100 }, { "VALOR_ICMS", 18 }, { "BASE_ICMS_ST", 70 },
        { "VALOR_ICMS_ST", 12.6 }, { "VALOR_PIS", 3 }, { "VALOR_COFINS", 12 }, { "VALOR_IPI", 5 } };
    for (const auto& [nome, esperado] : somas)
        EXPECT_NEAR(Valor(sql.arg(QLatin1String(nome)).arg(Pedido)).toDouble(), esperado, 1e-9) << nome;
    EXPECT_TRUE(dm->VerificaMD5Registro(0, Pedido, 0));

    // The order dataset carries the two new columns: a later save signs what is stored.
    ASSERT_TRUE(dm->Dados_Pedido(Pedido, 0));
    EXPECT_EQ(dm->CdsPedidosCST->AsString(), "090");
    dm->CdsPedidos->Edit();
    dm->CdsPedidosOBSNFE_1->SetAsString("CONFERIDO");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    EXPECT_TRUE(dm->VerificaMD5Registro(0, Pedido, 0));
    EXPECT_NEAR(Valor(sql.arg("VALOR_ICMS").arg(Pedido)).toDouble(), 18, 1e-9);
}

TEST_F(TributoPedido, AFailureWritesNothing)
{
    TDmPelgrum* dm = Dm();
    const QString antes
        = Valor("select list(coalesce(MD5REGISTRO, '-') || coalesce(CST, '-'), ',') from PEDIDO_ITENS").toString();
    const QVariant md5Pedido = Valor(QStringLiteral("select MD5REGISTRO from PEDIDO where ID = %1").arg(Pedido));
    // A CST wider than its column fails the order's update, after every item was written.
    EXPECT_FALSE(dm->CalcularTributoPedido(Pedido, "00000", "5102"));
    EXPECT_EQ(Valor("select list(coalesce(MD5REGISTRO, '-') || coalesce(CST, '-'), ',') from PEDIDO_ITENS").toString(),
        antes);
    EXPECT_EQ(Valor("select count(*) from PEDIDO_ITENS where VALOR_ICMS is not null").toInt(), 0);
    EXPECT_EQ(Valor(QStringLiteral("select MD5REGISTRO from PEDIDO where ID = %1").arg(Pedido)), md5Pedido);
    EXPECT_FALSE(gConexao->InTransaction());
    // And the connection is usable afterwards.
    EXPECT_TRUE(dm->CalcularTributoPedido(Pedido, "000", "5102"));
}

// The order's row keeps columns outside its dataset (the operator's CNPJ, a pre-sale's claim, a
// pending cancellation, the NFC-e key being sent): their values belong to no signature, so the
// recalculation's re-signing must leave them out as every other signer and checker does.
TEST_F(TributoPedido, ColumnsOutsideTheOrderDatasetStayOutOfItsSignature)
{
    TDmPelgrum* dm = Dm();
    Executa(QStringLiteral("update PEDIDO set CNPJ_OPERADORA = '12345678000199', CAIXA_RESERVA = '002', "
                           "CANC_PENDENTE = '7', CHAVE_NFE_ENVIO = '35261244555666000199650010000000011000000019' "
                           "where ID = %1")
                .arg(Pedido));
    ASSERT_TRUE(dm->CalcularTributoPedido(Pedido, "000", "5102"));
    EXPECT_TRUE(dm->VerificaMD5Registro(0, Pedido, 0));
    // What the row signs is what the order's dataset reads and its next save writes.
    ASSERT_TRUE(dm->Dados_Pedido(Pedido, 0));
    dm->CdsPedidos->Edit();
    dm->CdsPedidosOBSNFE_1->SetAsString("CONFERIDO");
    ASSERT_TRUE(GravaAlteracoes(dm->CdsPedidos));
    EXPECT_TRUE(dm->VerificaMD5Registro(0, Pedido, 0));
    EXPECT_EQ(Valor(QStringLiteral("select CANC_PENDENTE from PEDIDO where ID = %1").arg(Pedido)).toString(), "7");
}
