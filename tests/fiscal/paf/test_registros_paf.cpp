// The PAF-ECF register file over a small shop, against lines written by hand from the layouts.
#include "fiscal/paf/RegistrosPAFLeitura.h"
#include "tests/fiscal/paf/RegistrosPAFTeste.h"

#include <QDir>

namespace {

// Fixture for the whole-file tests. Gera writes the register file and hands back its lines,
// DoRegistro picks one register out of them, and the static builders spell out the lines expected
// from the fixture's rows. The builders write each field by hand at its full width, so one wrong
// width shifts all that follows it.
class RegistrosPAF : public RegistrosPAFTeste {
protected:
    // The default period covers the fixture's sales, so a test passes dates only when the period
    // itself is under test.
    QList<QByteArray> Gera(TDateTime inicio = EncodeDate(2026, 12, 1), TDateTime fim = EncodeDate(2026, 12, 10))
    {
        // The check is not fatal: when the writer returns false the failure is recorded and the
        // lines are still read, so the caller compares whatever is there.
        EXPECT_TRUE(Dm()->RegistrosECF(Arquivo(), inicio, fim, false));
        return Linhas(Arquivo());
    }
    // Keeps the order of the file, so an index into the result is the place of a row within its
    // register. Callers mostly read it with value(i), which gives an empty array for a missing
    // line: the comparison then fails instead of running off the list.
    static QList<QByteArray> DoRegistro(const QList<QByteArray>& linhas, const QByteArray& registro)
    {
        QList<QByteArray> r;
        for (const QByteArray& l : linhas)
            if (l.startsWith(registro))
                r << l;
        return r;
    }

