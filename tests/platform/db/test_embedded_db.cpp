// The data layer on a real database file opened by the embedded engine.
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLScript.h"
#include "platform/db/SQLStatement.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Format.h"
#include "tests/support/DbTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <clocale>
#include <ibase.h>
#include <limits>

namespace {

// Besides making the tables, the script tries the splitter: a semicolon and a doubled quote inside
// literals, both comment styles, and procedure bodies whose semicolons must not end the statement
// while SET TERM has the terminator at ^. ITENS row 1 is the one row the tests count on finding.
const char kTypesScript[] = R"(
CREATE TABLE ALLTYPES (
  ID        INTEGER NOT NULL PRIMARY KEY,
  C_SMALL   SMALLINT,
  C_INT     INTEGER,
  C_BIG     BIGINT,
  C_DOUBLE  DOUBLE PRECISION,
  C_FLOAT   FLOAT,
  C_NUM     NUMERIC(15,2),
  C_DEC     DECIMAL(9,3),
  C_NUM4    NUMERIC(4,1),
  C_CHAR    CHAR(3),
  C_VARCHAR VARCHAR(20) NOT NULL,
  C_DATE    DATE,
  C_TIME    TIME,
  C_TS      TIMESTAMP,
  C_MEMO    BLOB SUB_TYPE TEXT,
  C_BLOB    BLOB SUB_TYPE BINARY,
  C_BOOL    BOOLEAN
);
CREATE TABLE ITENS (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(30));
CREATE GENERATOR ITENS_ID;

SET TERM ^ ;
-- Executable: output values, one row.
CREATE PROCEDURE P_SOMA (A INTEGER, B INTEGER)
RETURNS (TOTAL INTEGER, TEXTO VARCHAR(20))
AS
BEGIN
  TOTAL = :A + :B;
  TEXTO = 'soma; ' || TOTAL;
END^

/* Selectable: one row per number. */
CREATE PROCEDURE P_SERIE (N INTEGER)
RETURNS (I INTEGER, QUADRADO BIGINT)
AS
BEGIN
  I = 1;
  WHILE (I <= N) DO
  BEGIN
    QUADRADO = I * I;
    SUSPEND;
    I = I + 1;
  END
END^
SET TERM ; ^

INSERT INTO ITENS (ID, NOME) VALUES (1, 'it''s ; here');
COMMIT;
)";

// The tests share one connection and one schema, built once because that is slow work to repeat.
// The rule that keeps them independent is that each test starts with ALLTYPES empty and ITENS
// holding row 1 alone; TearDown restores this, so tests may leave rows behind.
class EmbeddedDb : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The static pointer takes over ownership here, and TearDownTestSuite deletes it.
        Conn = OpenTestDatabase().release();
        RunSQLScript(*Conn, QString::fromUtf8(kTypesScript), QStringLiteral("types.sql"));
    }
    static void TearDownTestSuite()
    {
        delete Conn;
        Conn = nullptr;
    }
    void TearDown() override
    {
        // A failed test must not leave a transaction for the next one.
        for (quint32 id : { 1u, 2u, 3u })
            if (Conn->InTransaction(id))
                Conn->Rollback(TTransactionDesc { id });
        // Runs after the rollbacks, so that with no transaction active these deletes commit by
        // themselves. Inside a leftover transaction they would wait for a commit that never comes.
        // Generators are not set back.
        Conn->ExecuteDirect(QStringLiteral("DELETE FROM ALLTYPES"));
        Conn->ExecuteDirect(QStringLiteral("DELETE FROM ITENS WHERE ID > 1"));
    }
    // The condition is pasted into the SQL as it stands. The connection is a parameter so that a
    // test can look from its own side or from a second connection, which sees committed rows only.
    // If the connection has a transaction active, the count is read inside it.
    static int Count(TSQLConnection& c, const QString& where)
    {
        TSQLStatement st(&c);
        st.Execute(QStringLiteral("SELECT COUNT(*) FROM ITENS WHERE ") + where);
        EXPECT_TRUE(st.Next());
        return int(st.Value(0).toLongLong());
    }
    // Static because the suite set-up is a static function and the test framework makes a new
    // fixture object for each test.
    static TSQLConnection* Conn;
};

TSQLConnection* EmbeddedDb::Conn = nullptr;

// The parameter names differ from the column names, so a value that lands in its column was
// matched by its parameter, not by a column of the same name.
const char kInsertAll[] = "INSERT INTO ALLTYPES (ID, C_SMALL, C_INT, C_BIG, C_DOUBLE, C_FLOAT, C_NUM, C_DEC, C_NUM4, "
                          "C_CHAR, C_VARCHAR, C_DATE, C_TIME, C_TS, C_MEMO, C_BLOB, C_BOOL) VALUES (:ID, :SMALL, :INT, "
                          ":BIG, :DBL, :FLT, :NUM, :DEC, :NUM4, :CHR, :VCH, :DT, :TM, :TS, :MEMO, :BLB, :BOOL)";

