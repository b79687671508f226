// The helper unit's data access on a real embedded database: the commit helper, the key generator
// and every one-statement query, against rows the tests write.
#include "core/uAssinaturaRegistro.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "platform/ui/GTestUi.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/DiscoPequenoTeste.h"
#include "tests/support/GlobalTeste.h"

#include <QDate>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Takes day, month and year, the reverse of EncodeDate, so Dia(10) is 10 December 2026 and Dia(15,
// 3, 2025) is 15 March 2025. A fraction added to the result is the time of day: + 0.75 is 18:00.
TDateTime Dia(int d, int m = 12, int a = 2026)
{
    return EncodeDate(a, m, d);
}

// Base fixture for the tests that need the test database. One connection serves a whole suite,
// while each test starts with the listed tables emptied, gConexao pointing at that connection and
// company 1 current. Tests write rows with Exec, call the helper under test and read the outcome
// back through Scalar.
class LibraryData : public ::testing::Test {
protected:
    // release() takes the connection out of its smart pointer, so TearDownTestSuite has to delete
    // it. The derived fixtures inherit this pair and open a connection for their own suite; suites
    // run one after another, so the shared static never serves two at once.
    static void SetUpTestSuite() { Conn = OpenTestDatabase().release(); }
    static void TearDownTestSuite()
    {
        delete Conn;
        Conn = nullptr;
    }

    // A table of the test's own, made once.
    static void GaranteTabela(const char* nome, const char* ddl)
    {
        // Firebird keeps unquoted names in upper case, so nome must be given in upper case. A
        // lower-case name would count 0 here and the create would run again on a table that
        // exists.
        TSQLQuery q;
        q.SetSQLConnection(Conn);
        q.SQL().Add(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = '%1'")
                        .arg(QLatin1String(nome)));
        q.Open();
        const bool existe = q.Fields(0)->AsInteger() > 0;
        q.Close();
        // Nothing drops the table afterwards, so its rows can still be there when it is next used.
        // That is why callers begin with a delete of their own; SetUp does not know these tables.
        if (!existe)
            Conn->ExecuteDirect(QString::fromLatin1(ddl));
    }

    void SetUp() override
    {
        // The old settings are saved before they are replaced, and TearDown puts them back.
        // Expected texts such as 1030,75 and 10/12/2026 depend on the Brazilian separators.
        FSalvo = FormatSettings;
        FormatSettings = TFormatSettings::Brazilian();
        FUsaConexao.Instala(Conn);
        // Set again for each test because several of them switch to company 2 and do not switch
        // back.
        gIDEmpresa = 1;
        // Clearing before the test rather than after it means that rows left by a failed test
        // cannot reach the next one. Generators are not reset, so tests compare generated keys
        // with an earlier value and never with a fixed number.
        for (const char* t : { "PRODUTOS", "PRODUTO_COMPOSTO", "ESTOQUE", "FECHAMENTO_EST", "PRODUTO_FORNECEDOR",
                 "PRODUTO_ALIQUOTA", "PRODUTO_TAMANHO", "PEDIDO", "PEDIDO_ITENS", "PEDIDO_FORMAPAG", "CAIXA",
                 "CAIXA_MOV", "MESAS_ABERTAS", "REGISTRO61", "OS_HORAS", "TANQUES_ABASTEC", "BOMBAS_ABASTEC",
                 "BICOS_ABASTEC", "ABASTECIMENTOS", "PLACAS_ABASTEC" })
            Exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
    }

    void TearDown() override
    {
        // A check that does not stop the method, so the format settings and gConexao are still
        // restored when it fails. It makes every test of the fixture also a test that the helpers
        // close what they begin.
        EXPECT_FALSE(Conn->InTransaction()) << "a transaction was left open";
        FormatSettings = FSalvo;
        FUsaConexao.Restaura();
    }

    static void Exec(const QString& sql) { Conn->ExecuteDirect(sql); }
    static void Exec(std::initializer_list<const char*> sqls)
    {
        // Runs the statements in the order given, which matters where a delete must come before
        // the inserts. The literals hold accented text, hence the conversion from UTF-8.
        for (const char* s : sqls)
            Conn->ExecuteDirect(QString::fromUtf8(s));
    }

    // One value read on a connection of its own, so only committed data is seen.
    static QVariant Scalar(const QString& sql)
    {
        auto c = OpenTestDatabase();
        TSQLQuery q;
        q.SetSQLConnection(c.get());
        q.SQL().SetText(sql);
        q.Open();
        // No row gives an invalid QVariant, so a test can tell a missing row from a stored value
        // with isValid(). The value is taken before the query closes.
        const QVariant v = q.IsEmpty() ? QVariant() : q.Fields(0)->Value();
        q.Close();
        return v;
    }

    static void Produtos()
    {
        // The stocks cover a fraction (12.75), a whole number (3) and a negative (-2.5), and
        // product 3 alone has type 1. Tests rely on these exact figures for limits, rounding and
        // costs.
        Exec({ "insert into PRODUTOS (ID, DESCRICAO, ESTOQUE, PRECO_COMPRA, PRECO_VENDA, TIPOPROD) "
               "values (1, 'Arroz 5kg', 12.75, 10, 15.5, 0)",
            "insert into PRODUTOS (ID, DESCRICAO, ESTOQUE, PRECO_COMPRA, PRECO_VENDA, TIPOPROD) "
            "values (2, 'Feijão', 3, 4.2, 7, 0)",
            "insert into PRODUTOS (ID, DESCRICAO, ESTOQUE, PRECO_COMPRA, PRECO_VENDA, TIPOPROD) "
            "values (3, 'Cesta básica', -2.5, 0, 30, 1)" });
    }

    inline static TSQLConnection* Conn = nullptr;
    TFormatSettings FSalvo;
    TGlobalTeste<TSQLConnection*> FUsaConexao { gConexao };
};

// ---- Key generator and commit helper ----

TEST_F(LibraryData, RetornaProximoIDGivesConsecutiveValuesOfTheTablesGenerator)
{
    // Deleting the rows in SetUp does not move the generator back, so the first value is unknown
    // and just the step between two calls can be checked.
    const int a = RetornaProximoID("PEDIDO");
    const int b = RetornaProximoID("PEDIDO");
    EXPECT_EQ(b, a + 1);
    // A step of 0 reads the generator without advancing it. The value seen from the second
    // connection must be the last one handed out.
    EXPECT_EQ(Scalar("select gen_id(PEDIDO_ID, 0) from rdb$database").toInt(), b);
    // The table name becomes part of the generator's name in the SQL text and cannot be a
    // parameter, so a name that carries SQL has to be refused with an exception.
    EXPECT_THROW(RetornaProximoID("PEDIDO_ID,1) from rdb$database; --"), Exception);

    // Without the shared connection: a database error, not a null dereference.
    {
        // gConexao is null just inside this block; the wrapper puts the connection back when it
        // goes out of scope, which the call after the block needs.
        TGlobalTeste<TSQLConnection*> semConexao(gConexao, nullptr);
        EXPECT_THROW(RetornaProximoID("PEDIDO"), EDatabaseError);
    }
    // Getting b + 1 shows that neither of the two refused calls used up a value.
    EXPECT_EQ(RetornaProximoID("PEDIDO"), b + 1);
}

