// New databases from a folder of scripts, through the library and through tivenco-initdb.
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLStatement.h"
#include "platform/db/Schema.h"
#include "tests/support/DbTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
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
// procedure of 002, and the demo data the lot. Like every schema it holds the project's version
// table.
QString ScriptsFolder(const QString& name, bool broken)
{
    const QString dir = TestTempFolder() + QLatin1Char('/') + name;
    QFile version(QStringLiteral(TIVENCO_SOURCE_DIR "/db/schema/001_version.sql"));
    EXPECT_TRUE(version.open(QIODevice::ReadOnly));
    WriteFile(dir + QStringLiteral("/schema/000_versao.sql"), version.readAll());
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

std::unique_ptr<TSQLConnection> Open(const QString& database)
{
    auto conn = std::make_unique<TSQLConnection>();
    conn->Params.Database = database;
    conn->Open();
    return conn;
}

void Exec(const QString& database, const QString& sql)
{
    auto conn = Open(database);
    TSQLStatement st(conn.get());
    st.Execute(sql);
}

TSchemaVersion Version(const QString& database)
{
    auto conn = Open(database);
    return ReadSchemaVersion(*conn);
}

// tivenco-initdb run on the scripts of dir: its exit code (-1 when it crashed) and its errors.
int RunInitDb(const QString& dir, const QStringList& args, QString* err)
{
    const QString tool = QStringLiteral(TIVENCO_BINARY_DIR "/bin/tivenco-initdb");
    EXPECT_TRUE(QFileInfo(tool).isExecutable()) << qPrintable(tool);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIVENCO_DB_DIR"), dir);
    p.setProcessEnvironment(env);
    p.start(tool, args);
    p.waitForFinished(60000);
    *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The database's metadata as isql-fb extracts it, but the line that names the file.
QString Metadata(const QString& database)
{
    QProcess p;
    // A lock folder of its own, not this process's, which it would otherwise inherit.
    QTemporaryDir travas(TestRunFolder() + QStringLiteral("/isql-XXXXXX"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), travas.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("isql-fb"),
        { QStringLiteral("-x"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database });
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << qPrintable(QString::fromLocal8Bit(p.readAllStandardError()));
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    lines.removeIf([&](const QString& l) { return l.contains(database); });
    return lines.join(QLatin1Char('\n'));
}

// A copy of a template to look into: the template itself is never opened, as other processes
// may be copying it.
QString CopyOf(const QString& file, const QString& name)
{
    const QString path = TestTempFolder() + QLatin1Char('/') + name;
    EXPECT_TRUE(QFile::copy(file, path)) << qPrintable(path);
    return path;
}

QList<int> IdsSchema(const QString& database)
{
    auto opened = Open(database);
    TSQLConnection& conn = *opened;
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
        (QStringList { dir + QStringLiteral("/schema/000_versao.sql"), dir + QStringLiteral("/schema/001_a.sql"),
            dir + QStringLiteral("/schema/002_a.sql"), dir + QStringLiteral("/schema/010_b.sql") }));
    const QString plain = TestTempFolder() + QStringLiteral("/PLAIN.FDB");
    CreateDatabaseFromSchema(plain, QStringLiteral("SYSDBA"), QString(), false, dir);
    EXPECT_EQ(IdsSchema(plain), (QList<int> { 1, 3 }));
    const QString demo = TestTempFolder() + QStringLiteral("/DEMO.FDB");
    CreateDatabaseFromSchema(demo, QStringLiteral("SYSDBA"), QString(), true, dir);
    EXPECT_EQ(IdsSchema(demo), (QList<int> { 1, 3, 9 }));
}

TEST(SchemaVersion, NewDatabasesRecordTheProgramsVersionAndOnlyTheDemoIsMarked)
{
    const QString dir = ScriptsFolder(QStringLiteral("versioned"), false);
    const QString plain = TestTempFolder() + QStringLiteral("/VPLAIN.FDB");
    const QString demo = TestTempFolder() + QStringLiteral("/VDEMO.FDB");
    CreateDatabaseFromSchema(plain, QStringLiteral("SYSDBA"), QString(), false, dir);
    CreateDatabaseFromSchema(demo, QStringLiteral("SYSDBA"), QString(), true, dir);
    EXPECT_EQ(Version(plain).Versao, kSchemaVersion);
    EXPECT_FALSE(Version(plain).Demo);
    EXPECT_EQ(Version(demo).Versao, kSchemaVersion);
    EXPECT_TRUE(Version(demo).Demo);
    // A database made before versions were recorded counts as version 0.
    const QString bare = NewTestDatabase(QStringLiteral("VBARE.FDB"), false);
    EXPECT_EQ(Version(bare).Versao, 0);
    EXPECT_FALSE(Version(bare).Demo);
}

TEST(SchemaVersion, AnotherVersionIsRefusedWithTheOperatorsMessage)
{
    const QString dir = ScriptsFolder(QStringLiteral("refused"), false);
    const QString path = TestTempFolder() + QStringLiteral("/VREFUSED.FDB");
    CreateDatabaseFromSchema(path, QStringLiteral("SYSDBA"), QString(), false, dir);
    EXPECT_NO_THROW(CheckSchemaVersion(*Open(path)));
    for (int versao : { 0, kSchemaVersion - 1, kSchemaVersion + 1, 123 }) {
        if (versao == kSchemaVersion)
            continue;
        Exec(path, QStringLiteral("UPDATE VERSAO_BANCO SET VERSAO = %1").arg(versao));
        try {
            CheckSchemaVersion(*Open(path));
            ADD_FAILURE() << "version " << versao << " accepted";
        } catch (const ESchemaVersion& e) {
            EXPECT_EQ(e.Message(),
                QStringLiteral("Banco de dados na versão %1; este programa requer a versão %2.")
                    .arg(versao)
                    .arg(kSchemaVersion));
        }
    }
    // An empty version table says no more than a missing one.
    Exec(path, QStringLiteral("DELETE FROM VERSAO_BANCO"));
    EXPECT_THROW(CheckSchemaVersion(*Open(path)), ESchemaVersion);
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

TEST(SchemaTemplate, ACopyIsTheDatabaseTheScriptsMake)
{
    const QString made = TestTempFolder() + QStringLiteral("/FROM_SCRIPTS.FDB");
    CreateDatabaseFromSchema(made, QStringLiteral("SYSDBA"), QString(), false, DbFolder());
    const QString copied = NewTestDatabase(QStringLiteral("FROM_TEMPLATE.FDB"));
    EXPECT_EQ(Version(made).Versao, kSchemaVersion);
    EXPECT_EQ(Version(copied).Versao, kSchemaVersion);
    EXPECT_FALSE(Version(copied).Demo);
    const QString metadata = Metadata(made);
    EXPECT_TRUE(metadata.contains(QStringLiteral("CREATE TABLE VERSAO_BANCO"))) << qPrintable(metadata);
    EXPECT_EQ(Metadata(copied), metadata);
}

TEST(SchemaTemplate, AChangedScriptMakesANewTemplate)
{
    const QString dir = TestTempFolder() + QStringLiteral("/changed");
    const QStringList scripts = SchemaScripts(DbFolder());
    ASSERT_FALSE(scripts.isEmpty());
    for (const QString& script : scripts) {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        WriteFile(dir + QStringLiteral("/schema/") + QFileInfo(script).fileName(), f.readAll());
    }
    // The same scripts in another folder: the same template.
    const QString original = SchemaTemplate(DbFolder());
    EXPECT_EQ(SchemaTemplate(dir), original);

    QFile last(dir + QStringLiteral("/schema/") + QFileInfo(scripts.last()).fileName());
    ASSERT_TRUE(last.open(QIODevice::Append));
    last.write("\nCREATE TABLE TEMPLATE_TESTE_NOVA (ID INTEGER);\n");
    last.close();
    const QString changed = SchemaTemplate(dir);
    EXPECT_NE(changed, original);
    EXPECT_TRUE(
        Metadata(CopyOf(changed, QStringLiteral("CHANGED.FDB"))).contains(QStringLiteral("TEMPLATE_TESTE_NOVA")));
    EXPECT_FALSE(
        Metadata(CopyOf(original, QStringLiteral("ORIGINAL.FDB"))).contains(QStringLiteral("TEMPLATE_TESTE_NOVA")));
    // Asked again, the changed scripts find their template made.
    EXPECT_EQ(SchemaTemplate(dir), changed);
}

TEST(InitDbTool, CreatesOnceFromTheGivenFolder)
{
    const QString dir = ScriptsFolder(QStringLiteral("tool"), false);
    const QString path = TestTempFolder() + QStringLiteral("/TOOL.FDB");
    auto run = [&](const QStringList& args, QString* err) { return RunInitDb(dir, args, err); };
    QString err;
    EXPECT_EQ(run({ path, QStringLiteral("--demo") }, &err), 0) << qPrintable(err);
    EXPECT_EQ(IdsSchema(path), (QList<int> { 1, 3, 9 }));
    // A second run keeps the existing database.
    EXPECT_EQ(run({ path }, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("already exists"))) << qPrintable(err);
    EXPECT_EQ(IdsSchema(path), (QList<int> { 1, 3, 9 }));
    EXPECT_EQ(run({}, &err), 2);
    EXPECT_EQ(run({ path, QStringLiteral("--replace-old-demo") }, &err), 2); // only with --demo
}

TEST(InitDbTool, ReplacesOnlyADemoOfAnOlderVersion)
{
    const QString dir = ScriptsFolder(QStringLiteral("replace"), false);
    const QStringList replace { QStringLiteral("--demo"), QStringLiteral("--replace-old-demo") };
    struct Caso {
        const char* nome;
        bool demo;
        int versao;
        bool recriado;
    };
    const Caso casos[] = {
        { "older demo", true, kSchemaVersion - 1, true },
        { "demo without a version", true, 0, true },
        { "current demo", true, kSchemaVersion, false },
        { "newer demo", true, kSchemaVersion + 1, false },
        { "older database of a shop", false, kSchemaVersion - 1, false },
        { "database of a shop without a version", false, 0, false },
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString path = TestTempFolder() + QStringLiteral("/REPLACE%1.FDB").arg(++n);
        CreateDatabaseFromSchema(path, QStringLiteral("SYSDBA"), QString(), c.demo, dir);
        // The shop's own row, and the version the database is to have.
        Exec(path, QStringLiteral("INSERT INTO PASSOS VALUES (77, 'loja')"));
        Exec(path, QStringLiteral("UPDATE VERSAO_BANCO SET VERSAO = %1").arg(c.versao));
        const QList<int> antes = IdsSchema(path);
        QString err;
        EXPECT_EQ(RunInitDb(dir, QStringList { path } + replace, &err), 0) << qPrintable(err);
        if (c.recriado) {
            EXPECT_EQ(IdsSchema(path), (QList<int> { 1, 3, 9 }));
            EXPECT_EQ(Version(path).Versao, kSchemaVersion);
            EXPECT_TRUE(Version(path).Demo);
        } else {
            EXPECT_EQ(IdsSchema(path), antes);
            EXPECT_EQ(Version(path).Versao, c.versao);
            EXPECT_EQ(Version(path).Demo, c.demo);
        }
    }
    // No file at all: the demo is created.
    const QString novo = TestTempFolder() + QStringLiteral("/REPLACE_NEW.FDB");
    QString err;
    EXPECT_EQ(RunInitDb(dir, QStringList { novo } + replace, &err), 0) << qPrintable(err);
    EXPECT_EQ(IdsSchema(novo), (QList<int> { 1, 3, 9 }));
    EXPECT_TRUE(Version(novo).Demo);
}

// Two runs started together on one new path: one makes the database, whole, the other finds it made
// and leaves it; nothing either was building is left beside it.
TEST(InitDbTool, TwoRunsAtOnceOnOneNewPathMakeOneDatabase)
{
    const QString dir = ScriptsFolder(QStringLiteral("twice"), false);
    const QString tool = QStringLiteral(TIVENCO_BINARY_DIR "/bin/tivenco-initdb");
    // A program folder of the test's own: the demo's key and device are not the build's.
    const QString programa = TestTempFolder() + QStringLiteral("/twice-bin");
    QDir().mkpath(programa);
    // A few rounds, each on a folder of its own: the runs meet at a different point of the work.
    for (int volta = 1; volta <= 3; ++volta) {
        SCOPED_TRACE(volta);
        const QString pasta = TestTempFolder() + QStringLiteral("/twice%1").arg(volta);
        ASSERT_TRUE(QDir().mkpath(pasta));
        const QString path = pasta + QStringLiteral("/DADOS.GDB");
        QProcess runs[2];
        for (QProcess& p : runs) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TIVENCO_DB_DIR"), dir);
            env.insert(QStringLiteral("TIVENCO_HOME"), programa);
            p.setProcessEnvironment(env);
            p.start(tool, { path, QStringLiteral("--demo") });
        }
        QStringList saidas;
        for (QProcess& p : runs) {
            ASSERT_TRUE(p.waitForFinished(-1));
            ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
            const QString erros = QString::fromUtf8(p.readAllStandardError());
            if (p.exitCode() == 0)
                saidas << QStringLiteral("created");
            else if (p.exitCode() == 1 && erros.contains(QStringLiteral("already exists; nothing done")))
                saidas << QStringLiteral("kept");
            else
                saidas << QStringLiteral("exit %1: %2").arg(p.exitCode()).arg(erros);
        }
        saidas.sort();
        EXPECT_EQ(saidas, (QStringList { QStringLiteral("created"), QStringLiteral("kept") }));
        EXPECT_EQ(Version(path).Versao, kSchemaVersion);
        EXPECT_TRUE(Version(path).Demo);
        EXPECT_EQ(IdsSchema(path), (QList<int> { 1, 3, 9 }));
        EXPECT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("DADOS.GDB") });
    }
}

} // namespace

