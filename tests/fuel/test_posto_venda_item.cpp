// A dispensing becoming a sale item: the item, its dispensing sold and the order's fuel mark in
// one transaction, the refusals that store nothing, and the cancellations that give it back.

#include "catalog/uDmProdutos.h"
#include "core/uDmAuxiliar.h"
#include "tests/fuel/EstacaoTeste.h"
#include "tests/support/LinhaPresaTeste.h"

#include <QThread>
#include <thread>

namespace {

class ItemPosto : public EstacaoTeste {
protected:
    void SetUp() override
    {
        EstacaoTeste::SetUp();
        Executa(QStringLiteral("delete from PEDIDO_FORMAPAG"));
        // Litres, not units: the sale would otherwise ask for a quantity.
        Executa(QStringLiteral("update PRODUTOS set UNIDADE = 'L', EAN13 = '7890000000101' where ID = 10"));
        FAuxiliar.Cria();
        Dm();
        FProdutos.Cria();
        gAbastecimento = TAbastecimento();
    }
    void TearDown() override
    {
        gAbastecimento = TAbastecimento();
        FProdutos.Libera();
        FDm.Libera();
        FAuxiliar.Libera();
        Executa(QStringLiteral("delete from PEDIDO_ITENS"));
        EstacaoTeste::TearDown();
    }

    // Order id with coupon COO, delivered 10 December 2026 at 14:05:09, open in the module.
    void Pedido(int id, int coo)
    {
        Executa(QStringLiteral("insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, "
                               "CANCELADO, COO, DATA_ENTREGA, HORA_ENTREGA, ABASTECIMENTO) values (%1, 1, 2, 11, 1, "
                               "'N', %2, '2026-12-10', '2026-12-10 14:05:09', 'N')")
                    .arg(id)
                    .arg(coo));
        Dm()->Dados_Pedido(id, 0);
        Dm()->Dados_PedidoItens(id);
    }
    // The dispensing as the screen and the sale screen hand it over.
    void Escolhe(int id)
    {
        DmPosto->Dados_Abastecimentos(0, id);
        TAbastecimento a;
        a.ID = id;
        a.Num_Bico = DmPosto->CdsAbastecimentosNUM_BICO->AsString();
        a.Encerrante = DmPosto->CdsAbastecimentosENCERRANTE->AsFloat();
        a.Litros = DmPosto->CdsAbastecimentosLITROS->AsFloat();
        a.Preco_Unit = DmPosto->CdsAbastecimentosPRECO_UNIT->AsFloat();
        a.Valor_Total = DmPosto->CdsAbastecimentosVALOR_TOTAL->AsFloat();
        a.ID_Bico = 1;
        a.ID_Bomba = 1;
        a.ID_Tanque = 1;
        gAbastecimento = a;
        ASSERT_TRUE(DmProdutos->Dados_Produto(10));
    }
    int Abastece(double litros, double encerrante)
    {
        DmPosto->RegistraAbastecimentos(QStringLiteral("01"), QString(), QString(), encerrante, litros, 6.19,
            6.19 * litros, false, false, QString());
        return Inteiro(QStringLiteral("select max(id) from abastecimentos"));
    }
    QString Situacao(int id)
    {
        return Valor(QStringLiteral("select status_abastec || '|' || coalesce(coo_cupom, 0) from abastecimentos "
                                    "where id = %1")
                         .arg(id))
            .toString();
    }
    bool Assinado(int id)
    {
        DmPosto->Dados_Abastecimentos(0, id);
        return DmPosto->CdsAbastecimentosMD5REGISTRO->AsString() == GeraMD5Registro(DmPosto->CdsAbastecimentos);
    }
    // F6 on the item, F5 on the order: the cancellation saved with its dispensings' return.
    bool CancelaItem(int pedido, int item)
    {
        TDmPelgrum* dm = Dm();
        dm->Dados_PedidoItens(pedido);
        if (!dm->CdsPedidoItens->Locate(QStringLiteral("NUM_ITEM"), item))
            return false;
        dm->CdsPedidoItens->Edit();
        dm->CdsPedidoItensCANCELADO->SetAsString(QStringLiteral("S"));
        return GravaRetornandoAbastecimentos(dm->CdsPedidoItens, dm->AbastecimentosDoPedido(pedido, item));
    }
    bool CancelaPedido(int pedido)
    {
        TDmPelgrum* dm = Dm();
        if (!dm->Dados_Pedido(pedido, 0))
            return false;
        dm->CdsPedidos->Edit();
        dm->CdsPedidosCANCELADO->SetAsString(QStringLiteral("S"));
        return GravaRetornandoAbastecimentos(dm->CdsPedidos, dm->AbastecimentosDoPedido(pedido, 0));
    }
    int Itens(int pedido)
    {
        return Inteiro(QStringLiteral("select count(*) from pedido_itens where idpedido = %1").arg(pedido));
    }

