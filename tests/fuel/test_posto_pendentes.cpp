// The dispensings nobody picked, issued on the virtual fiscal printer one coupon each: the order
// made for one, the coupon's closing text written from its layout, the dispensing sold with the
// coupon, the cash movement, and a printer failure that stops the run keeping what it made.

#include "checkout/uCupomAbastPendente.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "tests/fuel/ECFPostoTeste.h"

namespace {

class PendentesPosto : public ECFPostoTeste {
protected:
    void SetUp() override
    {
        ECFPostoTeste::SetUp();
        for (const char* t : { "PEDIDO_FORMAPAG", "CONFIG", "CAIXA", "CAIXA_MOV", "CONTAS", "NCM" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        for (const char* g : { "PEDIDO_ID", "PEDIDO_ITENS_ID", "PEDIDO_FORMAPAG_ID" })
            Executa(QStringLiteral("set generator %1 to 0").arg(QLatin1String(g)));
        Executa(QStringLiteral("insert into CONFIG (ID_EMPRESA, CLIENTE_PADRAO, VENDEDOR_PADRAO, CLASSIFICA_PADRAO, "
                               "CLASSIFICA_NFCE, FORMAPAG_PADRAO, TIPODOC_PADRAO) values (1, 1, 2, 10, 11, 3, 4)"));
        Executa(QStringLiteral("delete from FORMA_PAGTO where ID = 3"));
        Executa(QStringLiteral("insert into FORMA_PAGTO (ID, DESCRICAO, TIPO_PAGTO, TIPO_DOCUMENTO, GERAR_CONTA, "
                               "MOVIMENO_CAIXA, ATIVO, FORMA_PAGTO, QUANT_PAGTOS) values (3, 'DINHEIRO', 0, 0, 'N', "
                               "'S', 'T', '0', 1)"));
        // Gasoline: litres, 18 % ICMS, 10 % federal and 5 % state burden.
        Executa(QStringLiteral("update PRODUTOS set UNIDADE = 'L', EAN13 = '7890000000101', FRACIONADO = 'S', "
                               "TRIBUTACAO = 2, ALIQUOTA_ICMS = 18, CODIGO_NCM = '27101259', EXCECAO_NCM = 0 "
                               "where ID in (10, 11)"));
        Executa(QStringLiteral("insert into NCM (CODIGO, EXCECAO, ALIQ_NACIONAL, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
                               "values ('27101259', 0, 10, 5, 0)"));
        FAuxiliar.Cria();
        TDmPelgrum* dm = Dm();
        dm->Dados_Config(1);
        FProdutos.Cria();
        gIDEmpresa = 1;
        // Orders numbered by their id: no number asked.
        gNumPedSeq = QStringLiteral("S");
        TFuncoesPAF* paf = dm->PAFECF;
        paf->gDINHEIRO = QStringLiteral("01");
        // Money in cents: the printer's checks read the terminal file again, its mask with it.
        paf->gDecimais = 2;
        paf->gMascaraDec = QStringLiteral("###,###,###,##0.00");
        paf->AtualizaINI(false);
        Executa(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, FECHADO, "
                               "IDEMPRESA, CAIXA, IDOPERADOR) values (1, '%2', '%2', 0, 2, 'N', 1, '%1', 1)")
                    .arg(paf->gCaixa, FormatDateTime(QStringLiteral("yyyy-mm-dd"), Date())));
        DmPosto->GravaArquivoConfigPosto();
        gAbastecimento = TAbastecimento();
    }
    void TearDown() override
    {
        gAbastecimento = TAbastecimento();
        gNumPedSeq.clear();
        FProdutos.Libera();
        FDm.Libera();
        FAuxiliar.Libera();
        Executa(QStringLiteral("delete from PEDIDO_ITENS"));
        Executa(QStringLiteral("delete from NCM"));
        ECFPostoTeste::TearDown();
    }

    // A dispensing of 10 December 2026 (at 6.19 a litre).
    void Abastecimento(int id, const char* bico, double fim, double litros, int status, const char* nota)
    {
        Executa(QStringLiteral("insert into ABASTECIMENTOS (ID, NUM_BICO, ENCERRANTE, LITROS, PRECO_UNIT, "
                               "VALOR_TOTAL, STATUS_ABASTEC, NOTAFISCAL_NUM, DATA_ABAST, HORA_ABASTEC, IDPRODUTO, "
                               "DESCRICAO, REMANECENTE, AUTOMATICO) values (%1, '%2', %3, %4, 6.19, %5, %6, %7, "
                               "'2026-12-10', '2026-12-10 09:00:00', 10, 'GASOLINA COMUM', 'N', 'N')")
                    .arg(id)
                    .arg(QLatin1String(bico))
                    .arg(QString::number(fim, 'f', 3))
                    .arg(QString::number(litros, 'f', 3))
                    .arg(QString::number(6.19 * litros, 'f', 2))
                    .arg(status)
                    .arg(nota ? QStringLiteral("'%1'").arg(QLatin1String(nota)) : QStringLiteral("null")));
    }
    QString Texto(const QString& sql) { return Valor(sql).toString().trimmed(); }

    TModuloTeste<TDmAuxiliar> FAuxiliar { DmAuxiliar };
    TModuloTeste<TDmProdutos> FProdutos { DmProdutos };
};

// The order of one dispensing issued on note 123: the item taking it, the burden of its NCM, one
// cash payment; the list without rows makes an empty order.
TEST_F(PendentesPosto, OrderOfAPendingDispensingItemBurdenAndOneCashPayment)
{
    Abastecimento(1, "01", 1254.567, 20, 3, "123");
    ASSERT_TRUE(DmPosto->Dados_Abastecimentos1(0, 0));
    const int id = cupomabastpendente::RegistraCupomAbastPendente(Dm());
    ASSERT_GT(id, 0);
    const QString pedido = QStringLiteral(" from pedido where id = %1").arg(id);
    EXPECT_DOUBLE_EQ(Num("select valor_total" + pedido), 123.8);
    EXPECT_DOUBLE_EQ(Num("select valor" + pedido), 123.8);
    EXPECT_EQ(Texto("select numero_doc" + pedido), "123");
    // 123.80 × 10 % and × 5 %.
    EXPECT_DOUBLE_EQ(Num("select val_carga_fed" + pedido), 12.38);
    EXPECT_DOUBLE_EQ(Num("select valor_carga_trib" + pedido), 12.38);
    EXPECT_DOUBLE_EQ(Num("select val_carga_est" + pedido), 6.19);
    EXPECT_DOUBLE_EQ(Num("select val_carga_mun" + pedido), 0);
    EXPECT_EQ(Texto("select abastecimento" + pedido), "S");
    const QString item = QStringLiteral(" from pedido_itens where idpedido = %1").arg(id);
    EXPECT_EQ(Inteiro("select count(*)" + item), 1);
    EXPECT_EQ(Inteiro("select id_abastecimento" + item), 1);
    EXPECT_EQ(Inteiro("select id_bico" + item), 1);
    EXPECT_DOUBLE_EQ(Num("select quantidade" + item), 20);
    EXPECT_DOUBLE_EQ(Num("select ei" + item), 1234.567);
    EXPECT_DOUBLE_EQ(Num("select ef" + item), 1254.567);
    const QString fp = QStringLiteral(" from pedido_formapag where idpedido = %1").arg(id);
    EXPECT_EQ(Valor("select list(descricao || '|' || tipo_documento || '|' || cast(valor as numeric(15, 2)) || '|' || "
                    "cast(troco as numeric(15, 2)) || '|' || id_formapag_cupom)"
                  + fp)
                  .toString(),
        "Dinheiro|0|123.80|0.00|3");
    EXPECT_EQ(Inteiro(QStringLiteral("select status_abastec from abastecimentos where id = 1")), 4);

    // No row: an order with nothing on it.
    EXPECT_FALSE(DmPosto->Dados_Abastecimentos1(0, 0));
    const int vazio = cupomabastpendente::RegistraCupomAbastPendente(Dm());
    ASSERT_GT(vazio, id);
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from pedido_itens where idpedido = %1").arg(vazio)), 0);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("select valor_total from pedido where id = %1").arg(vazio)), 0);
}

// A dispensing another terminal sold after the list was read: refused, nothing stored.
TEST_F(PendentesPosto, DispensingTakenMeanwhileStoresNoOrder)
{
    Abastecimento(1, "01", 1254.567, 20, 1, nullptr);
    ASSERT_TRUE(DmPosto->Dados_Abastecimentos1(0, 0));
    Executa(QStringLiteral("update abastecimentos set status_abastec = 4 where id = 1"));
    FDialogos.Expect(mtWarning, QString::fromUtf8("Este abastecimento não está mais disponível para venda!"));
    EXPECT_EQ(cupomabastpendente::RegistraCupomAbastPendente(Dm()), 0);
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from pedido")), 0);
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from pedido_formapag")), 0);
}

// Two dispensings: one issued on note 123 on nozzle "01", one pending on "03". Each becomes one
// confirmed coupon whose closing text carries the note, the meter line marked automatic, the
// burden and the thanks; each dispensing sold with its coupon; the cash movement names the COO.
TEST_F(PendentesPosto, CouponRunOneCouponEachClosingTextByHand)
{
    Abastecimento(1, "01", 1254.567, 20, 3, "123");
    Abastecimento(2, "03", 3010, 10, 1, nullptr);
    EXPECT_TRUE(cupomabastpendente::LocalizaEmiteAbastecPendente(Dm(), 0));
    EXPECT_FALSE(Dm()->xSolucaoPendentes);

    const QString b = Impresso();
    EXPECT_TRUE(b.contains(QStringLiteral("NF: 123\n"
                                          "#CF:B01 EI0001234,567 EF0001254,567 V20,000A\n"
                                          "Val Aprox trib. Fed. R$12,38 Est. R$6,19 Mun. R$0,00 Fonte IBPT\n"
                                          "Obrigado! Volte sempre!!!\n")))
        << b.toStdString();
    EXPECT_TRUE(b.contains(QStringLiteral("#CF:B03 EI0003000,000 EF0003010,000 V10,000A\n"
                                          "Val Aprox trib. Fed. R$6,19 Est. R$")))
        << b.toStdString();
    EXPECT_EQ(b.count(QStringLiteral("NF: ")), 1);

    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from pedido where confirmada = 'S' and status_abastec = 4")), 2);
    for (int abastecimento : { 1, 2 }) {
        SCOPED_TRACE(abastecimento);
        const int pedido = Inteiro(
            QStringLiteral("select idpedido from pedido_itens where id_abastecimento = %1").arg(abastecimento));
        const int coo = Inteiro(QStringLiteral("select coo from pedido where id = %1").arg(pedido));
        EXPECT_GT(coo, 0);
        EXPECT_EQ(Valor(QStringLiteral("select status_abastec || '|' || coo_cupom from abastecimentos where id = %1")
                            .arg(abastecimento))
                      .toString(),
            QStringLiteral("4|%1").arg(coo));
        EXPECT_EQ(Texto(QStringLiteral("select historico from caixa_mov where idpedido = %1").arg(pedido)),
            QStringLiteral("EMISSAO DE CUPOM FISCAL No: %1").arg(coo));
        EXPECT_TRUE(Dm()->VerificaMD5Registro(0, pedido, 0));
        EXPECT_TRUE(Dm()->VerificaMD5Registro(9, abastecimento, 0));
    }
    EXPECT_EQ(Texto("select notafiscal_num from abastecimentos where id = 1"), "123");
    // Nothing left to issue.
    EXPECT_FALSE(DmPosto->Dados_Abastecimentos1(0, 0));
    EXPECT_EQ(ECF->Estado(), TFscECFEstado::estLivre);
}

// Each coupon's cash payment counts in the day's A2 like any fiscal-printer payment, and its cash
// goes to this terminal's open register, whatever day that was opened on; a register of today
// that is already closed takes nothing.
TEST_F(PendentesPosto, CouponRunPaymentsCountInTheDaysA2AndTheOpenRegister)
{
    const QString hoje = FormatDateTime(QStringLiteral("yyyy-mm-dd"), Date());
    const QString ontem = FormatDateTime(QStringLiteral("yyyy-mm-dd"), Date() - 1);
    struct Caso {
        const char* nome;
        QString abertura;
        const char* fechado;
        int movimentos;
    };
    for (const Caso& c : { Caso { "open today", hoje, "N", 2 }, Caso { "open since yesterday", ontem, "N", 2 },
             Caso { "closed today", hoje, "S", 0 } }) {
        SCOPED_TRACE(c.nome);
        for (const char* t :
            { "PAF_REGISTRO_A2", "CAIXA_MOV", "PEDIDO_FORMAPAG", "PEDIDO_ITENS", "PEDIDO", "ABASTECIMENTOS" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        Executa(QStringLiteral("update CAIXA set DATA_ABERTURA = '%1', FECHADO = '%2'")
                    .arg(c.abertura, QLatin1String(c.fechado)));
        Abastecimento(1, "01", 1254.567, 20, 1, nullptr);
        Abastecimento(2, "03", 3010, 10, 1, nullptr);
        EXPECT_TRUE(cupomabastpendente::LocalizaEmiteAbastecPendente(Dm(), 0));
        // 123.80 + 61.90, one row of the day.
        EXPECT_EQ(Valor(QStringLiteral("select list(descricao || '|' || cod_tipo || '|' || valor) from "
                                       "paf_registro_a2 where data_movimento = '%1'")
                            .arg(hoje))
                      .toString(),
            QStringLiteral("Dinheiro|1|185.70"));
        EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from caixa_mov")), c.movimentos);
        EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from caixa_mov where id_caixa = 1 and dc = 'C' and "
                                         "cast(data_mov as date) = '%1' and valor in (123.8, 61.9)")
                              .arg(c.abertura)),
            c.movimentos);
    }
}

// A nozzle numbered with one digit prints padded to two on the coupon's fuel line.
TEST_F(PendentesPosto, OneDigitNozzlePrintsPaddedOnTheFuelLine)
{
    Executa(QStringLiteral("insert into BICOS_ABASTEC values (5, 1, 1, '5', 6.19, 500, '5', 'S')"));
    Abastecimento(1, "5", 500, 10, 1, nullptr);
    EXPECT_TRUE(cupomabastpendente::LocalizaEmiteAbastecPendente(Dm(), 0));
    EXPECT_TRUE(Impresso().contains(QStringLiteral("#CF:B05 EI0000490,000 EF0000500,000 V10,000A\n")))
        << Impresso().toStdString();
}

// The printer refusing the second coupon: the run stops with False, the first coupon and its
// order stay, the second dispensing is left for the sale's recovery.
TEST_F(PendentesPosto, PrinterFailureStopsTheRunKeepingEarlierOrders)
{
    Abastecimento(1, "01", 1254.567, 20, 1, nullptr);
    Abastecimento(2, "03", 3010, 10, 1, nullptr);
    ECF->ProgramaRecusa({ QStringLiteral("AbreCupom"), 2, false, QStringLiteral("ERRO 99: COMANDO NAO EXECUTADO") });
    FDialogos.Expect(mtError, QString::fromUtf8("Erro ao abrir cupom fiscal. Verifique o ECF!"));
    EXPECT_FALSE(cupomabastpendente::LocalizaEmiteAbastecPendente(Dm(), 0));
    EXPECT_FALSE(Dm()->xSolucaoPendentes);
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from pedido where confirmada = 'S'")), 1);
    EXPECT_EQ(Impresso().count(QStringLiteral("Obrigado! Volte sempre!!!")), 1);
    EXPECT_EQ(
        Inteiro(QStringLiteral("select count(*) from abastecimentos where status_abastec = 4 and coo_cupom > 0")), 1);
    EXPECT_EQ(FDialogos.Pending(), 0);
}

} // namespace
