#pragma once
// Readable QString values in test failure messages. Every test program compiles with this header
// included first (tests/CMakeLists.txt): GoogleTest finds PrintTo by argument-dependent lookup, in
// the global namespace where QString lives, so it must be declared before any EXPECT is expanded.

#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}
