/*
 * Cuts a script into statements and runs them in order on one connection. The whole script is
 * split first, so an unclosed quote or comment raises before any statement has run. The run then
 * holds at most one transaction, started by the first statement that needs it and ended by COMMIT,
 * ROLLBACK, a DDL statement or the end of the script. The line numbers noted while splitting
 * travel with the statements, so that an error can name its place.
 */
#include "platform/db/SQLScript.h"

#include "platform/db/SQLConnection.h"
#include "platform/db/SQLStatement.h"
#include "platform/db/ScopedTransaction.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

namespace {

[[noreturn]] void ScriptError(int line, const QString& what)
{
    throw EDatabaseError(QStringLiteral("Line %1: %2").arg(line).arg(what));
}

} // namespace

// One pass whose state is start: -1 between statements, else the index of the current statement's
// first character. A comment before a statement leaves start at -1 and drops out; one inside a
// statement is stepped over but stays in the text that take() cuts.
std::vector<TScriptStatement> SplitSQLScript(const QString& script)
{
    static const QRegularExpression setTerm(
        QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"), QRegularExpression::CaseInsensitiveOption);
    std::vector<TScriptStatement> out;
    QString term = QStringLiteral(";");
    const int n = int(script.size());
    int i = 0;
    int line = 1;
    int start = -1;
    int startLine = 0;

    // Ends the statement that began at start. With ';' in force, "SET TERM ^ ;" arrives as "SET
    // TERM ^" and makes '^' the terminator; a later "SET TERM ; ^" brings ';' back.
    auto take = [&](int end) {
        if (start < 0)
            return;
        const QString text = script.mid(start, end - start).trimmed();
        start = -1;
        const QRegularExpressionMatch m = setTerm.match(text);
        if (m.hasMatch())
            term = m.captured(1);
        else if (!text.isEmpty())
            out.push_back({ text, startLine });
    };

    while (i < n) {
        const QChar c = script[i];
        const QChar next = i + 1 < n ? script[i + 1] : QChar();
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            int j = int(script.indexOf(QLatin1Char('\n'), i));
            i = j < 0 ? n : j;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            int j = int(script.indexOf(QLatin1String("*/"), i + 2));
            if (j < 0)
                ScriptError(line, QStringLiteral("comment not closed"));
            // The jump past the comment skips the '\n' branch, so its line ends are counted here.
            line += int(QStringView(script).mid(i, j - i).count(QLatin1Char('\n')));
            i = j + 2;
        } else if (QStringView(script).mid(i).startsWith(term)) {
            const int length = int(term.size()); // SET TERM changes it in take()
            take(i);
            i += length;
        } else {
            if (start < 0) {
                start = i;
                startLine = line;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                // line moves on during the search for the closing quote; the error names where the
                // quote opened.
                const int quoteLine = line;
                int j = i + 1;
                for (;;) {
                    if (j >= n)
                        ScriptError(quoteLine, QStringLiteral("quoted text not closed"));
                    if (script[j] == QLatin1Char('\n'))
                        ++line;
                    if (script[j] == c) {
                        if (j + 1 < n && script[j + 1] == c) {
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    ++j;
                }
                i = j + 1;
            } else {
                ++i;
            }
        }
    }
    // The last statement may lack a terminator. With none begun, start is -1 and nothing happens.
    take(n);
    return out;
}

void RunSQLScript(TSQLConnection& conn, const QString& script, const QString& scriptName)
{
    static const QRegularExpression commit(
        QStringLiteral("^COMMIT(\\s+WORK)?$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rollback(
        QStringLiteral("^ROLLBACK(\\s+WORK)?$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression session(QStringLiteral("^SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL|ECHO|BAIL|LIST|"
                                                           "HEADING|WARNINGS|COUNT|PLAN|STATS|TIME|BLOB|WIDTH)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression unsupported(
        QStringLiteral("^(CREATE\\s+DATABASE|CREATE\\s+SCHEMA|CONNECT|INPUT|OUTPUT|QUIT|EXIT)\\b"),
        QRegularExpression::CaseInsensitiveOption);

    const QString where = scriptName.isEmpty() ? QString() : scriptName + QStringLiteral(", ");
    std::vector<TScriptStatement> statements;
    try {
        statements = SplitSQLScript(script);
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(where + e.Message());
    }
    conn.CheckConnected();
    if (conn.InTransaction())
        throw EDatabaseError(QStringLiteral("A script cannot run inside a transaction already under way"));

    // DML runs in one transaction from the first statement after a COMMIT (or the start) to the
    // next COMMIT; DDL commits at once.
    std::optional<TScopedTransaction> open;
    int line = 0;
    try {
        for (const TScriptStatement& s : statements) {
            line = s.Line;
            // Single blanks make the patterns match "commit\n work" too. The statement itself is
            // prepared from s.SQL, so spacing inside quoted texts is kept.
            const QString simple = s.SQL.simplified();
            if (commit.match(simple).hasMatch()) {
                if (open) {
                    open->Commit();
                    open.reset();
                }
                continue;
            }
            if (rollback.match(simple).hasMatch()) {
                if (open) {
                    open->Rollback();
                    open.reset();
                }
                continue;
            }
            if (session.match(simple).hasMatch())
                continue;
            if (unsupported.match(simple).hasMatch())
                throw EDatabaseError(QStringLiteral("Statement not allowed in a script: %1")
                                         .arg(simple.section(QLatin1Char(' '), 0, 1)));
            // Started only here, so a script of nothing but settings and COMMITs opens no
            // transaction.
            if (!open)
                open.emplace(conn);
            TSQLStatement st(&conn);
            // With the check off the text goes to the server as written. A procedure body has its
            // own ':name' variables, which must not become parameters.
            st.SetParamCheck(false);
            st.Prepare(s.SQL);
            st.Execute();
            st.CloseCursor();
            // The commit also covers the DML run since the transaction began: an INSERT followed
            // by CREATE TABLE is committed with the table and can't be rolled back by a later
            // ROLLBACK.
            if (st.Kind() == TSQLStatementKind::DDL) {
                open->Commit();
                open.reset();
            }
        }
        if (open) {
            open->Commit();
            open.reset();
        }
    } catch (const EDatabaseError& e) {
        open.reset(); // rolls back what the failed statement's transaction holds
        const QString text = QStringLiteral("%1line %2: %3").arg(where, QString::number(line), e.Message());
        // Adding the place takes a new exception; a Firebird error is thrown again as its own type
        // with its codes, so that callers can still test them.
        if (const auto* fb = dynamic_cast<const EFirebirdError*>(&e))
            throw EFirebirdError(text, fb->Codes(), fb->SQLCode(), fb->SystemErrors());
        throw EDatabaseError(text);
    }
}

void RunSQLScriptFile(TSQLConnection& conn, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    RunSQLScript(conn, QString::fromUtf8(f.readAll()), QFileInfo(path).fileName());
}
