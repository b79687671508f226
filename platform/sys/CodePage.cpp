/*
 * Converts text between Unicode and the 8-bit code pages, and decides how bytes of unknown
 * encoding should be read. The single-byte pages work from tables built once through iconv, while
 * UTF-8 goes straight to Qt and never reaches them. TextoComMarca tries a byte-order mark, then
 * strict UTF-8, then the caller's code page. PareceTexto applies similar tests to tell text from
 * binary data, so both rely on Utf8Valido being strict.
 */
#include "platform/sys/CodePage.h"

#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <array>
#include <cstring>
#include <iconv.h>

namespace {
const char* IconvName(TCodePage cp)
{
    switch (cp) {
    case TCodePage::cp1252:
        return "CP1252";
    case TCodePage::cp850:
        return "CP850";
    case TCodePage::cp437:
        return "CP437";
    case TCodePage::cp852:
        return "CP852";
    case TCodePage::cp860:
        return "CP860";
    case TCodePage::utf8:
        return "UTF-8";
    }
    return "UTF-8";
}

// The 256 characters of a single-byte code page and the way back, read once from iconv.
struct TTable {
    std::array<char16_t, 256> ToUnicode {};
    QHash<char16_t, uchar> FromUnicode;
};

TTable BuildTable(TCodePage cp)
{
    TTable t;
    iconv_t cd = iconv_open("UTF-16LE", IconvName(cp));
    for (int b = 0; b < 256; ++b) {
        // U+FFFD stands for "not defined" until a conversion succeeds.
        char16_t u = 0xFFFD;
        // ASCII is filled in without iconv, so it converts even when iconv_open fails.
        if (b < 0x80) {
            u = char16_t(b);
        } else if (cd != iconv_t(-1)) {
            char in = char(b);
            char out[8];
            char* src = &in;
            char* dst = out;
            size_t inLen = 1;
            size_t outLen = sizeof out;
            // Returns the converter to its initial state, so that a byte that failed can't affect
            // the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Only a result of exactly one UTF-16 unit is taken, low byte first as the UTF-16LE
            // target orders it.
            if (iconv(cd, &src, &inLen, &dst, &outLen) != size_t(-1) && dst - out == 2)
                u = char16_t(uchar(out[0]) | (uchar(out[1]) << 8));
        }
        // Windows gives the five bytes 1252 leaves undefined the control characters of the
        // same number, so every byte comes back unchanged.
        if (u == 0xFFFD && cp == TCodePage::cp1252)
            u = char16_t(b);
        t.ToUnicode[size_t(b)] = u;
        // Undefined bytes get no way back, so U+FFFD itself is written as '?'. If two bytes shared
        // a character, the lower byte would be the one written.
        if (u != 0xFFFD && !t.FromUnicode.contains(u))
            t.FromUnicode.insert(u, uchar(b));
    }
    if (cd != iconv_t(-1))
        iconv_close(cd);
    return t;
}

const TTable& Table(TCodePage cp)
{
    // All five tables are built on the first call, whichever page is asked for; the initialisation
    // of a local static is thread-safe. The order here must match the indexes in the switch below.
    static const std::array<TTable, 5> tables = { BuildTable(TCodePage::cp1252), BuildTable(TCodePage::cp850),
        BuildTable(TCodePage::cp437), BuildTable(TCodePage::cp852), BuildTable(TCodePage::cp860) };
    switch (cp) {
    case TCodePage::cp850:
        return tables[1];
    case TCodePage::cp437:
        return tables[2];
    case TCodePage::cp852:
        return tables[3];
    case TCodePage::cp860:
        return tables[4];
    default:
        return tables[0];
    }
}
} // namespace

QByteArray CodePageFromUnicode(const QString& text, TCodePage cp)
{
    if (cp == TCodePage::utf8)
        return text.toUtf8();
    const TTable& t = Table(cp);
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        // After the skip, u is still the high surrogate, which the tables lack, so the lookup
        // yields the single '?'. A surrogate without its partner also gives one.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character outside the 16-bit plane, one '?'
        auto it = t.FromUnicode.constFind(u);
        out.append(it == t.FromUnicode.constEnd() ? '?' : char(it.value()));
    }
    return out;
}

