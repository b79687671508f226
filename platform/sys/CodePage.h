#pragma once
// 8-bit code pages at the edges of the program (printers, files, devices).

#include <QByteArray>
#include <QString>

enum class TCodePage { cp1252, cp850, cp437, cp852, cp860, utf8 };

// A character the target cannot hold becomes '?'.
QByteArray CodePageFromUnicode(const QString& text, TCodePage cp);
// Bytes the code page does not define become U+FFFD; in 1252 the five undefined bytes
// become the control characters of the same number, as on Windows, so no byte is lost.
QString CodePageToUnicode(const QByteArray& bytes, TCodePage cp);

// The system code page of the classic desktop: Windows-1252.
inline QByteArray ToAnsi(const QString& text)
{
    return CodePageFromUnicode(text, TCodePage::cp1252);
}
inline QString FromAnsi(const QByteArray& bytes)
{
    return CodePageToUnicode(bytes, TCodePage::cp1252);
}