    static QByteArray U1()
    {
        return QByteArray("U1") + kCnpj + P("110042490114", 14) + P("12345", 14) + P("MERCADO TIVENCO LTDA", 50);
    }
    // The position in this list matters: other tests address the products by it, 0 being the
    // product with key 1 and so on. The price is in cents over twelve digits (25,90 gives
    // 000000002590), and a tax letter without a rate still carries four zeros.
    static QList<QByteArray> P2()
    {
        const QByteArray c = QByteArray("P2") + kCnpj;
        return {
            c + P("7891000000011", 14) + P("ARROZ 5KG", 50) + P("UN", 6) + "TT" + "T1800" + "000000002590",
            c + P("7891000000028", 14) + P("FEIJAO", 50) + P("KG", 6) + "TT" + "T0700" + "000000000850",
            c + P("7891000000035", 14) + P("VINHO TINTO", 50) + P("UN", 6) + "TT" + "T1250" + "000000004990",
            c + P("7891000000042", 14) + P("REFRIGERANTE", 50) + P("UN", 6) + "TT" + "F0000" + "000000000600",
            c + P("7891000000059", 14) + P("LEITE", 50) + P("LT", 6) + "TT" + "I0000" + "000000000499",
            c + P("7891000000066", 14) + P("GASOLINA COMUM", 50) + P("LT", 6) + "TT" + "N0000" + "000000000589",
        };
    }
    // Same products in the same order as P2. The sign takes a character of its own ahead of nine
    // digits, so a negative stock is a minus followed by the plain amount, not a negative number
    // padded with zeros.
    static QList<QByteArray> E2()
    {
        const QByteArray c = QByteArray("E2") + kCnpj;
        return {
            c + P("7891000000011", 14) + P("ARROZ 5KG", 50) + P("UN", 6) + "+000010000",
            c + P("7891000000028", 14) + P("FEIJAO", 50) + P("KG", 6) + "+000000000", // zero has no minus
            c + P("7891000000035", 14) + P("VINHO TINTO", 50) + P("UN", 6) + "-000005000",
            c + P("7891000000042", 14) + P("REFRIGERANTE", 50) + P("UN", 6) + "+000002500",
            c + P("7891000000059", 14) + P("LEITE", 50) + P("LT", 6) + "+000012000", // the day's stock row
            c + P("7891000000066", 14) + P("GASOLINA COMUM", 50) + P("LT", 6) + "+001000000",
        };
    }
    // The date and time at the end are those of the recorded stock position, not of the file's
    // period; the empty-period test relies on this by expecting the same line for November.
    static QByteArray E3()
    {
        return "E3" + S1() + "A" + P("ECF-IF", 7) + P("BEMATECH", 20) + Mod() + "20261210" + "083000";
    }
    // One line for each of the two terminals, the same from the company's number onwards. The
    // second has no date and time of its own, and these stay blank (8 and 6 characters) instead of
    // becoming zeros.
    static QList<QByteArray> R01()
    {
        // The two dates of the period stand side by side here. The empty-period test swaps them as
        // one run of sixteen digits, so they must stay adjacent.
        const QByteArray resto = QByteArray(kCnpj) + P("110042490114", 14) + "98765432000110" + Z(14) + "00000000005555"
            + P("SOFTHOUSE SISTEMAS LTDA", 40) + P("TIVENCO", 40) + P("1.0", 10) + "ABCDEF0123456789ABCDEF0123456789"
            + "20261201" + "20261210" + "0206";
        return {
            "R01" + S1() + "A" + P("ECF-IF", 7) + P("BEMATECH", 20) + Mod() + P("01.00.02", 10) + "20250301" + "102030"
                + "001" + resto,
            "R01" + S2() + " " + P("ECF-IF", 7) + P("BEMATECH", 20) + Mod() + P("01.00.02", 10) + B(8) + B(6) + "002"
                + resto,
        };
    }
};

// Compares the complete file, so it also fixes the order of the registers: U1, A2, P2, E2, E3, the
// D, B, C and S lines, then R01 to R07. A register added to the writer, or moved, has to be added
// or moved here too.
TEST_F(RegistrosPAF, GoldenFileOfAFuelStationAndRestaurant)
{
    const QList<QByteArray> linhas = Gera();
    // D2 has the printer's fields right after this prefix: serial 20, letter 1, type 7, brand 20,
    // so the model starts at 2 + 14 + 48 = 64, the offset used by the tests on changed rows.
    const QByteArray d2dav = QByteArray("D2") + kCnpj;
    const QByteArray d3 = "D3";
    const QByteArray emp = kCnpj;
    QList<QByteArray> esperado;
    esperado << U1();
    esperado << QByteArray("A2") + "20261205" + P("DINHEIRO", 25) + "1" + "000000015000";
    esperado << QByteArray("A2") + "20261205" + P("CARTAO CREDITO", 25) + "1" + "000000008050";
    esperado << P2() << E2() << E3();
    // Pre-sales: printed with COO 12, and never printed.
    esperado << d2dav + S1() + " " + P("ECF-IF", 7) + P("BEMATECH", 20) + Mod() + "000000000" + "0000000123" + "   "
            + "20261202" + P("PEDIDO", 30) + "00003150" + "000000012" + "001" + P("JOSE DA SILVA", 40)
            + "00012345678909";
    // A pre-sale without a coupon has no printer: the 68 blanks replace serial 20, letter 1, type
    // 7, brand 20 and model 20. Its number, date and total are still written.
    esperado << d2dav + B(68) + "000000000" + "0000000124" + "   " + "20261203" + P("PEDIDO", 30) + "00000850"
            + "000000000" + "000" + B(40) + Z(14);
    // The closing digits 32 tell how many decimals the line uses: three in the quantity (0001000
    // is 1) and two in the unit price (00002590 is 25,90).
    esperado << d3 + "0000000000123" + "20261202" + "001" + P("7891000000011", 14) + P("ARROZ 5KG", 100) + "0001000"
            + "UN " + "00002590" + "00000000" + "00000000" + "00000000002590" + "T1800" + "N" + "32";
    // The discount is taken off the item: 6,00 - 0,40 = 5,60. With the 25,90 above it this makes
    // the 31,50 that the D2 line of the same pre-sale shows.
    esperado << d3 + "0000000000123" + "20261202" + "002" + P("7891000000042", 14) + P("REFRIGERANTE", 100) + "0001000"
            + "UN " + "00000600" + "00000040" + "00000000" + "00000000000560" + "F0000" + "N" + "32";
    // All the pre-sales' D2 lines come first and then all their D3 lines; the NFC-e adds its own
    // D2 and D3 after them, so D2 lines are not in one block.
    esperado << d3 + "0000000000124" + "20261203" + "001" + P("7891000000028", 14) + P("FEIJAO", 100) + "0001000"
            + "KG " + "00000850" + "00000000" + "00000000" + "00000000000850" + "T0700" + "N" + "32";
    // The NFC-e.
    esperado << d2dav + B(68) + "000000000" + P("000345", 13) + "20261204" + P("DANFE NFC-e", 30) + "00000499" + Z(12)
            + B(40) + Z(14);
    // The same number is written in two ways: as text followed by blanks in D2 (000345), and as a
    // number filled with zeros to thirteen digits in D3.
    esperado << d3 + "0000000000345" + "20261204" + "001" + P("7891000000059", 14) + P("LEITE", 100) + "0001000" + "LT "
            + "00000499" + "00000000" + "00000000" + "00000000000499" + "I0000" + "N" + "32";
    // Fuel station: the CR LF typed into the reason are blanks; the dispensing of 23:10 on the last
    // day is inside the period.
    esperado << "B2" + emp + "1  " + "01 " + "20261206" + "153000" + P("TROCA DA PLACA  ELETRONICA", 50)
            + "11222333000181" + "12345678909" + P("L123", 15) + P("L456", 15) + "000000001000500" + "000000001000500";
    // A pending dispensing has no document: serial, date and time are blank while the two numbers
    // are zeros. The litres agree with the two totaliser readings: 1234567 - 1214567 = 20000.
    esperado << "C2" + emp + P("6", 15) + "01 " + "01 " + "01 " + P("GASOLINA COMUM", 20) + "20261210" + "231000"
            + "000000001214567" + "000000001234567" + P("PENDENTE", 10) + B(20) + B(8) + B(6) + "000000000" + "000000"
            + "0000020000";
    // The line of the 9th follows the one of the 10th, so C2 is not sorted by date. The readings
    // again give the litres: 1254567 - 1244067 = 10500.
    esperado << "C2" + emp + P("6", 15) + "01 " + "01 " + "01 " + P("GASOLINA COMUM", 20) + "20261209" + "175500"
            + "000000001244067" + "000000001254567" + P("EMITIDO CF", 10) + S1() + "20261209" + "180000" + "000000055"
            + "000000" + "0000010500";
    // Restaurant: the serial comes from the terminal's record, the printer being off.
    esperado << "S2" + emp + "20261208" + "200000" + "0000000000007" + "0000000004550" + B(9) + B(20);
    // With a coupon the line ends in its number and the serial; the table above, without one, has
    // blanks in both fields, not zeros.
    esperado << "S2" + emp + "20261209" + "211500" + "0000000000012" + "0000000001200" + "000000033" + S1();
    esperado << "S3" + emp + "20261208" + "200000" + "0000000000007" + P("7891000000011", 14) + P("ARROZ 5KG", 100)
            + "0001500" + "UN " + "00002590" + "32";
    // 2,000 x 6,00 = 12,00, the total in the S2 line of the same table.
    esperado << "S3" + emp + "20261209" + "211500" + "0000000000012" + P("7891000000042", 14) + P("REFRIGERANTE", 100)
            + "0002000" + "UN " + "00000600" + "32";
    esperado << R01();
    // Reductions: 001's with its totalisers, 002's without any gives no R03.
    esperado << "R02" + S1() + "A" + Mod() + "01" + "000005" + "000000060" + "000001" + "20261209" + "20261210"
            + "001005" + "00000000015025" + "N";
    // The serial, letter and model of each line belong to the terminal whose reduction it is, so
    // the second terminal's line has a blank letter.
    esperado << "R02" + S2() + " " + Mod() + "01" + "000003" + "000000070" + "000001" + "20261209" + "20261210"
            + "001006" + "00000000009000" + "N";
    // The totaliser's code takes seven characters, filled with blanks on the right, and its value
    // thirteen digits in cents: 20,25 gives 0000000002025.
    const QByteArray r03 = "R03" + S1() + "A" + Mod() + "01" + "000005";
    esperado << r03 + "01T1800" + "0000000010000" << r03 + "F02    " + "0000000002025"
             << r03 + "Can-T  " + "0000000000500" << r03 + "DT     " + "0000000000150";
    // Coupons: discount and surcharge; the placeholder customer; then the manual invoices.
    esperado << "R04" + S1() + "A" + Mod() + "01" + "000000040" + "000000050" + "20261210" + "00000000003000"
            + "0000000000100" + "V" + "0000000000050" + "V" + "00000000002950" + "N" + Z(13) + "D" + P("MARIA", 40)
            + "00012345678909";
    // A cancelled coupon keeps its amounts, 40,00 here, and only the letter S marks it. Missing
    // discount and surcharge are zeros followed by a blank in place of the V.
    esperado << "R04" + S2() + " " + Mod() + "01" + "000000041" + "000000050" + "20261209" + "00000000004000" + Z(13)
            + " " + Z(13) + " " + "00000000004000" + "S" + Z(13) + " " + B(40) + Z(14);
    // A manual invoice has no printer, so 41 blanks stand for serial 20, letter 1 and model 20,
    // and the user is 00. Its number goes in the first of the two nine-digit fields and the second
    // is zero. The total is that of its items below: 10,00 + 20,00 + 30,00.
    esperado << "R04" + B(41) + "00" + "000000101" + Z(9) + "20261207" + "00000000006000" + Z(13) + " " + Z(13) + " "
            + "00000000006000" + "S" + Z(13) + " " + P("CLIENTE NOTA", 40) + "98765432000110";
    esperado << "R04" + B(41) + "00" + "000000102" + Z(9) + "20261207" + "00000000000500" + Z(13) + " " + Z(13) + " "
            + "00000000000500" + "S" + Z(13) + " " + P("CLIENTE NOTA", 40) + "98765432000110";
    // The fields that end every R05 line of this test. The last two digits are the decimals of
    // quantity and unit price, as in D3.
    const QByteArray fim = Z(7) + Z(13) + Z(13) + "TT32";
    // R05 has the coupon's two numbers the other way round from R04: 50 then 40 here, 40 then 50
    // there. Tests that look a coupon up by its number therefore use offset 46 in R05 and 55 in
    // R04.
    const QByteArray r05a = "R05" + S1() + "A" + Mod() + "01" + "000000050" + "000000040";
    esperado << r05a + "001" + P("7891000000011", 14) + P("ARROZ 5KG", 100) + "0001000" + "UN " + "00002590" + Z(8)
            + Z(8) + "00000000002590" + "04T1800" + "N" + fim;
    esperado << r05a + "002" + P("7891000000042", 14) + P("REFRIGERANTE", 100) + "0001000" + "UN " + "00000600" + Z(8)
            + Z(8) + "00000000000600" + "F02    " + "N" + fim;
    esperado << r05a + "003" + P("7891000000035", 14) + P("VINHO TINTO", 100) + "0001000" + "UN " + "00004990" + Z(8)
            + Z(8) + "00000000004990" + "00T1250" + "N" + fim;
    // A cancelled item loses the code of its tax and gets Can-T, though it still counts as a line:
    // the next coupon's item is I05, not I04.
    esperado << r05a + "004" + P("7891000000028", 14) + P("FEIJAO", 100) + "0001000" + "KG " + "00000850" + Z(8) + Z(8)
            + "00000000000850" + "Can-T  " + "S" + fim;
    // The coupon is cancelled but its item says N: the letter here is the item's own cancellation,
    // while the coupon's is in R04.
    esperado << "R05" + S2() + " " + Mod() + "01" + "000000050" + "000000041" + "001" + P("7891000000059", 14)
            + P("LEITE", 100) + "0008000" + "LT " + "00000500" + Z(8) + Z(8) + "00000000004000" + "I05    " + "N" + fim;
    // The invoice's number takes the second of the two numbers and the first is zero, the reverse
    // of its R04 line because R05 swaps the pair.
    const QByteArray r05m = "R05" + B(41) + "00" + Z(9);
    // Items of a manual invoice carry the product's key (1, 4, 5, 2) in the code field where
    // coupon items carry the bar code.
    esperado << r05m + "000000101" + "001" + P("1", 14) + P("ARROZ 5KG", 100) + "0001000" + "UN " + "00001000" + Z(8)
            + Z(8) + "00000000001000" + "04T1800" + "N" + fim;
    esperado << r05m + "000000101" + "002" + P("4", 14) + P("REFRIGERANTE", 100) + "0002000" + "UN " + "00001000" + Z(8)
            + Z(8) + "00000000002000" + "F07    " + "N" + fim;
    esperado << r05m + "000000101" + "003" + P("5", 14) + P("LEITE", 100) + "0003000" + "LT " + "00001000" + Z(8) + Z(8)
            + "00000000003000" + "I08    " + "N" + fim;
    esperado << r05m + "000000102" + "001" + P("2", 14) + P("FEIJAO", 100) + "0001000" + "KG " + "00000500" + Z(8)
            + Z(8) + "00000000000500" + "01T0700" + "N" + fim;
    // Documents: no RV; CN without GRG; 002's report with 002's serial though 001's coupon has its COO.
    esperado << "R06" + S1() + "A" + Mod() + "01" + "000000051" + "000003" + "000002" + "0000" + "RG" + "20261209"
            + "190000";
    esperado << "R06" + S2() + " " + Mod() + "01" + "000000052" + "000004" + "000000" + "0001" + "CN" + "20261209"
            + "193000";
    esperado << "R06" + S2() + " " + Mod() + "01" + "000000050" + "000005" + "000003" + "0000" + "RG" + "20261210"
            + "200000";
    esperado << "R07" + S1() + "A" + Mod() + "01" + "000000050" + "000000040" + "000000" + P("DINHEIRO", 15)
            + "0000000002950" + "N" + Z(13);
    // When the sale was cancelled the payment's amount is repeated in the last field after the S;
    // otherwise that field is zeros, as in the line above.
    esperado << "R07" + S2() + " " + Mod() + "01" + "000000050" + "000000041" + "000000" + P("DINHEIRO", 15)
            + "0000000004000" + "S" + "0000000004000";

    // Fatal on purpose: the loop below indexes both lists by the expected size and would run past
    // the end of a shorter file. Comparing line by line then names the line that differs.
    ASSERT_EQ(linhas.size(), esperado.size());
    for (int i = 0; i < esperado.size(); ++i)
        EXPECT_EQ(linhas[i].toStdString(), esperado[i].toStdString()) << "line " << i + 1;
}

// Both switches are turned off together, so this shows that the four registers disappear, not
// which switch rules which of them.
TEST_F(RegistrosPAF, WithoutTheSwitchesNoFuelOrRestaurantRegisters)
{
    Dm()->PAFECF->gPosto = false;
    Dm()->PAFECF->gRestaurante = false;
    const QList<QByteArray> linhas = Gera();
    for (const char* r : { "B2", "C2", "S2", "S3" })
        EXPECT_TRUE(DoRegistro(linhas, r).isEmpty()) << r;
    // Guards against passing on an empty file: the registers that do not depend on the switches
    // must still be there.
    EXPECT_EQ(DoRegistro(linhas, "R01").size(), 2);
}

TEST_F(RegistrosPAF, EmptyPeriodGivesU1ProductsE3AndOneR01PerTerminal)
{
    // November has no movement in the fixture. Comparing the full list shows that no A2, D or R02
    // to R07 line slips in, and that products, stock and terminals are written whatever the
    // period.
    const QList<QByteArray> linhas = Gera(EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    QList<QByteArray> esperado;
    esperado << U1() << P2() << E2() << E3();
    // Taken by value because replace changes the array in place. Only the period differs from the
    // December lines.
    for (QByteArray l : R01())
        esperado << l.replace("2026120120261210", "2026110120261130");
    EXPECT_EQ(linhas, esperado);
}

// A fresh database: no day's stock taken and no stock position recorded. Each product's stock is
// its record's (the stock row without a day's stock holds none), and its position is dated by the
// file's period (no 1899 of an empty date).
TEST_F(RegistrosPAF, StockOfAFreshDatabaseIsTheProductsDatedByThePeriod)
{
    // No where clause: every stock row loses its day's figure, leaving the product's own record as
    // the only source.
    Executa("update ESTOQUE set ESTOQUE_DIA = null");
    Executa("update DADOS_TECNICOS set DATA_ESTOQUE = null, HORA_ESTOQUE = null");
    // The rows were changed after they were signed. Without signing them again the checks would
    // fail and the fields would come out filled with question marks, hiding what is tested.
    AssinaTudo();
    // The expected date is the last day of the period, not the first, so each case has a distinct
    // end.
    const struct {
        TDateTime inicio, fim;
        QByteArray data;
    } periodos[] = {
        { EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 10), "20261210" },
        { EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30), "20261130" },
    };
    for (const auto& p : periodos) {
        SCOPED_TRACE(p.data.toStdString());
        const QList<QByteArray> linhas = Gera(p.inicio, p.fim);
        // Only the fifth product changes: it was the one whose figure came from the day's stock.
        // The other lines must be the same as with that stock taken.
        QList<QByteArray> e2 = E2();
        e2[4] = QByteArray("E2") + kCnpj + P("7891000000059", 14) + P("LEITE", 50) + P("LT", 6) + "+000100000";
        EXPECT_EQ(DoRegistro(linhas, "E2"), e2);
        // Without a recorded position the time is zeros, while the date falls back on the period.
        EXPECT_EQ(DoRegistro(linhas, "E3"),
            QList<QByteArray> { "E3" + S1() + "A" + P("ECF-IF", 7) + P("BEMATECH", 20) + Mod() + p.data + "000000" });
    }
}