QString CodePageToUnicode(const QByteArray& bytes, TCodePage cp)
{
    if (cp == TCodePage::utf8)
        return QString::fromUtf8(bytes);
    const TTable& t = Table(cp);
    QString out;
    // One byte gives exactly one UTF-16 unit, so the length is known beforehand and the characters
    // are written in place.
    out.resize(bytes.size());
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = QChar(t.ToUnicode[uchar(bytes[i])]);
    return out;
}

TCodePage CodePageDoNumero(int numero)
{
    switch (numero) {
    case 437:
        return TCodePage::cp437;
    case 850:
        return TCodePage::cp850;
    case 852:
        return TCodePage::cp852;
    case 860:
        return TCodePage::cp860;
    case 65001:
        return TCodePage::utf8;
    default:
        return TCodePage::cp1252;
    }
}

bool Utf8Valido(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Mostly ASCII: skip it a word at a time.
        while (i + 8 <= n) {
            quint64 w;
            // memcpy reads the word at any alignment.
            memcpy(&w, p + i, sizeof w);
            // The mask tests the top bit of all eight bytes at once, so byte order doesn't matter.
            // A word with a non-ASCII byte is left to the code below, which steps over the ASCII
            // before it one byte at a time.
            if (w & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int seguintes;
        unsigned char min = 0x80, max = 0xBF; // bounds of the second byte
        // C0 and C1 could only start overlong forms, 80 to BF are continuation bytes with no lead,
        // and F5 upwards would pass U+10FFFF; all of them end in the final else.
        if (c >= 0xC2 && c <= 0xDF) {
            seguintes = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            seguintes = 2;
            if (c == 0xE0)
                min = 0xA0; // overlong
            else if (c == 0xED)
                max = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            seguintes = 3;
            if (c == 0xF0)
                min = 0x90;
            else if (c == 0xF4)
                max = 0x8F; // past U+10FFFF
        } else {
            return false;
        }
        // The last byte needed is at i + seguintes. With E2 82 at the end of the data, i = 0 and n
        // = 2, so 0 + 2 >= 2 rejects the cut sequence before anything is read past the end.
        if (i + seguintes >= n)
            return false;
        if (p[i + 1] < min || p[i + 1] > max)
            return false;
        // The second byte has been checked against its narrower bounds; the rest need only the
        // 10xxxxxx pattern.
        for (int k = 2; k <= seguintes; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += seguintes + 1;
    }
    return true;
}

QString TextoComMarca(const QByteArray& bytes, TCodePage semMarca)
{
    // With the mark present the bytes are not validated, and malformed sequences become U+FFFD
    // instead of falling back to semMarca.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return d(QByteArrayView(bytes).sliced(2));
    }
    // UTF-8 has to be tried before the code page, since a single-byte page accepts any bytes.
    // "ção" in 1252 is E7 E3 6F: E7 calls for a continuation byte, E3 is not one, and the text
    // goes to semMarca. Plain ASCII passes as UTF-8 and reads the same in either.
    if (Utf8Valido(bytes))
        return QString::fromUtf8(bytes);
    return CodePageToUnicode(bytes, semMarca);
}

char LetraBase(char32_t c)
{
    // From U+00C0: the letters with no plain base (Å Æ Ð Ø Ý Þ ß å æ ð ø ý þ ÿ) and the
    // two signs stay unfolded.
    static const char kBase[64 + 1] = "AAAAA\0\0CEEEEIIII\0NOOOOO\0\0UUUU\0\0\0"
                                      "aaaaa\0\0ceeeeiiii\0nooooo\0\0uuuu\0\0\0";
    // Case is kept: é, U+00E9, is at index 41 and gives 'e', while É gives 'E'.
    return (c >= 0xC0 && c <= 0xFF) ? kBase[c - 0xC0] : 0;
}

bool PareceTexto(QByteArrayView bytes)
{
    static constexpr QByteArrayView kMarca("\xEF\xBB\xBF");
    const bool comMarca = bytes.startsWith(kMarca);
    if (comMarca)
        bytes = bytes.sliced(kMarca.size());
    // 0x1A is accepted at any position, not just at the end. UTF-16 text with Latin letters fails
    // here through its NUL bytes, although TextoComMarca can read it when marked.
    for (const char c : bytes) {
        const auto u = uchar(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1A)
            return false;
    }
    if (Utf8Valido(bytes))
        return true;
    // The mark declares UTF-8, so invalid bytes after it are not given a second chance as 1252.
    if (comMarca)
        return false;
    for (const char c : bytes) {
        const auto u = uchar(c);
        if (u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D)
            return false;
    }
    return true;
}
