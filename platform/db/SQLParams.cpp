/*
 * Scans an SQL text once from left to right and copies it into the result, writing '?' where a
 * named parameter stood. Quoted texts and comments are copied whole, so a ':' or '?' inside them
 * makes no marker. Names and Markers grow in step with the text: the k-th entry of Markers belongs
 * to the k-th '?' outside quotes and comments.
 */
#include "platform/db/SQLParams.h"

namespace {

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Returns the index of an earlier spelling if there is one: after "pID", the name "PID" gives the
// same index.
int AddName(TParsedSQL& r, const QString& name)
{
    for (int i = 0; i < r.Names.size(); ++i)
        if (r.Names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    r.Names.append(name);
    return int(r.Names.size()) - 1;
}

} // namespace

TParsedSQL ParseSQLParams(const QString& sql)
{
    TParsedSQL r;
    r.SQL.reserve(sql.size());
    const int n = int(sql.size());
    int positional = 0;
    int i = 0;
    while (i < n) {
        QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quoted text runs to the matching quote; a doubled quote stays inside it.
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // j is on the closing quote, or at n if the text ended first; qMin then copies the
            // rest.
            j = qMin(j + 1, n);
            r.SQL += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            r.SQL += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            r.SQL += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && IsNameChar(sql[i + 1])) {
            int j = i + 1;
            while (j < n && IsNameChar(sql[j]))
                ++j;
            // "a = :x or b = :X" gives Names {x} and Markers {0, 0}.
            r.Markers.push_back(AddName(r, sql.mid(i + 1, j - i - 1)));
            r.SQL += QLatin1Char('?');
            i = j;
        } else if (c == QLatin1Char('?')) {
            r.Names.append(QString::number(++positional));
            r.Markers.push_back(int(r.Names.size()) - 1);
            r.SQL += c;
            ++i;
        } else {
            r.SQL += c;
            ++i;
        }
    }
    return r;
}