TEST_F(RegistrosPAF, FileSignedWithTheEADPassesTheOpensslCheck)
{
    // The file has to be written first, since the signing works on the file left at Arquivo().
    Gera();
    EXPECT_TRUE(AssinaEConfere(Arquivo()));
}

// A row changed behind the program's back fills its field with "?".
TEST_F(RegistrosPAF, TamperedRowsFillTheirFieldWithQuestionMarks)
{
    // AssinaTudo is left out on purpose: these updates leave the stored checks as they were, so
    // each changed row no longer matches its own. Nearly every update hits a single row, which
    // lets the tests below confirm that a neighbouring row is untouched.
    Executa("update PRODUTOS set PRECO_VENDA = 1 where ID = 1");
    Executa("update PEDIDO set VALOR_TOTAL = 1 where ID = 10");
    Executa("update PEDIDO_ITENS set QUANTIDADE = 2 where ID = 100");
    Executa("update PEDIDO_ITENS set QUANTIDADE = 2 where ID = 200");
    Executa("update REGISTRO60M set VENDA_BRUTA = 1 where ID = 1");
    Executa("update REGISTRO60A set TOTALIZADOR = 1 where ID = 2");
    Executa("update CONTROLEDOCECF set GNF = 9 where ID = 2");
    Executa("update PEDIDO_FORMAPAG set VALOR = 1 where ID = 1");
    Executa("update ABASTECIMENTOS set LITROS = 1 where ID = 1");
    Executa("update PAF_REGISTRO_A2 set VALOR = 1 where ID = 1");
    Executa("update DADOS_TECNICOS set VERSAO = '9.9'");
    const QList<QByteArray> linhas = Gera();
    // The value stays readable and only the blanks after it turn into question marks: 13
    // characters of model and 7 marks make the 20 of the field.
    const QByteArray modeloQ = "MP-4200 TH FI???????";
    EXPECT_EQ(DoRegistro(linhas, "A2").value(0).mid(10, 25), "DINHEIRO?????????????????");
    EXPECT_EQ(DoRegistro(linhas, "A2").value(1).mid(10, 25), P("CARTAO CREDITO", 25));
    EXPECT_EQ(DoRegistro(linhas, "P2").value(0).mid(80, 6), "UN????");
    // Price and stock lines of a product both depend on the check of its one row, so the changed
    // price marks E2 as well, though E2 shows no price.
    EXPECT_EQ(DoRegistro(linhas, "E2").value(0).mid(80, 6), "UN????");
    EXPECT_EQ(DoRegistro(linhas, "P2").value(1).mid(80, 6), "KG    ");
    EXPECT_EQ(DoRegistro(linhas, "D2").value(0).mid(64, 20), modeloQ);
    // The item's description starts at 2 + 13 + 8 + 3 + 14 = 40; its 9 characters and 91 marks
    // fill the 100.
    EXPECT_EQ(DoRegistro(linhas, "D3").value(0).mid(40, 100), "ARROZ 5KG" + QByteArray(91, '?'));
    // The marks stop one short: the description uses 19 of the 20 characters and the last one
    // stays blank, as FieldCases shows for a long name.
    EXPECT_EQ(DoRegistro(linhas, "C2").value(0).mid(40, 20), "GASOLINA COMUM????? ");
    EXPECT_EQ(DoRegistro(linhas, "C2").value(1).mid(40, 20), P("GASOLINA COMUM", 20));
    // The technical data is shared by the terminals, so one changed row there marks both R01
    // lines.
    EXPECT_EQ(DoRegistro(linhas, "R01").value(0).mid(51, 20), modeloQ);
    EXPECT_EQ(DoRegistro(linhas, "R01").value(1).mid(51, 20), modeloQ);
    // In R02 to R07 the model starts at 3 + 20 + 1 = 24, after the register, the serial and the
    // letter.
    for (const char* r : { "R02", "R05" })
        EXPECT_EQ(DoRegistro(linhas, r).value(0).mid(24, 20), modeloQ) << r;
    EXPECT_EQ(DoRegistro(linhas, "R03").value(1).mid(24, 20), modeloQ);
    EXPECT_EQ(DoRegistro(linhas, "R03").value(0).mid(24, 20), Mod()); // the other rows stay intact
    EXPECT_EQ(DoRegistro(linhas, "R06").value(0).mid(24, 20), modeloQ);
    EXPECT_EQ(DoRegistro(linhas, "R07").value(0).mid(24, 20), modeloQ);
    EXPECT_EQ(DoRegistro(linhas, "R04").value(0).mid(24, 20), Mod()); // the coupon itself is intact
}

