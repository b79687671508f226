/*
 * Checks two text passes over SQL that need no database connection: ParseSQLParams, which turns
 * named parameters into '?' markers, and SplitSQLScript, which cuts a script into statements. Each
 * table row holds an input with its full expected result, and GoogleTest runs one shared body per
 * row, so a new input form needs only a new row. Failing input for the splitter stands in a plain
 * test, since it raises instead of returning a list.
 */
#include "platform/db/SQLParams.h"
#include "platform/db/SQLScript.h"
#include "platform/sys/Exceptions.h"

#include <gtest/gtest.h>

namespace {

struct ParamCase {
    const char* sql;
    const char* expectedSql;
    // Distinct names in order of first use, spelled as first met. A bare '?' is named by its count
    // among the bare ones, so "a = ? and b = :n and c = ?" gives "1", "n", "2".
    QStringList names;
    // One entry per '?' of expectedSql, left to right, holding an index into names: :pV, :PV,
    // :other give { 0, 0, 1 }.
    std::vector<int> markers;
};

class SQLParamsTest : public ::testing::TestWithParam<ParamCase> { };

TEST_P(SQLParamsTest, NamedParametersBecomePositional)
{
    const ParamCase& c = GetParam();
    const TParsedSQL r = ParseSQLParams(QString::fromUtf8(c.sql));
    EXPECT_EQ(r.SQL, QString::fromUtf8(c.expectedSql));
    EXPECT_EQ(r.Names, c.names);
    EXPECT_EQ(r.Markers, c.markers);
}

// An unclosed quote hides the rest of the text without raising, so ":open" stays as it is.
INSTANTIATE_TEST_SUITE_P(Cases, SQLParamsTest,
    ::testing::Values(ParamCase { "select * from produtos where produtos.id = :pID",
                          "select * from produtos where produtos.id = ?", { "pID" }, { 0 } },
        // A name used twice, in another case the second time, is one parameter.
        ParamCase { "update t set a = :pV where b = :PV or c = :other", "update t set a = ? where b = ? or c = ?",
            { "pV", "other" }, { 0, 0, 1 } },
        // Nothing inside quotes or comments is a parameter.
        ParamCase { "select ':pX', \"A:B\" from t where x = :pX -- :c\n and y = 'it''s :no' /* :d */",
            "select ':pX', \"A:B\" from t where x = ? -- :c\n and y = 'it''s :no' /* :d */", { "pX" }, { 0 } },
        // Values glued to the parameter and a ':' without a name.
        ParamCase { "values(gen_id(g,1),:pIDEmpresa,:pidProd,:pQuant)", "values(gen_id(g,1),?,?,?)",
            { "pIDEmpresa", "pidProd", "pQuant" }, { 0, 1, 2 } },
        ParamCase {
            "select cast('10:30' as time), a : b from t", "select cast('10:30' as time), a : b from t", {}, {} },
        ParamCase { "select 1 from t where a = ? and b = :n and c = ?",
            "select 1 from t where a = ? and b = ? and c = ?", { "1", "n", "2" }, { 0, 1, 2 } },
        ParamCase { "select ':open from t", "select ':open from t", {}, {} },
        ParamCase { "where x = :n$1_a+1", "where x = ?+1", { "n$1_a" }, { 0 } }));

struct ScriptCase {
    const char* script;
    // The text without its terminator, and the line, counted from 1, where the statement itself
    // begins, past blank lines and comments.
    std::vector<std::pair<const char*, int>> statements;
};

class SQLScriptSplitTest : public ::testing::TestWithParam<ScriptCase> { };

TEST_P(SQLScriptSplitTest, Statements)
{
    const ScriptCase& c = GetParam();
    const auto got = SplitSQLScript(QString::fromUtf8(c.script));
    // Stops here on a mismatch, as the loop would index past the end of the expected list.
    ASSERT_EQ(got.size(), c.statements.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].SQL, QString::fromUtf8(c.statements[i].first)) << i;
        EXPECT_EQ(got[i].Line, c.statements[i].second) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SQLScriptSplitTest,
    ::testing::Values(ScriptCase { "create table a (x int);\n\ncreate table b (y int);",
                          { { "create table a (x int)", 1 }, { "create table b (y int)", 3 } } },
        // Terminators inside quotes and comments do not end a statement; comment-only text is no statement.
        ScriptCase { "-- heading; still a comment\ninsert into a values (';');\n/* a; b */\n",
            { { "insert into a values (';')", 2 } } },
        ScriptCase { "SET TERM ^ ;\ncreate procedure p as\nbegin\n  x = 1;\nend^\nset term ; ^\ncommit;",
            { { "create procedure p as\nbegin\n  x = 1;\nend", 2 }, { "commit", 7 } } },
        ScriptCase { "set term !! ;\nexecute block as begin end !!\nSET TERM ;!!\nselect 1 from rdb$database",
            { { "execute block as begin end", 2 }, { "select 1 from rdb$database", 4 } } },
        ScriptCase { "insert into a values ('two\nlines');\ninsert into a values ('x');",
            { { "insert into a values ('two\nlines')", 1 }, { "insert into a values ('x')", 3 } } }));

TEST(SQLScriptSplit, UnclosedQuoteOrCommentIsAnError)
{
    EXPECT_THROW(SplitSQLScript(QStringLiteral("insert into a values ('x);")), EDatabaseError);
    // The complete first statement is not returned either: the whole call raises.
    EXPECT_THROW(SplitSQLScript(QStringLiteral("select 1 from t; /* open")), EDatabaseError);
}

} // namespace
