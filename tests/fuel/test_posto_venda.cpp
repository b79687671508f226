// The dispensings' statuses through the sale and the note, and the dispensing a note item stands
// for.

#include "tests/fuel/EstacaoTeste.h"

namespace {

// Drives the fuel module against the test database and reads the outcome back with SQL. A
// dispensing is registered first and its id kept, then an order and its items are inserted by
// hand, so that the item's last column ties the two together. The tests then sell, issue, cancel
// or generate dispensings and compare the stored row, the stock and the meters. The helpers always
// write to order 1, so each test calls Pedido once.
class VendaPosto : public EstacaoTeste {
protected:
    // Order 1, note "123", delivered 10 December 2026 at 14:00:00.
    void Pedido()
    {
        Executa(QStringLiteral("insert into PEDIDO (ID, CANCELADO, NUMERO_DOC, DATA_ENTREGA, HORA_ENTREGA) values "
                               "(1, 'N', '123', '2026-12-10', '2026-12-10 14:00:00')"));
    }
    void Item(int id, int produto, const char* cfop, double quantidade, int bico, int abastecimento)
    {
        // %1 appears twice, so id serves as both the row's ID and its NUM_ITEM. A bico or
        // abastecimento of 0 stands for an item with no nozzle or dispensing.
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, NUM_ITEM, IDPRODUTO, CFOP, QUANTIDADE, VALOR, "
                               "ID_BICO, ID_ABASTECIMENTO) values (%1, 1, %1, %2, '%3', %4, 6.19, %5, %6)")
                    .arg(id)
                    .arg(produto)
                    .arg(QLatin1String(cfop))
                    .arg(quantidade)
                    .arg(bico)
                    .arg(abastecimento));
    }
    // Highest id in the table, so it must be read right after the registration it is meant to
    // identify.
    int Ultimo() { return Inteiro(QStringLiteral("select max(id) from abastecimentos")); }
    QString Linha(int id)
    {
        // One null operand makes the whole concatenation null, hence the coalesce on each column
        // that may be empty. A row sold on coupon 55 without a note reads "4|55||2026-12-10".
        return Valor(QStringLiteral("select status_abastec || '|' || coalesce(coo_cupom, 0) || '|' || "
                                    "coalesce(notafiscal_num, '') || '|' || coalesce(cast(cast(data_emissao as date) "
                                    "as varchar(10)), '') from abastecimentos where id = %1")
                         .arg(id))
            .toString();
    }
};

TEST_F(VendaPosto, StatusesThroughTheSaleAndTheNoteEachRowSignedAgain)
{
    DmPosto->RegistraAbastecimentos(
        QStringLiteral("02"), QString(), QString(), 2020, 20, 5.899, 117.98, false, false, QString());
    const int id = Ultimo();
    Pedido();
    // The link to id is what lets the calls that receive only order 1 reach this dispensing.
    Item(1, 11, "5656", 20, 2, id);

    struct Passo {
        const char* caso;
        std::function<void()> faz;
        const char* linha;
    } passos[] = {
        { "sold on coupon 55",
            [&] {
                DmPosto->AlteraStatusAbastecimento(
                    id, 4, 55, QString(), EncodeDate(2026, 12, 10), EncodeTime(14, 0, 0, 0));
            },
            "4|55||2026-12-10" },
        { "sale cancelled", [&] { DmPosto->RetornaStatusAbastecCupom(1); }, "1|0||2026-12-10" },
        { "issued on the order's note", [&] { Dm()->VerificaAlteraStatusAbastecimento(1, false); },
            "3|0|123|2026-12-10" },
        { "note cancelled", [&] { Dm()->VerificaAlteraStatusAbastecimento(1, true); }, "1|0||2026-12-10" },
        { "calibration", [&] { DmPosto->AlteraStatusAbastecimento(id, 2, 0, QString(), 0, 0); }, "2|0||2026-12-10" },
        { "unknown id", [&] { DmPosto->AlteraStatusAbastecimento(id + 50, 4, 9, QStringLiteral("9"), 0, 0); },
            "2|0||2026-12-10" },
    };
    // The steps share one row and depend on their order: the cancelled sale must clear the 55 left
    // by the first step, while the emission date stays through to the end.
    for (const Passo& p : passos) {
        p.faz();
        EXPECT_EQ(Linha(id), QLatin1String(p.linha)) << p.caso;
        // A status written without renewing the row's signature would pass the comparison above
        // and fail here.
        EXPECT_TRUE(Dm()->VerificaMD5Registro(9, id, 0)) << p.caso;
    }
    // The unknown id must not have inserted a row either.
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from abastecimentos")), 1);
}

