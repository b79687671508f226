#pragma once
// 8-bit code pages at the edges of the program (printers, files, devices).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

enum class TCodePage { cp1252, cp850, cp437, cp852, cp860, utf8 };

// A character the target cannot hold becomes '?'.
QByteArray CodePageFromUnicode(const QString& text, TCodePage cp);
// Bytes the code page does not define become U+FFFD; in 1252 the five undefined bytes
// become the control characters of the same number, as on Windows, so no byte is lost.
QString CodePageToUnicode(const QByteArray& bytes, TCodePage cp);

// The code page a numeric setting names (Windows numbers: 437, 850, 852, 860, 1252, 65001);
// 0 and any number not listed give Windows-1252, the system code page of the classic desktop.
TCodePage CodePageDoNumero(int numero);

// Strictly valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool Utf8Valido(QByteArrayView bytes);

// Whether bytes can be a text file at all: no NUL or other control character besides tab, line
// and page breaks and the old end-of-file mark, and, unless the bytes are UTF-8 (with or without
// its mark), none of the five bytes Windows-1252 leaves undefined.
bool PareceTexto(QByteArrayView bytes);

// Text of bytes that may begin with a byte-order mark: UTF-8 or UTF-16 by the mark, else
// UTF-8 when the bytes are valid UTF-8, else the code page semMarca.
QString TextoComMarca(const QByteArray& bytes, TCodePage semMarca = TCodePage::cp1252);

// The base letter of an accented Latin-1 letter (U+00C0 to U+00FF), 0 for any other character.
char LetraBase(char32_t c);

// The system code page of the classic desktop: Windows-1252.
inline QByteArray ToAnsi(const QString& text)
{
    return CodePageFromUnicode(text, TCodePage::cp1252);
}
inline QString FromAnsi(const QByteArray& bytes)
{
    return CodePageToUnicode(bytes, TCodePage::cp1252);
}