// Adds an editable client dataset over PRODUTOS: the query feeds the provider, and the provider
// feeds Cds and takes its changes back when GravaAlteracoes saves. Tests edit Cds, save, and then
// compare the dialogs, the state of the dataset and the committed rows.
class LibraryCommit : public LibraryData {
protected:
    void SetUp() override
    {
        // The base goes first, because it empties PRODUTOS and makes the connection current before
        // the dataset is wired to it.
        LibraryData::SetUp();
        Qry.SetSQLConnection(Conn);
        Qry.SQL().Add("select * from produtos order by id");
        Dsp.SetDataSet(&Qry);
        Cds.setObjectName("CdsProdutos");
        Cds.SetProvider(&Dsp);
    }
    void TearDown() override
    {
        // The dataset is closed while its connection is still the current one, and before the base
        // checks that no transaction is open.
        Cds.Close();
        LibraryData::TearDown();
    }
    void NovoProduto(int id, const char* descricao)
    {
        // The row is left in insert state on purpose, without a Post. GravaAlteracoes then has to
        // post it itself, and that is what runs BeforePost inside the save.
        Cds.Append();
        Cds.FieldByName("ID")->SetAsInteger(id);
        Cds.FieldByName("DESCRICAO")->SetAsString(QString::fromUtf8(descricao));
    }

    // Declared from source to consumer, so destruction runs the other way: the dataset goes before
    // its provider, and the provider before its query.
    TSQLQuery Qry;
    TDataSetProvider Dsp;
    TClientDataSet Cds;
};

TEST_F(LibraryCommit, ClosedDatasetCommitsAnEmptyTransactionAndShowsNothing)
{
    TScriptedDialogs dialogs;
    // Cds is never opened in this test. A closed dataset counts as a successful save with nothing
    // to do, so callers get true and no message.
    EXPECT_TRUE(GravaAlteracoes(&Cds));
    EXPECT_TRUE(dialogs.Records().isEmpty());
    EXPECT_FALSE(Conn->InTransaction());
}

TEST_F(LibraryCommit, PostsAndStoresThePendingRow)
{
    TScriptedDialogs dialogs;
    Cds.Open();
    NovoProduto(20, "Macarrão");
    EXPECT_TRUE(GravaAlteracoes(&Cds));
    // Browse state shows that the helper posted the pending row, and a change count of 0 that the
    // log was emptied after the apply. The Scalar that follows reads on another connection, so it
    // also proves the commit.
    EXPECT_EQ(Cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Cds.ChangeCount(), 0);
    EXPECT_EQ(Scalar("select descricao from produtos where id = 20").toString(), QStringLiteral("Macarrão"));
}

TEST_F(LibraryCommit, BeforePostAbortShowsTheWarningThenOperationAbortedAndStoresNothing)
{
    // The handler shows its own warning and then throws EAbort. GravaAlteracoes catches that too
    // and shows its message, so the operator sees two dialogs for one refused save.
    Cds.BeforePost = [](TDataSet* ds) {
        if (ds->FieldByName("PRECO_VENDA")->IsNull()) {
            MessageDlg("Informe o preço de venda!", mtWarning, { mbOK });
            throw EAbort();
        }
    };
    Cds.Open();
    NovoProduto(21, "Sal");
    TScriptedDialogs dialogs;
    dialogs.Expect(mtWarning, "Informe o preço de venda!").Expect(mtCustom, "Operation aborted");
    EXPECT_FALSE(GravaAlteracoes(&Cds));
    EXPECT_EQ(dialogs.Pending(), 0);
    // The row stays in insert state with its typed values, so the operator can fill in the price
    // and save again without entering it twice.
    EXPECT_EQ(Cds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(Cds.FieldByName("DESCRICAO")->AsString(), QStringLiteral("Sal"));
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_FALSE(Scalar("select id from produtos where id = 21").isValid());

    // Corrected, the same row saves.
    Cds.FieldByName("PRECO_VENDA")->SetAsFloat(2.5);
    dialogs.Clear();
    EXPECT_TRUE(GravaAlteracoes(&Cds));
    EXPECT_EQ(Scalar("select preco_venda from produtos where id = 21").toDouble(), 2.5);
}

TEST_F(LibraryCommit, DatabaseFailureIsShownRolledBackAndTheChangeKept)
{
    // The rows must exist before Cds opens, because the dataset loads them at that point and
    // Locate searches the loaded copy.
    Produtos();
    Cds.Open();
    ASSERT_TRUE(Cds.Locate("ID", 2));
    Cds.Edit();
    Cds.FieldByName("DESCRICAO")->SetAsString("Feijão preto");
    // This edit is posted and sits in the change log, while the insert below stays pending. The
    // save therefore carries one change that is valid and one that breaks the primary key, which
    // is what shows whether the good one is undone as well.
    Cds.Post();
    NovoProduto(1, "Duplicado"); // the key is taken
    TScriptedDialogs dialogs;
    // Just the constraint's name is matched, since the rest of the text is the engine's own
    // wording.
    dialogs.ExpectContaining(mtCustom, "PK_PRODUTOS");
    EXPECT_FALSE(GravaAlteracoes(&Cds));
    EXPECT_EQ(dialogs.Pending(), 0);
    // Rolled back: neither change reached the table, and no transaction stays open.
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Scalar("select descricao from produtos where id = 2").toString(), QStringLiteral("Feijão"));
    EXPECT_EQ(Scalar("select descricao from produtos where id = 1").toString(), QStringLiteral("Arroz 5kg"));
    // The dataset is as it was: the new row still being inserted, the earlier edit in the log.
    EXPECT_EQ(Cds.State(), TDataSetState::dsInsert);
    // The one change counted is the edit of product 2. The duplicate went back to being an
    // unposted insert, which the log does not count.
    EXPECT_EQ(Cds.ChangeCount(), 1);

    // Changing the key to 30 removes the clash, and a single save then stores both the earlier
    // edit and the new row.
    Cds.FieldByName("ID")->SetAsInteger(30);
    dialogs.Clear();
    EXPECT_TRUE(GravaAlteracoes(&Cds));
    EXPECT_EQ(Scalar("select descricao from produtos where id = 2").toString(), QStringLiteral("Feijão preto"));
    EXPECT_EQ(Scalar("select descricao from produtos where id = 30").toString(), QStringLiteral("Duplicado"));
}