// Two rows go through one prepared statement: the first filled with limit values, the second null
// wherever the table allows it. Both are then read back through a single cursor.
TEST_F(EmbeddedDb, EveryTypeRoundTripsWithItsValueAndItsNull)
{
    QString memo;
    for (int i = 0; i < 7000; ++i)
        memo += QStringLiteral("Açúcar %1;").arg(i % 10); // about 70 000 characters, many segments
    // A blob segment holds at most 65535 bytes, so 70000 bytes must be written and read in pieces.
    // The bytes run from 0 to 255 over and over, which puts zeros in the data: code that treated
    // it as C text would stop at the first one.
    QByteArray blob;
    for (int i = 0; i < 70000; ++i)
        blob.append(char(i % 256));

    TSQLStatement ins(Conn);
    ins.Prepare(QString::fromUtf8(kInsertAll));
    ins.SetInteger(QStringLiteral("id"), 1);
    ins.SetInteger(QStringLiteral("small"), -32768);
    ins.SetInteger(QStringLiteral("int"), 2147483647);
    // The lowest 64-bit value cannot be written as one literal, since the minus sign is applied
    // after the digits and 9223372036854775808 does not fit.
    ins.SetLargeint(QStringLiteral("big"), Q_INT64_C(-9223372036854775807) - 1);
    ins.SetFloat(QStringLiteral("dbl"), 1234.5678);
    ins.SetFloat(QStringLiteral("flt"), 0.5);
    ins.SetCurrency(QStringLiteral("num"), Currency::FromRaw(Q_INT64_C(12345678901234500))); // 1234567890123.45
    ins.SetFloat(QStringLiteral("dec"), -1.005);
    ins.SetString(QStringLiteral("num4"), QStringLiteral("-99.9"));
    ins.SetString(QStringLiteral("chr"), QStringLiteral("çã"));
    ins.SetString(QStringLiteral("vch"), QStringLiteral("Olá, mundo € 20 chr"));
    ins.SetDate(QStringLiteral("dt"), QDate(2024, 2, 29));
    ins.SetTime(QStringLiteral("tm"), QTime(13, 45, 30, 250));
    // 1899-12-30 is day zero of a TDateTime, where the value is nothing but its fraction of a day.
    // The last millisecond of that day must come back without moving to the next.
    ins.SetDateTime(QStringLiteral("ts"), QDateTime(QDate(1899, 12, 30), QTime(23, 59, 59, 999)));
    ins.SetString(QStringLiteral("memo"), memo);
    ins.SetBlob(QStringLiteral("blb"), blob);
    ins.SetBoolean(QStringLiteral("bool"), true);
    ins.Execute();
    EXPECT_EQ(ins.RowsAffected(), 1);

    // The same statement again with every nullable value NULL.
    ins.ClearParams();
    ins.SetInteger(QStringLiteral("ID"), 2);
    // The column is NOT NULL, so the empty text has to arrive as text of no length. The checks on
    // the second row tell it apart from a null.
    ins.SetString(QStringLiteral("VCH"), QString(""));
    ins.Execute();

    TSQLStatement sel(Conn);
    sel.Prepare(QStringLiteral("SELECT * FROM ALLTYPES ORDER BY ID"));
    sel.Execute();
    ASSERT_TRUE(sel.Next());
    EXPECT_EQ(sel.Value("C_SMALL"), QVariant(-32768));
    EXPECT_EQ(sel.Value("C_INT"), QVariant(2147483647));
    EXPECT_EQ(sel.Value("C_BIG"), QVariant::fromValue<qlonglong>(Q_INT64_C(-9223372036854775807) - 1));
    EXPECT_EQ(sel.Value("C_DOUBLE"), QVariant(1234.5678));
    EXPECT_EQ(sel.Value("C_FLOAT"), QVariant(0.5));
    EXPECT_EQ(sel.AsCurrency(sel.ColumnIndex("C_NUM")), Currency::FromRaw(Q_INT64_C(12345678901234500)));
    EXPECT_EQ(sel.Value("C_NUM"), QVariant(1234567890123.45));
    qint64 raw;
    int scale;
    // ScaledValue gives the stored whole number and its power of ten, with no double between:
    // -1005 with scale -3 is -1.005.
    sel.ScaledValue(sel.ColumnIndex("C_DEC"), raw, scale);
    EXPECT_EQ(raw, -1005);
    EXPECT_EQ(scale, -3);
    sel.ScaledValue(sel.ColumnIndex("C_NUM4"), raw, scale);
    EXPECT_EQ(raw, -999);
    EXPECT_EQ(scale, -1);
    EXPECT_EQ(sel.Value("C_CHAR"), QVariant(QStringLiteral("çã "))); // CHAR keeps its padding
    EXPECT_EQ(sel.Value("C_VARCHAR"), QVariant(QStringLiteral("Olá, mundo € 20 chr")));
    EXPECT_EQ(sel.Value("C_DATE"), QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(sel.Value("C_TIME"), QVariant(QTime(13, 45, 30, 250)));
    EXPECT_EQ(sel.Value("C_TS"), QVariant(QDateTime(QDate(1899, 12, 30), QTime(23, 59, 59, 999))));
    EXPECT_EQ(sel.Value("C_MEMO").toString(), memo);
    EXPECT_EQ(sel.Value("C_BLOB").toByteArray(), blob);
    EXPECT_EQ(sel.Value("C_BOOL"), QVariant(true));

    ASSERT_TRUE(sel.Next());
    EXPECT_EQ(sel.Value("C_VARCHAR"), QVariant(QStringLiteral("")));
    EXPECT_FALSE(sel.IsNull(sel.ColumnIndex("C_VARCHAR")));
    // A null must still carry the type its column has when filled, so that code which looks at the
    // type works on empty rows too. The scaled numeric columns are listed as double, which is what
    // Value gives for them.
    const std::pair<const char*, QMetaType> nulls[] = { { "C_SMALL", QMetaType::fromType<int>() },
        { "C_INT", QMetaType::fromType<int>() }, { "C_BIG", QMetaType::fromType<qlonglong>() },
        { "C_DOUBLE", QMetaType::fromType<double>() }, { "C_FLOAT", QMetaType::fromType<double>() },
        { "C_NUM", QMetaType::fromType<double>() }, { "C_DEC", QMetaType::fromType<double>() },
        { "C_NUM4", QMetaType::fromType<double>() }, { "C_CHAR", QMetaType::fromType<QString>() },
        { "C_DATE", QMetaType::fromType<QDate>() }, { "C_TIME", QMetaType::fromType<QTime>() },
        { "C_TS", QMetaType::fromType<QDateTime>() }, { "C_MEMO", QMetaType::fromType<QString>() },
        { "C_BLOB", QMetaType::fromType<QByteArray>() }, { "C_BOOL", QMetaType::fromType<bool>() } };
    for (const auto& [name, type] : nulls) {
        const int i = sel.ColumnIndex(QString::fromLatin1(name));
        EXPECT_TRUE(sel.IsNull(i)) << name;
        const QVariant v = sel.Value(i);
        EXPECT_TRUE(v.isNull()) << name;
        EXPECT_EQ(v.metaType(), type) << name;
    }
    EXPECT_FALSE(sel.Next());
    // Fetching past the last row closes the cursor by itself; no CloseCursor is needed here.
    EXPECT_FALSE(sel.Active());
}

// A Brazilian desktop hands the C library a decimal comma when the application object starts; the
// engine converts numbers and text with it.
TEST_F(EmbeddedDb, NumbersKeepThePointUnderABrazilianLocale)
{
    // The name is copied into a QByteArray because the C library may overwrite its own string on
    // the next setlocale call.
    const QByteArray antes = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "pt_BR.UTF-8"))
        GTEST_SKIP() << "the pt_BR.UTF-8 locale is not installed here (scripts/install-deps makes it)";
    // Puts the locale back when the test leaves, whichever way it leaves. The locale belongs to
    // the whole process and would otherwise reach the tests that follow.
    struct Volta {
        QByteArray locale;
        ~Volta() { std::setlocale(LC_ALL, locale.constData()); }
    } volta { antes };
    // Tries both directions in one row: a number turned into text, and text with a point turned
    // into a number.
    auto numeros = [] {
        TSQLStatement st(Conn);
        st.Execute(QStringLiteral("select cast(cast(18.5 as double precision) as varchar(30)), "
                                  "cast('2.25' as double precision) from rdb$database"));
        EXPECT_TRUE(st.Next());
        return st.Value(0).toString() + QLatin1Char('|') + st.Value(1).toString();
    };
    // A control, taken before the call under test: it shows that the comma really reaches the
    // engine. Without it the second check could pass with UseCNumericLocale doing nothing.
    EXPECT_EQ(numeros(), "18,50000000000000|2.25") << "the engine no longer follows the C library's locale";
    UseCNumericLocale();
    EXPECT_EQ(numeros(), "18.50000000000000|2.25");
}

