#include "platform/sys/CodePage.h"

#include <QList>
#include <cerrno>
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

class Iconv {
public:
    Iconv(const char* to, const char* from)
        : FCd(iconv_open(to, from))
    {
    }
    ~Iconv()
    {
        if (FCd != iconv_t(-1))
            iconv_close(FCd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool Ok() const { return FCd != iconv_t(-1); }
    // Converts one whole unit; false when the target cannot hold it.
    bool Convert(const char* in, size_t inLen, QByteArray& out)
    {
        char buf[16];
        char* src = const_cast<char*>(in);
        char* dst = buf;
        size_t dstLen = sizeof buf;
        iconv(FCd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(FCd, &src, &inLen, &dst, &dstLen) == size_t(-1))
            return false;
        out.append(buf, int(dst - buf));
        return true;
    }

private:
    iconv_t FCd;
};
} // namespace

QByteArray CodePageFromUnicode(const QString& text, TCodePage cp)
{
    if (cp == TCodePage::utf8)
        return text.toUtf8();
    Iconv cd(IconvName(cp), "UTF-8");
    QByteArray out;
    out.reserve(text.size());
    const QList<uint> ucs = text.toUcs4();
    for (uint u : ucs) {
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        QByteArray utf8 = QString::fromUcs4(reinterpret_cast<const char32_t*>(&u), 1).toUtf8();
        if (!cd.Ok() || !cd.Convert(utf8.constData(), size_t(utf8.size()), out))
            out.append('?');
    }
    return out;
}

QString CodePageToUnicode(const QByteArray& bytes, TCodePage cp)
{
    if (cp == TCodePage::utf8)
        return QString::fromUtf8(bytes);
    Iconv cd("UTF-8", IconvName(cp));
    QByteArray utf8;
    utf8.reserve(bytes.size() * 2);
    for (char c : bytes) {
        if (uchar(c) < 0x80) {
            utf8.append(c);
            continue;
        }
        if (!cd.Ok() || !cd.Convert(&c, 1, utf8))
            utf8.append("\xEF\xBF\xBD");
    }
    return QString::fromUtf8(utf8);
}