// The save a full disk refuses: the operator reads which folder has no room and what to do, never
// the engine's English, and the rows stay in the dataset for the save after room is made.
TEST(LibraryCommitDiscoCheio, FullDiskNamesTheFolderAndKeepsTheRows)
{
    // A volume of 24 MiB is large enough for a new database and small enough to be filled quickly.
    // Where it cannot be mounted the test is skipped with the reason, not failed.
    TDiscoPequeno disco(24 * 1024 * 1024);
    if (!disco.Montado())
        GTEST_SKIP() << disco.Motivo().toStdString();
    const QString banco = disco.Pasta() + QStringLiteral("/DADOS.FDB");
    // The database has to live on the small volume, so this test makes one of its own and does not
    // use the fixture's connection.
    TSQLConnection::CreateDatabase(banco, QStringLiteral("SYSDBA"), QString());
    {
        TSQLConnection c;
        c.Params.Database = banco;
        c.Open();
        c.ExecuteDirect(QStringLiteral("create table DISCO_CHEIO_TESTE (ID integer not null primary key, TEXTO "
                                       "varchar(8000))"));
        // Declared after the connection and so destroyed before it: gConexao is put back while c
        // still exists and never points at a dead object.
        TGlobalTeste<TSQLConnection*> usa(gConexao, &c);
        TSQLQuery qry;
        qry.SetSQLConnection(&c);
        qry.SQL().Add("select * from DISCO_CHEIO_TESTE");
        TDataSetProvider dsp;
        dsp.SetDataSet(&qry);
        TClientDataSet cds;
        cds.SetProvider(&dsp);
        cds.Open();
        // About 14 MB the engine cannot compress.
        QRandomGenerator gerador(736);
        // 3500 random bytes become 7000 hexadecimal characters, which fit the 8000 of the column,
        // and 2000 such rows make 14,000,000 characters. The fixed seed gives the same data on
        // every run.
        for (int i = 1; i <= 2000; ++i) {
            QByteArray texto(3500, '\0');
            for (char& b : texto)
                b = char(gerador.bounded(256));
            cds.Append();
            cds.FieldByName("ID")->SetAsInteger(i);
            cds.FieldByName("TEXTO")->SetAsString(QString::fromLatin1(texto.toHex()));
            // Post puts the row in the dataset's change log and not in the table, so the database
            // file does not grow before the save.
            cds.Post();
        }
        // The disk is filled after the database, the table and the rows are ready, so the first
        // thing to run out of room is the save itself.
        disco.Enche();
        TScriptedDialogs dialogs;
        dialogs.Expect(mtCustom,
            QStringLiteral("Disco cheio: não há espaço para o banco de dados gravar na pasta \"%1\". Nada desta "
                           "operação foi gravado.\r\nLibere espaço nesse disco (apague arquivos que não sejam do "
                           "sistema ou amplie o disco) e repita a operação.")
                .arg(disco.Pasta()));
        EXPECT_FALSE(GravaAlteracoes(&cds));
        EXPECT_EQ(dialogs.Pending(), 0);
        // All 2000 rows are still pending, so a save that failed half way has not dropped the ones
        // it had already sent.
        EXPECT_EQ(cds.ChangeCount(), 2000);
        EXPECT_FALSE(c.InTransaction());

        // With room made, the same dataset is saved again as it stands. No row is entered anew,
        // and the count falls from 2000 to 0.
        disco.Libera();
        EXPECT_TRUE(GravaAlteracoes(&cds));
        EXPECT_EQ(cds.ChangeCount(), 0);
        cds.Close();
    }
    // Comes after the inner block, whose end closes the connection; the database is dropped once
    // nothing in the test uses it.
    TSQLConnection::DropDatabase(banco, QStringLiteral("SYSDBA"), QString());
}

TEST_F(LibraryCommit, AnExceptionOutsideTheSystemsClassPassesOnWithNothingLeftOpen)
{
    // std::runtime_error does not derive from the Exception class that the helper reports in a
    // dialog. It must reach the caller unchanged, with no message shown, yet with the transaction
    // ended and the row still being inserted.
    Cds.BeforePost = [](TDataSet*) { throw std::runtime_error("falha de fora"); };
    Cds.Open();
    NovoProduto(23, "Açúcar");
    TScriptedDialogs dialogs;
    EXPECT_THROW(GravaAlteracoes(&Cds), std::runtime_error);
    EXPECT_TRUE(dialogs.Records().isEmpty());
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Cds.State(), TDataSetState::dsInsert);
    EXPECT_FALSE(Scalar("select id from produtos where id = 23").isValid());
}

TEST_F(LibraryCommit, NestedSaveFromABeforePostStoresBothRows)
{
    TSQLQuery qryMesa;
    qryMesa.SetSQLConnection(Conn);
    qryMesa.SQL().Add("select * from mesas_abertas");
    TDataSetProvider dspMesa;
    dspMesa.SetDataSet(&qryMesa);
    TClientDataSet mesa;
    mesa.SetProvider(&dspMesa);
    mesa.Open();
    // The handler runs while the outer save is posting its row, so the inner GravaAlteracoes
    // starts before the outer one has finished. It saves a dataset with a provider and query of
    // its own, and must neither fail on the save in progress nor end it too early.
    Cds.BeforePost = [&mesa](TDataSet*) {
        mesa.Append();
        mesa.FieldByName("ID")->SetAsInteger(5);
        mesa.FieldByName("STATUS")->SetAsInteger(0);
        mesa.FieldByName("NUMERO_MESA")->SetAsString("5");
        EXPECT_TRUE(GravaAlteracoes(&mesa));
    };
    Cds.Open();
    NovoProduto(22, "Óleo");
    TScriptedDialogs dialogs;
    EXPECT_TRUE(GravaAlteracoes(&Cds));
    EXPECT_TRUE(dialogs.Records().isEmpty());
    // Both rows are read on another connection, so the outer and the inner save must both have
    // been committed by the time the outer call returns.
    EXPECT_EQ(Scalar("select descricao from produtos where id = 22").toString(), QStringLiteral("Óleo"));
    EXPECT_EQ(Scalar("select numero_mesa from mesas_abertas where id = 5").toString(), QStringLiteral("5"));
}

// ---- Row signature of a table row ----

TEST_F(LibraryData, RowSignatureOfATableWithEveryColumnType)
{
    // The table is made once and kept. A change to this column list has no effect on a database
    // that already holds the table until it is dropped there.
    GaranteTabela("TIPOS_ASSINATURA",
        "create table TIPOS_ASSINATURA (C char(1), V varchar(20), I integer, S smallint, B bigint, "
        "D double precision, F float, N numeric(15,2), DC decimal(9,4), DT date, TM time, TS timestamp, "
        "MT blob sub_type text, BL blob sub_type 0, BO boolean, MD5REGISTRO varchar(32), NULA varchar(5), "
        "NI integer)");
    // The values go in by position and must follow the column order of the create statement. The
    // blanks around Pão, the final zero of 10.10 and the timestamp at midnight are there because
    // the signature changes the form of each.
    Exec({ "delete from TIPOS_ASSINATURA",
        "insert into TIPOS_ASSINATURA values ('S', ' Pão ', -7, 3, 10, 1234.5, 0.5, 10.10, 0.0005, '2026-12-10', "
        "'14:05:09', '2026-12-10 00:00:00', 'memo', 'blob', true, 'abc', null, null)" });
    TSQLQuery qry;
    qry.SetSQLConnection(Conn);
    qry.SQL().Add("select * from tipos_assinatura");
    TDataSetProvider dsp;
    dsp.SetDataSet(&qry);
    TClientDataSet cds;
    cds.SetProvider(&dsp);
    cds.Open();
    // S | P?o (trimmed; the ASCII digest turns ã into "?") | -7 | 1234,5 | 0,5 | 10,1 | 0,0005 |
    // 10/12/2026 | 30/12/1899 14:05:09 | 10/12/2026 (midnight: the date alone) | (null text) | 0 (null
    // integer); SMALLINT, BIGINT, the blobs and BOOLEAN add nothing, MD5REGISTRO is skipped.
    // printf '%s' 'SP?o-71234,50,510,10,000510/12/202630/12/1899 14:05:0910/12/20260' | md5sum
    EXPECT_EQ(GeraMD5Registro(&cds), QStringLiteral("00E91D119C88595B710963994ECA594E"));
    cds.Close();
}