    TModuloTeste<TDmAuxiliar> FAuxiliar { DmAuxiliar };
    TModuloTeste<TDmProdutos> FProdutos { DmProdutos };
};

TEST_F(ItemPosto, ItemCarriesTheDispensingSoldWithTheOrdersCoupon)
{
    const int id = Abastece(20, 1020);
    Pedido(1, 321);
    Escolhe(id);
    // No quantity is asked: the litres are the pump's.
    ASSERT_TRUE(Dm()->InsereItemCupom(20, 0, 0, false));
    EXPECT_EQ(gAbastecimento.ID, 0);
    EXPECT_EQ(Inteiro(QStringLiteral("select id_abastecimento from pedido_itens")), id);
    EXPECT_EQ(Inteiro(QStringLiteral("select id_bico from pedido_itens")), 1);
    const std::pair<const char*, double> colunas[]
        = { { "quantidade", 20 }, { "valor", 6.19 }, { "valor_total", 123.8 }, { "ei", 1000 }, { "ef", 1020 } };
    for (const auto& [coluna, valor] : colunas)
        EXPECT_DOUBLE_EQ(Num(QStringLiteral("select %1 from pedido_itens").arg(QLatin1String(coluna))), valor)
            << coluna;
    EXPECT_EQ(Situacao(id), "4|321");
    EXPECT_EQ(DiaDe("data_emissao", QStringLiteral("abastecimentos where id = %1").arg(id)), "2026-12-10");
    EXPECT_TRUE(Assinado(id));
    EXPECT_EQ(Valor(QStringLiteral("select abastecimento from pedido where id = 1")).toString(), "S");

    // The same dispensing on a second sale (another terminal's, or this one again): refused,
    // nothing stored, the first sale's untouched.
    Pedido(2, 0);
    Escolhe(id);
    FDialogos.Expect(mtWarning, QStringLiteral("Este abastecimento não está mais disponível para venda!"));
    EXPECT_FALSE(Dm()->InsereItemCupom(20, 0, 0, false));
    EXPECT_EQ(Itens(2), 0);
    EXPECT_EQ(Dm()->CdsPedidoItens->RecordCount(), 0);
    EXPECT_EQ(gAbastecimento.ID, 0);
    EXPECT_EQ(Valor(QStringLiteral("select abastecimento from pedido where id = 2")).toString(), "N");
    EXPECT_EQ(Situacao(id), "4|321");
}

// Two terminals on one database, each its own connection: the other terminal's sale holds the
// dispensing (its item and the take not committed yet) when this one picks it. This one waits for
// it, then finds the dispensing taken: one item in all.
TEST_F(ItemPosto, TwoConnectionsPickingOneDispensingMakeOneItem)
{
    const int id = Abastece(20, 1020);
    Pedido(1, 321);
    Executa(QStringLiteral("insert into PEDIDO (ID, CANCELADO, ABASTECIMENTO) values (2, 'N', 'N')"));
    TSQLConnection outra;
    outra.Params = gConexao->Params;
    outra.Open();
    const TTransactionDesc venda { .TransactionID = 77 };
    outra.StartTransaction(venda);
    outra.ExecuteDirect(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, CFOP, CANCELADO, "
                                       "ID_ABASTECIMENTO) values (900, 2, 10, '5656', 'N', %1)")
                            .arg(id));
    outra.ExecuteDirect(
        QStringLiteral("update ABASTECIMENTOS set STATUS_ABASTEC = 4 where ID = %1 and STATUS_ABASTEC in (1, 3)")
            .arg(id));
    std::thread confirma([&outra, &venda] {
        QThread::msleep(400);
        outra.Commit(venda);
    });
    Escolhe(id);
    FDialogos.Expect(mtWarning, QStringLiteral("Este abastecimento não está mais disponível para venda!"));
    const bool ok = Dm()->InsereItemCupom(20, 0, 0, false);
    confirma.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(Itens(1), 0);
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from pedido_itens where id_abastecimento = %1").arg(id)), 1);
    EXPECT_EQ(Valor(QStringLiteral("select abastecimento from pedido where id = 1")).toString(), "N");
    EXPECT_EQ(Situacao(id).left(2), "4|");
}

