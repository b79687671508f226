/*
 * Builds a database from the SQL scripts of a folder and checks that a database matches the
 * program. The scripts run in order over one connection and the version row is written after the
 * last of them, so a run that stops midway records no new version. Reading fetches that row, with
 * defaults when it is absent, and the check compares it with kSchemaVersion. Creation and filling
 * are separate steps, and the filling step drops the database when it fails with a database error.
 */
#include "platform/db/Schema.h"

#include "platform/db/SQLConnection.h"
#include "platform/db/SQLScript.h"
#include "platform/db/SQLStatement.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

// An empty folder is refused first: joined with "/schema" it would name a folder at the root of
// the file system.
bool HasSchema(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder + QStringLiteral("/schema")).isDir();
}

void RecordSchemaVersion(TSQLConnection& conn, bool demo)
{
    TSQLStatement st(&conn);
    // Deleting first leaves one row after the insert, so a second run replaces the version and
    // ReadSchemaVersion's FIRST 1 has no choice to make.
    st.Execute(QStringLiteral("DELETE FROM VERSAO_BANCO"));
    st.Prepare(QStringLiteral("INSERT INTO VERSAO_BANCO (VERSAO, DEMO) VALUES (:VERSAO, :DEMO)"));
    st.SetInteger(QStringLiteral("VERSAO"), kSchemaVersion);
    st.SetString(QStringLiteral("DEMO"), demo ? QStringLiteral("S") : QStringLiteral("N"));
    st.Execute();
}

} // namespace

QString DatabaseScriptsFolder()
{
    const QString env = qEnvironmentVariable("TIVENCO_DB_DIR");
    if (!env.isEmpty()) {
        // A variable that is set settles the matter: a wrong folder raises here instead of falling
        // back to the installed or source one.
        if (!HasSchema(env))
            throw EDatabaseError(QStringLiteral("TIVENCO_DB_DIR (%1) holds no schema folder").arg(env));
        return QDir::cleanPath(env);
    }
    const QString installed = ProgramFolder() + QStringLiteral("/db");
    if (HasSchema(installed))
        return installed;
    // The build names the source tree's db/ folder: __FILE__ may be relative to the build folder
    // (ccache's base_dir makes it so) and then names nothing from another working folder.
    const QString source = QStringLiteral(TIVENCO_SOURCE_DB_DIR);
    if (HasSchema(source))
        return QDir::cleanPath(source);
    throw EDatabaseError(
        QStringLiteral("Database scripts not found (looked in %1 and %2)").arg(installed, QDir::cleanPath(source)));
}

QStringList SchemaScripts(const QString& dbFolder)
{
    QDir dir(dbFolder + QStringLiteral("/schema"));
    // The order is by text, not by number: 10_x.sql comes before 2_x.sql, so numbered scripts need
    // leading zeros.
    QStringList names = dir.entryList({ QStringLiteral("*.sql"), QStringLiteral("*.SQL") }, QDir::Files, QDir::Name);
    QStringList paths;
    for (const QString& n : names)
        paths << dir.filePath(n);
    return paths;
}

void ApplySchema(TSQLConnection& conn, const QString& dbFolder)
{
    for (const QString& path : SchemaScripts(dbFolder))
        RunSQLScriptFile(conn, path);
    RecordSchemaVersion(conn, false);
}

TSchemaVersion ReadSchemaVersion(TSQLConnection& conn)
{
    TSchemaVersion v;
    TSQLStatement st(&conn);
    // The catalog is asked first because a SELECT on a table that does not exist would fail at
    // Prepare. No table, or a table with no row, gives version 0.
    st.Execute(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'VERSAO_BANCO'"));
    const bool hasTable = st.Next() && st.Value(0).toInt() > 0;
    st.CloseCursor();
    if (!hasTable)
        return v;
    st.Execute(QStringLiteral("SELECT FIRST 1 VERSAO, DEMO FROM VERSAO_BANCO"));
    if (st.Next()) {
        v.Versao = st.Value(0).toInt();
        v.Demo = st.Value(1).toString() == QLatin1String("S");
    }
    st.CloseCursor();
    return v;
}

void CheckSchemaVersion(TSQLConnection& conn)
{
    const int versao = ReadSchemaVersion(conn).Versao;
    // Newer is refused like older: at 34, both 33 and 35 raise.
    if (versao != kSchemaVersion)
        throw ESchemaVersion(QStringLiteral("Banco de dados na versão %1; este programa requer a versão %2.")
                                 .arg(versao)
                                 .arg(kSchemaVersion));
}

void CreateDatabaseFromSchema(
    const QString& database, const QString& user, const QString& password, bool demo, const QString& dbFolder)
{
    // Checked before anything is created.
    if (demo && !QFileInfo::exists(dbFolder + QStringLiteral("/demo.sql")))
        throw EDatabaseError(QStringLiteral("Demo data not found: %1/demo.sql").arg(dbFolder));

    // Runs outside the try of FillDatabaseFromSchema, so a creation that fails drops nothing.
    TSQLConnection::CreateDatabase(database, user, password);
    FillDatabaseFromSchema(database, user, password, demo, dbFolder);
}

void FillDatabaseFromSchema(
    const QString& database, const QString& user, const QString& password, bool demo, const QString& dbFolder)
{
    const QString demoScript = dbFolder + QStringLiteral("/demo.sql");
    try {
        const QStringList scripts = SchemaScripts(dbFolder);
        if (demo && !QFileInfo::exists(demoScript))
            throw EDatabaseError(QStringLiteral("Demo data not found: %1").arg(demoScript));
        // Local to the try block, so the connection is destroyed before the handler drops the
        // database.
        TSQLConnection conn;
        conn.Params.Database = database;
        conn.Params.User_Name = user;
        conn.Params.Password = password;
        conn.Open();
        for (const QString& path : scripts)
            RunSQLScriptFile(conn, path);
        if (demo)
            RunSQLScriptFile(conn, demoScript);
        RecordSchemaVersion(conn, demo);
        conn.Close();
    } catch (const EDatabaseError&) {
        // A failed drop is ignored so that the throw below passes on the error that stopped the
        // filling.
        try {
            TSQLConnection::DropDatabase(database, user, password);
        } catch (const EDatabaseError&) {
        }
        throw;
    }
}