// One signature plan over many rows: a value repeated from the row before, a new one, a null
// and the first one again each give the row's own text; the stored signature is compared blanks
// aside, and a wrong or missing one fails.
TEST_F(LibraryData, RowSignatureOverManyRowsOfOneQuery)
{
    // K differs in every row, so no two rows share a signature even where V and D repeat. That
    // exposes a plan that would reuse the text of the row before.
    GaranteTabela("LINHAS_ASSINATURA",
        "create table LINHAS_ASSINATURA (K integer, V varchar(5), D double precision, "
        "MD5REGISTRO varchar(40))");
    // printf '%s' '1A1,5' | md5sum, and so on for 2A1,5, 3B2, 4B0 and 5C1,5.
    Exec({ "delete from LINHAS_ASSINATURA",
        "insert into LINHAS_ASSINATURA values (1, 'A', 1.5, 'FCE2C6A09E7A3B01B72797B71FF56C67')",
        "insert into LINHAS_ASSINATURA values (2, 'A', 1.5, 'FCE2C6A09E7A3B01B72797B71FF56C67')",
        "insert into LINHAS_ASSINATURA values (3, 'B', 2, ' C1D759D46B9377BA9667E7DFB67D6A4D ')",
        "insert into LINHAS_ASSINATURA values (4, 'B', null, null)",
        "insert into LINHAS_ASSINATURA values (5, 'C', 1.5, '89F2ECD77A4812595EF46D7B1CD9BD9E')" });
    TSQLQuery qry;
    qry.SetSQLConnection(Conn);
    qry.SQL().Add("select * from linhas_assinatura order by k");
    qry.Open();
    // One object, built on the open query, serves every row. It has to follow the cursor as the
    // query moves, with no rebuilding between rows.
    TAssinaturaRegistro assinatura(&qry);
    // Row 2 carries the signature of row 1, so Gera gives a different text and Confere says false.
    // Row 3 has blanks around the stored text and still agrees. Row 4 has a null number, which is
    // signed as 0 (4B0), and no stored signature to agree with.
    const struct {
        const char* md5;
        bool confere;
    } esperado[] = {
        { "FCE2C6A09E7A3B01B72797B71FF56C67", true },
        { "A1FC0215E835F9B1844105933BEEE634", false }, // stored: row 1's
        { "C1D759D46B9377BA9667E7DFB67D6A4D", true },
        { "B092CDB61A0CEF8C47AAD513BA62AB8B", false }, // none stored
        { "89F2ECD77A4812595EF46D7B1CD9BD9E", true },
    };
    int linha = 0;
    for (; !qry.Eof(); qry.Next(), ++linha) {
        // Stops the test before an unexpected sixth row would read past the end of the expected
        // list.
        ASSERT_LT(linha, 5);
        SCOPED_TRACE(linha + 1);
        EXPECT_EQ(assinatura.Gera(), QLatin1String(esperado[linha].md5));
        EXPECT_EQ(assinatura.Confere(), esperado[linha].confere);
        // The one-shot function must give the same text as the reused plan for the same row, so
        // the two ways of signing cannot drift apart.
        EXPECT_EQ(GeraMD5Registro(&qry), QLatin1String(esperado[linha].md5));
    }
    // Without this check a query that returned no rows would pass, since the loop would test
    // nothing.
    EXPECT_EQ(linha, 5);
}

// ---- Products, stock and prices ----

TEST_F(LibraryData, ProductQueries)
{
    Produtos();
    Exec({ "insert into PRODUTO_COMPOSTO (ID, ID_PRODUTO, QUANTIDADE) values (3, 1, 2)",
        "insert into PRODUTO_COMPOSTO (ID, ID_PRODUTO, QUANTIDADE) values (3, 2, 1.5)" });
    EXPECT_DOUBLE_EQ(RetornaCustoProdComposto(3), 26.3); // 2 x 10 + 1.5 x 4.2
    // Product 1 has no components, so its composite cost is 0 even though it has a purchase price
    // of 10 itself.
    EXPECT_EQ(RetornaCustoProdComposto(1), 0.0);

    EXPECT_EQ(RetornaTipoProduto(3), 1);
    EXPECT_EQ(RetornaTipoProduto(1), 0);
    // An unknown product gives 0, the same answer as an existing product of type 0. A caller
    // cannot use this result to learn whether the product exists.
    EXPECT_EQ(RetornaTipoProduto(99), 0);
    EXPECT_EQ(RetornaDescricaoProduto(2), QStringLiteral("Feijão"));
    EXPECT_EQ(RetornaDescricaoProduto(99), QString());

    // A quantity equal to the stock is enough, and one hundredth more is not. The figure compared
    // is the ESTOQUE column of PRODUTOS; the ESTOQUE table is empty in this test.
    EXPECT_TRUE(VerificaEstoqueSuficiente(1, 12.75));
    EXPECT_FALSE(VerificaEstoqueSuficiente(1, 12.76));
    // A negative stock follows the same rule: -2.5 against -2.5 is equal and therefore passes.
    EXPECT_TRUE(VerificaEstoqueSuficiente(3, -2.5));

    // With no sizes on file numbering starts at 1. After that it is the highest number plus one: 4
    // and 7 give 8, so the gap between them is not filled.
    EXPECT_EQ(RetornaProximoNumeroTamanho(), 1);
    Exec({ "insert into PRODUTO_TAMANHO values (1, 4, 0)", "insert into PRODUTO_TAMANHO values (2, 7, 0)" });
    EXPECT_EQ(RetornaProximoNumeroTamanho(), 8);
}

TEST_F(LibraryData, StockOfTheCurrentCompany)
{
    Produtos();
    // The same product has a row in each of two companies, so a query or update that forgot the
    // company would return or change the wrong quantity.
    Exec({ "insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (1, 1, 1, 8)",
        "insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (2, 2, 1, 50)" });
    EXPECT_EQ(RetornaEstoque(1), 8.0);
    // Product 2 has a counter of 3 in PRODUTOS but no row in the ESTOQUE table, and the answer is
    // 0. The function reads the company's row and does not fall back on the product's counter.
    EXPECT_EQ(RetornaEstoque(2), 0.0); // no row of the company
    EXPECT_TRUE(AtualizaEstoque(1, 9.5)); // an absolute quantity, not an increment
    EXPECT_EQ(Scalar("select quantidade from estoque where id = 1").toDouble(), 9.5);
    EXPECT_EQ(Scalar("select quantidade from estoque where id = 2").toDouble(), 50.0);
    // The company is taken from the global at the time of each call, so changing it is enough to
    // read the other company's 50.
    gIDEmpresa = 2;
    EXPECT_EQ(RetornaEstoque(1), 50.0);
}

TEST_F(LibraryData, MonthlyStockClosingOfTheCompany)
{
    // Month and year are stored as text, the month with a leading zero. The date passed in has to
    // be turned into '03' and '2026' to find the row.
    Exec({ "insert into FECHAMENTO_EST (ID, MES, ANO, IDEMPRESA) values (1, '03', '2026', 1)" });
    EXPECT_TRUE(VerificaFechamentoEstoque(Dia(15, 3)));
    // 18:00 on the last day of March still belongs to March; the time part must not carry the date
    // into April.
    EXPECT_TRUE(VerificaFechamentoEstoque(Dia(31, 3) + 0.75));
    EXPECT_FALSE(VerificaFechamentoEstoque(Dia(1, 4)));
    EXPECT_FALSE(VerificaFechamentoEstoque(Dia(15, 3, 2025)));
    gIDEmpresa = 2;
    EXPECT_FALSE(VerificaFechamentoEstoque(Dia(15, 3)));
}

