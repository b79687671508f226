#include "platform/db/Schema.h"

#include "platform/db/SQLConnection.h"
#include "platform/db/SQLScript.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool HasSchema(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder + QStringLiteral("/schema")).isDir();
}

} // namespace

QString DatabaseScriptsFolder()
{
    const QString env = qEnvironmentVariable("TIVENCO_DB_DIR");
    if (!env.isEmpty()) {
        if (!HasSchema(env))
            throw EDatabaseError(QStringLiteral("TIVENCO_DB_DIR (%1) holds no schema folder").arg(env));
        return QDir::cleanPath(env);
    }
    const QString installed = ProgramFolder() + QStringLiteral("/db");
    if (HasSchema(installed))
        return installed;
    // The build names the source tree's db/ (never __FILE__: a compiler cache may have made it
    // relative to another working folder).
    const QString source = QStringLiteral(TIVENCO_SOURCE_DB_DIR);
    if (HasSchema(source))
        return QDir::cleanPath(source);
    throw EDatabaseError(
        QStringLiteral("Database scripts not found (looked in %1 and %2)").arg(installed, QDir::cleanPath(source)));
}

QStringList SchemaScripts(const QString& dbFolder)
{
    QDir dir(dbFolder + QStringLiteral("/schema"));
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
}

void CreateDatabaseFromSchema(
    const QString& database, const QString& user, const QString& password, bool demo, const QString& dbFolder)
{
    // Find the scripts before anything is created.
    const QStringList scripts = SchemaScripts(dbFolder);
    const QString demoScript = dbFolder + QStringLiteral("/demo.sql");
    if (demo && !QFileInfo::exists(demoScript))
        throw EDatabaseError(QStringLiteral("Demo data not found: %1").arg(demoScript));

    TSQLConnection::CreateDatabase(database, user, password);
    try {
        TSQLConnection conn;
        conn.Params.Database = database;
        conn.Params.User_Name = user;
        conn.Params.Password = password;
        conn.Open();
        for (const QString& path : scripts)
            RunSQLScriptFile(conn, path);
        if (demo)
            RunSQLScriptFile(conn, demoScript);
        conn.Close();
    } catch (const EDatabaseError&) {
        try {
            TSQLConnection::DropDatabase(database, user, password);
        } catch (const EDatabaseError&) {
        }
        throw;
    }
}
