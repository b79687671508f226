#pragma once
// SQL scripts as the schema files are written: statements end with the terminator (';' until a
// "SET TERM" changes it, so procedure bodies can hold ';'), comments and quoted texts are kept
// whole, "COMMIT [WORK]" commits. Each DDL statement commits at once, so that the next statement
// sees what it created; other statements commit at the next COMMIT, DDL or the script's end.
// isql's session settings (SET SQL DIALECT, SET NAMES, SET AUTODDL, ...) are accepted and
// ignored: the connection fixes them.

#include <QString>
#include <vector>

class TSQLConnection;

struct TScriptStatement {
    QString SQL;
    int Line = 0; // where the statement starts, from 1
};

// The statements of a script, SET TERM applied (and dropped), empty statements skipped.
// A text that ends inside a quote or a comment raises EDatabaseError.
std::vector<TScriptStatement> SplitSQLScript(const QString& script);

// Runs a script on an open connection that has no transaction of its own under way. An error
// rolls back what was not yet committed and raises EDatabaseError naming the script and line,
// followed by Firebird's text.
void RunSQLScript(TSQLConnection& conn, const QString& script, const QString& scriptName = QString());
// Reads a UTF-8 file and runs it.
void RunSQLScriptFile(TSQLConnection& conn, const QString& path);