TEST_F(LibraryData, PriceUpdatesAndAnUnknownKindRaisesBeforeAnySql)
{
    Produtos();
    // Kind 0 writes the purchase price and kind 1 the sale price. Each is set to a different
    // figure so that a swap of the two columns would be seen.
    AtualizaPrecoProduto(1, 0, Currency(11.25));
    AtualizaPrecoProduto(1, 1, Currency(16.9));
    EXPECT_EQ(Scalar("select preco_compra from produtos where id = 1").toDouble(), 11.25);
    EXPECT_EQ(Scalar("select preco_venda from produtos where id = 1").toDouble(), 16.9);
    // 2 and -1 lie just outside the two accepted kinds. The try block is used because the message
    // text is checked as well as the type, and ADD_FAILURE marks a call that returns without
    // raising.
    for (int tipo : { 2, -1 }) {
        try {
            AtualizaPrecoProduto(1, tipo, Currency(1));
            ADD_FAILURE() << "kind " << tipo << " accepted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Tipo de preço inválido: %1").arg(tipo));
        }
    }
    // Both prices still hold the values from the valid calls, so the refused ones wrote nothing.
    EXPECT_EQ(Scalar("select preco_compra from produtos where id = 1").toDouble(), 11.25);
    EXPECT_EQ(Scalar("select preco_venda from produtos where id = 1").toDouble(), 16.9);
}

TEST_F(LibraryData, SupplierPriceAndStateTaxRow)
{
    // Two suppliers of the same product start at the same price. The update names supplier 5, and
    // the 9 left on supplier 6 shows that the supplier is part of the condition.
    Exec({ "insert into PRODUTO_FORNECEDOR (ID, IDPRODUTO, IDFORNECEDOR, VALOR_COMPRA, DATA_ULTCOMPRA) values (1, 1, "
           "5, 9, null)",
        "insert into PRODUTO_FORNECEDOR (ID, IDPRODUTO, IDFORNECEDOR, VALOR_COMPRA, DATA_ULTCOMPRA) values (2, 1, 6, "
        "9, null)" });
    AtualizaProdutoFornecedor(1, 5, 9.8, Dia(10) + 0.5); // the date alone is stored
    EXPECT_EQ(Scalar("select valor_compra from produto_fornecedor where id = 1").toDouble(), 9.8);
    EXPECT_EQ(Scalar("select data_ultcompra from produto_fornecedor where id = 1").toDouble(), double(Dia(10)));
    EXPECT_EQ(Scalar("select valor_compra from produto_fornecedor where id = 2").toDouble(), 9.0);

    // The generator keeps its value between tests, so it is read first with a step of 0, and the
    // new row must take the next number.
    const int antes = Scalar("select gen_id(produto_aliquota_id, 0) from rdb$database").toInt();
    InsereProdutoAliquota(1, "SP", "000", "5102", "102", 18, 33.33);
    // Joining the columns into one text checks in a single read that every argument reached its
    // own column. The fifth argument, 102, goes to CSOSN, which the select lists last. The long
    // decimals are how the engine writes these numbers as text.
    EXPECT_EQ(Scalar("select id || '|' || idproduto || '|' || uf || '|' || cst || '|' || cfop || '|' || "
                     "aliquota || '|' || reducao_base || '|' || csosn from produto_aliquota")
                  .toString(),
        QStringLiteral("%1|1|SP|000|5102|18.00000000000000|33.33000000000000|102").arg(antes + 1));
}

TEST_F(LibraryData, CriaEstoqueEmpresaInsertsOnlyTheMissingRows)
{
    Produtos();
    // A negative ID keeps this hand-written row clear of the keys the function will take from the
    // generator.
    Exec({ "insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (-1, 1, 1, 8)" });
    // Product 0 means all products, and the quantity argument is then not used: each row takes the
    // product's own counter. 12.75 becomes 13, 3 stays 3 and -2.5 becomes -2, since a half goes to
    // the even number.
    EXPECT_TRUE(CriaEstoqueEmpresa(0, 3, 0));
    // Each product's own counter as a whole number (rounded as the data layer converts).
    EXPECT_EQ(Scalar("select list(idproduto || '=' || quantidade, ';') from "
                     "(select idproduto, quantidade from estoque where idempresa = 3 order by idproduto)")
                  .toString(),
        QStringLiteral("1=13.00000000000000;2=3.000000000000000;3=-2.000000000000000"));
    // Running it again for the same company succeeds and adds nothing, so the call can be
    // repeated.
    EXPECT_TRUE(CriaEstoqueEmpresa(0, 3, 0));
    EXPECT_EQ(Scalar("select count(*) from estoque where idempresa = 3").toInt(), 3);

    // One product, a given quantity; an existing row is never changed.
    EXPECT_TRUE(CriaEstoqueEmpresa(2, 1, 7.5));
    // Product 1 already has its row in company 1, so nothing is inserted, the result is still true
    // and the stored 8 is not replaced by 7.5.
    EXPECT_TRUE(CriaEstoqueEmpresa(1, 1, 7.5));
    EXPECT_EQ(Scalar("select quantidade from estoque where idempresa = 1 and idproduto = 2").toDouble(), 7.5);
    EXPECT_EQ(Scalar("select quantidade from estoque where idempresa = 1 and idproduto = 1").toDouble(), 8.0);
    // Three rows of company 3 and two of company 1: no call has added a duplicate.
    EXPECT_EQ(Scalar("select count(*) from estoque").toInt(), 5);
}

// ---- Sales, cash and fiscal rows ----

TEST_F(LibraryData, OrderQueriesOfTheTerminalAndCompany)
{
    // Terminal 002 and company 2 hold higher numbers (99 and 120) than terminal 001 of company 1,
    // so a query missing either condition would return one of them in place of 46.
    Exec({ "insert into PEDIDO (ID, PEDIDO_NUM, COO, CAIXA, IDEMPRESA) values (1, '000123', 45, '001', 1)",
        "insert into PEDIDO (ID, PEDIDO_NUM, COO, CAIXA, IDEMPRESA) values (2, '000124', 46, '001', 1)",
        "insert into PEDIDO (ID, PEDIDO_NUM, COO, CAIXA, IDEMPRESA) values (3, 'X1', 99, '002', 1)",
        "insert into PEDIDO (ID, PEDIDO_NUM, COO, CAIXA, IDEMPRESA) values (4, 'Y', 120, '001', 2)" });
    EXPECT_TRUE(VerificaNumeroPedido("000124"));
    // The order number is compared as whole text, so 124 does not find 000124.
    EXPECT_FALSE(VerificaNumeroPedido("124"));
    // The quotes are part of the value looked for. If they reached the SQL text, the condition
    // would hold for every row and the answer would be true.
    EXPECT_FALSE(VerificaNumeroPedido("' or ''='"));
    EXPECT_EQ(RetornaUltimoCOO("001"), 46);
    EXPECT_EQ(RetornaUltimoPedido("001"), 2);
    // A terminal with no orders gives 0 from both functions and not an error.
    EXPECT_EQ(RetornaUltimoCOO("003"), 0);
    EXPECT_EQ(RetornaUltimoPedido("003"), 0);
    gIDEmpresa = 2;
    EXPECT_EQ(RetornaUltimoCOO("001"), 120);
    EXPECT_EQ(RetornaUltimoPedido("001"), 4);
}

