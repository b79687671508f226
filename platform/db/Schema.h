#pragma once
// The database schema of the system: db/schema/*.sql applied in name order to a new database,
// and db/demo.sql, the demo shop. The program (tivenco-initdb) and the test fixtures share it.

#include <QString>
#include <QStringList>

class TSQLConnection;

// The db/ folder, looked up at run time in this order: $TIVENCO_DB_DIR; "db" in the program's
// folder (an installed copy); the source tree this program was built from. Raises
// EDatabaseError when none holds a schema/ folder.
QString DatabaseScriptsFolder();

// The schema scripts of a db/ folder, in the order they apply.
QStringList SchemaScripts(const QString& dbFolder);

// Applies every schema script to an open connection.
void ApplySchema(TSQLConnection& conn, const QString& dbFolder);

// Creates the database, applies the schema and, when asked, the demo data. A failure drops
// the half-made database and raises EDatabaseError.
void CreateDatabaseFromSchema(
    const QString& database, const QString& user, const QString& password, bool demo, const QString& dbFolder);
