// The Sintegra file of "Vendas do Período" from a hand-made month: the stored procedures, the
// fillers and the component together, every line compared with one written from the layout.

#include "app/uModulosDados.h"
#include "core/uDmAuxiliar.h"
#include "core/uDmFsc.h"
#include "platform/comp/FscEAD.h"
#include "platform/comp/FscSintegra.h"
#include "platform/sys/LinhaFixa.h"
#include "tests/catalog/CatalogoTeste.h"
#include "tests/support/EadTeste.h"

#include <QFile>

namespace {

// Twenty characters, the width the serial takes in every 60M, 60A, 60D and 60I line: with the
// eight digits of the date it fills places 3 to 30, counted from 0. The same literal is typed
// again in the REGISTRO60M rows of SetUp, in Cupom's default and in several tests, so a new value
// must go into all of them.
const QByteArray kSerie = "BE0101SN000000000001";

// Fixture for both writers. SetUp records one November 2026 whose rows each test may extend;
// because the rows have fixed ids, a test that adds coupons, items, reductions or totalisers has
// to pick ids SetUp does not use. The helpers below insert rows, read the written file back and
// build the lines expected for the 3rd.
class Sintegra : public CatalogoTeste {
protected:
    // SintegraTexto inherits this, so both groups of tests run on the same database name and each
    // test has to cope with what the one before it left there.
    QString Banco() override { return BancoProprio(QStringLiteral("sintegra.fdb")); }