// A sale claimed by a terminal, or holding a key in flight, after it was signed is still the row
// that was signed: R04 and D2 keep their printer's model; a signed byte changed fills it with "?".
TEST_F(RegistrosPAF, WhatTheTableKeepsBesideTheSignedColumnsLeavesTheChecksAlone)
{
    // Changes every order and does not sign again. If either column were part of the signed
    // content, all the models checked below would be filled with marks.
    Executa(
        "update PEDIDO set CAIXA_RESERVA = '002', CHAVE_NFE_ENVIO = '35261200000000000000650010000000201000000200'");
    QList<QByteArray> linhas = Gera();
    // value(i) on a missing line would only show an empty field, so the count is settled first.
    // The first two lines are coupons; the other two are manual invoices, whose model is blank
    // anyway.
    ASSERT_EQ(DoRegistro(linhas, "R04").size(), 4);
    for (int i : { 0, 1 })
        EXPECT_EQ(DoRegistro(linhas, "R04").value(i).mid(24, 20), Mod()) << i;
    EXPECT_EQ(DoRegistro(linhas, "D2").value(0).mid(64, 20), Mod());

    // One letter changed in each name is enough to fail the check, and the second coupon, left
    // alone, must still pass.
    Executa("update PEDIDO set CLIENTE = 'MARIB' where ID = 20");
    Executa("update PEDIDO set CLIENTE = 'JOSE DA SILVB' where ID = 10");
    linhas = Gera();
    EXPECT_EQ(DoRegistro(linhas, "R04").value(0).mid(24, 20), "MP-4200 TH FI???????");
    EXPECT_EQ(DoRegistro(linhas, "R04").value(1).mid(24, 20), Mod());
    EXPECT_EQ(DoRegistro(linhas, "D2").value(0).mid(64, 20), "MP-4200 TH FI???????");
}

