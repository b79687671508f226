// New databases from a folder of scripts, through the library and through tivenco-initdb.
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLStatement.h"
#include "platform/db/Schema.h"
#include "tests/support/DbTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

void WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A db/ folder whose scripts only work in name order: 002 uses the table of 001, 010 the
// procedure of 002, and the demo data the lot.
QString ScriptsFolder(const QString& name, bool broken)
{
    const QString dir = TestTempFolder() + QLatin1Char('/') + name;
    WriteFile(dir + QStringLiteral("/schema/010_b.sql"), "INSERT INTO PASSOS VALUES (3, 'c');\n");
    WriteFile(dir + QStringLiteral("/schema/001_a.sql"),
        "CREATE TABLE PASSOS (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(10));\n"
        "CREATE GENERATOR PASSOS_ID;\n");
    WriteFile(dir + QStringLiteral("/schema/002_a.sql"),
        broken ? QByteArray("INSERT INTO PASSOS VALUES (1, 'a');\n\nINSERT INTO NADA VALUES (2);\n")
               : QByteArray("SET TERM ^ ;\nCREATE PROCEDURE P_PASSO (N INTEGER) AS\nBEGIN\n"
                            "  INSERT INTO PASSOS VALUES (:N, 'p');\nEND^\nSET TERM ; ^\n"
                            "INSERT INTO PASSOS VALUES (1, 'a');\n"));
    WriteFile(dir + QStringLiteral("/schema/readme.txt"), "not a script\n");
    WriteFile(dir + QStringLiteral("/demo.sql"), "EXECUTE PROCEDURE P_PASSO(9);\n");
    return dir;
}

QList<int> Ids(const QString& database)
{
    TSQLConnection conn;
    conn.Params.Database = database;
    conn.Open();
    TSQLStatement st(&conn);
    st.Execute(QStringLiteral("SELECT ID FROM PASSOS ORDER BY ID"));
    QList<int> ids;
    while (st.Next())
        ids << st.Value(0).toInt();
    return ids;
}

TEST(Schema, ScriptsApplyInNameOrderAndTheDemoOnRequest)
{
    const QString dir = ScriptsFolder(QStringLiteral("ordered"), false);
    EXPECT_EQ(SchemaScripts(dir),
        (QStringList { dir + QStringLiteral("/schema/001_a.sql"), dir + QStringLiteral("/schema/002_a.sql"),
            dir + QStringLiteral("/schema/010_b.sql") }));
    const QString plain = TestTempFolder() + QStringLiteral("/PLAIN.FDB");
    CreateDatabaseFromSchema(plain, QStringLiteral("SYSDBA"), QString(), false, dir);
    EXPECT_EQ(Ids(plain), (QList<int> { 1, 3 }));
    const QString demo = TestTempFolder() + QStringLiteral("/DEMO.FDB");
    CreateDatabaseFromSchema(demo, QStringLiteral("SYSDBA"), QString(), true, dir);
    EXPECT_EQ(Ids(demo), (QList<int> { 1, 3, 9 }));
}

TEST(Schema, AFailingScriptLeavesNoDatabaseBehind)
{
    const QString dir = ScriptsFolder(QStringLiteral("broken"), true);
    const QString path = TestTempFolder() + QStringLiteral("/BROKEN.FDB");
    try {
        CreateDatabaseFromSchema(path, QStringLiteral("SYSDBA"), QString(), false, dir);
        FAIL() << "a broken schema was applied";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("002_a.sql, line 3: "))) << qPrintable(e.Message());
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Table unknown"))) << qPrintable(e.Message());
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(Schema, TheProjectSchemaApplies)
{
    // The process database is made from db/schema; it opens and answers.
    auto conn = OpenTestDatabase();
    TSQLStatement st(conn.get());
    st.Execute(QStringLiteral(
        "SELECT MON$SQL_DIALECT, TRIM(RDB$CHARACTER_SET_NAME) FROM MON$DATABASE CROSS JOIN RDB$DATABASE"));
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.Value(0), QVariant(3));
    EXPECT_EQ(st.Value(1), QVariant(QStringLiteral("UTF8")));
}

TEST(InitDbTool, CreatesOnceFromTheGivenFolder)
{
    const QString tool = QStringLiteral(TIVENCO_BINARY_DIR "/bin/tivenco-initdb");
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << qPrintable(tool);
    const QString dir = ScriptsFolder(QStringLiteral("tool"), false);
    const QString path = TestTempFolder() + QStringLiteral("/TOOL.FDB");
    auto run = [&](const QStringList& args, QString* err) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIVENCO_DB_DIR"), dir);
        p.setProcessEnvironment(env);
        p.start(tool, args);
        p.waitForFinished(60000);
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString err;
    EXPECT_EQ(run({ path, QStringLiteral("--demo") }, &err), 0) << qPrintable(err);
    EXPECT_EQ(Ids(path), (QList<int> { 1, 3, 9 }));
    // A second run keeps the existing database.
    EXPECT_EQ(run({ path }, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("already exists"))) << qPrintable(err);
    EXPECT_EQ(Ids(path), (QList<int> { 1, 3, 9 }));
    EXPECT_EQ(run({}, &err), 2);
}

} // namespace