TEST_F(LibraryData, LinkedCardAndChequePayments)
{
    Exec({ "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, TIPO_DOCUMENTO, VINCULAR) values (1, 1, 2, 'S')",
        "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, TIPO_DOCUMENTO, VINCULAR) values (2, 1, 1, 'S')",
        "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, TIPO_DOCUMENTO, VINCULAR) values (3, 1, 2, 'N')",
        "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, TIPO_DOCUMENTO, VINCULAR) values (4, 1, 0, 'S')",
        "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, TIPO_DOCUMENTO, VINCULAR) values (5, 2, 2, 'S')" });
    // A payment counts when VINCULAR is S and its document type is 1 or 2. For order 1 that leaves
    // rows 1 and 2; row 3 is marked N and row 4 has type 0.
    EXPECT_EQ(ContaFormaPagVinculada(1), 2);
    EXPECT_EQ(ContaFormaPagVinculada(2), 1);
    EXPECT_EQ(ContaFormaPagVinculada(3), 0);
}

TEST_F(LibraryData, DayTotalsOfTheCash)
{
    // Register 1 of terminal 001, register 2 of terminal 002, both opened on the 10th.
    Exec({ "insert into CAIXA (ID, IDFUNC, IDEMPRESA, IDOPERADOR, CAIXA) values (1, 1, 1, 1, '001')",
        "insert into CAIXA (ID, IDFUNC, IDEMPRESA, IDOPERADOR, CAIXA) values (2, 1, 1, 1, '002')",
        "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, DATA_MOV, DC, VALOR) values (1, 1, 1, '2026-12-10', 'C', 100)",
        "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, DATA_MOV, DC, VALOR) values (2, 1, 1, '2026-12-10', 'C', 50.5)",
        "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, DATA_MOV, DC, VALOR) values (3, 1, 1, '2026-12-10', 'D', 30)",
        "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, DATA_MOV, DC, VALOR) values (4, 1, 1, '2026-12-10', 'X', 999)",
        "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, DATA_MOV, DC, VALOR) values (5, 1, 1, '2026-12-11', 'D', 7)",
        "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, DATA_MOV, DC, VALOR) values (6, 2, 1, '2026-12-10', 'C', 1000)",
        "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, DATA_MOV, DC, VALOR) values (7, 2, 1, '2026-12-10', 'D', 400)" });
    // The results come back in two globals and not as a return value. For terminal 001 the credits
    // are 100 + 50.5 = 150.5 and the debit is 30; the X row of 999 and the 7 of the next day are
    // left out.
    CalculaTotaisCaixaDia(Dia(10), QStringLiteral("001"));
    EXPECT_EQ(gTotalDebitoCaixa, Currency(30));
    EXPECT_EQ(gTotalCreditoCaixa, Currency(150.5));
    // Each call replaces the totals of the call before. If they were added up, the debit here
    // would be 430 and not 400.
    CalculaTotaisCaixaDia(Dia(10), QStringLiteral("002"));
    EXPECT_EQ(gTotalDebitoCaixa, Currency(400));
    EXPECT_EQ(gTotalCreditoCaixa, Currency(1000));
    // Without a terminal: every register's rows of that day.
    CalculaTotaisCaixaDia(Dia(10));
    // 30 + 400 gives the debit of 430, and 150.5 + 1000 the credit of 1150.5.
    EXPECT_EQ(gTotalDebitoCaixa, Currency(430));
    EXPECT_EQ(gTotalCreditoCaixa, Currency(1150.5));
    CalculaTotaisCaixaDia(Dia(12), QStringLiteral("001")); // no movement: both back to 0
    EXPECT_EQ(gTotalDebitoCaixa, Currency(0));
    EXPECT_EQ(gTotalCreditoCaixa, Currency(0));
}

TEST_F(LibraryData, RestaurantTableNumberAndStatus)
{
    Exec({ "insert into MESAS_ABERTAS (ID, STATUS, NUMERO_MESA) values (7, 0, '12A')" });
    EXPECT_EQ(RetornaNumeroMesa(7), QStringLiteral("12A"));
    // A table that is not on file gives an empty text, not an error.
    EXPECT_EQ(RetornaNumeroMesa(8), QString());
    AtualizaStatusMesa(7, 3);
    EXPECT_EQ(Scalar("select status from mesas_abertas where id = 7").toInt(), 3);
}

TEST_F(LibraryData, ManualInvoiceRangeOfTheDay)
{
    // The numbers are out of order against the IDs, so the range must come from NUM_ORDEM itself.
    // 000001 belongs to company 2 and 000020 to the next day; either would widen the range if its
    // condition were missing.
    Exec({ "insert into REGISTRO61 (ID, DATA_EMISSAO, NUM_ORDEM, IDEMPRESA) values (1, '2026-12-10', '000012', 1)",
        "insert into REGISTRO61 (ID, DATA_EMISSAO, NUM_ORDEM, IDEMPRESA) values (2, '2026-12-10', '000010', 1)",
        "insert into REGISTRO61 (ID, DATA_EMISSAO, NUM_ORDEM, IDEMPRESA) values (3, '2026-12-10', '000011', 1)",
        "insert into REGISTRO61 (ID, DATA_EMISSAO, NUM_ORDEM, IDEMPRESA) values (4, '2026-12-10', '000001', 2)",
        "insert into REGISTRO61 (ID, DATA_EMISSAO, NUM_ORDEM, IDEMPRESA) values (5, '2026-12-11', '000020', 1)" });
    // Starting from texts that are not empty shows that the function really writes both variables
    // when the day has rows.
    QString primeiro = "x", ultimo = "y";
    RetornaFaixaRegistro61(primeiro, ultimo, Dia(10));
    EXPECT_EQ(primeiro, QStringLiteral("000010"));
    EXPECT_EQ(ultimo, QStringLiteral("000012"));
    // A day without rows empties the first number and does not touch the last one. Callers must
    // test the first to learn that there is no range; the last may come from an earlier call.
    RetornaFaixaRegistro61(primeiro, ultimo, Dia(12));
    EXPECT_EQ(primeiro, QString());
    EXPECT_EQ(ultimo, QStringLiteral("000012")); // left as it was
}

TEST_F(LibraryData, ContaRegistrosWalksAndReturnsToTheFirstRecord)
{
    Produtos();
    TSQLQuery q;
    q.SetSQLConnection(Conn);
    q.SQL().Add("select id from produtos order by id desc");
    q.Open();
    // The cursor is moved to the second record first, so a count taken from the current position
    // would give 2 and not 3.
    q.Next();
    EXPECT_EQ(ContaRegistros(&q), 3);
    // The query sorts downwards, so ID 3 is the first record. The cursor ends there and not on the
    // record it was at, which a caller in the middle of a loop has to allow for.
    EXPECT_EQ(q.Fields(0)->AsInteger(), 3);
    q.Close();
}

