// The identified-sales file of a month and the composite-product file, against lines by hand.
#include "tests/fiscal/paf/RegistrosPAFTeste.h"

#include <QDir>

namespace {

// Fixture for the month file. Its helpers build the Z1, Z2, Z3, Z4 and Z9 lines by hand, so the
// tests compare whole lines byte for byte. MaisVendas adds the sales that test grouping and
// filtering.
class VendasIdentificadas : public RegistrosPAFTeste {
protected:
    QString Nome() const { return FPasta.filePath(QStringLiteral("Vendas_Identifidacadas.txt")); }

    static QByteArray Z1()
    {
        return QByteArray("Z1") + kCnpj + P("110042490114", 14) + P("12345", 14) + P("MERCADO TIVENCO LTDA", 50);
    }
    static QByteArray Z2()
    {
        return QByteArray("Z2") + "98765432000110" + Z(14) + "00000000005555" + P("SOFTHOUSE SISTEMAS LTDA", 50);
    }
    static QByteArray Z3() { return QByteArray("Z3") + P("LAU0012026", 10) + P("TIVENCO", 50) + P("1.0", 10); }
    // The total is the number of Z4 lines in six digits: four customers give "000004", a month
    // without sales "000000".
    static QByteArray Z9(const char* total) { return QByteArray("Z9") + "98765432000110" + Z(14) + total; }
    // The month's line of a customer, generated at the frozen clock.
    static QByteArray Z4(const QByteArray& doc, const QByteArray& total, const QByteArray& periodo = "2026120120261231")
    {
        // After the document come the amount in cents over fourteen digits (40.00 is
        // "00000000004000"), the first and last day of the month, and the date and time of
        // generation.
        return "Z4" + doc + total + periodo + "20261210" + "140509";
    }