TEST_F(EmbeddedDb, ParametersConvertToTheColumnsTypes)
{
    // Values of another type than the column's are converted by the server; a text too long
    // for its column is the server's error, not a silent cut.
    TSQLStatement ins(Conn);
    ins.Prepare(QStringLiteral("INSERT INTO ALLTYPES (ID, C_INT, C_NUM, C_DATE, C_TS, C_VARCHAR, C_CHAR) "
                               "VALUES (:ID, :I, :N, :D, :T, :V, :C)"));
    ins.SetString(QStringLiteral("ID"), QStringLiteral("10"));
    ins.SetFloat(QStringLiteral("I"), 41.6); // rounds
    // 19.999 at two decimals is 20.00, which as a Currency of ten-thousandths is 200000.
    ins.SetFloat(QStringLiteral("N"), 19.999);
    // The same value goes to a DATE and to a TIMESTAMP column. The fraction .75 is 18 hours; the
    // date column drops it and the timestamp keeps it.
    ins.SetParam(QStringLiteral("D"), QVariant::fromValue(TDateTime(45000.75))); // 2023-03-15 18:00
    ins.SetParam(QStringLiteral("T"), QVariant::fromValue(TDateTime(45000.75)));
    ins.SetInteger(QStringLiteral("V"), 77);
    ins.SetString(QStringLiteral("C"), QStringLiteral("S"));
    ins.Execute();

    TSQLStatement sel(Conn);
    sel.Execute(QStringLiteral("SELECT ID, C_INT, C_NUM, C_DATE, C_TS, C_VARCHAR, C_CHAR FROM ALLTYPES WHERE ID = 10"));
    ASSERT_TRUE(sel.Next());
    EXPECT_EQ(sel.Value(1), QVariant(42));
    EXPECT_EQ(sel.AsCurrency(2), Currency::FromRaw(200000)); // rounded to the column's two decimals
    EXPECT_EQ(sel.Value(3), QVariant(QDate(2023, 3, 15)));
    EXPECT_EQ(sel.Value(4), QVariant(QDateTime(QDate(2023, 3, 15), QTime(18, 0))));
    EXPECT_EQ(sel.Value(5), QVariant(QStringLiteral("77")));
    EXPECT_EQ(sel.Value(6), QVariant(QStringLiteral("S  ")));
    sel.CloseCursor();

    // The other parameters keep their values from the first run; just the key and the text that is
    // too long are new.
    ins.SetInteger(QStringLiteral("ID"), 11);
    ins.SetString(QStringLiteral("C"), QStringLiteral("ABCD"));
    try {
        ins.Execute();
        FAIL() << "a four-letter text went into CHAR(3)";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("string right truncation"))) << qPrintable(e.Message());
    }
}