    // The steps depend on each other: the module must be installed before DmFsc->FscEAD1 can be
    // reached, and the key must have its path before the callback reads it. After that come the
    // rows, the company, contacts and products before the orders, purchases and reductions that
    // refer to them by id.
    void SetUp() override
    {
        CatalogoTeste::SetUp();
        FFsc.Instala(CriaDmFsc());
        FChave = FPasta.filePath(QStringLiteral("chave_ead.pem"));
        TFscEAD::GeraChavePrivada(FChave);
        // The component asks for the key through this callback, and reading the file at that
        // moment keeps signing and checking on the same key, since ConfereEAD is given the same
        // path. If the file cannot be opened, pem stays as the caller passed it. The lambda holds
        // the fixture's this, which is why TearDown lets the module go while the fixture still
        // exists.
        DmFsc->FscEAD1->OnGetChavePrivada = [this](QByteArray& pem) {
            QFile f(FChave);
            if (f.open(QIODevice::ReadOnly))
                pem = f.readAll();
        };
        // These tables are filled with fixed ids and compared line by line, so rows left from an
        // earlier test would appear as extra lines. PEDIDO and PEDIDO_ITENS are missing from the
        // list because TearDown empties them.
        for (const char* t : { "REGISTRO60A", "REGISTRO60M", "REGISTRO61", "COMPRAS", "COMPRAS_ITENS" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        // The CNPJ, state registration and CEP are stored with punctuation, while the expected
        // lines hold digits only: '12.345.678/0001-95' becomes 12345678000195. The state is GO
        // although the supplier's is SP, so a 50 line shows whether its state came from the
        // contact or from the company.
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG, CIDADE, UF, TELEFONE, ENDERECO, "
                "NUMERO, BAIRRO, CEP, CONTATO) values (1, 'PANIFICACAO SAO JOAO', '12.345.678/0001-95', "
                "'110.042.490.114', 'SAO PAULO', 'GO', '1133334444', 'RUA DAS FLORES', '120', 'CENTRO', "
                "'01001-000', 'MARIA')");
        // A customer without a state and a supplier of SP.
        Executa("insert into CONTATO (ID, NOME, CNPJ_CPF, INSC_RG, UF_END, ATIVO) values (1, 'CLIENTE', "
                "'98.765.432/0001-10', 'ISENTO', '', 'S')");
        // Unlike the customer, this contact has a state, and the purchase's 50 line must keep it:
        // SP there, not the company's GO.
        Executa("insert into CONTATO (ID, NOME, CNPJ_CPF, INSC_RG, UF_END, ATIVO) values (2, 'FORNECEDOR', "
                "'11.222.333/0001-81', 'ISENTO', 'SP', 'S')");
        // The rice, taxed at a rate: TRIBUTACAO 2 with 18 gives "1800" in the lines. PRECO_COMPRA
        // 5 matters to the stock test, where 10 units are valued at 50.
        Executa("insert into PRODUTOS (ID, EAN13, DESCRICAO, UNIDADE, TRIBUTACAO, ALIQUOTA_ICMS, PRECO_COMPRA, "
                "ATIVO) values (1, '7891000000011', 'ARROZ 5KG', 'UN', 2, 18, 5, 'T')");
        // The beans, TRIBUTACAO 0, are expected as "I   " with a base of zero. Their code in the
        // lines is the product id, "2" padded to 14 places, which sorts before the codes beginning
        // with 789.
        Executa("insert into PRODUTOS (ID, EAN13, DESCRICAO, UNIDADE, TRIBUTACAO, ALIQUOTA_ICMS, PRECO_COMPRA, "
                "ATIVO) values (2, '', 'FEIJAO', 'KG', 0, 0, 3, 'T')");
        // The wine, at 12 %. SetUp sells it nowhere except in a cancelled item, so its code in a
        // plain month would mean that a cancelled row got through. Later tests sell it to bring in
        // a second rate.
        Executa("insert into PRODUTOS (ID, EAN13, DESCRICAO, UNIDADE, TRIBUTACAO, ALIQUOTA_ICMS, PRECO_COMPRA, "
                "ATIVO) values (3, '7891000000035', 'VINHO', 'UN', 2, 12, 20, 'T')");
        // Of these four rows just the first may become a 74 record: the others have zero, a
        // negative quantity, and company 2 instead of 1. The 99 would be easy to spot if the
        // company were not filtered.
        Estoque(1, 1, 1, 10);
        Estoque(2, 1, 2, 0);
        Estoque(3, 1, 3, -2);
        Estoque(4, 2, 1, 99); // another company's

        // The company's NF-e of the 5th and a cancelled one of another month.
        Executa("insert into PEDIDO (ID, DATA_PEDIDO, MODELO, NUMERO_DOC, CHAVE_NFE, IDCLIENTE, CANCELADO, "
                "IDEMPRESA, COO) values (1, '2026-11-05 10:00:00', '55', '123', "
                "'35261112345678000195550010000001231000000010', 1, 'N', 1, 0)");
        // Two at 10.00 make 20.00, and 18 % of that is the 3.60 stored here. The 50 and 54 lines
        // are expected to repeat these figures: quantity 2.000 as 2000 and the amounts in cents,
        // 2000 and 360.
        Executa("insert into PEDIDO_ITENS (ID, IDPEDIDO, NUM_ITEM, IDPRODUTO, QUANTIDADE, VALOR, DESCONTO, "
                "VALOR_TOTAL, CFOP, CST, ALIQ_ICMS, BASE_ICMS, VALOR_ICMS, CANCELADO) values (1, 1, 1, 1, 2, 10, 0, "
                "20, '5102', '000', 18, 20, 3.6, 'N')");
        // Both its date, in December, and its 'S' keep this order out of the November file; no 50
        // line is expected for it.
        Executa("insert into PEDIDO (ID, DATA_PEDIDO, MODELO, NUMERO_DOC, IDCLIENTE, CANCELADO, IDEMPRESA, COO) "
                "values (2, '2026-12-01 10:00:00', '55', '124', 1, 'S', 1, 0)");
        // A purchase of the 6th; its item is the note's first whatever its row id.
        Executa("insert into COMPRAS (ID, NOTA, IDFORNECEDOR, DATA_EMISSAO, CANCELADO, IDEMPRESA, VALOR_TOTAL, "
                "ID_CLASSIFICACAO) "
                "values (1, '77', 2, '2026-11-06 00:00:00', 'N', 1, 50, 0)");
        // The high row id shows that the 54's item number does not come from it: 001 is expected,
        // not 1057. With CST 040 and no tax, the 50 line has the whole 50.00 in the fourth of its
        // five amounts and zero in the base and the ICMS.
        Executa("insert into COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, QUANTIDADE, VALOR, VALOR_TOTAL, CFOP, CST, "
                "ALIQ_ICMS, BASE_ICMS, VALOR_ICMS, CANCELADO) values (1057, 1, 2, 10, 5, 50, '1102', '040', 0, 0, 0, "
                "'N')");

        // Coupons of the 3rd: one sold (an item cancelled), one cancelled, a pre-sale never printed.
        Cupom(10, 101, "N");
        // 1 x 10.00 less 1.00 gives 9.00. With the next item's 9.00 it makes the 18 of the
        // reduction's VENDA_BRUTA and the two totalisers of 9 each, so the hand-made month agrees
        // with itself.
        Item(10, 10, 1, 1, 1, 10, 1, "N");
        // 2 x 4.50 = 9.00 of the exempt product: it counts in the 60D and 60R value, but leaves
        // base and ICMS at zero.
        Item(11, 10, 2, 2, 2, 4.5, 0, "N");
        // The coupon itself stands and one of its items is cancelled, so the item's own mark has
        // to be tested too. If it were not, the wine would add a 60D, a 60I and a 60R line.
        Item(12, 10, 3, 2, 1, 4.5, 0, "S");
        Cupom(11, 102, "S");
        // Here it is the other way round: the item is marked 'N' and its coupon is cancelled, so
        // the coupon's mark alone must keep these 5 units of rice out of the day and the month.
        Item(13, 11, 1, 1, 5, 10, 0, "N");
        // COO 0 stands for a sale that was not printed. Cupom stores it as confirmed all the same,
        // so in the tests built directly on this fixture it has to be left out by its COO.
        Cupom(12, 0, "N");
        // Seven units at 10.00 would turn the rice's 9.00 into 79.00 if the pre-sale were counted,
        // which makes such an error plain in the 60D and 60R lines.
        Item(14, 12, 1, 1, 7, 10, 0, "N");

        // Two reductions of the printer, the 3rd with two totalisers, the 4th without sales.
        Executa("insert into REGISTRO60M (ID, CAIXA, SERIAECF, CONTADOR_REDUCAO, CONTADOR_REINICIO, COO_INICIAL, "
                "COO_FINAL, DATA_MOVIMENTO, DATA_EMISSAO, VENDA_BRUTA, GRANDE_TOTAL, IDEMPRESA) values (1, '001', "
                "'BE0101SN000000000001', 5, 1, 101, 102, '2026-11-03', '2026-11-04', 18, 1000, 1)");
        // A reduction with zero sales separates the two writers: the component still gives it a
        // 60M with a zero amount, the text writer gives it nothing. A test that compares all the
        // 60 lines of both must therefore give this reduction some sales first.
        Executa("insert into REGISTRO60M (ID, CAIXA, SERIAECF, CONTADOR_REDUCAO, CONTADOR_REINICIO, COO_INICIAL, "
                "COO_FINAL, DATA_MOVIMENTO, DATA_EMISSAO, VENDA_BRUTA, GRANDE_TOTAL, IDEMPRESA) values (2, '001', "
                "'BE0101SN000000000001', 6, 1, 103, 103, '2026-11-04', '2026-11-05', 0, 1000, 1)");
        // ALIQUOTA_TRIB goes to the 60A as it is stored, padded to four places, and 9 becomes
        // 000000000900. Ids 1 and 2 are taken here, so tests that add totalisers start at 3.
        Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (1, 1, '1800', 9)");
        Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (2, 1, 'I', 9)");
        // A manual consumer invoice of the 8th.
        Executa("insert into REGISTRO61 (ID, DATA_EMISSAO, NUM_ORDEM, SERIE, IDPRODUTO, QUANTIDADE, VALOR, TOTAL, "
                "BASE_ICMS, ALIQ_ICMS, VALOR_ICMS, IDEMPRESA, CAIXA) values (1, '2026-11-08', '000015', 'D', 1, 3, "
                "10, 30, 30, 18, 5.4, 1, '001')");
    }

    // Undoes SetUp in the opposite direction: the items go before the orders they point to, then
    // the module, then the base fixture, whose database the deletes still need.
    void TearDown() override
    {
        // The orders name the customer: left behind, the next test of this database could not
        // delete its contacts.
        for (const char* t : { "PEDIDO_ITENS", "PEDIDO" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        // Has to come before the base TearDown and while the fixture is alive, because the
        // module's key callback refers to this object.
        FFsc.Libera();
        CatalogoTeste::TearDown();
    }

    // Records a coupon of company 1 at till 001, always confirmed. The coupon's own discount and
    // surcharge are not set here; a test that needs them updates PEDIDO afterwards. A coupon joins
    // a reduction by its day, its printer's serial and its COO, so these should match a
    // REGISTRO60M row.
    void Cupom(int id, int coo, const char* cancelado, const char* quando = "2026-11-03 10:00:00",
        const char* serie = "BE0101SN000000000001")
    {
        // The two numbers fill %1 and %2 because arg takes the lowest marker left; the three
        // strings then go together into %3, %4 and %5. The markers stand out of order in the SQL,
        // with the date, %4, coming before the COO, %2.
        Executa(QStringLiteral("insert into PEDIDO (ID, DATA_PEDIDO, COO, NUMSERIEECF, CANCELADO, CONFIRMADA, "
                               "IDEMPRESA, CAIXA) values (%1, '%4', %2, '%5', '%3', 'S', 1, '001')")
                    .arg(id)
                    .arg(coo)
                    .arg(QLatin1String(cancelado), QLatin1String(quando), QLatin1String(serie)));
    }
    // Records a reduction whose movement and issue dates are the same day, with a restart counter
    // of 1 and a grand total of 1100, expected as 0000000000110000. It adds no REGISTRO60A rows,
    // so without further inserts the reduction has no 60A line.
    void Reducao(int id, const char* serie, int crz, int cooInicial, int cooFinal, const char* dia, double venda)
    {
        // The day's marker %6 appears twice and a single arg fills both, so the next call, the
        // gross sales, lands on %7. Another argument put in the middle would shift all the markers
        // after it.
        Executa(QStringLiteral("insert into REGISTRO60M (ID, CAIXA, SERIAECF, CONTADOR_REDUCAO, CONTADOR_REINICIO, "
                               "COO_INICIAL, COO_FINAL, DATA_MOVIMENTO, DATA_EMISSAO, VENDA_BRUTA, GRANDE_TOTAL, "
                               "IDEMPRESA) values (%1, '001', '%2', %3, 1, %4, %5, '%6', '%6', %7, 1100, 1)")
                    .arg(id)
                    .arg(QLatin1String(serie))
                    .arg(crz)
                    .arg(cooInicial)
                    .arg(cooFinal)
                    .arg(QLatin1String(dia))
                    .arg(venda));
    }
    // The file's 60 lines, 60M to the last 60R.
    QByteArrayList Linhas60() const
    {
        // Keeps the file's order, since the tests check the sequence of the lines as well as their
        // content. The prefix takes in 60M, 60A, 60D, 60I and 60R; the totals line does not match
        // because it begins with 90.
        QByteArrayList l;
        for (const QByteArray& x : Linhas())
            if (x.startsWith("60"))
                l << x;
        return l;
    }
    // Records one item and works out its stored total as quantity x price less discount: 2 x 30 -
    // 0.6 = 59.4. The total is not rounded, so 0.333 x 9.99 is stored with more than two decimals.
    // ACRESCIMO is not a parameter, and an item with a surcharge needs its own insert.
    void Item(
        int id, int pedido, int num, int produto, double qtd, double valor, double desconto, const char* cancelado)
    {
        Executa(QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, NUM_ITEM, IDPRODUTO, QUANTIDADE, VALOR, "
                               "DESCONTO, VALOR_TOTAL, CANCELADO) values (%1, %2, %3, %4, %5, %6, %7, %8, '%9')")
                    .arg(id)
                    .arg(pedido)
                    .arg(num)
                    .arg(produto)
                    .arg(qtd)
                    .arg(valor)
                    .arg(desconto)
                    .arg(qtd * valor - desconto)
                    .arg(QLatin1String(cancelado)));
    }

    // One path for both writers. When a test runs them one after the other, the second file
    // replaces the first, so each must be read and compared before the next is written.
    QString Arquivo() const { return FPasta.filePath(QStringLiteral("SINTEGRA.TXT")); }
    // The unused places of a record are blanks. Giving their number makes the 126 characters easy
    // to add up: a 60A is 3 + 28 + 4 + 12 + 79.
    static QByteArray B(int n) { return QByteArray(n, ' '); }
    // SetUp's 3rd under its reduction: the 60M, the two totalisers, the day's two products and
    // the sold coupon's two items (the cancelled coupon and item and the pre-sale in none).
    static QByteArrayList Dia3()
    {
        // The date and serial common to the seven lines, 28 characters. The order of the result
        // matters to its users: the 60M first, then two 60A, two 60D by product code and two 60I
        // by item number, so that mid(3, 4) gives the last four.
        const QByteArray d3 = "20261103" + kSerie;
        return {
            "60M" + d3 + "0012D000101000102000005001" + "0000000000001800" + "0000000000100000" + B(37),
            "60A" + d3 + "1800" + "000000000900" + B(79),
            "60A" + d3 + "I   " + "000000000900" + B(79),
            "60D" + d3 + "2             " + "0000000002000" + "0000000000000900" + "0000000000000000" + "I   "
                + "0000000000000" + B(19),
            "60D" + d3 + "7891000000011 " + "0000000001000" + "0000000000000900" + "0000000000000900" + "1800"
                + "0000000000162" + B(19),
            // 10.00 less 1.00 of discount: 18 % of 9.00.
            "60I" + d3 + "2D000101001" + "7891000000011 " + "0000000001000" + "0000000000900" + "000000000900" + "1800"
                + "000000000162" + B(16),
            "60I" + d3 + "2D000101002" + "2             " + "0000000002000" + "0000000000450" + "000000000000" + "I   "
                + "000000000000" + B(16),
        };
    }

    // The file's lines without their CR LF, the EAD line left out.
    QByteArrayList Linhas() const
    {
        // An unreadable file gives an empty list, so the caller's check of the number of lines
        // fails instead of an index going out of range.
        QFile f(Arquivo());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The file ends with a line break, so split leaves one empty piece at the end, which the
        // next statement drops. For an empty file that piece is the whole list.
        QByteArrayList l = f.readAll().split('\n');
        l.removeLast();
        // The component signs its file and the text writer does not, so the EAD line is removed if
        // it is there. After that the same expected lists serve both writers.
        if (!l.isEmpty() && l.last().startsWith("EAD"))
            l.removeLast();
        // Drops the last byte whatever it is. That this byte really is a CR is checked in the
        // first test and in SintegraTexto::Escreve.
        for (QByteArray& x : l)
            x.chop(1);
        return l;
    }

    TModuloTeste<TDmFsc> FFsc { DmFsc };
    // Path of the key generated by SetUp, used twice: by the callback that hands the key to the
    // component and by ConfereEAD when the signature is checked.
    QString FChave;
};

// The one test that compares the component's whole file, from the 10 to the 90. Others look at a
// part of it and rely on this one for the remaining records and for the signature.
TEST_F(Sintegra, AMonthFromTheProceduresSignedWithTheEAD)
{
    Dm()->GeraArquivoSintegra(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    QFile f(Arquivo());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray tudo = f.readAll();
    // The signature is checked on the bytes as written, before the split and the chops below,
    // because removing line breaks would change the signed content.
    EXPECT_EQ(ConfereEAD(tudo, FChave), QString());
    QByteArrayList l = tudo.split('\n');
    ASSERT_FALSE(l.isEmpty());
    l.removeLast(); // after the EAD line's break
    ASSERT_TRUE(l.last().startsWith("EAD"));
    l.removeLast();
    // ASSERT rather than EXPECT: if a line lacked its CR, chop would cut a real character and the
    // comparison below would report misleading differences.
    for (QByteArray& x : l) {
        ASSERT_TRUE(x.endsWith('\r'));
        x.chop(1);
    }
    // Amounts are in cents and quantities in thousandths, padded with zeros: 20.00 is 2000 and 2
    // units are also 2000. In the 90, the 60s are ten: two 60M, two 60A, two 60D, two 60I and two
    // 60R. The final 20 counts every line with the 10, the 11 and the 90 itself, 2 + 2 + 2 + 10 +
    // 1 + 2 + 1, but not the EAD line.
    const QByteArrayList esperado = {
        "10"
        "12345678000195"
        "110042490114  "
        "PANIFICACAO SAO JOAO"
            + B(15) + "SAO PAULO" + B(21)
            + "GO"
              "1133334444"
              "20261101"
              "20261130"
              "331",
        "11"
        "RUA DAS FLORES"
            + B(20) + "00120" + B(22) + "CENTRO" + B(9)
            + "01001000"
              "MARIA"
            + B(23) + "001133334444",
        // The customer has no state: the company's.
        "50"
        "98765432000110"
        "ISENTO        "
        "20261105"
        "GO"
        "55"
        "001"
        "000123"
        "5102"
        "P"
        "0000000002000"
        "0000000002000"
        "0000000000360"
        "0000000000000"
        "0000000000000"
        "1800"
        "N",
        "50"
        "11222333000181"
        "ISENTO        "
        "20261106"
        "SP"
        "55"
        "   "
        "000077"
        "1102"
        "T"
        "0000000005000"
        "0000000000000"
        "0000000000000"
        "0000000005000"
        "0000000000000"
        "0000"
        "N",
        "54"
        "98765432000110"
        "55"
        "001"
        "000123"
        "5102"
        "000"
        "001"
        "7891000000011 "
        "00000002000"
        "000000002000"
        "000000000000"
        "000000002000"
        "000000000000"
        "000000000000"
        "1800",
        "54"
        "11222333000181"
        "55"
        "   "
        "000077"
        "1102"
        "040"
        "001"
        "2             "
        "00000010000"
        "000000005000"
        "000000000000"
        "000000000000"
        "000000000000"
        "000000000000"
        "0000",
        "60M"
        "20261103"
            + kSerie
            + "001"
              "2D"
              "000101"
              "000102"
              "000005"
              "001"
              "0000000000001800"
              "0000000000100000"
            + B(37),
        "60A"
        "20261103"
            + kSerie
            + "1800"
              "000000000900"
            + B(79),
        "60A"
        "20261103"
            + kSerie
            + "I   "
              "000000000900"
            + B(79),
        "60D"
        "20261103"
            + kSerie
            + "2             "
              "0000000002000"
              "0000000000000900"
              "0000000000000000"
              "I   "
              "0000000000000"
            + B(19),
        "60D"
        "20261103"
            + kSerie
            + "7891000000011 "
              "0000000001000"
              "0000000000000900"
              "0000000000000900"
              "1800"
              "0000000000162"
            + B(19),
        "60I"
        "20261103"
            + kSerie
            + "2D"
              "000101"
              "001"
              "7891000000011 "
              "0000000001000"
              "0000000000900"
              "000000000900"
              "1800"
              "000000000162"
            + B(16),
        "60I"
        "20261103"
            + kSerie
            + "2D"
              "000101"
              "002"
              "2             "
              "0000000002000"
              "0000000000450"
              "000000000000"
              "I   "
              "000000000000"
            + B(16),
        "60M"
        "20261104"
            + kSerie
            + "001"
              "2D"
              "000103"
              "000103"
              "000006"
              "001"
              "0000000000000000"
              "0000000000100000"
            + B(37),
        // The printer's month, once although it has two reductions.
        "60R"
        "112026"
        "2             "
        "0000000002000"
        "0000000000000900"
        "0000000000000000"
        "I   "
            + B(54),
        "60R"
        "112026"
        "7891000000011 "
        "0000000001000"
        "0000000000000900"
        "0000000000000900"
        "1800"
            + B(54),
        "61" + B(28)
            + "20261108"
              "02"
              "D  "
              "  "
              "000015"
              "000015"
              "0000000003000"
              "0000000003000"
              "000000000540"
              "0000000000000"
              "0000000000000"
              "1800"
              " ",
        "75"
        "20261101"
        "20261130"
        "7891000000011 "
            + B(8) + "ARROZ 5KG" + B(44)
            + "UN    "
              "00000"
              "1800"
              "00000"
              "0000000000000",
        "75"
        "20261101"
        "20261130"
        "2             "
            + B(8) + "FEIJAO" + B(47)
            + "KG    "
              "00000"
              "0000"
              "00000"
              "0000000000000",
        "90"
        "12345678000195"
        "110042490114  "
        "50"
        "00000002"
        "54"
        "00000002"
        "60"
        "00000010"
        "61"
        "00000001"
        "75"
        "00000002"
        "99"
        "00000020"
            + B(35) + "1",
    };
    // The loop below indexes both lists with one counter, so a difference in length must end the
    // test here.
    ASSERT_EQ(l.size(), esperado.size());
    for (qsizetype i = 0; i < l.size(); ++i) {
        // The expected lines are put together by hand, and one blank too many would shift every
        // field after it. Checking their length first tells a mistake in the test apart from one
        // in the writer.
        EXPECT_EQ(esperado[i].size(), 126) << "expected line " << i << " is wrong itself";
        EXPECT_EQ(l[i], esperado[i]) << "line " << i;
    }
    // After a file is written the component's lists must be empty; records that stayed would be
    // written again in the next file.
    EXPECT_TRUE(DmFsc->FscSintegra1->Registros60M.empty());
}

// A second day of sales, its coupons and their items recorded out of order, more products and
// every tax status: each reduction lists its day's products and items, and the printer's month
// adds the two days up per product.
TEST_F(Sintegra, TwoDaysOfSalesUnderTheirReductionsAndTheMonthPerProduct)
{
    // Statuses 1 and 3 complete the set: the expected lines show 0 as I, 1 as F, 2 as the
    // product's rate and 3 as N. With I, F and N the base and the ICMS are zero.
    Executa("insert into PRODUTOS (ID, EAN13, DESCRICAO, UNIDADE, TRIBUTACAO, ALIQUOTA_ICMS, PRECO_COMPRA, ATIVO) "
            "values (4, '7891000000042', 'REFRIGERANTE', 'UN', 1, 0, 2, 'T')");
    Executa("insert into PRODUTOS (ID, EAN13, DESCRICAO, UNIDADE, TRIBUTACAO, ALIQUOTA_ICMS, PRECO_COMPRA, ATIVO) "
            "values (5, '7891000000059', 'SACOLA', 'UN', 3, 0, 0.1, 'T')");
    // The last coupon of the day is recorded first, and its item 2 before its item 1. A query that
    // relied on the order of insertion would put COO 106 ahead of 104 in the 60I lines.
    Cupom(21, 106, "N", "2026-11-10 18:30:00");
    Item(24, 21, 2, 4, 3, 2.5, 0, "N");
    Item(25, 21, 1, 1, 0.5, 10, 0, "N");
    // A cancelled coupon between two sold ones: COO 105 lies inside the reduction's range of 104
    // to 106, so the range alone does not exclude its wine.
    Cupom(22, 105, "S", "2026-11-10 12:00:00");
    Item(26, 22, 1, 3, 1, 30, 0, "N");
    Cupom(20, 104, "N", "2026-11-10 09:00:00");
    // 2 x 30.00 less 0.60 is 59.40: a net unit price of 29.70, a base of 59.40 and an ICMS of
    // 7.128, written as 713.
    Item(22, 20, 1, 3, 2, 30, 0.6, "N");
    Item(23, 20, 2, 5, 1, 0.25, 0, "N");
    // 72.15 is the sum of the two sold coupons, 59.40 + 0.25 on COO 104 and 7.50 + 5.00 on COO
    // 106; the cancelled 30.00 is not in it.
    Reducao(3, "BE0101SN000000000001", 7, 104, 106, "2026-11-10", 72.15);
    // One totaliser although the day has four products of different taxation. The 60A lines repeat
    // the recorded totalisers and are not worked out from the items, so exactly one is expected
    // for the 10th.
    Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (3, 3, '1800', 5)");

    Dm()->GeraArquivoSintegra(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    const QByteArray dia10 = "20261110" + kSerie;
    // The 3rd must come out just as it does in a month without these sales, so its lines are
    // reused. What follows is the 4th, the 10th and the month, where the rice adds up to 1.000 +
    // 0.500 units and 9.00 + 5.00.
    QByteArrayList esperado = Dia3();
    esperado += QByteArrayList {
        "60M20261104" + kSerie + "0012D000103000103000006001" + "0000000000000000" + "0000000000100000" + B(37),
        "60M" + dia10 + "0012D000104000106000007001" + "0000000000007215" + "0000000000110000" + B(37),
        "60A" + dia10 + "1800" + "000000000500" + B(79),
        // The day's products in code order; the cancelled coupon's wine is not among them.
        "60D" + dia10 + "7891000000011 " + "0000000000500" + "0000000000000500" + "0000000000000500" + "1800"
            + "0000000000090" + B(19),
        "60D" + dia10 + "7891000000035 " + "0000000002000" + "0000000000005940" + "0000000000005940" + "1200"
            + "0000000000713" + B(19),
        "60D" + dia10 + "7891000000042 " + "0000000003000" + "0000000000000750" + "0000000000000000" + "F   "
            + "0000000000000" + B(19),
        "60D" + dia10 + "7891000000059 " + "0000000001000" + "0000000000000025" + "0000000000000000" + "N   "
            + "0000000000000" + B(19),
        // In COO and item order, whatever order they were recorded in; the value is the net unit
        // price, the base the item's total.
        "60I" + dia10 + "2D000104001" + "7891000000035 " + "0000000002000" + "0000000002970" + "000000005940" + "1200"
            + "000000000713" + B(16),
        "60I" + dia10 + "2D000104002" + "7891000000059 " + "0000000001000" + "0000000000025" + "000000000000" + "N   "
            + "000000000000" + B(16),
        "60I" + dia10 + "2D000106001" + "7891000000011 " + "0000000000500" + "0000000001000" + "000000000500" + "1800"
            + "000000000090" + B(16),
        "60I" + dia10 + "2D000106002" + "7891000000042 " + "0000000003000" + "0000000000250" + "000000000000" + "F   "
            + "000000000000" + B(16),
        "60R112026"
        "2             "
        "0000000002000"
        "0000000000000900"
        "0000000000000000"
        "I   "
            + B(54),
        "60R112026"
        "7891000000011 "
        "0000000001500"
        "0000000000001400"
        "0000000000001400"
        "1800"
            + B(54),
        "60R112026"
        "7891000000035 "
        "0000000002000"
        "0000000000005940"
        "0000000000005940"
        "1200"
            + B(54),
        "60R112026"
        "7891000000042 "
        "0000000003000"
        "0000000000000750"
        "0000000000000000"
        "F   "
            + B(54),
        "60R112026"
        "7891000000059 "
        "0000000001000"
        "0000000000000025"
        "0000000000000000"
        "N   "
            + B(54),
    };
    // Restricted to the 60 lines, because the added products and sales have no bearing on what
    // this test is about in the other records.
    const QByteArrayList l = Linhas60();
    ASSERT_EQ(l.size(), esperado.size());
    for (qsizetype i = 0; i < l.size(); ++i) {
        EXPECT_EQ(esperado[i].size(), 126) << "expected line " << i << " is wrong itself";
        EXPECT_EQ(l[i], esperado[i]) << "line " << i;
    }
}

// Coupons with an item's discount, an item's surcharge, a weighed item cut to the cent and the
// coupon's own discount or surcharge: every item line states what the customer was charged, the
// coupon's adjustment shared over its items by value (in cents, the last item taking the rest), in
// both writers.
//   COO 110: rice 2 x 10,00 - 1,00 = 19,00, wine 30,00 + 1,00 = 31,00; 5,00 off the coupon:
//            5,00 x 19/50 = 1,90 -> rice 17,10, wine 27,90 (a total of 45,00).
//   COO 111: beans 0,333 x 9,99 = 3,32667, charged 3,32; rice 10,00; 0,67 on the coupon:
//            0,67 x 3,32/13,32 = 0,167 -> 0,17 -> beans 3,49, rice 10,50 (a total of 13,99).
TEST_F(Sintegra, CouponDiscountsAndSurchargesAreInTheItemLines)
{
    Cupom(30, 110, "N", "2026-11-10 09:00:00");
    Item(30, 30, 1, 1, 2, 10, 1, "N");
    // Written out because Item has no surcharge parameter. The stored total, 31, already contains
    // the 1 added to the wine's 30.
    Executa("insert into PEDIDO_ITENS (ID, IDPEDIDO, NUM_ITEM, IDPRODUTO, QUANTIDADE, VALOR, DESCONTO, ACRESCIMO, "
            "VALOR_TOTAL, CANCELADO) values (31, 30, 2, 3, 1, 30, 0, 1, 31, 'N')");
    // Takes 5.00 off the coupon as a whole, which no item row shows. The share of the rice is 5.00
    // x 19/50 = 1.90 and the wine takes the remaining 3.10.
    Executa("update PEDIDO set DESCONTO = 5, ACRESCIMO = 0 where ID = 30");
    Cupom(31, 111, "N", "2026-11-10 10:00:00");
    // A weighed item whose product has more than two decimals: 3.32667 is charged as 3.32, cut and
    // not rounded to 3.33. The coupon's surcharge is shared starting from that 3.32.
    Item(32, 31, 1, 2, 0.333, 9.99, 0, "N");
    Item(33, 31, 2, 1, 1, 10, 0, "N");
    Executa("update PEDIDO set ACRESCIMO = 0.67 where ID = 31");
    // The gross sales agree with the coupons after their adjustments, 45.00 + 13.99 = 58.99. The
    // totaliser inserted next, 27.60, is the rice of both coupons, 17.10 + 10.50.
    Reducao(3, "BE0101SN000000000001", 7, 110, 111, "2026-11-10", 58.99);
    Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (3, 3, '1800', 27.6)");
    // Till and serial are set for the text writer, which works on this terminal's sales. The till
    // has to be the '001' that Cupom and Reducao store.
    Dm()->PAFECF->gCaixa = QStringLiteral("001");
    Dm()->PAFECF->gSerial = QString::fromLatin1(kSerie);

    const QByteArray dia10 = "20261110" + kSerie;
    const QByteArrayList esperado {
        // Beans 3,49 (exempt); rice 17,10 + 10,50, 18 % of 27,60; wine 27,90, 12 %.
        "60D" + dia10 + "2             " + "0000000000333" + "0000000000000349" + "0000000000000000" + "I   "
            + "0000000000000" + B(19),
        "60D" + dia10 + "7891000000011 " + "0000000003000" + "0000000000002760" + "0000000000002760" + "1800"
            + "0000000000497" + B(19),
        "60D" + dia10 + "7891000000035 " + "0000000001000" + "0000000000002790" + "0000000000002790" + "1200"
            + "0000000000335" + B(19),
        // The unit price of what was charged: 17,10 / 2; 3,49 / 0,333 = 10,48.
        "60I" + dia10 + "2D000110001" + "7891000000011 " + "0000000002000" + "0000000000855" + "000000001710" + "1800"
            + "000000000308" + B(16),
        "60I" + dia10 + "2D000110002" + "7891000000035 " + "0000000001000" + "0000000002790" + "000000002790" + "1200"
            + "000000000335" + B(16),
        "60I" + dia10 + "2D000111001" + "2             " + "0000000000333" + "0000000001048" + "000000000000" + "I   "
            + "000000000000" + B(16),
        "60I" + dia10 + "2D000111002" + "7891000000011 " + "0000000001000" + "0000000001050" + "000000001050" + "1800"
            + "000000000189" + B(16),
        // The month adds the 3rd's coupon: beans 9,00 + 3,49; rice 9,00 + 27,60.
        "60R112026"
        "2             "
        "0000000002333"
        "0000000000001249"
        "0000000000000000"
        "I   "
            + B(54),
        "60R112026"
        "7891000000011 "
        "0000000004000"
        "0000000000003660"
        "0000000000003660"
        "1800"
            + B(54),
        "60R112026"
        "7891000000035 "
        "0000000001000"
        "0000000000002790"
        "0000000000002790"
        "1200"
            + B(54),
    };
    // Compares the file now on disk with the shared list. An ASSERT that fails inside the lambda
    // leaves just the lambda, so the second writer is still run, and the trace names the writer
    // concerned.
    const auto confere = [&](const char* escritor) {
        SCOPED_TRACE(escritor);
        QByteArrayList l;
        // The 60M and 60A lines are left out: the component writes a 60M for the 4th, which has no
        // sales in this test, and the text writer does not, so a complete list could not fit both.
        for (const QByteArray& x : Linhas60())
            if (x.startsWith("60D" + dia10) || x.startsWith("60I" + dia10) || x.startsWith("60R"))
                l << x;
        ASSERT_EQ(l.size(), esperado.size());
        for (qsizetype i = 0; i < l.size(); ++i) {
            EXPECT_EQ(esperado[i].size(), 126) << "expected line " << i << " is wrong itself";
            EXPECT_EQ(l[i], esperado[i]) << "line " << i;
        }
    };
    Dm()->GeraArquivoSintegra(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    confere("component");
    Dm()->GeraSintegraTexto(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    confere("text writer");
}

// Two printers reducing on the same day: under each reduction only its own printer's coupons, as
// 60R already had them.
TEST_F(Sintegra, TwoPrintersOnOneDayEachListOnlyTheirOwnCoupons)
{
    // Also twenty characters long, so that the record keeps its width. Its day is the one on which
    // SetUp's printer reduced, which leaves the serial as the way to tell the coupons apart.
    const QByteArray outra = "BE0202SN000000000002";
    Cupom(30, 7, "N", "2026-11-03 11:00:00", outra.constData());
    Item(30, 30, 1, 3, 1, 30, 0, "N");
    // The COO range is 7 to 7, far from the other printer's 101 to 102. Each printer has its own
    // numbering, and a COO means nothing without its serial.
    Reducao(4, outra.constData(), 2, 7, 7, "2026-11-03", 30);

    Dm()->GeraArquivoSintegra(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    const QByteArray dia3 = "20261103";
    QByteArrayList primeira, segunda;
    for (const QByteArray& l : Linhas60()) {
        if (!l.startsWith("60D") && !l.startsWith("60I"))
            continue;
        // Skips the three characters of the record type and takes date and serial together. A line
        // whose key fits neither printer goes into neither list and is not compared.
        if (l.mid(3, 28) == dia3 + kSerie)
            primeira << l;
        else if (l.mid(3, 28) == dia3 + outra)
            segunda << l;
    }
    // Position 0 of Dia3 is the 60M and positions 1 and 2 are the 60A lines; a totaliser added to
    // SetUp's 3rd would move this cut.
    const QByteArrayList esperadaPrimeira = Dia3().mid(3, 4); // its 60D and 60I
    // One wine at 30.00 with 12 % gives an ICMS of 3.60. The rice and beans of the other printer
    // must not appear under this serial, nor this wine under the other one.
    const QByteArrayList esperadaSegunda = {
        "60D" + dia3 + outra + "7891000000035 " + "0000000001000" + "0000000000003000" + "0000000000003000" + "1200"
            + "0000000000360" + B(19),
        "60I" + dia3 + outra + "2D000007001" + "7891000000035 " + "0000000001000" + "0000000003000" + "000000003000"
            + "1200" + "000000000360" + B(16),
    };
    EXPECT_EQ(primeira, esperadaPrimeira);
    EXPECT_EQ(segunda, esperadaSegunda);
}

// One month, both writers, line by line. The terminal's printer was replaced on the 3rd, so two
// printers reduced that day: under each reduction only its own printer's coupons, named by its
// serial, not the one the terminal prints on now; the pre-sale never printed (COO 0) nowhere.
// Items sold by quantity and with a discount, taxed at a rate or F (a rate filled in all the
// same), I or N: the base is the item's net value for a rate and 0 for the others, the ICMS the
// rate of that base. The month per product adds both printers up, once.
TEST_F(Sintegra, BothWritersListEachReductionWithItsOwnPrintersCoupons)
{
    const QByteArray nova = "BE0202SN000000000002";
    // Product 4 has an ALIQUOTA_ICMS of 18 although its status is 1. The status decides: its lines
    // must read "F   " with zero base and ICMS, not "1800".
    Executa("insert into PRODUTOS (ID, EAN13, DESCRICAO, UNIDADE, TRIBUTACAO, ALIQUOTA_ICMS, PRECO_COMPRA, ATIVO) "
            "values (4, '7891000000042', 'REFRIGERANTE', 'UN', 1, 18, 2, 'T')");
    Executa("insert into PRODUTOS (ID, EAN13, DESCRICAO, UNIDADE, TRIBUTACAO, ALIQUOTA_ICMS, PRECO_COMPRA, ATIVO) "
            "values (5, '7891000000059', 'SACOLA', 'UN', 3, 0, 0.1, 'T')");
    Cupom(30, 7, "N", "2026-11-03 15:00:00", nova.constData());
    // The four items come to 59.40 + 7.50 + 5.00 + 0.25 = 72.15, the gross sales of the reduction
    // below, and each one falls into a totaliser of its own. Their numbers do not follow the order
    // of the product codes, so the 60I lines, by item, and the 60D lines, by code, differ in
    // sequence.
    Item(30, 30, 1, 3, 2, 30, 0.6, "N");
    Item(31, 30, 2, 4, 3, 2.5, 0, "N");
    Item(32, 30, 3, 1, 0.5, 10, 0, "N");
    Item(33, 30, 4, 5, 1, 0.25, 0, "N");
    Reducao(4, nova.constData(), 2, 7, 7, "2026-11-03", 72.15);
    Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (3, 4, '1200', 59.4)");
    Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (4, 4, '1800', 5)");
    Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (5, 4, 'F', 7.5)");
    Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (6, 4, 'N', 0.25)");
    // The first printer's reduction of the 4th sold too.
    Executa("update REGISTRO60M set VENDA_BRUTA = 30 where ID = 2");
    // With sales on the 4th the text writer gives that reduction its 60M as well, so this test can
    // hold both writers to one complete list.
    Executa("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (7, 2, '1800', 30)");
    // COO 103 is the whole range of SetUp's second reduction, and 3 x 10.00 gives the 30 just
    // recorded for it.
    Cupom(13, 103, "N", "2026-11-04 09:00:00");
    Item(15, 13, 1, 1, 3, 10, 0, "N");
    Dm()->PAFECF->gCaixa = QStringLiteral("001");
    // The terminal now prints on the new printer, yet the reductions of the 3rd and the 4th made
    // by the first one must keep its serial. A writer that took the serial from here would
    // mislabel them.
    Dm()->PAFECF->gSerial = QString::fromLatin1(nova);

    const QByteArray n3 = "20261103" + nova, d4 = "20261104" + kSerie;
    // The new printer's reduction has id 4 and belongs to the 3rd; the one with id 2 belongs to
    // the 4th. The expected order is by day, so the higher id comes first.
    QByteArrayList esperado = Dia3();
    esperado += QByteArrayList {
        "60M" + n3 + "0012D000007000007000002001" + "0000000000007215" + "0000000000110000" + B(37),
        "60A" + n3 + "1200" + "000000005940" + B(79),
        "60A" + n3 + "1800" + "000000000500" + B(79),
        "60A" + n3 + "F   " + "000000000750" + B(79),
        "60A" + n3 + "N   " + "000000000025" + B(79),
        "60D" + n3 + "7891000000011 " + "0000000000500" + "0000000000000500" + "0000000000000500" + "1800"
            + "0000000000090" + B(19),
        "60D" + n3 + "7891000000035 " + "0000000002000" + "0000000000005940" + "0000000000005940" + "1200"
            + "0000000000713" + B(19),
        "60D" + n3 + "7891000000042 " + "0000000003000" + "0000000000000750" + "0000000000000000" + "F   "
            + "0000000000000" + B(19),
        "60D" + n3 + "7891000000059 " + "0000000001000" + "0000000000000025" + "0000000000000000" + "N   "
            + "0000000000000" + B(19),
        // Two at 30.00 less 0.60: 29.70 each, base 59.40, 12 % of it 7.128.
        "60I" + n3 + "2D000007001" + "7891000000035 " + "0000000002000" + "0000000002970" + "000000005940" + "1200"
            + "000000000713" + B(16),
        "60I" + n3 + "2D000007002" + "7891000000042 " + "0000000003000" + "0000000000250" + "000000000000" + "F   "
            + "000000000000" + B(16),
        "60I" + n3 + "2D000007003" + "7891000000011 " + "0000000000500" + "0000000001000" + "000000000500" + "1800"
            + "000000000090" + B(16),
        "60I" + n3 + "2D000007004" + "7891000000059 " + "0000000001000" + "0000000000025" + "000000000000" + "N   "
            + "000000000000" + B(16),
        "60M" + d4 + "0012D000103000103000006001" + "0000000000003000" + "0000000000100000" + B(37),
        "60A" + d4 + "1800" + "000000003000" + B(79),
        "60D" + d4 + "7891000000011 " + "0000000003000" + "0000000000003000" + "0000000000003000" + "1800"
            + "0000000000540" + B(19),
        "60I" + d4 + "2D000103001" + "7891000000011 " + "0000000003000" + "0000000001000" + "000000003000" + "1800"
            + "000000000540" + B(16),
        "60R112026"
        "2             "
        "0000000002000"
        "0000000000000900"
        "0000000000000000"
        "I   "
            + B(54),
        // 9.00 and 30.00 on the first printer, 5.00 on the new one.
        "60R112026"
        "7891000000011 "
        "0000000004500"
        "0000000000004400"
        "0000000000004400"
        "1800"
            + B(54),
        "60R112026"
        "7891000000035 "
        "0000000002000"
        "0000000000005940"
        "0000000000005940"
        "1200"
            + B(54),
        "60R112026"
        "7891000000042 "
        "0000000003000"
        "0000000000000750"
        "0000000000000000"
        "F   "
            + B(54),
        "60R112026"
        "7891000000059 "
        "0000000001000"
        "0000000000000025"
        "0000000000000000"
        "N   "
            + B(54),
    };
    // No lines are filtered out here: the 60M and 60A lines are compared too, in sequence with the
    // others.
    const auto confere = [&](const char* escritor) {
        SCOPED_TRACE(escritor);
        const QByteArrayList l = Linhas60();
        ASSERT_EQ(l.size(), esperado.size());
        for (qsizetype i = 0; i < l.size(); ++i) {
            EXPECT_EQ(esperado[i].size(), 126) << "expected line " << i << " is wrong itself";
            EXPECT_EQ(l[i], esperado[i]) << "line " << i;
        }
    };
    Dm()->GeraArquivoSintegra(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    confere("component");
    Dm()->GeraSintegraTexto(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    confere("text writer");
}

// An exempt informant whose phone was stored with the country code: "ISENTO" in the 10 and in
// every 90, the area code and number in the 10's fax and the 11's phone, in both writers. (The
// carrier codes, longer than the column, are the component's own test.)
TEST_F(Sintegra, AnExemptInformantAndAPhoneWithTheCountryCode)
{
    // The stored number has twelve digits, 55 11 87654321. The 10 has ten places for the fax and
    // gets 1187654321; the 11 has twelve for the phone and gets the same digits with two zeros in
    // front, not the country code. 'Isento' is expected in capitals, padded to 14 places.
    Executa("update EMPRESA set INSCRICAO_RG = 'Isento', TELEFONE = '551187654321', TELEFAX = '551187654321'");
    const QByteArray dez = "10"
                           "12345678000195"
                           "ISENTO        "
                           "PANIFICACAO SAO JOAO"
        + B(15) + "SAO PAULO" + B(21)
        + "GO"
          "1187654321"
          "20261101"
          "20261130"
          "331";
    const QByteArray onze = "11"
                            "RUA DAS FLORES"
        + B(20) + "00120" + B(22) + "CENTRO" + B(9)
        + "01001000"
          "MARIA"
        + B(23) + "001187654321";
    const auto confere = [&](const char* escritor) {
        SCOPED_TRACE(escritor);
        const QByteArrayList l = Linhas();
        ASSERT_GE(l.size(), 3);
        EXPECT_EQ(l[0], dez);
        EXPECT_EQ(l[1], onze);
        // The component writes a single 90 in its month and the text writer one for each type of
        // record, so the check goes over however many there are. The count shows that the loop
        // examined at least one.
        int noventa = 0;
        for (const QByteArray& x : l) {
            if (!x.startsWith("90"))
                continue;
            ++noventa;
            // Places 2 to 29 of the 90 hold the CNPJ and the state registration, 14 characters
            // each.
            EXPECT_EQ(x.mid(2, 28),
                "12345678000195"
                "ISENTO        ")
                << x.constData();
        }
        EXPECT_GT(noventa, 0);
    };
    Dm()->GeraArquivoSintegra(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    confere("component");
    Dm()->PAFECF->gCaixa = QStringLiteral("001");
    Dm()->GeraSintegraTexto(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    confere("text writer");
}

// A reduction read from a SPED file with service totalisers: the 60A takes them as one "ISS"
// line, and a service's cancellation joins the day's "CANC", in both writers.
TEST_F(Sintegra, ServiceTotalisersMakeOneISSLineInBothWriters)
{
    // Id, code and amount of each totaliser. The three service codes give 5 + 3 + 2 = 10.00 for
    // the ISS line; Can-T and Can-S give 1 + 0.5 = 1.50 for the CANC line. They are recorded
    // interleaved, so the amounts must be gathered by kind and not just from neighbouring rows.
    const char* totais[][3] = { { "3", "01S0500", "5" }, { "4", "Can-T", "1" }, { "5", "FS1", "3" },
        { "6", "Can-S", "0.5" }, { "7", "02S0200", "2" } };
    for (const auto& t : totais)
        Executa(QStringLiteral("insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (%1, 1, "
                               "'%2', %3)")
                    .arg(QLatin1String(t[0]), QLatin1String(t[1]), QLatin1String(t[2])));
    // Includes the record type along with date and serial, so each expected line needs just its
    // code, amount and blanks.
    const QByteArray d3 = "60A20261103" + kSerie;
    const QByteArrayList esperado = {
        d3 + "1800" + "000000000900" + B(79),
        d3 + "I   " + "000000000900" + B(79),
        d3 + "ISS " + "000000001000" + B(79),
        d3 + "CANC" + "000000000150" + B(79),
    };
    // No filter by day is needed: all the REGISTRO60A rows of this test belong to reduction 1.
    const auto linhas60A = [this] {
        QByteArrayList a;
        for (const QByteArray& x : Linhas())
            if (x.startsWith("60A"))
                a << x;
        return a;
    };
    Dm()->GeraArquivoSintegra(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    EXPECT_EQ(linhas60A(), esperado) << "component";
    Dm()->PAFECF->gCaixa = QStringLiteral("001");
    Dm()->GeraSintegraTexto(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    EXPECT_EQ(linhas60A(), esperado) << "text writer";
}

// A shop without a fax number of its own: both writers put its phone in the 10's fax field.
TEST_F(Sintegra, BothWritersTakeTheShopsPhoneAsThe10sFax)
{
    // SetUp does not fill TELEFAX either; setting it to null makes the case independent of what
    // the column holds otherwise.
    Executa("update EMPRESA set TELEFAX = null");
    for (bool texto : { false, true }) {
        if (texto)
            Dm()->GeraSintegraTexto(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
        else
            Dm()->GeraArquivoSintegra(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
        // With value(0) an empty list gives an empty line, so a file that was not written shows up
        // as a failed comparison and not as an index error.
        const QByteArray dez = Linhas().value(0);
        // The fax begins at place 97 of the 10, after 2 + 14 + 14 + 35 + 30 + 2 characters, and is
        // ten wide.
        EXPECT_EQ(dez.mid(97, 10), "1133334444") << texto << " " << dez.constData();
    }
}

// A mobile phone of eleven digits and an NF-e numbered 1,000,123 stop neither writer: the fax
// takes the area code and the last eight digits, the NF-e's six places its last six.
TEST_F(Sintegra, AMobilePhoneAndAnNFeAboveSixDigitsStopNothing)
{
    // The two columns differ by a leading zero. The 11's phone has twelve places and takes all
    // eleven digits, 011987654321; the 10's fax has ten, so the 9 after the area code goes: 11 and
    // 87654321.
    Executa("update EMPRESA set TELEFONE = '11987654321', TELEFAX = '011987654321'");
    // The access key changes together with the number: after the model 55 it holds the series 001
    // and the note 001000123. The last six digits are 000123, the same as for note 123, so the
    // expected 50 and 54 read as they do in the first test.
    Executa("update PEDIDO set NUMERO_DOC = '1000123', CHAVE_NFE = '35261112345678000195550010010001231000000010' "
            "where ID = 1");
    const QByteArray dez = "10"
                           "12345678000195"
                           "110042490114  "
                           "PANIFICACAO SAO JOAO"
        + B(15) + "SAO PAULO" + B(21)
        + "GO"
          "1187654321"
          "20261101"
          "20261130"
          "331";
    const QByteArray onze = "11"
                            "RUA DAS FLORES"
        + B(20) + "00120" + B(22) + "CENTRO" + B(9)
        + "01001000"
          "MARIA"
        + B(23) + "011987654321";

    Dm()->GeraArquivoSintegra(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    QByteArrayList l = Linhas();
    // Position 2 is the sale's 50, 3 the purchase's and 4 the sale's 54, so five lines are needed
    // before they can be indexed.
    ASSERT_GE(l.size(), 5);
    EXPECT_EQ(l[0], dez);
    EXPECT_EQ(l[1], onze);
    EXPECT_EQ(l[2],
        "50"
        "98765432000110"
        "ISENTO        "
        "20261105"
        "GO"
        "55"
        "001"
        "000123"
        "5102"
        "P"
        "0000000002000"
        "0000000002000"
        "0000000000360"
        "0000000000000"
        "0000000000000"
        "1800"
        "N");
    EXPECT_EQ(l[4],
        "54"
        "98765432000110"
        "55"
        "001"
        "000123"
        "5102"
        "000"
        "001"
        "7891000000011 "
        "00000002000"
        "000000002000"
        "000000000000"
        "000000002000"
        "000000000000"
        "000000000000"
        "1800");

    // The text writer's 10 takes the fax column.
    Dm()->PAFECF->gCaixa = QStringLiteral("001");
    // For this writer just the 10 and 11 are compared: its file has no 50 or 54 records in which
    // the note's number could appear.
    Dm()->GeraSintegraTexto(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
    l = Linhas();
    ASSERT_GE(l.size(), 2);
    EXPECT_EQ(l[0], dez);
    EXPECT_EQ(l[1], onze);
}

// Calls the procedure directly, so the records stay in the component's lists, where they can be
// examined before any line is formatted. Product 1 is valued at 10 x 5 = 50, its stock by its
// purchase price. The 74 brings its product's 75 with it, which is why a row left out must leave
// no 75 either.
TEST_F(Sintegra, StockWithoutQuantityAddsNeither74Nor75)
{
    TFscSintegra* s = DmFsc->FscSintegra1;
    Dm()->GerarRegistro74(EncodeDate(2026, 11, 30));
    ASSERT_EQ(s->Registros74.size(), 1u);
    const TRegistro74& r = s->Registros74[0];
    EXPECT_EQ(r.FCodigo, QStringLiteral("7891000000011"));
    EXPECT_DOUBLE_EQ(r.FQuantidade, 10);
    EXPECT_DOUBLE_EQ(r.FValorProduto, 50);
    EXPECT_EQ(r.FCodigoPosse, QStringLiteral("1"));
    EXPECT_EQ(r.FData.Value(), EncodeDate(2026, 11, 30).Value());
    ASSERT_EQ(s->Registros75.size(), 1u);
    EXPECT_EQ(s->Registros75[0].FDescricao, QStringLiteral("ARROZ 5KG"));
    EXPECT_DOUBLE_EQ(s->Registros75[0].FAliquotaICMS, 18);
    // No file is written here to empty the lists, so the test does it itself.
    s->LimparRegistros();
}

// Covers the filling procedures for records that the month's file does not show with SetUp's data.
// The rows are first changed so that each has something to find, except for the 71, which must
// stay empty.
TEST_F(Sintegra, TheOtherProceduresAnswerTheirRows)
{
    // One item serves two records: its IPI of 2 is what the 51 reports, its substitution base of
    // 30 and tax of 5.4 what the 53 reports.
    Executa("update PEDIDO_ITENS set VALOR_IPI = 2, BASE_ICMS_ST = 30, VALOR_ICMS_ST = 5.4 where ID = 1");
    // Turns the purchase into a document of type 57, which the 70 picks up with that number as its
    // model. 9.6 is 12 % of 80, and TIPO_FRETE 0 is expected as "1".
    Executa("update COMPRAS set TIPODOC = 57, VALOR_TOTAL = 80, BASE_ICMS = 80, VALOR_ICMS = 9.6, TIPO_FRETE = 0 "
            "where ID = 1");
    TFscSintegra* s = DmFsc->FscSintegra1;
    const TDateTime i = EncodeDate(2026, 11, 1), f = EncodeDate(2026, 11, 30);
    TDmPelgrum* dm = Dm();
    dm->GerarRegistro51(i, f);
    dm->GerarRegistro53(i, f);
    dm->GerarRegistro61R(i, f);
    dm->GerarRegistro70(i, f);
    dm->GerarRegistro71(i, f);
    ASSERT_EQ(s->Registros51.size(), 1u);
    EXPECT_EQ(s->Registros51[0].FString, QStringLiteral("123"));
    EXPECT_DOUBLE_EQ(s->Registros51[0].FValorIpi, 2);
    ASSERT_EQ(s->Registros53.size(), 1u);
    EXPECT_DOUBLE_EQ(s->Registros53[0].FBaseST, 30);
    EXPECT_DOUBLE_EQ(s->Registros53[0].FIcmsRetido, 5.4);
    ASSERT_EQ(s->Registros61R.size(), 1u);
    EXPECT_EQ(s->Registros61R[0].FMesAno, QStringLiteral("112026"));
    // The three units of the manual invoice in SetUp, the one row of REGISTRO61, summed for the
    // month.
    EXPECT_DOUBLE_EQ(s->Registros61R[0].FQtd, 3);
    ASSERT_EQ(s->Registros70.size(), 1u);
    EXPECT_EQ(s->Registros70[0].FModelo, QStringLiteral("57"));
    EXPECT_EQ(s->Registros70[0].FCifFobOutros, QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(s->Registros70[0].FIcms, 9.6);
    EXPECT_TRUE(s->Registros71.empty()); // nothing recorded to fill one with
    s->LimparRegistros();
}

// Bad data must stop the whole generation with a message that names the problem, leaving neither a
// file nor half-filled lists. Both cases change rows of the coupon sold on the 3rd, so the month's
// file is bound to meet them.
TEST_F(Sintegra, ADayTheLayoutCannotHoldStopsTheFile)
{
    const struct {
        const char* caso;
        const char* sql;
        const char* mensagem;
    } casos[] = {
        { "product without a tax status", "update PRODUTOS set TRIBUTACAO = 7 where ID = 2", "tributação 7" },
        { "coupon item of quantity zero", "update PEDIDO_ITENS set QUANTIDADE = 0 where ID = 11", "quantidade zero" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Both values are put back before each case, so a case does not inherit the fault set by
        // the one before it.
        Executa("update PRODUTOS set TRIBUTACAO = 0 where ID = 2");
        Executa("update PEDIDO_ITENS set QUANTIDADE = 2 where ID = 11");
        Executa(c.sql);
        try {
            Dm()->GeraArquivoSintegra(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
            // Reached only if the writer did not throw. The failure is recorded and the checks
            // after the catch still run.
            ADD_FAILURE() << "written";
        } catch (const Exception& e) {
            // Looks for a fragment, so the rest of the message may be reworded. The literals have
            // accents and are taken as UTF-8 before the comparison.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.mensagem))) << e.Message().toStdString();
        }
        // Every call in this test is expected to fail, so a file at this path can only be one that
        // was written in spite of the error.
        EXPECT_FALSE(QFile::exists(Arquivo()));
        // The 50s are filled before the coupons fail; a list that kept them would add them to the
        // next file.
        EXPECT_TRUE(DmFsc->FscSintegra1->Registros50.empty());
        EXPECT_TRUE(DmFsc->FscSintegra1->Registros60M.empty());
    }
}

// The text writer reads this terminal's sales; the pre-sale is not confirmed.
class SintegraTexto : public Sintegra {
protected:
    void SetUp() override
    {
        Sintegra::SetUp();
        Dm()->PAFECF->gCaixa = QStringLiteral("001");
        // The terminal's serial ends in a blank that the recorded one lacks. The expected lines
        // still hold the twenty characters of kSerie, and the blank must not stop the coupons from
        // being found.
        Dm()->PAFECF->gSerial = QStringLiteral("BE0101SN000000000001 ");
        Executa("update PEDIDO set CONFIRMADA = 'N' where ID = 12");
    }

    // Writes the file anew and returns its lines. It removes no EAD line, so one written by
    // mistake would remain as the last line and break the comparisons. The CR is checked with
    // EXPECT because an ASSERT cannot be used in a function that returns a value. Errors thrown by
    // the writer pass through to the caller.
    QByteArrayList Escreve()
    {
        Dm()->GeraSintegraTexto(Arquivo(), EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 30));
        QFile f(Arquivo());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QByteArrayList l = f.readAll().split('\n');
        l.removeLast();
        for (QByteArray& x : l) {
            EXPECT_TRUE(x.endsWith('\r'));
            x.chop(1);
        }
        return l;
    }
};

TEST_F(SintegraTexto, AMonthLineByLine)
{
    const QByteArrayList l = Escreve();
    // This file goes from the 11 straight to the reductions, with no 50 or 54, lists the 61R after
    // the 61, and has a 90 for each type. The 60s are nine: one 60M, two 60A, two 60D, two 60I and
    // two 60R; 61 and 61R count together as two. The 18 in the last line covers all the lines, the
    // 10 and 11 included.
    const QByteArrayList esperado = {
        // The state registration's digits and, in the fax field, the shop's phone, as the component
        // writes them.
        "10"
        "12345678000195"
        "110042490114  "
        "PANIFICACAO SAO JOAO"
            + B(15) + "SAO PAULO" + B(21)
            + "GO"
              "1133334444"
              "20261101"
              "20261130"
              "331",
        "11"
        "RUA DAS FLORES"
            + B(20) + "00120" + B(22) + "CENTRO" + B(9)
            + "01001000"
              "MARIA"
            + B(23) + "001133334444",
        // The reduction of the 4th sold nothing: no 60M, nothing under it. The reduction of the
        // 3rd's sales, made on the 4th, is dated with its sales, as the component dates it.
        "60M"
        "20261103"
            + kSerie
            + "001"
              "2D"
              "000101"
              "000102"
              "000005"
              "001"
              "0000000000001800"
              "0000000000100000"
            + B(37),
        "60A"
        "20261103"
            + kSerie
            + "1800"
              "000000000900"
            + B(79),
        "60A"
        "20261103"
            + kSerie
            + "I   "
              "000000000900"
            + B(79),
        // A product without EAN is coded by its id, as in every record; an exempt item has no base.
        "60D"
        "20261103"
            + kSerie
            + "2             "
              "0000000002000"
              "0000000000000900"
              "0000000000000000"
              "I   "
              "0000000000000"
            + B(19),
        "60D"
        "20261103"
            + kSerie
            + "7891000000011 "
              "0000000001000"
              "0000000000000900"
              "0000000000000900"
              "1800"
              "0000000000162"
            + B(19),
        "60I"
        "20261103"
            + kSerie
            + "2D"
              "000101"
              "001"
              "7891000000011 "
              "0000000001000"
              "0000000000900"
              "000000000900"
              "1800"
              "000000000162"
            + B(16),
        "60I"
        "20261103"
            + kSerie
            + "2D"
              "000101"
              "002"
              "2             "
              "0000000002000"
              "0000000000450"
              "000000000000"
              "I   "
              "000000000000"
            + B(16),
        "60R"
        "112026"
        "2             "
        "0000000002000"
        "0000000000000900"
        "0000000000000000"
        "I   "
            + B(54),
        "60R"
        "112026"
        "7891000000011 "
        "0000000001000"
        "0000000000000900"
        "0000000000000900"
        "1800"
            + B(54),
        "61" + B(28)
            + "20261108"
              "02"
              "D  "
              "  "
              "000015"
              "000015"
              "0000000003000"
              "0000000003000"
              "000000000540"
              "0000000000000"
              "0000000000000"
              "1800"
              " ",
        "61R"
        "112026"
        "7891000000011 "
        "0000000003000"
        "0000000000001000"
        "0000000000001000"
        "1800"
            + B(54),
        "75"
        "20261101"
        "20261130"
        "2             "
            + B(8) + "FEIJAO" + B(47)
            + "KG    "
              "00000"
              "0000"
              "00000"
              "0000000000000",
        "75"
        "20261101"
        "20261130"
        "7891000000011 "
            + B(8) + "ARROZ 5KG" + B(44)
            + "UN    "
              "00000"
              "0000"
              "00000"
              "0000000000000",
        // Three types: 3 + 13 lines counted + the two 90 lines before the last.
        "90"
        "12345678000195"
        "110042490114  "
        "60"
        "00000009"
            + B(85) + "3",
        "90"
        "12345678000195"
        "110042490114  "
        "61"
        "00000002"
            + B(85) + "3",
        "90"
        "12345678000195"
        "110042490114  "
        "75"
        "00000002"
        "99"
        "00000018"
            + B(75) + "3",
    };
    ASSERT_EQ(l.size(), esperado.size());
    for (qsizetype i = 0; i < l.size(); ++i) {
        EXPECT_EQ(esperado[i].size(), 126) << "expected line " << i << " is wrong itself";
        EXPECT_EQ(l[i], esperado[i]) << "line " << i;
    }
    EXPECT_EQ(Dm()->sTotalReg, 16); // every line but 10 and 11
    // A second file starts its counts over.
    EXPECT_EQ(Escreve().last(), esperado.last());
}

// Two days of sales in the month: each reduction's lines carry its own day, and the month's
// summary per product follows the last reduction once, summing both days.
TEST_F(SintegraTexto, TwoDaysOfSalesOneMonthlySummaryAfterTheLastReduction)
{
    // A reduction needs gross sales to be written at all; with 30 the 4th gets its lines, which
    // AMonthLineByLine shows missing when the amount is zero.
    Executa("update REGISTRO60M set VENDA_BRUTA = 30 where ID = 2");
    Executa("insert into PEDIDO (ID, DATA_PEDIDO, COO, NUMSERIEECF, CANCELADO, CONFIRMADA, IDEMPRESA, CAIXA) values "
            "(13, '2026-11-04 09:00:00', 103, 'BE0101SN000000000001', 'N', 'S', 1, '001')");
    Item(15, 13, 1, 1, 3, 10, 0, "N");
    const QByteArrayList l = Escreve();
    ASSERT_GE(l.size(), 14);
    // No 60A among them, as the reduction of the 4th has no REGISTRO60A rows. The 60R lines come
    // once, after the second reduction, with the rice at 1 + 3 units and 9.00 + 30.00.
    const QByteArrayList esperado = {
        "60M"
        "20261104"
            + kSerie
            + "001"
              "2D"
              "000103"
              "000103"
              "000006"
              "001"
              "0000000000003000"
              "0000000000100000"
            + B(37),
        "60D"
        "20261104"
            + kSerie
            + "7891000000011 "
              "0000000003000"
              "0000000000003000"
              "0000000000003000"
              "1800"
              "0000000000540"
            + B(19),
        "60I"
        "20261104"
            + kSerie
            + "2D"
              "000103"
              "001"
              "7891000000011 "
              "0000000003000"
              "0000000001000"
              "000000003000"
              "1800"
              "000000000540"
            + B(16),
        "60R"
        "112026"
        "2             "
        "0000000002000"
        "0000000000000900"
        "0000000000000000"
        "I   "
            + B(54),
        "60R"
        "112026"
        "7891000000011 "
        "0000000004000"
        "0000000000003900"
        "0000000000003900"
        "1800"
            + B(54),
    };
    // After the 3rd's 60M, two 60A, two 60D and two 60I.
    EXPECT_EQ(l.mid(9, esperado.size()), esperado);
    EXPECT_TRUE(l[14].startsWith("61")) << l[14].constData();
    // Third from the end is the first of the three 90 lines, the one for type 60; its type and
    // count begin at place 30. Twelve is the seven lines of the 3rd plus the five listed above.
    EXPECT_EQ(l[l.size() - 3].mid(30, 10),
        "60"
        "00000012");
}

// The period's table of product codes: one record per code, however many prices the product was
// sold at (the rice at 10,00 on the 3rd and at 12,00 on the 4th).
TEST_F(SintegraTexto, OneProductRecordPerCodeWhateverItsPrices)
{
    Executa("insert into PEDIDO (ID, DATA_PEDIDO, COO, NUMSERIEECF, CANCELADO, CONFIRMADA, IDEMPRESA, CAIXA) values "
            "(13, '2026-11-04 09:00:00', 103, 'BE0101SN000000000001', 'N', 'S', 1, '001')");
    // Sells one rice at 12.00 next to the 10.00 of the 3rd. If the table were grouped by price as
    // well as by code, the rice would have two 75 lines.
    Item(15, 13, 1, 1, 1, 12, 0, "N");
    QByteArrayList produtos;
    for (const QByteArray& x : Escreve())
        if (x.startsWith("75"))
            produtos << x;
    const QByteArrayList esperado = {
        "75"
        "20261101"
        "20261130"
        "2             "
            + B(8) + "FEIJAO" + B(47)
            + "KG    "
              "00000"
              "0000"
              "00000"
              "0000000000000",
        "75"
        "20261101"
        "20261130"
        "7891000000011 "
            + B(8) + "ARROZ 5KG" + B(44)
            + "UN    "
              "00000"
              "0000"
              "00000"
              "0000000000000",
    };
    EXPECT_EQ(produtos, esperado);
}

// Each case changes one value, writes the file and looks at one field, given by the position of
// its line and the place where the field starts. The grand total starts at place 73 of the 60M,
// after 3 + 28 + 26 + 16 characters; the name at place 30 of the 10.
TEST_F(SintegraTexto, FieldCases)
{
    const struct {
        const char* caso;
        const char* sql;
        const char* desfaz;
        int linha, inicio;
        QByteArray esperado;
    } casos[] = {
        { "12.5 in 16 places", "update REGISTRO60M set GRANDE_TOTAL = 12.5 where ID = 1",
            "update REGISTRO60M set GRANDE_TOTAL = 1000", 2, 73, "0000000000001250" },
        { "a negative value loses its sign", "update REGISTRO60M set GRANDE_TOTAL = -12.5 where ID = 1",
            "update REGISTRO60M set GRANDE_TOTAL = 1000", 2, 73, "0000000000001250" },
        { "a 40-character name is cut to 35",
            "update EMPRESA set RAZAO_SOCIAL = 'PANIFICACAO SAO JOAO COMERCIO DE PAES ME'",
            "update EMPRESA set RAZAO_SOCIAL = 'PANIFICACAO SAO JOAO'", 0, 30, "PANIFICACAO SAO JOAO COMERCIO DE PA" },
        { "a reduction without a final COO writes nothing under it",
            "update REGISTRO60M set COO_FINAL = 0 where ID = 1", "update REGISTRO60M set COO_FINAL = 102 where ID = 1",
            2, 0, "61" },
        { "a reduction without gross sales writes nothing under it",
            "update REGISTRO60M set VENDA_BRUTA = 0 where ID = 1",
            "update REGISTRO60M set VENDA_BRUTA = 18 where ID = 1", 2, 0, "61" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        Executa(c.sql);
        const QByteArrayList l = Escreve();
        // Undone before the checks, since a failed ASSERT leaves the test at once. The grand
        // total's undo has no condition and sets both reductions, which had the same 1000 to begin
        // with.
        Executa(c.desfaz);
        ASSERT_GT(l.size(), c.linha);
        EXPECT_EQ(l[c.linha].mid(c.inicio, c.esperado.size()), c.esperado);
        // Every line is measured, not just the one examined, so a value that overflows its field
        // shows up wherever it is.
        for (const QByteArray& x : l)
            EXPECT_EQ(x.size(), 126) << x.constData();
        EXPECT_FALSE(l.contains("Registro 70"));
    }
}

// The messages are checked together with the document they name, the note's number or the coupon
// and item, because that is what lets the user find the row. Item 11 is the second of coupon 101.
TEST_F(SintegraTexto, ARowTheLayoutCannotHoldStopsTheFile)
{
    const struct {
        const char* caso;
        // A list, since the first case needs two statements: the wine is moved into the manual
        // invoice before its status is spoiled. As no valid coupon sells it, the error has to come
        // from the 61.
        QStringList sql;
        QString desfaz;
        const char* mensagem;
    } casos[] = {
        { "manual invoice of a product without a tax status",
            { "update REGISTRO61 set IDPRODUTO = 3", "update PRODUTOS set TRIBUTACAO = 7 where ID = 3" },
            "update REGISTRO61 set IDPRODUTO = 1", "Nota 000015: produto com tributação \"7\"" },
        { "coupon item of quantity zero", { "update PEDIDO_ITENS set QUANTIDADE = 0 where ID = 11" },
            "update PEDIDO_ITENS set QUANTIDADE = 2 where ID = 11", "Cupom 101, item 2: quantidade zero." },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        for (const QString& sql : c.sql)
            Executa(sql);
        try {
            Escreve();
            ADD_FAILURE() << "written";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.mensagem))) << e.Message().toStdString();
        }
        // The first case restores just the invoice's product and leaves the wine at status 7. The
        // second case is not disturbed by it, because the wine is then found only in a cancelled
        // item.
        Executa(c.desfaz);
        EXPECT_FALSE(QFile::exists(Arquivo()));
    }
}

} // namespace