TEST_F(LibraryData, ServiceOrderHoursAndWorkDone)
{
    // Time spent is stored as a timestamp on 30/12/1899, day zero of TDateTime, so its numeric
    // value is just the fraction of a day and the rows can be added up.
    Exec({ "insert into OS_HORAS (ID, ID_OS, ID_FUNCIONARIO, TEMPO_GASTO, REALIZADO) "
           "values (1, 5, 1, '1899-12-30 01:30:00', 'Troca de óleo. ')",
        "insert into OS_HORAS (ID, ID_OS, ID_FUNCIONARIO, TEMPO_GASTO, REALIZADO) "
        "values (2, 5, 2, '1899-12-30 00:45:00', 'Filtro.')",
        "insert into OS_HORAS (ID, ID_OS, ID_FUNCIONARIO, TEMPO_GASTO, REALIZADO) "
        "values (3, 6, 1, '1899-12-30 08:00:00', 'Outra')" });
    EXPECT_DOUBLE_EQ(double(RetornaTempoGastoOS(5)), 2.25 / 24); // 2 h 15 min
    EXPECT_EQ(RetornaTempoGastoOS(9), TDateTime(0));
    const QString feito = RetornaServicoRealizadoOS(5);
    // The texts are joined with nothing between them, and the blank in the result belongs to the
    // stored text. Either order is accepted because the test does not rely on the order in which
    // the rows come back.
    EXPECT_TRUE(feito == QStringLiteral("Troca de óleo. Filtro.") || feito == QStringLiteral("Filtro.Troca de óleo. "))
        << feito.toStdString();
    EXPECT_EQ(RetornaServicoRealizadoOS(9), QString());
}

// ---- Fuel pumps, nozzles and tanks ----

class LibraryFuel : public LibraryData {
protected:
    // Nozzles 01 and 03 draw from tank 1 (product 10) and nozzle 02 from tank 2 (product 11).
    // Nozzle 01 has three fuelings of status 1 over two days and one of status 4, which gives the
    // litre tests their sums. Just product 10 has stock.
    void SetUp() override
    {
        LibraryData::SetUp();
        Exec({ "insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO) values (1, 1, 10)",
            "insert into TANQUES_ABASTEC (ID, TANQUE_NUMERO, ID_PRODUTO) values (2, 2, 11)",
            "insert into BOMBAS_ABASTEC (ID, BOMBA_NUMERO) values (1, 1)",
            "insert into BOMBAS_ABASTEC (ID, BOMBA_NUMERO) values (2, 2)",
            "insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (1, 1, 1, '01')",
            "insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (2, 2, 1, '02')",
            "insert into BICOS_ABASTEC (ID, ID_TANQUE, ID_BOMBA, BICO_CONCENTRADOR) values (3, 1, 2, '03')",
            "insert into ESTOQUE (ID, IDEMPRESA, IDPRODUTO, QUANTIDADE) values (1, 1, 10, 5000.5)",
            "insert into ABASTECIMENTOS (ID, NUM_BICO, LITROS, STATUS_ABASTEC, IDPRODUTO, DATA_ABAST, HORA_ABASTEC, "
            "AUTOMATICO) values (1, '01', 10.5, 1, 10, '2026-12-10', '2026-12-10 08:00:00', 'N')",
            "insert into ABASTECIMENTOS (ID, NUM_BICO, LITROS, STATUS_ABASTEC, IDPRODUTO, DATA_ABAST, HORA_ABASTEC, "
            "AUTOMATICO) values (2, '01', 20.25, 1, 10, '2026-12-10', '2026-12-10 14:30:00', 'N')",
            "insert into ABASTECIMENTOS (ID, NUM_BICO, LITROS, STATUS_ABASTEC, IDPRODUTO, DATA_ABAST, HORA_ABASTEC, "
            "AUTOMATICO) values (3, '01', 5, 1, 10, '2026-12-11', '2026-12-11 09:00:00', 'S')",
            "insert into ABASTECIMENTOS (ID, NUM_BICO, LITROS, STATUS_ABASTEC, IDPRODUTO, DATA_ABAST, HORA_ABASTEC, "
            "AUTOMATICO) values (4, '01', 7, 4, 10, '2026-12-10', '2026-12-10 10:00:00', 'N')",
            "insert into ABASTECIMENTOS (ID, NUM_BICO, LITROS, STATUS_ABASTEC, IDPRODUTO, DATA_ABAST, HORA_ABASTEC, "
            "AUTOMATICO) values (5, '02', 100, 1, 11, '2026-12-10', '2026-12-10 11:00:00', 'S')" });
    }
};

TEST_F(LibraryFuel, RecordsOfPumpsNozzlesAndTanks)
{
    EXPECT_EQ(ContaBicos(), 3);
    // The stock is reached from the nozzle through its tank to the product: 01 leads to tank 1,
    // product 10 and 5000.5. Nozzle 02 leads to product 11, which has no stock row, and so gives
    // 0.
    EXPECT_EQ(RetornaEstoqueBico("01"), 5000.5);
    EXPECT_EQ(RetornaEstoqueBico("02"), 0.0);
    // Product 11 is asked for because one nozzle alone serves it. Product 10 has two, and the
    // answer would depend on which row came first.
    EXPECT_EQ(RetornaBicoConcentrador(11), QStringLiteral("02"));
    EXPECT_EQ(RetornaBicoConcentrador(12), QString());
    EXPECT_TRUE(VerificaBicoCadastrado("02"));
    EXPECT_FALSE(VerificaBicoCadastrado("04"));
    // A nozzle number from the terminal file is a value, never SQL.
    EXPECT_FALSE(VerificaBicoCadastrado("1' or '1'='1"));
    EXPECT_TRUE(VerificaBombaCadastrada(2));
    EXPECT_FALSE(VerificaBombaCadastrada(3));
    EXPECT_TRUE(VerificaTanqueCadastrado(2));
    EXPECT_FALSE(VerificaTanqueCadastrado(5));
}

TEST_F(LibraryFuel, LitresOfANozzleByDayAndTime)
{
    // N limits the sum to the given day; the other letters tried, S and also X, add the days after
    // it: 10.5 + 20.25 + 5 = 35.75. The status must match exactly, so 4 finds just the 7 litres
    // and 2 finds nothing.
    struct Caso {
        const char* acumulado;
        int status;
        double esperado;
    } casos[] = {
        { "N", 1, 30.75 }, // 10.5 + 20.25: that day only
        { "S", 1, 35.75 }, // from that day on
        { "X", 1, 35.75 },
        { "N", 4, 7 },
        { "N", 2, 0 },
    };
    for (const Caso& c : casos)
        EXPECT_DOUBLE_EQ(RetornaLitrosBico("01", 10, c.status, Dia(10), c.acumulado), c.esperado)
            << c.acumulado << " " << c.status;
    // Nozzle and product must both match: nozzle 01 has no fuelings of product 11.
    EXPECT_DOUBLE_EQ(RetornaLitrosBico("01", 11, 1, Dia(10), "N"), 0.0);

    const TDateTime h1430 = EncodeTime(14, 30, 0, 0);
    // The last argument chooses the comparison: 1 takes the fuelings at exactly that time, here
    // the 20.25 of 14:30, and 0 takes those up to and including it, 10.5 + 20.25 = 30.75. One
    // second earlier, the 14:30 fueling drops out.
    EXPECT_DOUBLE_EQ(RetornaLitrosBicoHorario("01", 10, 1, Dia(10), "N", h1430, 1), 20.25);
    EXPECT_DOUBLE_EQ(RetornaLitrosBicoHorario("01", 10, 1, Dia(10), "N", h1430, 0), 30.75);
    EXPECT_DOUBLE_EQ(RetornaLitrosBicoHorario("01", 10, 1, Dia(10), "N", EncodeTime(14, 29, 59, 0), 0), 10.5);
    // The time counts in whole seconds, as "hh:mm:ss".
    EXPECT_DOUBLE_EQ(RetornaLitrosBicoHorario("01", 10, 1, Dia(10), "N", EncodeTime(14, 30, 0, 600), 1), 20.25);
    // The limit applies to the time of day on each date, not to one moment. Up to 9:00 there are
    // 10.5 litres on the 10th and 5 on the 11th, 15.5 in all, while the 14:30 fueling of the 10th
    // stays out.
    EXPECT_DOUBLE_EQ(RetornaLitrosBicoHorario("01", 10, 1, Dia(10), "S", EncodeTime(9, 0, 0, 0), 0), 15.5);
}