// The check on the row already read and the check by a query of its own agree.
TEST_F(RegistrosPAF, RowCheckOnTheReadRowAgreesWithTheQuery)
{
    TDmPelgrum* dm = Dm();
    // An item, a totaliser and a payment are spoiled so that the comparison below meets rows that
    // fail as well as rows that pass.
    Executa("update PEDIDO_ITENS set VALOR = 3 where ID = 201");
    Executa("update REGISTRO60A set ALIQUOTA_TRIB = 'I' where ID = 3");
    Executa("update PEDIDO_FORMAPAG set TROCO = 1 where ID = 2");
    // Row by row, and with one check kept over every row of the dataset as the writers do.
    auto confere = [&](TDataSet* ds, int tipo, const char* pai, const char* filho) {
        // Counts the rows compared: an empty dataset would otherwise agree with everything.
        int vistos = 0;
        // Built once before the loop and asked about each row as the dataset moves, which is where
        // state left over from an earlier row would show. RegistroIntegro is called afresh each
        // time for contrast.
        registros_paf::TVerificaLinhas verifica(dm, ds, tipo);
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // Kinds with a parent and a child are checked by both keys; the others pass 0 as the
            // second. The kind must be the one that belongs to the dataset given.
            const int id = ds->FieldByName(pai)->AsInteger();
            const int id1 = filho ? ds->FieldByName(filho)->AsInteger() : 0;
            const bool porConsulta = dm->VerificaMD5Registro(tipo, id, id1);
            EXPECT_EQ(dm->RegistroIntegro(ds, tipo, id, id1), porConsulta)
                << "kind " << tipo << " id " << id << "/" << id1;
            EXPECT_EQ(verifica.Integra(id, id1), porConsulta) << "kind " << tipo << " id " << id << "/" << id1;
            ++vistos;
        }
        EXPECT_GT(vistos, 0) << "kind " << tipo;
    };
    // Each dataset is loaded just before its comparison, and its filter has to let the spoiled row
    // through: reduction 1 holds totaliser 3, and order 21 holds payment 2.
    dm->Dados_PedidoItens(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 10), "", 0, false);
    confere(dm->CdsPedidoItens, 1, "IDPEDIDO", "ID");
    dm->Dados_Pedido(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 10), "", 0, false);
    confere(dm->CdsPedidos, 0, "ID", nullptr);
    dm->Dados_60M(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 10), "", 0);
    confere(dm->Cds60M, 5, "ID", nullptr);
    dm->Dados_60A(1);
    confere(dm->Cds60A, 6, "ID_REG60M", "ID");
    dm->Dados_DocECF(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 10), "");
    confere(dm->CdsControleDoc, 7, "ID", nullptr);
    dm->Dados_PedidoFP(21, false);
    confere(dm->CdsPedidoFP, 8, "IDPEDIDO", "ID");
    DmProdutos->Dados_Produto2(0, 0, false);
    confere(DmProdutos->CdsProdutos2, 3, "ID", nullptr);
    // The clean rows pass and the tampered ones fail.
    EXPECT_TRUE(dm->VerificaMD5Registro(1, 20, 200));
    EXPECT_TRUE(dm->VerificaMD5Registro(6, 1, 2));
    EXPECT_TRUE(dm->VerificaMD5Registro(8, 20, 1));
    EXPECT_FALSE(dm->VerificaMD5Registro(1, 20, 201));
    EXPECT_FALSE(dm->VerificaMD5Registro(6, 1, 3));
    EXPECT_FALSE(dm->VerificaMD5Registro(8, 21, 2));
}

TEST_F(RegistrosPAF, ACodeTheLayoutLacksStopsTheFileWithoutLeavingOne)
{
    // Each case names the table or register that the message must mention. The large amount is
    // 123456789012345 in cents, fifteen digits against the fourteen of the R02 field.
    const struct {
        const char* sql;
        const char* trecho;
    } casos[] = {
        { "update PRODUTOS set TRIBUTACAO = 7 where ID = 3", "PRODUTOS" },
        { "update ABASTECIMENTOS set STATUS_ABASTEC = 9 where ID = 2", "ABASTECIMENTOS" },
        { "update REGISTRO60M set VENDA_BRUTA = 1234567890123.45 where ID = 2", "R02" },
        { "update REGISTRO60A set ALIQUOTA_TRIB = 'XYZ' where ID = 4", "REGISTRO60A" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.sql);
        // The four columns are put back before each case so that only one bad value is present at
        // a time; otherwise an earlier case would stop the file and hide the later one.
        Executa("update PRODUTOS set TRIBUTACAO = 2 where ID = 3");
        Executa("update ABASTECIMENTOS set STATUS_ABASTEC = 4 where ID = 2");
        Executa("update REGISTRO60M set VENDA_BRUTA = 90 where ID = 2");
        Executa("update REGISTRO60A set ALIQUOTA_TRIB = 'DESC' where ID = 4");
        Executa(QLatin1String(c.sql));
        // Another kind of exception is not caught here and fails the test, so the type is checked
        // along with the message.
        try {
            Dm()->RegistrosECF(Arquivo(), EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 10), false);
            ADD_FAILURE() << "no exception";
        } catch (const EArquivoFiscal& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.trecho))) << e.Message().toStdString();
        }
        // Covers the whole folder, not just the target name, so a partly written text file under
        // another name is noticed too.
        EXPECT_TRUE(QDir(FPasta.path()).entryList({ "*.TXT", "*.txt" }, QDir::Files).isEmpty());
    }
    // The columns are reset only at the start of a round, so the last bad code is still in the
    // table. The message has to give both that code and the key of its row.
    try {
        Dm()->RegistrosECF(Arquivo(), EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 10), false);
    } catch (const EArquivoFiscal& e) {
        EXPECT_TRUE(e.Message().contains("XYZ")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("4")) << e.Message().toStdString();
    }
}

} // namespace