// Refusing such values must not spoil the statement either: after three refusals the same prepared
// insert stores an ordinary number.
TEST_F(EmbeddedDb, InfinityAndNaNNeverReachARow)
{
    TSQLStatement ins(Conn);
    ins.Prepare(QStringLiteral("INSERT INTO ALLTYPES (ID, C_VARCHAR, C_DOUBLE) VALUES (:ID, 'x', :DBL)"));
    const double naoFinitos[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity() };
    int id = 20;
    for (double d : naoFinitos) {
        ins.SetInteger(QStringLiteral("ID"), id++);
        // Setting the value stands outside the try block, so it has to be accepted here. The
        // refusal comes from Execute, and its message names the parameter.
        ins.SetFloat(QStringLiteral("DBL"), d);
        try {
            ins.Execute();
            ADD_FAILURE() << "stored " << d;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Parameter 'DBL' is not a finite number"));
        }
    }
    // The ID parameter still holds 22 from the last refused round (20, 21, 22), so the row that is
    // finally stored has key 22, and it must be the only one.
    ins.SetFloat(QStringLiteral("DBL"), 1.5);
    ins.Execute();
    TSQLStatement sel(Conn);
    sel.Execute(QStringLiteral("SELECT ID, C_DOUBLE FROM ALLTYPES"));
    ASSERT_TRUE(sel.Next());
    EXPECT_EQ(sel.Value(0), QVariant(22));
    EXPECT_EQ(sel.Value(1), QVariant(1.5));
    EXPECT_FALSE(sel.Next());
}

TEST_F(EmbeddedDb, ColumnMetadataGivesTheFieldCategories)
{
    // Size means different things by type: bytes for plain numbers and dates, characters for text,
    // decimal places for scaled numbers, and 0 for blobs.
    struct Expect {
        const char* name;
        TFieldType type;
        int size;
        int scale;
        int precision;
        bool required;
    };
    // Precision follows the storage and not always the declaration: NUMERIC(15,2) reports 18, the
    // digits a 64-bit integer can hold. The rows stand in the order of the table's columns,
    // because the loop below pairs them by index.
    const Expect expected[] = {
        { "ID", TFieldType::ftInteger, 4, 0, 0, true },
        { "C_SMALL", TFieldType::ftSmallint, 2, 0, 0, false },
        { "C_INT", TFieldType::ftInteger, 4, 0, 0, false },
        { "C_BIG", TFieldType::ftLargeint, 8, 0, 0, false },
        { "C_DOUBLE", TFieldType::ftFloat, 8, 0, 0, false },
        { "C_FLOAT", TFieldType::ftFloat, 4, 0, 0, false },
        { "C_NUM", TFieldType::ftFMTBcd, 2, -2, 18, false },
        { "C_DEC", TFieldType::ftFMTBcd, 3, -3, 9, false },
        { "C_NUM4", TFieldType::ftFMTBcd, 1, -1, 4, false },
        { "C_CHAR", TFieldType::ftString, 3, 0, 0, false },
        { "C_VARCHAR", TFieldType::ftString, 20, 0, 0, true },
        { "C_DATE", TFieldType::ftDate, 4, 0, 0, false },
        { "C_TIME", TFieldType::ftTime, 4, 0, 0, false },
        { "C_TS", TFieldType::ftTimeStamp, 8, 0, 0, false },
        { "C_MEMO", TFieldType::ftMemo, 0, 0, 0, false },
        { "C_BLOB", TFieldType::ftBlob, 0, 0, 0, false },
        { "C_BOOL", TFieldType::ftBoolean, 1, 0, 0, false },
    };
    TSQLStatement st(Conn);
    // Prepare alone is enough to know the columns; nothing is executed in this test.
    st.Prepare(QStringLiteral("SELECT * FROM ALLTYPES"));
    // Has to stop the test on a mismatch: the loop uses the column index on the expected array and
    // would run past its end.
    ASSERT_EQ(st.ColumnCount(), int(std::size(expected)));
    for (int i = 0; i < st.ColumnCount(); ++i) {
        const TSQLColumn& c = st.Column(i);
        const Expect& e = expected[i];
        EXPECT_EQ(c.Name, QString::fromLatin1(e.name));
        EXPECT_EQ(c.FieldName, QString::fromLatin1(e.name));
        EXPECT_EQ(c.RelationName, QStringLiteral("ALLTYPES"));
        EXPECT_EQ(c.DataType, e.type) << e.name;
        EXPECT_EQ(c.Size, e.size) << e.name;
        EXPECT_EQ(c.Scale, e.scale) << e.name;
        EXPECT_EQ(c.Precision, e.precision) << e.name;
        EXPECT_EQ(c.Required, e.required) << e.name;
    }
    // Columns 9 and 10 are C_CHAR and C_VARCHAR. Both are ftString, so FixedChar is what tells the
    // padded one apart.
    EXPECT_TRUE(st.Column(9).FixedChar);
    EXPECT_FALSE(st.Column(10).FixedChar);

    // An alias names the result column; the origin stays known.
    st.Prepare(QStringLiteral("SELECT A.ID AS CODIGO, COUNT(*) AS TOTAL FROM ALLTYPES A GROUP BY A.ID"));
    EXPECT_EQ(st.Column(0).Name, QStringLiteral("CODIGO"));
    EXPECT_EQ(st.Column(0).FieldName, QStringLiteral("ID"));
    EXPECT_EQ(st.Column(0).RelationName, QStringLiteral("ALLTYPES"));
    EXPECT_EQ(st.Column(1).Name, QStringLiteral("TOTAL"));
    // A computed column comes from no table, so its relation name is empty.
    EXPECT_EQ(st.Column(1).RelationName, QString());
    EXPECT_EQ(st.Column(1).DataType, TFieldType::ftLargeint);
    EXPECT_EQ(st.ColumnIndex(QStringLiteral("codigo")), 0);
    EXPECT_EQ(st.ColumnIndex(QStringLiteral("nada")), -1);
}