    // More December sales of company 1: the same customer typed without mask, the empty and the
    // null document, the placeholder CPF, and one of another company.
    void MaisVendas()
    {
        Pedido("30, '30', '2026-12-05 10:00:00', '2026-12-05 10:00:00', 'S', 'N', 'N', '2D', null, 10.5, 0, 0, 10.5, "
               "60, 50, null, 'BE0101SN000000000001', null, '12345678909', '001'");
        // The empty document here and the null one in the next sale both print as the zero
        // document, yet they stay two separate Z4 lines: 1.00 for this one, 2.00 for the null.
        Pedido("31, '31', '2026-12-05 11:00:00', '2026-12-05 11:00:00', 'S', 'N', 'N', '2D', null, 1, 0, 0, 1, 61, "
               "51, null, 'BE0101SN000000000001', null, '', '001'");
        Pedido("32, '32', '2026-12-05 12:00:00', '2026-12-05 12:00:00', 'S', 'N', 'N', '2D', null, 2, 0, 0, 2, 62, "
               "52, null, 'BE0101SN000000000001', null, null, '001'");
        // Sold at 23:30 on the last day, so it goes missing if the period ends at the start of the
        // 31st.
        Pedido("33, '33', '2026-12-31 23:30:00', '2026-12-31 23:30:00', 'S', 'N', 'N', '2D', null, 3, 0, 0, 3, 63, "
               "53, null, 'BE0101SN000000000001', null, '11111111111', '001'");
        Pedido("34, '34', '2026-12-05 12:00:00', '2026-12-05 12:00:00', 'S', 'N', 'N', '2D', null, 7, 0, 0, 7, 64, "
               "54, null, 'BE0101SN000000000001', null, '12345678909', '001'");
        // Moves the sale of 7.00 to company 2. Counted by mistake, it would raise this customer
        // from 40.00 to 47.00.
        Executa("update PEDIDO set IDEMPRESA = 2 where ID = 34");
    }
};

TEST_F(VendasIdentificadas, EmptyMonthGivesTheHeaderAndZ9OfZero)
{
    ASSERT_TRUE(Dm()->VendasIdentificadas(Nome(), "", 11, 2026));
    // The three header lines and the Z9 are written even when no sale falls in the month.
    EXPECT_EQ(Linhas(Nome()), QList<QByteArray>({ Z1(), Z2(), Z3(), Z9("000000") }));
    EXPECT_TRUE(AssinaEConfere(Nome()));
}

TEST_F(VendasIdentificadas, CustomersAreSummedByTheDigitsOfTheirDocument)
{
    MaisVendas();
    ASSERT_TRUE(Dm()->VendasIdentificadas(Nome(), "", 12, 2026));
    // Joined into one text so that a mismatch prints in full. The order of the Z4 lines is checked
    // too: null document, empty document, then the two CPFs ascending. The 40.00 is sale 30's
    // 10.50 plus 29.50 from sales already in the database.
    EXPECT_EQ(QByteArrayList(Linhas(Nome())).join('\n').toStdString(),
        QList<QByteArray>(
            { Z1(), Z2(), Z3(), Z4(Z(14), "00000000000200"), Z4(Z(14), "00000000000100"),
                Z4("00011111111111", "00000000000300"), Z4("00012345678909", "00000000004000"), Z9("000004") })
            .join('\n')
            .toStdString());
}

TEST_F(VendasIdentificadas, OneCustomerByItsDigitsAndNoInjection)
{
    MaisVendas();
    // The masked and the plain CPF must find the same customer. The last text would match every
    // sale if it reached the SQL as typed, so it has to find nobody.
    const struct {
        const char* documento;
        QList<QByteArray> z4;
        const char* total;
    } casos[] = {
        { "12345678909", { Z4("00012345678909", "00000000004000") }, "000001" },
        { "123.456.789-09", { Z4("00012345678909", "00000000004000") }, "000001" },
        { "98765432100", {}, "000000" },
        { "1' or '1'='1", {}, "000000" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.documento);
        ASSERT_TRUE(Dm()->VendasIdentificadas(Nome(), c.documento, 12, 2026));
        // The cases write to the same path, so comparing the whole file also shows that the
        // previous content was replaced.
        EXPECT_EQ(Linhas(Nome()), QList<QByteArray>({ Z1(), Z2(), Z3() }) + c.z4 + QList<QByteArray> { Z9(c.total) });
    }
}

TEST_F(VendasIdentificadas, FebruaryOfALeapYearEndsOnThe29th)
{
    Pedido("40, '40', '2024-02-29 22:00:00', '2024-02-29 22:00:00', 'S', 'N', 'N', '2D', null, 5, 0, 0, 5, 70, 60, "
           "null, 'BE0101SN000000000001', null, '12345678909', '001'");
    ASSERT_TRUE(Dm()->VendasIdentificadas(Nome(), "", 2, 2024));
    // Index 3 is the first line after Z1, Z2 and Z3. value() gives an empty line when the list is
    // shorter, so the test fails without reading past the end.
    EXPECT_EQ(Linhas(Nome()).value(3), Z4("00012345678909", "00000000000500", "2024020120240229"));
}

TEST_F(VendasIdentificadas, FailureShowsItsMessageAndLeavesNoFile)
{
    // A Z4 query that fails (its column renamed for the test) fails the whole file.
    Executa("alter table PEDIDO alter column VALOR_TOTAL to VALOR_TOTAL_X");
    FDialogos.ExpectContaining(mtCustom, "VALOR_TOTAL");
    // The result is kept and judged later, so that the column has its name back before the
    // expectations run.
    const bool ok = Dm()->VendasIdentificadas(Nome(), "", 12, 2026);
    Executa("alter table PEDIDO alter column VALOR_TOTAL_X to VALOR_TOTAL");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(QFile::exists(Nome()));
    // A month that does not exist.
    FDialogos.ExpectKind(mtCustom);
    EXPECT_FALSE(Dm()->VendasIdentificadas(Nome(), "", 13, 2026));
    EXPECT_FALSE(QFile::exists(Nome()));
    EXPECT_EQ(FDialogos.Pending(), 0);
}

class EstoqueComposto : public RegistrosPAFTeste {
protected:
    QString Nome() const { return FPasta.filePath(QStringLiteral("TAB.IND.TEC.PRODUCAO.TXT")); }
};

TEST_F(EstoqueComposto, CompositesWithTheirComponentsAndThisCompanysStock)
{
    Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, ATIVO) values (10, 'CESTA BASICA', 'UN', 'T')");
    Executa("insert into PRODUTOS (ID, DESCRICAO, UNIDADE, ATIVO) values (11, 'KIT VAZIO', 'CX', 'T')");
    Executa("insert into PRODUTO_COMPOSTO (ID, ID_PRODUTO, QUANTIDADE, DESCRICAO, UNIDADE) values (10, 1, 2, "
            "'ARROZ 5KG', 'UN')");
    Executa("insert into PRODUTO_COMPOSTO (ID, ID_PRODUTO, QUANTIDADE, DESCRICAO, UNIDADE) values (10, 2, 1.5, "
            "'FEIJAO', 'KG')");
    // Component 99 gets no stock row, so KIT VAZIO is listed below without component lines.
    Executa("insert into PRODUTO_COMPOSTO (ID, ID_PRODUTO, QUANTIDADE, DESCRICAO, UNIDADE) values (11, 99, 1, "
            "'SEM ESTOQUE', 'UN')");
    // The arguments are row id, company, product and quantity. Company 1 holds 10 of product 1 and
    // 4.25 of product 2.
    Estoque(3, 1, 1, 10);
    Estoque(4, 2, 1, 77); // another company's
    Estoque(5, 1, 2, 4.25);
    ASSERT_TRUE(Dm()->GeraRelatorioEstoqueComposto(Nome()));
    QFile f(Nome());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Quantities have three decimals and a comma, 1.5 becoming "1,500". Components are numbered
    // from 1 within their composite, and the last line ends in CRLF too.
    EXPECT_EQ(f.readAll(),
        QByteArray("|001|10|CESTA BASICA|UN|\r\n"
                   "|---|002|1|ARROZ 5KG|UN|2,000|10,000|\r\n"
                   "|---|002|2|FEIJAO|KG|1,500|4,250|\r\n"
                   "|001|11|KIT VAZIO|CX|\r\n"));
}

TEST_F(EstoqueComposto, FailureIsShownAndLeavesNoFile)
{
    // The folder does not exist, so the file cannot be created; the message must name it.
    FDialogos.ExpectContaining(mtCustom, "TAB.TXT");
    EXPECT_FALSE(Dm()->GeraRelatorioEstoqueComposto(FPasta.filePath("nao/existe/TAB.TXT")));
    EXPECT_EQ(FDialogos.Pending(), 0);
}

} // namespace
