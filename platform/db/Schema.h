#pragma once
// The database schema of the system: db/schema/*.sql applied in name order to a new database,
// and db/demo.sql, the demo shop. The program (tivenco-initdb) and the test fixtures share it.

#include "platform/db/DatabaseError.h"

#include <QString>
#include <QStringList>

class TSQLConnection;

// The schema version this program works with. Raise it with every change to db/schema: a
// database records the version it was made with and a program of another version refuses it.
constexpr int kSchemaVersion = 34;

// A database whose schema is not the one this program requires; the message is the operator's.
class ESchemaVersion : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

struct TSchemaVersion {
    int Versao = 0; // 0: the database records no version (made before versions were recorded)
    bool Demo = false; // made by tivenco-initdb --demo
};

// What the database records, read without changing anything.
TSchemaVersion ReadSchemaVersion(TSQLConnection& conn);
// Raises ESchemaVersion ("Banco de dados na versão N; este programa requer a versão M.") when
// the database is not at kSchemaVersion.
void CheckSchemaVersion(TSQLConnection& conn);

// The db/ folder, looked up at run time in this order: $TIVENCO_DB_DIR; "db" in the program's
// folder (an installed copy); the source tree this program was built from. Raises
// EDatabaseError when none holds a schema/ folder.
QString DatabaseScriptsFolder();

// The schema scripts of a db/ folder, in the order they apply.
QStringList SchemaScripts(const QString& dbFolder);

// Applies every schema script to an open connection and records kSchemaVersion.
void ApplySchema(TSQLConnection& conn, const QString& dbFolder);

// Creates the database, applies the schema and, when asked, the demo data (and the demo mark).
// A failure drops the half-made database and raises EDatabaseError.
void CreateDatabaseFromSchema(
    const QString& database, const QString& user, const QString& password, bool demo, const QString& dbFolder);
// The same on a database just created empty (its creation bounded by the caller, for example).
void FillDatabaseFromSchema(
    const QString& database, const QString& user, const QString& password, bool demo, const QString& dbFolder);