// A kill at any moment of a creation leaves what was there before (no file, or the older demo
// with its rows) or the whole new database, never a half-made one at its name; the next run
// finishes the work.
TEST(InitDbTool, AKillAtAnyPointLeavesWhatWasThereAndTheNextRunFinishes)
{
    const QString dir = ScriptsFolder(QStringLiteral("killed"), false);
    const QString tool = QStringLiteral(TIVENCO_BINARY_DIR "/bin/tivenco-initdb");
    // A program folder of the test's own: the demo's key and device are not the build's.
    const QString programa = TestTempFolder() + QStringLiteral("/killed-bin");
    QDir().mkpath(programa);
    const QList<int> novo { 1, 3, 9 };
    const QList<int> daLoja { 1, 3, 9, 77 };
    for (const bool velho : { false, true }) {
        SCOPED_TRACE(velho ? "an older demo in place" : "no database yet");
        const QString pasta = TestTempFolder() + QStringLiteral("/killed%1").arg(int(velho));
        ASSERT_TRUE(QDir().mkpath(pasta));
        const QString path = pasta + QStringLiteral("/DADOS.GDB");
        if (velho) {
            CreateDatabaseFromSchema(path, QStringLiteral("SYSDBA"), QString(), true, dir);
            Exec(path, QStringLiteral("INSERT INTO PASSOS VALUES (77, 'loja')"));
            Exec(path, QStringLiteral("UPDATE VERSAO_BANCO SET VERSAO = %1").arg(kSchemaVersion - 1));
        }
        bool terminou = false;
        // Kills at points spread over the whole run, doubling until a run ends by itself.
        for (int atraso = 1; !terminou; atraso *= 2) {
            SCOPED_TRACE(atraso);
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TIVENCO_DB_DIR"), dir);
            env.insert(QStringLiteral("TIVENCO_HOME"), programa);
            p.setProcessEnvironment(env);
            p.start(tool, { path, QStringLiteral("--demo"), QStringLiteral("--replace-old-demo") });
            ASSERT_TRUE(p.waitForStarted(-1));
            terminou = p.waitForFinished(atraso);
            if (!terminou) {
                p.kill();
                p.waitForFinished(-1);
            }
            ASSERT_TRUE(!terminou || (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0))
                << p.readAllStandardError().toStdString();
            if (!QFileInfo::exists(path)) {
                // Only a run that did not end may leave no database, and only where there was none.
                EXPECT_FALSE(velho);
                EXPECT_FALSE(terminou);
                continue;
            }
            const TSchemaVersion v = Version(path);
            if (velho && v.Versao == kSchemaVersion - 1) {
                // The older demo, as it was.
                EXPECT_FALSE(terminou);
                EXPECT_EQ(IdsSchema(path), daLoja);
                continue;
            }
            // Anything else at the name is the new database, whole.
            EXPECT_EQ(v.Versao, kSchemaVersion);
            EXPECT_TRUE(v.Demo);
            EXPECT_EQ(IdsSchema(path), novo);
        }
        EXPECT_EQ(Version(path).Versao, kSchemaVersion);
        EXPECT_EQ(IdsSchema(path), novo);
        // Nothing a killed run was building is left beside it.
        EXPECT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("DADOS.GDB") });
    }
}
