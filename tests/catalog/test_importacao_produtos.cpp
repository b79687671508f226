// The back-office catalogue copied in from a second database made here from a small hand-written
// schema of its two tables.
#include "core/uDmConexao.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/SQLConnection.h"
#include "tests/catalog/CatalogoTeste.h"
#include "tests/support/DbTestSupport.h"

#include <QFile>

namespace {

// Gives each test a second database to import from, runs ProcessaImportacaoProdutosVORMAK and
// compares the rows it leaves in PRODUTOS, ESTOQUE and PRODUTO_ALIQUOTA. SetUp creates the source
// tables and names that database as PATHV15 in config.ini, which is how the import finds it. A
// test first adds source rows with Origem, then calls Importa, then reads the result back as
// strings with Linhas. FBackOffice is the test's own connection to the source; the import writes
// through gConexao.
class ImportacaoProdutosTeste : public CatalogoTeste {
protected:
    void SetUp() override
    {
        CatalogoTeste::SetUp();
        // Company 1 in MG has to be the open company before an import: the stock rows take its
        // number and the tax rows its state.
        Executa("delete from EMPRESA");
        Executa("insert into EMPRESA (ID, RAZAO_SOCIAL, UF) values (1, 'LOJA', 'MG')");
        Dm()->Dados_Empresa(1);
        // The counter is static and grows with each test, so no two tests of one run share a
        // source file.
        FOrigem = NewTestDatabase(QStringLiteral("vormak_%1.fdb").arg(++FNumero), false);
        FBackOffice = std::make_unique<TSQLConnection>();
        FBackOffice->Params.Database = FOrigem;
        FBackOffice->Open();
        FBackOffice->ExecuteDirect(QStringLiteral(
            "create table c000025 (codigo varchar(6), produto varchar(200), unidade varchar(3), "
            "codbarra varchar(14), qtde_embalagem double precision, comissao double precision, precovenda double "
            "precision, precocusto double precision, codgrupo integer, codsubgrupo integer, margem_minima double "
            "precision, referencia varchar(20), ncm varchar(12), iat char(1), ippt char(1), cst varchar(3), "
            "aliquota double precision, csosn varchar(5), codaliquota varchar(10), margem_agregada double "
            "precision, classificacao_fiscal varchar(12))"));
        FBackOffice->ExecuteDirect(QStringLiteral(
            "create table c000100 (codproduto varchar(6), codfilial varchar(6), estoque_atual double precision)"));
        // The two-argument form of arg fills both places in one pass, so a percent sign in the
        // first path is not taken for a marker.
        EscreveArquivo(QStringLiteral("config.ini"),
            QStringLiteral("[DADOS]\r\nPATH=%1\r\nPATHV15=%2\r\n").arg(TestDatabaseFile(), FOrigem).toUtf8());
    }

    void TearDown() override
    {
        // The connection is closed before the file is removed, as an open one would still be using
        // it.
        FBackOffice.reset();
        QFile::remove(FOrigem);
        CatalogoTeste::TearDown();
    }

    void Origem(const QString& valores)
    {
        // The values are pasted in as SQL text: 21 of them in the order of this column list, with
        // strings already in their quotes and null where the source has nothing.
        FBackOffice->ExecuteDirect(QStringLiteral("insert into c000025 (codigo, produto, unidade, codbarra, "
                                                  "qtde_embalagem, comissao, precovenda, precocusto, codgrupo, "
                                                  "codsubgrupo, margem_minima, referencia, ncm, iat, ippt, cst, "
                                                  "aliquota, csosn, codaliquota, margem_agregada, "
                                                  "classificacao_fiscal) values (")
            + valores + QLatin1Char(')'));
    }

    // Runs the import with the connection module of this test on the fixture's connection.
    void Importa()
    {
        // The global connection is put back twice, after TDmConexao is created and after it is
        // destroyed, so neither step can leave the later queries on another connection.
        TSQLConnection* principal = gConexao;
        {
            TDmConexao conexao;
            gConexao = principal;
            DmConexao = &conexao;
            DmProdutos->ProcessaImportacaoProdutosVORMAK();
            // The module lives on the stack of this block, so the global pointer is cleared before
            // it goes out of scope.
            DmConexao = nullptr;
        }
        gConexao = principal;
    }

    // Gives the first column of each row as text, which is why the queries join their columns with
    // ||. In SQL a null in such a chain makes the whole string null, so columns that may be null
    // are wrapped in coalesce.
    QStringList Linhas(const QString& sql)
    {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(sql);
        qry.Open();
        QStringList linhas;
        for (; !qry.Eof(); qry.Next())
            linhas << qry.Fields(0)->AsString();
        return linhas;
    }