TEST_F(EmbeddedDb, NamedParameterTwiceAndInsideALiteral)
{
    TSQLStatement st(Conn);
    st.Prepare(QStringLiteral("SELECT ':pNome' || ' ' || NOME, ID FROM ITENS WHERE NOME = :pNome OR ID = :pid "
                              "OR UPPER(NOME) = UPPER(:PNOME) /* :pOutro */"));
    // Five marks in the text make two parameters: :pNome and :PNOME are one name in two casings,
    // and the marks inside the literal and the comment do not count.
    ASSERT_EQ(st.ParamCount(), 2);
    // Row 1 holds the name in lower case, so the plain comparison fails, and so does the ID. The
    // row comes back through the UPPER comparison alone, which proves that the second use of the
    // name also received the value.
    st.SetString(QStringLiteral("pnome"), QStringLiteral("IT'S ; HERE"));
    st.SetInteger(QStringLiteral("pId"), -1);
    st.Execute();
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.Value(0), QVariant(QStringLiteral(":pNome it's ; here")));
    EXPECT_EQ(st.Value(1), QVariant(1));
    EXPECT_FALSE(st.Next());

    EXPECT_THROW(st.SetString(QStringLiteral("pOutro"), QStringLiteral("x")), EDatabaseError);
}

TEST_F(EmbeddedDb, ProceduresFromASetTermScript)
{
    TSQLStatement exec(Conn);
    // An executable procedure hands its output values over as one row, read with Next like any
    // other. The text it returns has a semicolon in it, so the procedure body came through the
    // script splitter whole.
    exec.Prepare(QStringLiteral("EXECUTE PROCEDURE P_SOMA(:A, :B)"));
    EXPECT_EQ(exec.Kind(), TSQLStatementKind::ExecProcedure);
    exec.SetInteger(QStringLiteral("A"), 40);
    exec.SetInteger(QStringLiteral("B"), 2);
    exec.Execute();
    ASSERT_TRUE(exec.Next());
    EXPECT_EQ(exec.Value(QStringLiteral("TOTAL")), QVariant(42));
    EXPECT_EQ(exec.Value(QStringLiteral("TEXTO")), QVariant(QStringLiteral("soma; 42")));
    EXPECT_FALSE(exec.Next());

    TSQLStatement sel(Conn);
    sel.Prepare(QStringLiteral("SELECT I, QUADRADO FROM P_SERIE(:N)"));
    sel.SetInteger(QStringLiteral("N"), 4);
    sel.Execute();
    QList<qint64> squares;
    // The selectable procedure gives one row at each SUSPEND, so N = 4 yields four squares and
    // then the end.
    while (sel.Next())
        squares << sel.Value(1).toLongLong();
    EXPECT_EQ(squares, (QList<qint64> { 1, 4, 9, 16 }));
}