TEST_F(VendaPosto, CancellingAnOrderWithoutDispensingsChangesNothing)
{
    DmPosto->RegistraAbastecimentos(
        QStringLiteral("01"), QString(), QString(), 1010, 10, 6.19, 61.9, false, false, QString());
    const int id = Ultimo();
    DmPosto->AlteraStatusAbastecimento(id, 4, 7, QString(), 0, 0);
    Pedido();
    Item(1, 10, "5656", 1, 0, 0);
    DmPosto->RetornaStatusAbastecCupom(1);
    Dm()->VerificaAlteraStatusAbastecimento(1, true);
    // Still sold on coupon 7: the order's item has dispensing 0, so neither cancellation may touch
    // this row. The date passed as 0 reads back empty.
    EXPECT_EQ(Linha(id), QStringLiteral("4|7||"));
}

// Tank 21 feeds nozzles "01" and "03"; "01" last read 1010 from the pump.
TEST_F(VendaPosto, NoteItemMakesOneDispensingAndThePumpsNextOneStaysContinuous)
{
    DmPosto->RegistraAbastecimentos(
        QStringLiteral("01"), QString(), QString(), 1010, 10, 6.19, 61.9, false, false, QString());
    const int antes = Ultimo();
    Pedido();
    Item(1, 10, "5929", 15, 0, 0);
    // Neither a sold item nor a diesel one makes a dispensing.
    Item(2, 10, "5656", 3, 0, 0);
    Dm()->VerificaGeraAbsProdCombustivel(1, QStringLiteral("77"));

    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from abastecimentos where id > %1").arg(antes)), 1);
    const int nota = Ultimo();
    // The meter continues from the nozzle's last one, 1010 + 15 = 1025, and the note number is the
    // "77" passed in, not the order's own "123".
    EXPECT_EQ(Valor(QStringLiteral("select num_bico || '|' || encerrante || '|' || litros || '|' || status_abastec "
                                   "|| '|' || automatico || '|' || notafiscal_num from abastecimentos where id = %1")
                        .arg(nota))
                  .toString(),
        QStringLiteral("01|1025.000|15.000|3|S|77"));
    EXPECT_TRUE(Dm()->VerificaMD5Registro(9, nota, 0));
    EXPECT_EQ(Estoque(10), std::make_pair(975.0, 975.0));
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("select encerrante from bicos_abastec where id = 1")), 1025);

    // The pump's meter stays where the pump left it: its next dispensing, 1010 to 1030, is continuous.
    EXPECT_DOUBLE_EQ(Dm()->PAFECF->RetornaUltimoEncerranteBico(QStringLiteral("01")), 1010);
    QString mensagem;
    // 1030 - 20 = 1010 matches the pump's last reading; measured against the note's 1025 it would
    // be 15 litres off.
    EXPECT_FALSE(DmPosto->VerificaDescontinuidadeEncerrante(
        QStringLiteral("01"), 1030, 20, EncodeDate(2026, 12, 10), false, mensagem))
        << mensagem.toStdString();
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from bico_perdas")), 0);
}

TEST_F(VendaPosto, FuelItemsOfTheOrderCounted)
{
    Executa(QStringLiteral("insert into PRODUTOS (ID, DESCRICAO, COMBUSTIVEL) values (12, 'ADITIVO', 'N')"));
    Pedido();
    Item(1, 10, "5656", 1, 1, 0);
    Item(2, 12, "5102", 1, 0, 0);
    Item(3, 11, "5656", 1, 2, 0);
    // Items 1 and 3 count; item 2 is product 12, marked 'N' as fuel. Order 2 does not exist and
    // gives 0.
    EXPECT_EQ(Dm()->PAFECF->RetornaTotalAbastcimentoCupom(1), 2);
    EXPECT_EQ(Dm()->PAFECF->RetornaTotalAbastcimentoCupom(2), 0);
    // The checks above are EXPECTs, so this removal runs even when one of them fails.
    Executa(QStringLiteral("delete from PRODUTOS where ID = 12"));
}

} // namespace
