#pragma once
// Named parameters (:pID) of an SQL text turned into the positional markers Firebird takes.

#include <QString>
#include <QStringList>
#include <vector>

struct TParsedSQL {
    QString SQL; // the text with every parameter replaced by '?'
    QStringList Names; // distinct parameter names, first spelling, in order of first use
    std::vector<int> Markers; // for each '?' in SQL, its index in Names
};

// Names are letters, digits, '_' and '$' after a ':' and are matched without regard to case; a
// name used twice is one parameter. Quoted strings ('...', "..."), comments (-- and /* */) and
// a ':' not followed by a name are left alone. A '?' already in the text is a parameter of its
// own, named by its position ("1", "2", ...) among those markers.
TParsedSQL ParseSQLParams(const QString& sql);