TEST_F(EmbeddedDb, GeneratorsCountUpAndTakeOnlyNames)
{
    // The starting value is read, not assumed, since generators are not set back between tests.
    const qint64 first = Conn->GenId(QStringLiteral("ITENS_ID"));
    EXPECT_EQ(Conn->GenId(QStringLiteral("itens_id")), first + 1);
    // A step of 0 reads the current value and leaves it where it is.
    EXPECT_EQ(Conn->GenId(QStringLiteral("ITENS_ID"), 0), first + 1);
    // A text that holds more than a plain name must raise instead of becoming part of a statement.
    EXPECT_THROW(Conn->GenId(QStringLiteral("ITENS_ID,1) FROM RDB$DATABASE; --")), EDatabaseError);
    try {
        Conn->GenId(QStringLiteral("NO_SUCH_ID"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NO_SUCH_ID"))) << qPrintable(e.Message());
    }
}

TEST_F(EmbeddedDb, TransactionsCommitRollbackAndNest)
{
    // The second connection sees committed rows only, which makes it the witness for every step
    // below.
    auto other = OpenTestDatabase();
    TSQLStatement ins(Conn);
    ins.Prepare(QStringLiteral("INSERT INTO ITENS (ID, NOME) VALUES (:ID, :NOME)"));

    // Outside a transaction every statement commits by itself.
    ins.SetInteger(QStringLiteral("ID"), 10);
    ins.SetString(QStringLiteral("NOME"), QStringLiteral("auto"));
    ins.Execute();
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Count(*other, QStringLiteral("ID = 10")), 1);

    // The first number is a tag chosen by the caller. Commit, Rollback and SetTransaction find the
    // transaction by it.
    const TTransactionDesc outer { 1, xilREADCOMMITTED };
    const TTransactionDesc inner { 2, xilREADCOMMITTED };
    Conn->StartTransaction(outer);
    ins.SetInteger(QStringLiteral("ID"), 11);
    ins.Execute();
    EXPECT_EQ(Count(*other, QStringLiteral("ID = 11")), 0); // not before the commit

    // A nested save runs in its own transaction; it commits while the outer one rolls back.
    Conn->StartTransaction(inner);
    EXPECT_TRUE(Conn->InTransaction(1));
    EXPECT_TRUE(Conn->InTransaction(2));
    // With two transactions active, a statement that names none runs in the one started last. That
    // is why row 12 survives the rollback of the outer one.
    ins.SetInteger(QStringLiteral("ID"), 12);
    ins.Execute();
    Conn->Commit(inner);
    EXPECT_FALSE(Conn->InTransaction(2));
    Conn->Rollback(outer);
    EXPECT_FALSE(Conn->InTransaction());
    // One row of the pair exists, and the next check says it is 12, so 11 went away with the outer
    // transaction.
    EXPECT_EQ(Count(*other, QStringLiteral("ID IN (11, 12)")), 1);
    EXPECT_EQ(Count(*other, QStringLiteral("ID = 12")), 1);

    // A statement given a transaction runs there whatever else is active.
    Conn->StartTransaction(outer);
    Conn->StartTransaction(inner);
    // Ties the insert to the outer transaction although the inner one is newer. Had it run in the
    // inner one, the commit below would have left row 13 behind.
    ins.SetTransaction(1);
    ins.SetInteger(QStringLiteral("ID"), 13);
    ins.Execute();
    // Gives the choice of transaction back to the connection.
    ins.SetTransaction(std::nullopt);
    Conn->Rollback(outer);
    Conn->Commit(inner);
    EXPECT_EQ(Count(*other, QStringLiteral("ID = 13")), 0);

    // Tags are checked.
    Conn->StartTransaction(outer);
    // A tag that is active cannot be started again, and one that is not active can be neither
    // committed nor rolled back. All three cases raise.
    EXPECT_THROW(Conn->StartTransaction(outer), EDatabaseError);
    Conn->Commit(outer);
    EXPECT_THROW(Conn->Commit(outer), EDatabaseError);
    EXPECT_THROW(Conn->Rollback(inner), EDatabaseError);
}

// Repeatable read is a report's snapshot: what others commit after it began stays out of every
// read in it, and it writes nothing (a write raises instead of vanishing with it).
TEST_F(EmbeddedDb, RepeatableReadSeesOneSnapshotAndWritesNothing)
{
    auto other = OpenTestDatabase();
    const TTransactionDesc leitura { 3, xilREPEATABLEREAD };
    // Taken before the transaction starts, so the first count inside it can be compared with the
    // state at its beginning.
    const int antes = Count(*Conn, QStringLiteral("ID > 0"));
    Conn->StartTransaction(leitura);
    EXPECT_EQ(Count(*Conn, QStringLiteral("ID > 0")), antes);
    other->ExecuteDirect(QStringLiteral("INSERT INTO ITENS (ID, NOME) VALUES (40, 'depois')"));
    EXPECT_EQ(Count(*Conn, QStringLiteral("ID > 0")), antes);
    EXPECT_EQ(Count(*Conn, QStringLiteral("ID = 40")), 0);
    // The insert joins the active snapshot transaction and is refused there; it does not slip out
    // into a transaction of its own.
    EXPECT_THROW(
        Conn->ExecuteDirect(QStringLiteral("INSERT INTO ITENS (ID, NOME) VALUES (41, 'perdido')")), EDatabaseError);
    Conn->Rollback(leitura);
    // With the snapshot over, the same connection reads afresh and finds row 40, which had been
    // committed all along.
    EXPECT_EQ(Count(*Conn, QStringLiteral("ID = 40")), 1);
    EXPECT_EQ(Count(*other, QStringLiteral("ID = 41")), 0);

    // Read committed, as before: the other's commit is seen at once.
    const TTransactionDesc comum { 2, xilREADCOMMITTED };
    Conn->StartTransaction(comum);
    other->ExecuteDirect(QStringLiteral("INSERT INTO ITENS (ID, NOME) VALUES (42, 'visto')"));
    EXPECT_EQ(Count(*Conn, QStringLiteral("ID = 42")), 1);
    Conn->Rollback(comum);
}

TEST_F(EmbeddedDb, ErrorsCarryFirebirdsTextAndLeaveNothingHalfDone)
{
    TSQLStatement ins(Conn);
    // Key 1 is taken by the row the script inserted.
    ins.Prepare(QStringLiteral("INSERT INTO ITENS (ID, NOME) VALUES (:ID, 'dup')"));
    ins.SetInteger(QStringLiteral("ID"), 1);
    try {
        ins.Execute();
        FAIL() << "a duplicate key was accepted";
    } catch (const EFirebirdError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint")))
            << qPrintable(e.Message());
        EXPECT_TRUE(e.HasCode(isc_unique_key_violation));
    }
    // The auto-commit transaction of the failed statement is gone; the connection goes on.
    EXPECT_FALSE(Conn->InTransaction());
    // The same prepared statement is used again after its failure, with a free key and no new
    // Prepare.
    ins.SetInteger(QStringLiteral("ID"), 20);
    ins.Execute();
    EXPECT_EQ(Count(*Conn, QStringLiteral("ID = 20")), 1);

    TSQLStatement bad(Conn);
    try {
        bad.Prepare(QStringLiteral("SELECT NADA FROM ITENS"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Column unknown"))) << qPrintable(e.Message());
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NADA"))) << qPrintable(e.Message());
    }
    // A failed Prepare must leave the statement unprepared, not half set up.
    EXPECT_FALSE(bad.Prepared());
}

TEST_F(EmbeddedDb, ACursorEndsWithItsTransaction)
{
    Conn->ExecuteDirect(QStringLiteral("INSERT INTO ITENS VALUES (2, 'b')"));
    const TTransactionDesc td { 1 };
    Conn->StartTransaction(td);
    TSQLStatement sel(Conn);
    sel.Execute(QStringLiteral("SELECT ID FROM ITENS ORDER BY ID"));
    ASSERT_TRUE(sel.Next());
    // One of two rows has been read at this point. The commit ends the cursor, so the second row
    // cannot be reached, and even the values of the row already fetched can no longer be read.
    Conn->Commit(td);
    EXPECT_FALSE(sel.Active());
    EXPECT_FALSE(sel.Next());
    EXPECT_THROW(sel.Value(0), EDatabaseError);

    // A statement bound to a transaction that is not active does not run elsewhere.
    sel.SetTransaction(1);
    EXPECT_THROW(sel.Execute(), EDatabaseError);
}

TEST(SQLConnectionParams, ClassicNamesIgnoringCase)
{
    // Names are matched without regard to case, both when set and when read, and a value set by
    // name shows in the plain member as well. A negative blob size is refused at once, when it is
    // set.
    TSQLConnectionParams p;
    EXPECT_EQ(p.User_Name, QStringLiteral("SYSDBA"));
    p.SetValue(QStringLiteral("database"), QStringLiteral("srv/3051:/dados/DADOS.GDB"));
    p.SetValue(QStringLiteral("USER_NAME"), QStringLiteral("CAIXA"));
    p.SetValue(QStringLiteral("Password"), QStringLiteral("segredo"));
    EXPECT_EQ(p.Database, QStringLiteral("srv/3051:/dados/DADOS.GDB"));
    EXPECT_EQ(p.Value(QStringLiteral("user_name")), QStringLiteral("CAIXA"));
    EXPECT_EQ(p.Value(QStringLiteral("PASSWORD")), QStringLiteral("segredo"));
    EXPECT_THROW(p.SetValue(QStringLiteral("BlobSize"), QStringLiteral("-1")), EDatabaseError);
}

TEST(SQLConnectionParams, ServerPathsNameAHost)
{
    // A colon alone does not make a server path: after the single letter of a Windows drive it is
    // a local file. A host followed by a name with no slash at all still counts as a server.
    const std::pair<const char*, bool> cases[] = {
        { "/opt/tivenco/Dados/DADOS.GDB", false },
        { "Dados/DADOS.GDB", false },
        { "./DADOS.GDB", false },
        { "C:\\Tivenco\\Dados\\DADOS.GDB", false },
        { "localhost:/var/lib/firebird/DADOS.GDB", true },
        { "192.168.0.10/3051:/dados/DADOS.GDB", true },
        { "servidor:DADOS", true },
    };
    for (const auto& [path, server] : cases)
        EXPECT_EQ(TSQLConnection::IsServerPath(QString::fromUtf8(path)), server) << path;
}

TEST_F(EmbeddedDb, RowsAffectedCountsTheLastExecution)
{
    TSQLStatement ins(Conn);
    // The insert reads the table it fills, so its count grows with each run. From row 1, base 40
    // adds 41; base 50 then adds 51 and 91.
    ins.Prepare(QStringLiteral("INSERT INTO ITENS (ID, NOME) SELECT ID + :BASE, 'x' FROM ITENS"));
    ins.SetInteger(QStringLiteral("BASE"), 40);
    ins.Execute();
    EXPECT_EQ(ins.RowsAffected(), 1); // only row 1 exists: 41 comes
    ins.SetInteger(QStringLiteral("BASE"), 50);
    ins.Execute();
    EXPECT_EQ(ins.RowsAffected(), 2); // 51 and 91

    TSQLStatement upd(Conn);
    upd.Prepare(QStringLiteral("UPDATE ITENS SET NOME = 'y' WHERE ID > :ID"));
    upd.SetInteger(QStringLiteral("ID"), 40);
    Conn->StartTransaction(TTransactionDesc { 1 });
    upd.Execute();
    Conn->Commit(TTransactionDesc { 1 });
    EXPECT_EQ(upd.RowsAffected(), 3); // still known after the commit
    // No ID is above 91, so this run must report 0 and not repeat the 3 of the run before.
    upd.SetInteger(QStringLiteral("ID"), 91);
    upd.Execute();
    EXPECT_EQ(upd.RowsAffected(), 0);
    upd.Unprepare();
    EXPECT_EQ(upd.RowsAffected(), 0);
    // The three rows 41, 51 and 91 go; ExecuteDirect returns the count itself.
    EXPECT_EQ(Conn->ExecuteDirect(QStringLiteral("DELETE FROM ITENS WHERE ID > 40")), 3);
}

// Closing must end everything that hangs on the connection: the open transaction, the cursor in
// the middle of its rows, and the prepared handles. The statement objects themselves stay usable
// once the connection is open again.
TEST_F(EmbeddedDb, ClosingRollsBackAndStatementsSurviveAReconnect)
{
    auto conn = OpenTestDatabase();
    TSQLStatement ins(conn.get());
    ins.Prepare(QStringLiteral("INSERT INTO ITENS (ID, NOME) VALUES (:ID, :N)"));
    conn->StartTransaction(TTransactionDesc { 3 });
    ins.SetInteger(QStringLiteral("ID"), 30);
    ins.SetString(QStringLiteral("N"), QStringLiteral("lost"));
    ins.Execute();
    TSQLStatement sel(conn.get());
    sel.Execute(QStringLiteral("SELECT ID FROM ITENS"));
    ASSERT_TRUE(sel.Next());
    conn->Close();
    EXPECT_FALSE(sel.Active());
    EXPECT_THROW(ins.Execute(), EDatabaseError);
    // Looked at from the shared connection: had Close committed the transaction, row 30 would be
    // here.
    EXPECT_EQ(Count(*Conn, QStringLiteral("ID = 30")), 0);

    conn->Open();
    ins.SetInteger(QStringLiteral("ID"), 31); // prepares again, parameters kept
    ins.Execute();
    // The name was set once, before the connection closed, so finding it in row 31 shows that the
    // parameter value outlived the reconnect.
    EXPECT_EQ(Count(*Conn, QStringLiteral("ID = 31 AND NOME = 'lost'")), 1);
}

// A program started while the database is open (the TEF manager) must not inherit the engine's
// files: it would keep the database locked after this process ends, and no restart could open it.
TEST_F(EmbeddedDb, AProgramStartedWhileOpenHoldsNoneOfTheEnginesFiles)
{
    auto conn = OpenTestDatabase();
    // The listing in /proc shows resolved paths. A path that still went through a symbolic link
    // would not be found there, and the test would pass for the wrong reason.
    const QString banco = QFileInfo(conn->Params.Database).canonicalFilePath();
    // The canonical path is empty when the file does not exist, and an empty text is contained in
    // every other.
    ASSERT_FALSE(banco.isEmpty());
    QProcess filho;
    // In the shell, $$ is the shell's own process id, so the listing is of what the child
    // inherited from this process.
    filho.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("ls -l /proc/$$/fd") });
    ASSERT_TRUE(filho.waitForFinished(10000));
    const QString abertos = QString::fromLocal8Bit(filho.readAllStandardOutput());
    // Checks that there is a listing with at least one open file in it; with no output the next
    // check would pass without having looked at anything.
    ASSERT_TRUE(abertos.contains(QStringLiteral(" -> "))) << abertos.toStdString();
    EXPECT_FALSE(abertos.contains(banco)) << abertos.toStdString();
}

TEST(EmbeddedOpen, NotADatabaseOrAMissingFolderRaiseFirebirdsText)
{
    const QString notDb = TestTempFolder() + QStringLiteral("/NOTADB.GDB");
    {
        // The inner block ends the QFile, which writes out and closes it before the engine tries
        // to open the same path.
        QFile f(notDb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is full of data, so it is its content that gets refused and not an empty file.
        QByteArray junk(16384, 'x');
        f.write(junk);
    }
    const QString missing = TestTempFolder() + QStringLiteral("/no/such/folder/DADOS.GDB");
    struct Case {
        QString path;
        QString text;
    };
    const Case cases[] = {
        { notDb, QStringLiteral("file %1 is not a valid database").arg(notDb) },
        { missing, QStringLiteral("I/O error during \"open\" operation for file \"%1\"").arg(missing) },
    };
    for (const Case& c : cases) {
        TSQLConnection conn;
        conn.Params.Database = c.path;
        try {
            conn.Open();
            FAIL() << qPrintable(c.path);
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(c.text)) << qPrintable(e.Message());
        }
        // A failed Open leaves the connection closed, not half open.
        EXPECT_FALSE(conn.Connected());
    }
}

TEST(EmbeddedOpen, ScriptErrorsNameTheLine)
{
    const QString path = NewTestDatabase(QStringLiteral("SCRIPT.FDB"), false);
    TSQLConnection conn;
    conn.Params.Database = path;
    conn.Open();
    try {
        RunSQLScript(conn,
            QStringLiteral("CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (1);\n\nINSERT INTO T VALUES ('x');\n"),
            QStringLiteral("bad.sql"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("bad.sql, line 4: conversion error from string \"x\"")))
            << qPrintable(e.Message());
    }
    // The DDL committed as it ran; the data of the failed batch did not.
    EXPECT_FALSE(conn.InTransaction());
    TSQLStatement st(&conn);
    st.Execute(QStringLiteral("SELECT COUNT(*) FROM T"));
    ASSERT_TRUE(st.Next());
    // The query runs, so the table exists, and the count of 0 shows that the sound insert was
    // undone too.
    EXPECT_EQ(st.Value(0).toLongLong(), 0);
    st.CloseCursor();

    // A script name with a percent sign stays as it is and the line keeps its place.
    try {
        RunSQLScript(conn, QStringLiteral("\nINSERT INTO NADA VALUES (1);\n"), QStringLiteral("100%1.sql"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("100%1.sql, line 2: "))) << qPrintable(e.Message());
    }
}

} // namespace