namespace {

// Service totalisers of a reduction read from a SPED file are written with the codes of the
// PAF-ECF table of partial totalisers.
TEST_F(RegistrosPAF, ServiceTotalisersKeepTheTablesCodes)
{
    // Key, code and value of each added totaliser. The keys continue after the fixture's rows, and
    // the codes vary in length to show both a full one (01S0500) and ones that need blanks.
    const char* totais[][3] = { { "5", "01S0500", "7.5" }, { "6", "FS1", "1" }, { "7", "IS1", "2" },
        { "8", "NS1", "3" }, { "9", "Can-S", "0.5" }, { "10", "DS", "0.25" }, { "11", "AS", "0.1" } };
    // They join reduction 1 of the first terminal, so their lines share the serial and counter of
    // the R03 lines already there.
    for (const auto& t : totais)
        Executa(QStringLiteral("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR, CAIXA, SERIAECF, "
                               "CONTADOR_REDUCAO) values (%1, 1, '%2', %3, '001', 'BE0101SN000000000001', 5)")
                    .arg(QLatin1String(t[0]), QLatin1String(t[1]), QLatin1String(t[2])));
    // The new rows need their checks before the file is made, or the model in their lines would be
    // filled with marks.
    AssinaTudo();
    const QByteArray r03 = "R03" + S1() + "A" + Mod() + "01" + "000005";
    const QList<QByteArray> esperado = {
        r03 + "01T1800" + "0000000010000",
        r03 + "F02    " + "0000000002025",
        r03 + "Can-T  " + "0000000000500",
        r03 + "DT     " + "0000000000150",
        r03 + "01S0500" + "0000000000750",
        r03 + "FS1    " + "0000000000100",
        r03 + "IS1    " + "0000000000200",
        r03 + "NS1    " + "0000000000300",
        r03 + "Can-S  " + "0000000000050",
        r03 + "DS     " + "0000000000025",
        r03 + "AS     " + "0000000000010",
    };
    EXPECT_EQ(DoRegistro(Gera(), "R03"), esperado);
}

// One changed value each, and the field it gives in its line.
TEST_F(RegistrosPAF, FieldCases)
{
    // Sixty characters against a field of fifty: ten must be dropped.
    const QByteArray sessenta = QByteArray("ABCDEFGHIJ").repeated(6);
    // Only a window of one line is compared, but it often runs into the next field, so text that
    // overflowed would show. Changes add up from case to case, since nothing is put back. The
    // accented letters come out as one byte each, and the letter without such a byte as "?". That
    // literal is split because the C and A after \xDA would otherwise be read as hex digits.
    const struct {
        QString sql;
        const char* registro;
        int linha, inicio;
        QByteArray esperado;
    } casos[] = {
        { "update PRODUTOS set DESCRICAO = '" + sessenta + "' where ID = 1", "P2", 0, 30,
            sessenta.left(50) + "UN    " },
        { "update PEDIDO set CLIENTE = '" + QByteArray("0123456789").repeated(4) + "ABCDE' where ID = 10", "D2", 0, 164,
            QByteArray("0123456789").repeated(4) + "00012345678909" },
        { "update ABASTECIMENTOS set DESCRICAO = 'GASOLINA ADITIVADA PREMIUM' where ID = 1", "C2", 0, 40,
            "GASOLINA ADITIVADA " + QByteArray(" ") },
        // An NF-e number above six digits: its last six.
        { "update ABASTECIMENTOS set STATUS_ABASTEC = 3, NOTAFISCAL_NUM = '1000123' where ID = 1", "C2", 0, 104,
            P("EMITIDO NF", 10) + B(34) + "000000000" + "000123" },
        { "update PLACAS_ABASTEC set MOTIVO = '" + QByteArray("0123456789").repeated(5) + "' where ID = 1", "B2", 0, 36,
            QByteArray("0123456789").repeated(4) + "012345678" + " " },
        { QString::fromUtf8("update PRODUTOS set DESCRICAO = 'AÇÚCAR ő' where ID = 2"), "P2", 1, 30,
            P("A\xC7\xDA"
              "CAR ?",
                50) },
        { "update PEDIDO_ITENS set DESCRICAO = 'ARROZ' || ascii_char(10) || 'TIPO 1' where ID = 100", "D3", 0, 40,
            P("ARROZ TIPO 1", 100) },
        { "update PEDIDO set CNPJCPF = '123.456.789-09', CLIENTE = 'MARIA' where ID = 20", "R04", 0, 143,
            P("MARIA", 40) + "00012345678909" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.sql.toStdString());
        Executa(c.sql);
        AssinaTudo(); // changed through the program: no "?" filling
        // The index counts within the register, so a case depends on where its row falls in the
        // file, not on its key alone.
        const QByteArray linha = DoRegistro(Gera(), c.registro).value(c.linha);
        EXPECT_EQ(linha.mid(c.inicio, c.esperado.size()).toStdString(), c.esperado.toStdString())
            << linha.toStdString();
    }
}

// The running counter of R05 past 99 keeps the code seven characters long.
TEST_F(RegistrosPAF, HundredthItemCode)
{
    for (int i = 5; i <= 100; ++i)
        Item(QStringLiteral("%1, 20, %2, 4, 'REFRIGERANTE', '7891000000042', 1, 6, 0, 0, 6, 'N'")
                 .arg(1000 + i)
                 .arg(i)
                 .toLatin1()
                 .constData());
    const QList<QByteArray> r05 = DoRegistro(Gera(), "R05");
    ASSERT_GE(r05.size(), 100);
    // The code starts at 229, after the item's total. F, two digits and four blanks make seven
    // characters; the next line has three digits and gives up one blank.
    EXPECT_EQ(r05[98].mid(229, 7), "F99    ");
    EXPECT_EQ(r05[99].mid(229, 7), "F100   ");
    // Equal lengths show that the longer number did not push the fields after it.
    EXPECT_EQ(r05[99].size(), r05[98].size());
}

} // namespace