    QString FOrigem;
    std::unique_ptr<TSQLConnection> FBackOffice;
    static inline int FNumero = 0;
};

TEST_F(ImportacaoProdutosTeste, MappingOfEachSourceRow)
{
    // codigo, produto, unidade, codbarra, qtde_embalagem, comissao, precovenda, precocusto, codgrupo,
    // codsubgrupo, margem_minima, referencia, ncm, iat, ippt, cst, aliquota, csosn, codaliquota,
    // margem_agregada, classificacao_fiscal
    Origem("'1', 'CAFE', 'UN', '7891', 12, 2, 9.9, 6, 3, 4, 30, 'R1', '2106.90.90', 'A', 'T', '060', 18, '', "
           "'5.405', 10, null");
    // The fallbacks of this row: no group or subgroup gives 1 and 1, 'SEM' is no usable NCM so the
    // fiscal classification 17019900 is taken, '  500 ' is trimmed to 500, and '54051' is cut to
    // the CFOP 5405.
    Origem("'2', 'ACUCAR', 'KG', null, null, null, null, null, null, null, null, null, 'SEM', null, null, null, "
           "null, '  500 ', '54051', null, '17019900'");
    // 'ABC' holds no CFOP, so 5102 is used, and a missing CSOSN becomes 102. With neither an NCM
    // nor a fiscal classification the code stays empty.
    Origem("'3', 'SAL', 'UN', null, null, null, null, null, 5, null, null, null, null, null, null, null, null, "
           "null, 'ABC', null, null");
    // Stock counts only from branch '000001': CAFE gets 7, while the 9 of ACUCAR lie in another
    // branch and its stock is 0.
    FBackOffice->ExecuteDirect("insert into c000100 values ('1', '000001', 7)");
    FBackOffice->ExecuteDirect("insert into c000100 values ('2', '000002', 9)"); // another branch
    Importa();
    // Decimals are scaled before the cast so that they compare as whole numbers: 165 is a PIS rate
    // of 1.65 and 76 a COFINS rate of 7.6. "4949" is the two CST codes side by side, 49 and 49.
    EXPECT_EQ(Linhas("select DESCRICAO || '|' || coalesce(EAN13, '') || '|' || GRUPO || '|' || SUBGRUPO || '|' || "
                     "CODIGO_NCM || '|' || CFOP_INTERNO || '|' || CSOSN_INTERNO || '|' || cast(ESTOQUE as integer) "
                     "|| '|' || coalesce(CST_INTERNO, '') || '|' || ATIVO || CONTROLAR_ESTOQUE || FRACIONADO || "
                     "EDITA_DESC_PED || COMBUSTIVEL || SINCRONIZADO || BENS_CONSUMO || '|' || CST_PIS || CST_COFINS "
                     "|| '|' || cast(ALIQUOTA_PIS * 100 as integer) || '|' || cast(ALIQUOTA_COFINS * 10 as integer) "
                     "from PRODUTOS order by ID"),
        (QStringList { "CAFE|7891|3|4|210690|5405|102|7|060|TSNNNNN|4949|165|76",
            "ACUCAR||1|1|17019900|5405|500|0||TSNNNNN|4949|165|76", "SAL||5|1||5102|102|0||TSNNNNN|4949|165|76" }));
    // The sale price 9.9 is multiplied by 10 to give 99. The rest follows the source row: cost 6,
    // margin 30, 12 to a box, commission 2, added margin 10, then IAT and IPPT joined as "AT".
    EXPECT_EQ(Linhas("select cast(PRECO_VENDA * 10 as integer) || ':' || cast(PRECO_COMPRA as integer) || ':' || "
                     "cast(MARGEM_LUCRO as integer) || ':' || cast(QUANT_CAIXA as integer) || ':' || "
                     "cast(PERC_COM as integer) || ':' || cast(MVA as integer) || ':' || IAT || IPPT || ':' || "
                     "cast(ALIQUOTA_ICMS as integer) from PRODUTOS where DESCRICAO = 'CAFE'"),
        QStringList { "99:6:30:12:2:10:AT:18" });
    // Each product with its stock row of the company and its tax row for the company's state.
    EXPECT_EQ(Linhas("select p.DESCRICAO || ':' || cast(e.QUANTIDADE as integer) || ':' || e.IDEMPRESA from "
                     "PRODUTOS p join ESTOQUE e on e.IDPRODUTO = p.ID order by p.ID"),
        (QStringList { "CAFE:7:1", "ACUCAR:0:1", "SAL:0:1" }));
    // The tax row repeats the product's CST, CFOP and CSOSN. For ACUCAR the null CST shows as
    // nothing between two colons, and its null rate as 0.
    EXPECT_EQ(Linhas("select p.DESCRICAO || ':' || a.UF || ':' || coalesce(a.CST, '') || ':' || a.CFOP || ':' || "
                     "a.CSOSN || ':' || cast(a.ALIQUOTA as integer) || ':' || cast(a.REDUCAO_BASE as integer) from "
                     "PRODUTOS p join PRODUTO_ALIQUOTA a on a.IDPRODUTO = p.ID order by p.ID"),
        (QStringList { "CAFE:MG:060:5405:102:18:0", "ACUCAR:MG::5405:500:0:0", "SAL:MG::5102:102:0:0" }));
}

// The import does not look for products already brought in: each run adds every source row again,
// with its own stock and tax row.
TEST_F(ImportacaoProdutosTeste, SecondRunDoublesTheRowsUnderNewIds)
{
    Origem("'1', 'CAFE', 'UN', null, null, null, null, null, null, null, null, null, null, null, null, null, null, "
           "null, null, null, null");
    Importa();
    Importa();
    EXPECT_EQ(Linhas("select DESCRICAO from PRODUTOS"), (QStringList { "CAFE", "CAFE" }));
    EXPECT_EQ(Linhas("select count(distinct ID) from PRODUTOS"), QStringList { "2" });
    EXPECT_EQ(Linhas("select count(*) from ESTOQUE"), QStringList { "2" });
    EXPECT_EQ(Linhas("select count(*) from PRODUTO_ALIQUOTA"), QStringList { "2" });
}

TEST_F(ImportacaoProdutosTeste, MissingBackOfficeDatabaseWritesNothing)
{
    // The source holds a product, so the zero counts below come from the failed connection and not
    // from an empty table.
    Origem("'1', 'CAFE', 'UN', null, null, null, null, null, null, null, null, null, null, null, null, null, null, "
           "null, null, null, null");
    // This replaces the file SetUp wrote; it takes effect because the import reads the path when
    // it runs.
    EscreveArquivo(QStringLiteral("config.ini"),
        QStringLiteral("[DADOS]\r\nPATH=%1\r\nPATHV15=%2\r\n")
            .arg(TestDatabaseFile(), FPasta.filePath(QStringLiteral("NAOEXISTE.GDB")))
            .toUtf8());
    // Both dialogs must be announced before Importa, as they come up during it: first the one
    // naming the file, then the warning. Pending() at 0 afterwards shows that both appeared.
    FDialogos.ExpectContaining(mtCustom, QStringLiteral("NAOEXISTE.GDB"));
    FDialogos.Expect(
        mtWarning, QStringLiteral("Não foi possível estabelecer uma conexão com o Banco de dados V15. Verifique!!!"));
    Importa();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Linhas("select count(*) from PRODUTOS"), QStringList { "0" });
    EXPECT_EQ(Linhas("select count(*) from ESTOQUE"), QStringList { "0" });
}