TEST_F(LibraryFuel, InterventionVolumeOfANozzle)
{
    Exec({ "insert into PLACAS_ABASTEC (ID, ID_BICO, DATA, VESPEB) values (1, 1, '2026-12-10', 2.5)",
        "insert into PLACAS_ABASTEC (ID, ID_BICO, DATA, VESPEB) values (2, 1, '2026-12-10', 1.25)",
        "insert into PLACAS_ABASTEC (ID, ID_BICO, DATA, VESPEB) values (3, 2, '2026-12-10', 9)",
        "insert into PLACAS_ABASTEC (ID, ID_BICO, DATA, VESPEB) values (4, 1, '2026-12-11', 4)" });
    // 2.5 + 1.25 = 3.75 for nozzle 1 on the 10th. The 9 belongs to nozzle 2 and the 4 to the next
    // day. A nozzle without rows gives 0.
    EXPECT_DOUBLE_EQ(RetornaVolumePlacasBico(1, Dia(10)), 3.75);
    EXPECT_DOUBLE_EQ(RetornaVolumePlacasBico(3, Dia(10)), 0.0);
}

TEST_F(LibraryFuel, MeterReadingsOfASaleGroupedAndOnePerItem)
{
    // Items 1 and 2 are consecutive readings of the same nozzle, the second starting at 1010.5
    // where the first ends, so they can be grouped. Item 4 belongs to another order and must not
    // appear.
    Exec({ "insert into PEDIDO_ITENS (ID, IDPEDIDO, ID_BICO, ID_TANQUE, ID_BOMBA, EI, EF, ID_ABASTECIMENTO) values (1, "
           "1, 1, 1, 1, 1000, 1010.5, 1)",
        "insert into PEDIDO_ITENS (ID, IDPEDIDO, ID_BICO, ID_TANQUE, ID_BOMBA, EI, EF, ID_ABASTECIMENTO) values (2, 1, "
        "1, 1, 1, 1010.5, 1030.75, 2)",
        "insert into PEDIDO_ITENS (ID, IDPEDIDO, ID_BICO, ID_TANQUE, ID_BOMBA, EI, EF, ID_ABASTECIMENTO) values (3, 1, "
        "2, 2, 1, 500, 600, 5)",
        "insert into PEDIDO_ITENS (ID, IDPEDIDO, ID_BICO, ID_TANQUE, ID_BOMBA, EI, EF, ID_ABASTECIMENTO) values (4, 2, "
        "3, 1, 2, 1, 2, 3)" });
    CriaCdsEncerrantes();
    TClientDataSet* cds = gCdsEncerrantes;
    // This row is in the dataset before the load. Finding it again afterwards shows that the load
    // adds to what is there and does not clear it.
    cds->Append();
    cds->FieldByName("BICO")->SetAsString("99");
    cds->Post();

    auto linhas = [cds] {
        QStringList l;
        for (cds->First(); !cds->Eof(); cds->Next())
            l << QStringLiteral("%1/%2/%3/%4/%5/%6")
                     .arg(cds->FieldByName("TANQUE")->AsString(), cds->FieldByName("BOMBA")->AsString(),
                         cds->FieldByName("BICO")->AsString(), cds->FieldByName("EI")->AsString(),
                         cds->FieldByName("EF")->AsString(), cds->FieldByName("AUTO")->AsString());
        // Sorted so that the comparison does not depend on the order of loading. The slash comes
        // before the digits, which puts the row with just a nozzle number first.
        l.sort();
        return l;
    };
    // Grouped, the two items of nozzle 01 become one row from the lowest start, 1000, to the
    // highest end, 1030.75. The last column follows the linked fueling: N for 1 and 2, S for 5.
    CarregaEncerrantesPedido(cds, 1, true);
    EXPECT_EQ(linhas(), QStringList({ "//99///", "1/1/01/1000/1030,75/N", "2/1/02/500/600/S" }));

    // Needed because the load adds rows: without it the grouped ones would still be there beside
    // the three single items.
    cds->EmptyDataSet();
    CarregaEncerrantesPedido(cds, 1, false);
    EXPECT_EQ(linhas(), QStringList({ "1/1/01/1000/1010,5/N", "1/1/01/1010,5/1030,75/N", "2/1/02/500/600/S" }));
}

TEST_F(LibraryData, SharedFuelDatasetsAreNewAndEmptyAtEachCreation)
{
    CriaCdsBicos();
    ASSERT_NE(gCdsBicos, nullptr);
    EXPECT_TRUE(gCdsBicos->Active());
    EXPECT_EQ(gCdsBicos->FieldCount(), 3);
    // Puts a row into the first dataset, so that finding none after the second creation proves a
    // fresh start and not just a dataset that was never used.
    gCdsBicos->Append();
    gCdsBicos->FieldByName("TANQUE")->SetAsInteger(1);
    gCdsBicos->Post();
    CriaCdsBicos();
    EXPECT_TRUE(gCdsBicos->IsEmpty());

    CriaCdsEncerrantes();
    QStringList nomes;
    // Name, type and size are checked together and in order. The sizes of 2 and 1 for BICO and
    // AUTO are the room for a nozzle number and for the S or N flag.
    for (int i = 0; i < gCdsEncerrantes->FieldCount(); ++i)
        nomes << gCdsEncerrantes->Fields(i)->FieldName() + ":" + gCdsEncerrantes->Fields(i)->TypeName() + ":"
                + QString::number(gCdsEncerrantes->Fields(i)->Size());
    EXPECT_EQ(nomes,
        QStringList(
            { "TANQUE:Integer:0", "BOMBA:Integer:0", "BICO:String:2", "EI:Float:0", "EF:Float:0", "AUTO:String:1" }));
    EXPECT_TRUE(gCdsEncerrantes->IsEmpty());
    // Both globals become null after the release, so any pointer copied from them before must not
    // be used again.
    LiberaCdsCompartilhados();
    EXPECT_EQ(gCdsBicos, nullptr);
    EXPECT_EQ(gCdsEncerrantes, nullptr);
}

} // namespace