// Another terminal holds the dispensing's row and does not let it go: the item waits a bounded
// time and counts it as taken, storing nothing. Once the row is free the same dispensing is sold.
TEST_F(ItemPosto, ADispensingHeldElsewhereEndsTheItemInTimeWithNothingStored)
{
    const int id = Abastece(20, 1020);
    Pedido(1, 321);
    {
        TLinhaPresa presa(gConexao->Params.Database,
            QStringLiteral("update ABASTECIMENTOS set STATUS_ABASTEC = STATUS_ABASTEC where ID = %1").arg(id));
        Escolhe(id);
        FDialogos.Expect(mtWarning, QStringLiteral("Este abastecimento não está mais disponível para venda!"));
        EXPECT_FALSE(Dm()->InsereItemCupom(20, 0, 0, false));
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Itens(1), 0);
        EXPECT_EQ(Valor(QStringLiteral("select abastecimento from pedido where id = 1")).toString(), "N");
    }
    EXPECT_EQ(Situacao(id), "1|0");
    Escolhe(id);
    ASSERT_TRUE(Dm()->InsereItemCupom(20, 0, 0, false));
    EXPECT_EQ(Itens(1), 1);
    EXPECT_EQ(Situacao(id), "4|321");
}

TEST_F(ItemPosto, StatusRefusedByTheDatabaseLeavesNoItem)
{
    const int id = Abastece(20, 1020);
    Executa(QStringLiteral("create exception E_TESTE_ITEMPOSTO 'recusado'"));
    Executa(QStringLiteral("create trigger T_TESTE_ITEMPOSTO for abastecimentos before update as begin "
                           "if (new.status_abastec = 4) then exception E_TESTE_ITEMPOSTO; end"));
    Pedido(1, 321);
    Escolhe(id);
    const bool ok = Dm()->InsereItemCupom(20, 0, 0, false);
    Executa(QStringLiteral("drop trigger T_TESTE_ITEMPOSTO"));
    Executa(QStringLiteral("drop exception E_TESTE_ITEMPOSTO"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(gAbastecimento.ID, 0);
    EXPECT_EQ(Itens(1), 0);
    EXPECT_EQ(Dm()->CdsPedidoItens->RecordCount(), 0);
    EXPECT_EQ(Situacao(id), "1|0");
    EXPECT_EQ(Valor(QStringLiteral("select abastecimento from pedido where id = 1")).toString(), "N");
}

// F6 gives back only the cancelled item's dispensing, F5 every one of the order, each with the
// cancellation's own save.
TEST_F(ItemPosto, CancellationsGiveBackTheirDispensings)
{
    const int primeiro = Abastece(20, 1020);
    const int segundo = Abastece(10, 1030);
    Pedido(1, 321);
    for (int id : { primeiro, segundo }) {
        Escolhe(id);
        ASSERT_TRUE(Dm()->InsereItemCupom(DmPosto->CdsAbastecimentosLITROS->AsFloat(), 0, 0, false));
    }
    ASSERT_EQ(Dm()->AbastecimentosDoPedido(1, 0), (QList<int> { primeiro, segundo }));

    ASSERT_TRUE(CancelaItem(1, 2));
    EXPECT_EQ(Situacao(primeiro), "4|321");
    EXPECT_EQ(Situacao(segundo), "1|0");
    EXPECT_TRUE(Assinado(segundo));
    // The dispensing screen offers it again while the order stays open; the other stays sold.
    DmPosto->Dados_Abastecimentos1(0, 0);
    EXPECT_TRUE(DmPosto->CdsAbastecimentos1->Locate(QStringLiteral("ID"), segundo));
    EXPECT_FALSE(DmPosto->CdsAbastecimentos1->Locate(QStringLiteral("ID"), primeiro));

    ASSERT_TRUE(CancelaPedido(1));
    EXPECT_EQ(Situacao(primeiro), "1|0");
    EXPECT_EQ(Situacao(segundo), "1|0");
    EXPECT_EQ(Valor(QStringLiteral("select cancelado from pedido where id = 1")).toString(), "S");
}

// An NFC-e cancellation recorded gives back the note's dispensings in its own transaction; one the
// authority's answer cannot cancel (the note not authorised) gives back nothing.
TEST_F(ItemPosto, NFCeCancellationGivesBackItsDispensings)
{
    const QString chave = QStringLiteral("35261212345678000195650010000000011000000070");
    struct Caso {
        const char* statusNota;
        bool cancela;
        const char* situacao;
    };
    const Caso casos[] = { { "100", true, "1|0" }, { "217", false, "4|0" } };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.statusNota);
        Executa(QStringLiteral("delete from PEDIDO_ITENS"));
        Executa(QStringLiteral("delete from PEDIDO"));
        const int primeiro = Abastece(20, 1020 + 30 * (c.cancela ? 0 : 1));
        const int segundo = Abastece(10, 1030 + 30 * (c.cancela ? 0 : 1));
        Pedido(1, 0);
        for (int id : { primeiro, segundo }) {
            Escolhe(id);
            ASSERT_TRUE(Dm()->InsereItemCupom(DmPosto->CdsAbastecimentosLITROS->AsFloat(), 0, 0, false));
        }
        Executa(QStringLiteral("update PEDIDO set CHAVE_NFE = '%1', STATUS_NFE = '%2' where ID = 1")
                    .arg(chave, QLatin1String(c.statusNota)));
        EXPECT_EQ(Dm()->Grava_CancelamentoNFCe(chave, QStringLiteral("135"), 5), c.cancela);
        for (int id : { primeiro, segundo }) {
            EXPECT_EQ(Situacao(id), QLatin1String(c.situacao)) << id;
            EXPECT_TRUE(Assinado(id)) << id;
        }
    }
}

