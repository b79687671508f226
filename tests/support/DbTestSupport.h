#pragma once
// Database fixtures of the tests.
//
// Embedded: every test process gets its own temporary folder, deleted when the process ends;
// TestDatabaseFile() is a database of the schema made once per process, and NewTestDatabase()
// makes further ones (the embedded engine lets one process at a time open a file, so files
// are never shared between test programs). A database of the schema is a copy of a template
// made once per build folder from db/schema, far cheaper than running the scripts each time.
//
// Server: EnsureTestServer() starts the packaged Firebird server on 127.0.0.1 at the run's port
// ($TIVENCO_TEST_FB_PORT) when nothing listens there (safe when several test processes try at
// once) and NewServerDatabase() makes a database that the server serves, for the tests that need
// real authentication or several processes. The server's engine root is in the run's folder: its
// own configuration, security database (with a SYSDBA password of the run's), lock folder and log,
// so that no two runs nor the machine's service share any of them. It is stopped when the run ends
// (tests/support/motor-testes, run by CTest; a run by hand stops its own at its exit).
//
// The engine: every test process keeps the embedded engine's lock files in a folder of its own in
// the run's folder, never the machine's default one, so that a process killed inside the engine
// (the crash tests kill children there on purpose) cannot hang another.

#include "platform/db/SQLConnection.h"

#include <QString>
#include <functional>
#include <memory>

// The database scripts of the source tree, whatever folder the test runs in.
QString DbFolder();

// The folder of the test run ($TIVENCO_TEST_RUN_DIR, which CTest sets and empties). A process run
// without it (a test program or a benchmark run by hand) makes a run of its own, a new folder and a
// free port handed to its child processes, and at its exit stops the run's server and removes the
// folder. The run's processes keep their temporary files in its tmp/ ($TMPDIR).
QString TestRunFolder();
// Where the embedded engines of the run's processes write their log: the engine's own log folder
// (/var/log/firebird) in the process's mount namespace, when the process may mount (root).
QString TestEngineLogFolder();
// The machine's own engine log folder (/var/log/firebird as the machine sees it), whatever stands at
// its name in this process's mount namespace: a path by which this process reads it.
QString MachineEngineLogFolder();
// Gives this process's engine a lock folder of its own in the run's folder, and its log the run's
// (TestEngineLogFolder); called before main, while the process has one thread.
void UseTestEngineLockFolder();

// The process's temporary folder (created on first use, deleted at exit).
QString TestTempFolder();

// The template database of the scripts of a db/ folder, made on first need in the build folder
// (safe when several processes ask at once). Its name carries a digest of the scripts' names
// and contents, so a changed script makes a new template.
QString SchemaTemplate(const QString& dbFolder);

// A database file made once per build folder by make (given the name to write) and shared by every
// process that copies it: the first to ask makes it while the others wait (safe across processes).
// The name must change with whatever makes the content.
QString SharedTemplate(const QString& name, const std::function<void(const QString&)>& make);

// The process's database made from the schema (created on first use).
QString TestDatabaseFile();
// A connection opened on TestDatabaseFile().
std::unique_ptr<TSQLConnection> OpenTestDatabase();

// A new database file in the temporary folder; with schema, the schema is applied.
// Raises when the name is taken.
QString NewTestDatabase(const QString& name, bool schema = true);

// Starts the server when needed and waits until it accepts connections. On failure returns
// false and tells why.
bool EnsureTestServer(QString* why = nullptr);
// Where the run's server writes its log: the engine's log folder in the server's mount namespace.
QString TestServerLogFolder();
QString TestServerUser();
// The run's own, made with the server's security database.
QString TestServerPassword();
// A new database served by the test server ("127.0.0.1:/folder/name"), made through the server
// so the server's own user owns it; with schema, the schema is applied.
QString NewServerDatabase(const QString& name, bool schema = true);
// A connection to a server database with the server's SYSDBA credentials.
std::unique_ptr<TSQLConnection> OpenServerDatabase(const QString& database);
