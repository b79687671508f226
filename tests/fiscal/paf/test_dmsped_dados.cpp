// The SPED data module's own datasets over a small database: the company with its configuration,
// its accountant, and the customers and suppliers of a period.
#include "fiscal/paf/uDmSPED.h"
#include "platform/db/ClientDataSet.h"
#include "tests/support/DmPelgrumTeste.h"

#include <algorithm>

namespace {

// A small database is built for each test: company 1 with configuration and accountant, company 2
// with neither, and contacts that serve as both customers and suppliers. The tests add notes
// through Pedido and Compra, whose defaults describe a note that counts, so a call changes only
// what should exclude it. Each opener of TDmSPED then fills its own dataset and returns whether
// rows came. Ids reduces a dataset to a sorted list for comparison.
class DmSpedDados : public DmPelgrumTeste {
protected:
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        // Items go before their orders, and orders before the contacts they name, so no deletion
        // leaves a row pointing at a missing one.
        for (const char* t : { "PEDIDO_ITENS", "PEDIDO", "CONTATO" })
            Executa(QStringLiteral("delete from ") + QLatin1String(t));
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, UF, COD_MUNICIPIO, IDCONTADOR) values (1, 'Loja Um', 'SP', "
                "'3550308', 7)");
        Executa("insert into CONFIG (ID_EMPRESA, TIPO_EMPRESA) values (1, 2)");
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, UF) values (2, 'Loja Dois', 'RJ')");
        Executa("insert into CONTADOR (ID, CONTABILIDADE, COD_MUNICIPIO, CRC_CONTADOR) values (7, 'Contas', "
                "'3550308', '1SP000000')");
        // IDs 37 to 60 cover each customer (37 to 46) and supplier (50 to 56) used below. The
        // single arg fills both places of %1, giving contact 38 the name "Contato 38".
        for (int id = 37; id <= 60; ++id)
            Executa(QStringLiteral("insert into CONTATO (ID, ATIVO, NOME, CODCIDADE, UF_END) values (%1, 'S', "
                                   "'Contato %1', '3550308', 'SP')")
                        .arg(id));
    }
    // Status and number go into the statement as they are, so the caller passes "'100'" with its
    // own quotes or "null" for no value. The cancelled flag and the date get their quotes here.
    // One date fills both the order and the delivery column.
    void Pedido(int id, int cliente, const char* data, const char* status = "'100'", const char* numero = "'1'",
        const char* cancelado = "N", int empresa = 1)
    {
        Executa(QStringLiteral("insert into PEDIDO (ID, IDEMPRESA, IDCLIENTE, CANCELADO, NUMERO_DOC, STATUS_NFE, "
                               "DATA_PEDIDO, DATA_ENTREGA) values (%1, %2, %3, '%4', %5, %6, '%7', '%7')")
                    .arg(id)
                    .arg(empresa)
                    .arg(cliente)
                    .arg(QLatin1String(cancelado), QLatin1String(numero), QLatin1String(status), QLatin1String(data)));
    }
    // Quoting works as in Pedido, but the default status is null, because a purchase without
    // status counts while an order without one does not.
    void Compra(int id, int fornecedor, const char* data, const char* status = "null", const char* nota = "'1'",
        const char* cancelado = "N", int empresa = 1)
    {
        Executa(
            QStringLiteral("insert into COMPRAS (ID, IDEMPRESA, IDFORNECEDOR, ID_CLASSIFICACAO, CANCELADO, NOTA, "
                           "STATUS_NFE, DATA_COMPRA, DATA_EMISSAO) values (%1, %2, %3, 1, '%4', %5, %6, '%7', '%7')")
                .arg(id)
                .arg(empresa)
                .arg(fornecedor)
                .arg(QLatin1String(cancelado), QLatin1String(nota), QLatin1String(status), QLatin1String(data)));
    }
    static QList<int> Ids(TClientDataSet& cds)
    {
        QList<int> ids;
        for (cds.First(); !cds.Eof(); cds.Next())
            ids << cds.FieldByName(QStringLiteral("ID"))->AsInteger();
        // Duplicates are kept, so a contact delivered twice would make the comparison fail.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(DmSpedDados, TheCompanyWithItsConfigurationAndTheAccountant)
{
    TDmSPED dm;
    ASSERT_TRUE(dm.Dados_Empresa(1));
    EXPECT_EQ(dm.CdsEmpresa->FieldByName(QStringLiteral("RAZAO_SOCIAL"))->AsString(), QStringLiteral("Loja Um"));
    EXPECT_EQ(dm.CdsEmpresa->FieldByName(QStringLiteral("COD_MUNICIPIO"))->AsString(), QStringLiteral("3550308"));
    EXPECT_EQ(dm.CdsEmpresa->FieldByName(QStringLiteral("IDCONTADOR"))->AsInteger(), 7);
    EXPECT_EQ(dm.CdsEmpresa->FieldByName(QStringLiteral("TIPO_EMPRESA"))->AsInteger(), 2);
    // A company without a configuration row still comes, its configuration empty.
    ASSERT_TRUE(dm.Dados_Empresa(2));
    EXPECT_EQ(dm.CdsEmpresa->RecordCount(), 1);
    EXPECT_EQ(dm.CdsEmpresa->FieldByName(QStringLiteral("RAZAO_SOCIAL"))->AsString(), QStringLiteral("Loja Dois"));
    EXPECT_TRUE(dm.CdsEmpresa->FieldByName(QStringLiteral("ID_EMPRESA"))->IsNull());
    EXPECT_FALSE(dm.Dados_Empresa(3));

    ASSERT_TRUE(dm.Dados_Contador(7));
    EXPECT_EQ(dm.CdsContabil->FieldByName(QStringLiteral("CONTABILIDADE"))->AsString(), QStringLiteral("Contas"));
    EXPECT_EQ(dm.CdsContabil->FieldByName(QStringLiteral("CRC_CONTADOR"))->AsString(), QStringLiteral("1SP000000"));
    EXPECT_FALSE(dm.Dados_Contador(8));
}

// March 2016: each customer of an authorised (at once or late), numbered, standing note of the
// company once, up to the end of the last day; each supplier of a numbered, standing purchase of
// the company, authorised or without status.
TEST_F(DmSpedDados, TheCustomersAndSuppliersOfAPeriod)
{
    // Orders 1 and 2 share customer 37, who must come once. Orders 4 to 10 each miss by a single
    // point: cancelled, status 110, no status, no number, company 2, the first instant of April,
    // and the last minute of February.
    Pedido(1, 37, "2016-03-01 00:00");
    Pedido(2, 37, "2016-03-15 10:00");
    Pedido(3, 38, "2016-03-31 18:30");
    Pedido(4, 39, "2016-03-10 10:00", "'100'", "'1'", "S");
    Pedido(5, 40, "2016-03-10 10:00", "'110'");
    Pedido(6, 41, "2016-03-10 10:00", "null");
    Pedido(7, 42, "2016-03-10 10:00", "'100'", "null");
    Pedido(8, 43, "2016-03-10 10:00", "'100'", "'1'", "N", 2);
    Pedido(9, 44, "2016-04-01 00:00");
    Pedido(10, 45, "2016-02-29 23:59");
    // A note authorised on its later send, after it was issued offline, is as authorised.
    Pedido(11, 46, "2016-03-20 10:00", "'150'");

    // Suppliers 50 and 51 qualify, 51 through two purchases but listed once. The others fail
    // singly: 52 by status, 53 as cancelled, 54 without a note number, 55 by company and 56 by
    // date.
    Compra(1, 50, "2016-03-31 18:00");
    Compra(2, 51, "2016-03-01 08:00", "'100'");
    Compra(3, 51, "2016-03-02 08:00", "'100'");
    Compra(4, 52, "2016-03-10 08:00", "'110'");
    Compra(5, 53, "2016-03-10 08:00", "null", "'1'", "S");
    Compra(6, 54, "2016-03-10 08:00", "null", "null");
    Compra(7, 55, "2016-03-10 08:00", "null", "'1'", "N", 2);
    Compra(8, 56, "2016-04-01 00:00");

    TDmSPED dm;
    const TDateTime inicio = EncodeDate(2016, 3, 1);
    // This value is midnight at the start of the 31st, yet the order of 18:30 and the purchase of
    // 18:00 that day must be found, while those at 00:00 on April 1st must not. The period
    // therefore runs up to, but not including, the next midnight.
    const TDateTime fim = EncodeDate(2016, 3, 31);
    ASSERT_TRUE(dm.Dados_Clientes(inicio, fim, 1));
    EXPECT_EQ(Ids(*dm.CdsClientes), QList<int>({ 37, 38, 46 }));
    // Ids leaves the cursor past the last row, so a row has to be located before its fields are
    // read.
    ASSERT_TRUE(dm.CdsClientes->Locate(QStringLiteral("ID"), 38));
    EXPECT_EQ(dm.CdsClientes->FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("Contato 38"));
    EXPECT_EQ(dm.CdsClientes->FieldByName(QStringLiteral("CODCIDADE"))->AsString(), QStringLiteral("3550308"));
    EXPECT_EQ(dm.CdsClientes->FieldByName(QStringLiteral("STATUS_NFE"))->AsString(), QStringLiteral("100"));

    ASSERT_TRUE(dm.Dados_Fornecedores(inicio, fim, 1));
    EXPECT_EQ(Ids(*dm.CdsFornecedor), QList<int>({ 50, 51 }));

    // Another company, another month: the datasets open anew.
    EXPECT_FALSE(dm.Dados_Clientes(inicio, fim, 3));
    // Purchase 8, at 00:00 on April 1st, was outside March and is now the only match, which shows
    // that the first instant of the period is included and that no March supplier remains.
    ASSERT_TRUE(dm.Dados_Fornecedores(EncodeDate(2016, 4, 1), EncodeDate(2016, 4, 30), 1));
    EXPECT_EQ(Ids(*dm.CdsFornecedor), QList<int>({ 56 }));
}

} // namespace