// F6 gave the dispensing back and another sale sold it: cancelling the first sale afterwards (F5,
// the SAT's or an NFC-e cancellation alike) leaves it sold on the second.
TEST_F(ItemPosto, DispensingSoldAgainAfterItsItemWasCancelledStaysSold)
{
    const int id = Abastece(20, 1020);
    Pedido(1, 321);
    Escolhe(id);
    ASSERT_TRUE(Dm()->InsereItemCupom(20, 0, 0, false));
    ASSERT_TRUE(CancelaItem(1, 1));
    ASSERT_EQ(Situacao(id), "1|0");

    Pedido(2, 654);
    Escolhe(id);
    ASSERT_TRUE(Dm()->InsereItemCupom(20, 0, 0, false));
    ASSERT_EQ(Situacao(id), "4|654");

    ASSERT_TRUE(CancelaPedido(1));
    EXPECT_EQ(Situacao(id), "4|654");
    EXPECT_EQ(Valor(QStringLiteral("select cancelado from pedido where id = 1")).toString(), "S");

    // The second sale's own cancellation gives it back.
    ASSERT_TRUE(CancelaPedido(2));
    EXPECT_EQ(Situacao(id), "1|0");
}

// A save that fails gives nothing back.
TEST_F(ItemPosto, FailedCancellationKeepsTheDispensingsSold)
{
    const int id = Abastece(20, 1020);
    Pedido(1, 321);
    Escolhe(id);
    ASSERT_TRUE(Dm()->InsereItemCupom(20, 0, 0, false));
    Executa(QStringLiteral("create exception E_TESTE_CANCPOSTO 'recusado'"));
    Executa(QStringLiteral("create trigger T_TESTE_CANCPOSTO for pedido before update as begin "
                           "if (new.cancelado = 'S') then exception E_TESTE_CANCPOSTO; end"));
    TDmPelgrum* dm = Dm();
    dm->CdsPedidos->Edit();
    dm->CdsPedidosCANCELADO->SetAsString(QStringLiteral("S"));
    FDialogos.ExpectKind(mtCustom);
    const bool ok = GravaRetornandoAbastecimentos(dm->CdsPedidos, dm->AbastecimentosDoPedido(1, 0));
    Executa(QStringLiteral("drop trigger T_TESTE_CANCPOSTO"));
    Executa(QStringLiteral("drop exception E_TESTE_CANCPOSTO"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(Situacao(id), "4|321");
}

} // namespace