namespace {

// Coupons, their items and payments follow the order number, not the order the rows were stored in.
TEST_F(RegistrosPAF, CouponsFollowTheirOrderNumber)
{
    // Stored with a higher key than the fixture's coupon but with a lower order number, so sorting
    // by key or by insertion would put it last.
    Pedido("25, '15', '2026-12-10 11:00:00', '2026-12-10 11:00:00', 'S', 'N', 'N', '2D', null, 6, 0, 0, 6, 49, 39, "
           "null, 'BE0101SN000000000001', 'CONSUMIDOR', '11111111111', '001'");
    Item("250, 25, 1, 4, 'REFRIGERANTE', '7891000000042', 1, 6, 0, 0, 6, 'N'");
    Executa("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, VALOR, TROCO, TIPO_DOCUMENTO, DESCRICAO) values (5, 25, 6, 0, "
            "0, 'DINHEIRO')");
    AssinaTudo();
    const QList<QByteArray> linhas = Gera();
    // Gives the nine-digit number found at the offset in each line of the first terminal, in file
    // order. The other terminal is left out because it has a coupon 50 of its own.
    auto coos = [&linhas](const QByteArray& registro, int inicio) {
        QList<QByteArray> r;
        for (const QByteArray& l : DoRegistro(linhas, registro))
            if (l.mid(3, 20) == S1())
                r << l.mid(inicio, 9);
        return r;
    };
    EXPECT_EQ(coos("R04", 55), (QList<QByteArray> { "000000049", "000000050" }));
    // Four of the entries are the items of coupon 50: the lines of a coupon stay together and are
    // not mixed with those of another.
    EXPECT_EQ(coos("R05", 46), (QList<QByteArray> { "000000049", "000000050", "000000050", "000000050", "000000050" }));
    EXPECT_EQ(coos("R07", 46), (QList<QByteArray> { "000000049", "000000050" }));
}

// Three coupons of one terminal, stored out of their order numbers: a cancelled one with two
// payments, an identified one with change and an untyped payment, and the fixture's; each
// terminal's coupons, items and payments line for line.
TEST_F(RegistrosPAF, SeveralCouponsWithTheirItemsAndPayments)
{
    // Stored first but numbered 17, while the next one is 16, so the file must turn the two round:
    // coupon 48, then 49, then the fixture's 50.
    Pedido("26, '17', '2026-12-10 08:30:00', '2026-12-10 08:30:00', 'S', 'N', 'N', '2D', null, 17.5, 0, 0, 17.5, "
           "49, 39, null, 'BE0101SN000000000001', 'JOAO', '987.654.321-00', '001'");
    Pedido("27, '16', '2026-12-10 08:00:00', '2026-12-10 08:00:00', 'S', 'S', 'N', '2D', null, 12, 0, 0, 12, 48, 38, "
           "null, 'BE0101SN000000000001', 'CONSUMIDOR', '11111111111', '001'");
    Item("261, 26, 1, 4, 'REFRIGERANTE', '7891000000042', 2, 6, 0, 0, 12, 'N'");
    Item("262, 26, 2, 3, 'VINHO TINTO', '7891000000035', 1, 5.5, 0, 0, 5.5, 'S'");
    Item("270, 27, 1, 5, 'LEITE', '7891000000059', 2, 6, 0, 0, 12, 'N'");
    // The change is taken off the payment that gave it: 20,00 - 3,50 = 16,50, which with the 1,00
    // without a type makes the 17,50 of the coupon.
    for (const char* f : { "7, 27, 10, 0, 0, 'DINHEIRO'", "8, 27, 2, 0, 2, 'CARTAO'", "9, 26, 20, 3.5, 0, 'DINHEIRO'",
             "10, 26, 1, 0, null, 'VALE'" })
        Executa(QStringLiteral("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, VALOR, TROCO, TIPO_DOCUMENTO, DESCRICAO) "
                               "values (%1)")
                    .arg(QLatin1String(f)));
    AssinaTudo();
    // Sets the ascending order of payments, where an empty type comes first. That is why the 1,00
    // precedes the cash in coupon 49 although it was stored after it.
    Dm()->PAFECF->sTipoTef = 0;
    QList<QByteArray> linhas;
    // Gera's list is held by the loop while it filters; the first terminal's coupons, items and
    // payments are kept in file order, so the order between registers is checked as well.
    for (const QByteArray& l : Gera())
        if ((l.startsWith("R04") || l.startsWith("R05") || l.startsWith("R07")) && l.mid(3, 20) == S1())
            linhas << l;

    const QByteArray r04 = "R04" + S1() + "A" + Mod() + "01";
    const QByteArray r05 = "R05" + S1() + "A" + Mod() + "01";
    const QByteArray r07 = "R07" + S1() + "A" + Mod() + "01";
    const QByteArray fim = Z(7) + Z(13) + Z(13) + "TT32";
    const QList<QByteArray> esperado {
        r04 + "000000038" + "000000048" + "20261210" + "00000000001200" + Z(13) + " " + Z(13) + " " + "00000000001200"
            + "S" + Z(13) + " " + B(40) + Z(14),
        r04 + "000000039" + "000000049" + "20261210" + "00000000001750" + Z(13) + " " + Z(13) + " " + "00000000001750"
            + "N" + Z(13) + " " + P("JOAO", 40) + "00098765432100",
        r04 + "000000040" + "000000050" + "20261210" + "00000000003000" + "0000000000100" + "V" + "0000000000050" + "V"
            + "00000000002950" + "N" + Z(13) + "D" + P("MARIA", 40) + "00012345678909",
        r05 + "000000048" + "000000038" + "001" + P("7891000000059", 14) + P("LEITE", 100) + "0002000" + "LT "
            + "00000600" + Z(8) + Z(8) + "00000000001200" + "I01    " + "N" + fim,
        r05 + "000000049" + "000000039" + "001" + P("7891000000042", 14) + P("REFRIGERANTE", 100) + "0002000" + "UN "
            + "00000600" + Z(8) + Z(8) + "00000000001200" + "F02    " + "N" + fim,
        r05 + "000000049" + "000000039" + "002" + P("7891000000035", 14) + P("VINHO TINTO", 100) + "0001000" + "UN "
            + "00000550" + Z(8) + Z(8) + "00000000000550" + "Can-T  " + "S" + fim,
        r05 + "000000050" + "000000040" + "001" + P("7891000000011", 14) + P("ARROZ 5KG", 100) + "0001000" + "UN "
            + "00002590" + Z(8) + Z(8) + "00000000002590" + "04T1800" + "N" + fim,
        r05 + "000000050" + "000000040" + "002" + P("7891000000042", 14) + P("REFRIGERANTE", 100) + "0001000" + "UN "
            + "00000600" + Z(8) + Z(8) + "00000000000600" + "F05    " + "N" + fim,
        r05 + "000000050" + "000000040" + "003" + P("7891000000035", 14) + P("VINHO TINTO", 100) + "0001000" + "UN "
            + "00004990" + Z(8) + Z(8) + "00000000004990" + "00T1250" + "N" + fim,
        r05 + "000000050" + "000000040" + "004" + P("7891000000028", 14) + P("FEIJAO", 100) + "0001000" + "KG "
            + "00000850" + Z(8) + Z(8) + "00000000000850" + "Can-T  " + "S" + fim,
        r07 + "000000048" + "000000038" + "000000" + P("DINHEIRO", 15) + "0000000001000" + "S" + "0000000001000",
        r07 + "000000048" + "000000038" + "000000" + P("CARTAO", 15) + "0000000000200" + "S" + "0000000000200",
        r07 + "000000049" + "000000039" + "000000" + P("VALE", 15) + "0000000000100" + "N" + Z(13),
        r07 + "000000049" + "000000039" + "000000" + P("DINHEIRO", 15) + "0000000001650" + "N" + Z(13),
        r07 + "000000050" + "000000040" + "000000" + P("DINHEIRO", 15) + "0000000002950" + "N" + Z(13),
    };
    ASSERT_EQ(linhas.size(), esperado.size());
    for (int i = 0; i < esperado.size(); ++i)
        EXPECT_EQ(linhas[i].toStdString(), esperado[i].toStdString()) << "line " << i + 1;
}

// A coupon of a weighed item and a dispensing with its discount, 0,50 off the coupon: R04 holds the
// coupon's subtotal, discount and total as charged; R05 each item's value cut to the cent as the
// till charged it (0,333 x 9,99 = 3,32667: 3,32; 10,345 x 5,899 - 1,00 = 60,025155: 60,02), the
// dispensing's unit price with its three decimals, said so at the line's end.
TEST_F(RegistrosPAF, ItemsAsChargedAndADispensingsThreeDecimalPrice)
{
    // The subtotal is the sum of the cut values: 3,32 + 60,02 = 63,34, and less 0,50 it is 62,84.
    // Rounding would give 3,33 + 60,03 = 63,36 and no longer agree with the coupon.
    Pedido("28, '18', '2026-12-10 09:00:00', '2026-12-10 09:00:00', 'S', 'N', 'N', '2D', null, 63.34, 0.5, 0, 62.84, "
           "60, 45, null, 'BE0101SN000000000001', 'CONSUMIDOR', '11111111111', '001'");
    // The item's value is stored with all its decimals; the cut to the cent has to happen when the
    // line is written.
    Item("281, 28, 1, 2, 'FEIJAO', '7891000000028', 0.333, 9.99, 0, 0, 3.32667, 'N'");
    Item("282, 28, 2, 6, 'GASOLINA COMUM', '7891000000066', 10.345, 5.899, 1, 0, 60.025155, 'N'");
    // The link to a dispensing is what sets this item apart from an ordinary one: its price is
    // written as 5,899 with 33 at the end, where the other has 9,99 and 32. It must be set before
    // the rows are signed.
    Executa("update PEDIDO_ITENS set ID_ABASTECIMENTO = 2 where ID = 282");
    AssinaTudo();
    QList<QByteArray> linhas;
    // Coupon number 60 is looked for at 55 in R04 and at 46 in R05, the two registers having their
    // numbers in opposite order.
    for (const QByteArray& l : Gera())
        if ((l.startsWith("R04") && l.mid(55, 9) == "000000060")
            || (l.startsWith("R05") && l.mid(46, 9) == "000000060"))
            linhas << l;
    // The totaliser's code depends on the lines before it: left out.
    const auto semCodigo = [](QByteArray l) { return l.startsWith("R05") ? l.replace(229, 7, "???????") : l; };
    const QByteArray r04 = "R04" + S1() + "A" + Mod() + "01";
    const QByteArray r05 = "R05" + S1() + "A" + Mod() + "01";
    // The dispensing's own 1,00 is in its R05 line, while the 0,50 off the coupon is only in R04
    // and is not shared out among the items.
    const QList<QByteArray> esperado {
        r04 + "000000045" + "000000060" + "20261210" + "00000000006334" + "0000000000050" + "V" + Z(13) + " "
            + "00000000006284" + "N" + Z(13) + "D" + B(40) + Z(14),
        r05 + "000000060" + "000000045" + "001" + P("7891000000028", 14) + P("FEIJAO", 100) + "0000333" + "KG "
            + "00000999" + Z(8) + Z(8) + "00000000000332" + "???????" + "N" + Z(7) + Z(13) + Z(13) + "TT32",
        r05 + "000000060" + "000000045" + "002" + P("7891000000066", 14) + P("GASOLINA COMUM", 100) + "0010345" + "LT "
            + "00005899" + "00000100" + Z(8) + "00000000006002" + "???????" + "N" + Z(7) + Z(13) + Z(13) + "TT33",
    };
    ASSERT_EQ(linhas.size(), esperado.size());
    for (int i = 0; i < esperado.size(); ++i)
        EXPECT_EQ(semCodigo(linhas[i]).toStdString(), esperado[i].toStdString()) << "line " << i + 1;
}

// A sale's payments in R07 follow the sale's own order: by document type (an empty type first
// when ascending, last when descending, as the data module reads them), then by key.
TEST_F(RegistrosPAF, PaymentsFollowTheDocumentType)
{
    // Two of the added payments have the same type, 2, so that their keys have to decide between
    // them, and one has none.
    Executa("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, VALOR, TROCO, TIPO_DOCUMENTO, DESCRICAO) values (3, 20, "
            "1, 0, 2, 'CARTAO')");
    Executa("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, VALOR, TROCO, TIPO_DOCUMENTO, DESCRICAO) values (4, 20, "
            "2, 0, null, 'VALE')");
    Executa("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, VALOR, TROCO, TIPO_DOCUMENTO, DESCRICAO) values (6, 20, "
            "3, 0, 2, 'CHEQUE')");
    AssinaTudo();
    // The setting reverses the types but not the keys: the payments with keys 3 and 6 keep that
    // order in both cases.
    const struct {
        int tef;
        QList<QByteArray> formas;
    } casos[] = {
        { 0, { P("VALE", 15), P("DINHEIRO", 15), P("CARTAO", 15), P("CHEQUE", 15) } },
        { 1, { P("CARTAO", 15), P("CHEQUE", 15), P("DINHEIRO", 15), P("VALE", 15) } },
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.tef);
        Dm()->PAFECF->sTipoTef = caso.tef;
        QList<QByteArray> formas;
        // The payment's name is at 70, after the two coupon numbers and a six-digit field that
        // start at 46.
        for (const QByteArray& l : DoRegistro(Gera(), "R07"))
            if (l.mid(3, 20) == S1())
                formas << l.mid(70, 15);
        EXPECT_EQ(formas, caso.formas);
    }
}

} // namespace