// A product the insert refuses leaves neither a stock row nor a tax row; the next one comes in.
TEST_F(ImportacaoProdutosTeste, FailedProductLeavesNoRowsAndTheImportGoesOn)
{
    // 200 characters just fill the source column but are too many for the product table, so the
    // insert fails with a truncation error.
    Origem(QStringLiteral("'1', '%1', 'UN', null, null, null, null, null, null, null, null, null, null, null, null, "
                          "null, null, null, null, null, null")
               .arg(QString(200, QLatin1Char('X'))));
    Origem("'2', 'SAL', 'UN', null, null, null, null, null, null, null, null, null, null, null, null, null, null, "
           "null, null, null, null");
    FDialogos.ExpectContaining(mtCustom, QStringLiteral("truncation"));
    Importa();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Linhas("select DESCRICAO from PRODUTOS"), QStringList { "SAL" });
    EXPECT_EQ(Linhas("select count(*) from ESTOQUE"), QStringList { "1" });
    EXPECT_EQ(Linhas("select count(*) from PRODUTO_ALIQUOTA"), QStringList { "1" });
    // The join shows that the one stock row belongs to SAL, the only product there; the plain
    // count above would also pass with a row left by the failed one.
    EXPECT_EQ(Linhas("select count(*) from ESTOQUE e join PRODUTOS p on p.ID = e.IDPRODUTO"), QStringList { "1" });
}

} // namespace
