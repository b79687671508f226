/*
 * Supplies the simulated device with its text, file, number, clock, XML and signing primitives.
 * Amounts travel as 64-bit integers in ten-thousandths: ParseDec produces them, RoundCents and
 * CutCents bring wider products back to whole cents, and Fmt2 prints them. Times travel as seconds
 * counted from 1970 on the local wall clock, from ParseStamp or ClockNow to Stamp. Signing runs
 * from ParseXml through canonicalisation and SHA-256 to text put back into the original string.
 * Apart from the key that TestKey loads once, the functions here keep no state between calls.
 */
#include "satsim_util.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace satsim {

// A namespace-scope constant is private to its source file unless declared extern. Both texts must
// end in NUL, because they are read without a length.
extern const char* const kChavePrivadaPem;
extern const char* const kCertificadoPem;

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    // isspace is undefined for negative values, and bytes of accented UTF-8 letters are negative
    // where char is signed, hence the cast.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool AllDigits(const std::string& s)
{
    // Without this an empty text would pass as a number, since the loop finds nothing to object
    // to.
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string Digits(const std::string& s)
{
    std::string r;
    for (char c : s)
        if (c >= '0' && c <= '9')
            r += c;
    return r;
}

// Pads but does not cut: "7" at width 3 with '0' gives "007", while "1234" comes back whole.
std::string PadLeft(const std::string& s, size_t width, char fill)
{
    return s.size() >= width ? s : std::string(width - s.size(), fill) + s;
}

// Accepts both LF and CRLF endings. A last line without a newline is kept, and a final newline
// adds no empty line after it.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r')
                cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

// A '|' would shift the fields of the answer and a line break would split its record in the
// session file, so each becomes one space.
std::string AnswerField(const std::string& s)
{
    std::string r;
    for (char c : s)
        r += (c == '|' || c == '\n' || c == '\r') ? ' ' : c;
    return r;
}

bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    // For an empty file this insertion sets the failure flag of ss; that does not matter, because
    // just the collected text is read and it is rightly empty.
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool WriteFile(const std::string& path, const std::string& data)
{
    // Overwritten in place and cut to the new length: replacing the file (a rename over it, or a
    // truncation to zero) makes the file system flush it at once, milliseconds per call.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A shorter text covers the old one's tail with empty lines before the cut: a kill between the
    // write and the cut must not leave the old last lines after the new ones (a counter read back).
    std::string texto = data;
    struct stat st { };
    // With 20 bytes on disk and 12 new ones, 8 newlines are added and all 20 overwritten. ReadDict
    // skips such empty lines if the cut does not happen.
    if (fstat(fd, &st) == 0 && off_t(texto.size()) < st.st_size)
        texto.append(size_t(st.st_size) - texto.size(), '\n');
    size_t done = 0;
    while (done < texto.size()) {
        // pwrite may take fewer bytes than offered, so done serves as both the progress count and
        // the file offset of the next piece.
        const ssize_t n = pwrite(fd, texto.data() + done, texto.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // The cut uses the length of data, not of the padded texto, and is skipped when the write did
    // not finish.
    const bool ok = done == texto.size() && ftruncate(fd, off_t(data.size())) == 0;
    // close comes first in the condition so that the descriptor is released even when ok is false.
    return close(fd) == 0 && ok;
}

bool AppendFile(const std::string& path, const std::string& data)
{
    // One write of the whole text: a device keeps each record whole, whatever becomes of the
    // program that called it (here the same process, which a test may kill at any instant). A
    // kill can still cut a long write short: the record it left without its end is no record, and
    // goes before the next one is written.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st { };
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        off_t fim = st.st_size;
        char c = 0;
        // Steps back one byte at a time until fim stands just after the last newline, or at 0 if
        // there is none. For "a\nbc" it goes from 4 to 2, and the cut leaves "a\n". Data must
        // therefore end in a newline, or the next call removes its last line.
        while (fim > 0 && pread(fd, &c, 1, fim - 1) == 1 && c != '\n')
            --fim;
        if (fim != st.st_size && ftruncate(fd, fim) != 0) {
            close(fd);
            return false;
        }
    }
    ssize_t n;
    do
        n = write(fd, data.data(), data.size());
    while (n < 0 && errno == EINTR);
    close(fd);
    // A short write is reported as failure and not continued; the unfinished line it left is
    // dropped by the next call.
    return n == ssize_t(data.size());
}

// The reading side of AppendFile: a tail without its newline is an unfinished record and is
// ignored, so "1\n2" gives "1\n".
std::string WholeRecords(const std::string& text)
{
    const size_t fim = text.rfind('\n');
    return fim == std::string::npos ? std::string() : text.substr(0, fim + 1);
}

bool MakeFolders(const std::string& path)
{
    if (path.empty())
        return false;
    std::string cur;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            // The leading '/' of an absolute path finds cur still empty and creates nothing;
            // "/a/b" then makes "/a" and "/a/b". Folders that already exist are accepted.
            if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        if (i < path.size())
            cur += path[i];
    }
    // EEXIST is also reported when a plain file has that name, so the end result is checked to be
    // a folder.
    struct stat st { };
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file that cannot be read gives an empty Dict, the same as one with no settings, so callers
// fall back to their defaults.
Dict ReadDict(const std::string& path)
{
    Dict d;
    std::string text;
    if (!ReadFile(path, text))
        return d;
    for (const std::string& line : SplitLines(text)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos || line.empty() || line[0] == '#')
            continue;
        // Only the first '=' separates, so a value may contain more of them. The key is trimmed
        // but the value keeps its spaces, and a repeated key takes its last value.
        d[Trim(line.substr(0, eq))] = line.substr(eq + 1);
    }
    return d;
}

// Nothing is escaped: a key with '=' or a leading '#', or a line break in either part, would not
// read back the same.
bool WriteDict(const std::string& path, const Dict& d)
{
    std::string text;
    for (const auto& [k, v] : d)
        text += k + "=" + v + "\n";
    return WriteFile(path, text);
}

std::string Get(const Dict& d, const std::string& key, const std::string& def)
{
    auto it = d.find(key);
    // The default stands in for a missing key only; a key present with an empty value returns the
    // empty text.
    return it == d.end() ? def : it->second;
}

// Turns unsigned decimal text into ten-thousandths. "12.5" gives ip 12 and fp 5 with one decimal;
// three multiplications make fp 5000, and the result is 125000. Signs, ".5", "5." and trailing
// characters are refused, and out is written on success alone.
bool ParseDec(const std::string& text, int maxDecimals, int64_t& out)
{
    const std::string s = Trim(text);
    size_t i = 0;
    int64_t ip = 0;
    int intDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ip = ip * 10 + (s[i] - '0');
        ++i;
        // Twelve integer digits, leading zeros included, keep the scaled result below 10^16, well
        // inside 64 bits.
        if (++intDigits > 12)
            return false;
    }
    if (intDigits == 0)
        return false;
    int64_t fp = 0;
    int decs = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // The scale holds four decimals, so a larger maxDecimals does not allow more.
            if (++decs > maxDecimals || decs > 4)
                return false;
            fp = fp * 10 + (s[i] - '0');
            ++i;
        }
        if (decs == 0)
            return false;
    }
    if (i != s.size())
        return false;
    for (int k = decs; k < 4; ++k)
        fp *= 10;
    out = ip * 10000 + fp;
    return true;
}

std::string Fmt2(int64_t v4)
{
    const bool neg = v4 < 0;
    const int64_t a = neg ? -v4 : v4;
    // Drops the third and fourth decimals without rounding: 1234567 prints as "123.45". Callers
    // who want rounding must apply RoundCents first.
    const int64_t cents = a / 100;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", neg ? "-" : "", static_cast<long long>(cents / 100),
        static_cast<long long>(cents % 100));
    return buf;
}

namespace {
__int128 Pow10(int n)
{
    __int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}
} // namespace

// Rounds a value with scale decimals to whole cents, halves away from zero, and returns it in
// ten-thousandths. At scale 4, 1250 (0.125) becomes (1250 + 50) / 100 = 13 cents, returned as
// 1300; -1250 gives -1300. The 128-bit input has room for the product of two ParseDec values,
// which 64 bits may not hold. The scale must be at least 2.
int64_t RoundCents(__int128 v, int scale)
{
    const __int128 div = Pow10(scale - 2);
    const bool neg = v < 0;
    __int128 a = neg ? -v : v;
    __int128 cents = (a + div / 2) / div;
    return static_cast<int64_t>((neg ? -cents : cents) * 100);
}

int64_t CutCents(__int128 v, int scale)
{
    const __int128 div = Pow10(scale - 2);
    // Integer division drops the remainder towards zero: at scale 4, both 1250 and 1299 give 1200,
    // and -1250 gives -1200.
    return static_cast<int64_t>((v / div) * 100);
}

namespace {
int64_t DaysFromCivil(int y, unsigned m, unsigned d)
{
    // Years are counted from March, so the leap day falls at the end and the month offsets stay
    // the same in every year. January and February therefore belong to the year before.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 moves day zero to 1970-01-01. That
    // date has era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return int64_t(era) * 146097 + int64_t(doe) - 719468;
}

void CivilFromSeconds(int64_t secs, int& y, int& mo, int& d, int& h, int& mi, int& s)
{
    int64_t days = secs / 86400;
    int64_t rem = secs % 86400;
    // Division truncates towards zero, so moments before 1970 borrow a day: -1 becomes day -1 with
    // 86399 seconds, that is 23:59:59 on the day before.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    h = int(rem / 3600);
    mi = int(rem % 3600 / 60);
    s = int(rem % 60);
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = unsigned(days - era * 146097);
    // Takes the leap days out of the day count before dividing by 365, so that the last day of a
    // leap year is not counted into the next.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March as 0, so 10 and 11 are January and February, which the next line
    // moves into the following calendar year.
    mo = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(int64_t(yoe) + era * 400 + (mo <= 2));
}
} // namespace

bool ParseStamp(const std::string& text, int64_t& out)
{
    const std::string s = Trim(text);
    if (s.size() != 14 || !AllDigits(s))
        return false;
    // The digit check above guarantees that none of these conversions can throw.
    const int y = std::stoi(s.substr(0, 4)), mo = std::stoi(s.substr(4, 2)), d = std::stoi(s.substr(6, 2));
    const int h = std::stoi(s.substr(8, 2)), mi = std::stoi(s.substr(10, 2)), se = std::stoi(s.substr(12, 2));
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59)
        return false;
    out = DaysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + se;
    return true;
}

int64_t ClockNow(const Dict& control)
{
    int64_t fixed = 0;
    // A valid relogio stops the clock at that moment for as long as it is set; a missing or
    // malformed one falls through to the host's clock.
    if (ParseStamp(Get(control, "relogio"), fixed))
        return fixed;
    const std::time_t t = std::time(nullptr);
    std::tm tm {};
    localtime_r(&t, &tm);
    // Local date and time fields are counted as if they were UTC, so Stamp prints local time again
    // without a time zone. The result must not be compared with time().
    return DaysFromCivil(tm.tm_year + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday)) * 86400 + tm.tm_hour * 3600
        + tm.tm_min * 60 + tm.tm_sec;
}

std::string Stamp(int64_t civil)
{
    // A count of 0 gives "19700101000000", the same 14-digit form that ParseStamp reads.
    return DateText(civil) + TimeText(civil);
}

std::string DateText(int64_t civil)
{
    int y, mo, d, h, mi, s;
    CivilFromSeconds(civil, y, mo, d, h, mi, s);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, mo, d);
    return buf;
}

std::string TimeText(int64_t civil)
{
    int y, mo, d, h, mi, s;
    CivilFromSeconds(civil, y, mo, d, h, mi, s);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", h, mi, s);
    return buf;
}

std::string Base64Encode(const std::string& bytes)
{
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: one input byte needs 4
    // characters plus 1. The returned count leaves the NUL out, and the resize removes it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

bool Base64Decode(const std::string& text, std::string& out)
{
    std::string s;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            s += c;
    if (s.size() % 4 != 0)
        return false;
    out.assign(s.size() / 4 * 3 + 1, '\0');
    const int n = EVP_DecodeBlock(
        reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(s.data()), int(s.size()));
    if (n < 0)
        return false;
    // EVP_DecodeBlock counts padding as zero bytes, so one byte is taken off for each '='. "QQ=="
    // decodes to 3 bytes, of which 1 remains.
    size_t len = size_t(n);
    if (!s.empty() && s.back() == '=')
        --len;
    if (s.size() > 1 && s[s.size() - 2] == '=')
        --len;
    out.resize(len);
    return true;
}

// On success the caller owns the document and must release it with xmlFreeDoc; on failure the
// result is null and error holds the reason.
xmlDocPtr ParseXml(const std::string& text, std::string& error)
{
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        error = "sem memória para ler o XML";
        return nullptr;
    }
    // The options forbid network access and keep libxml2 from printing its own messages.
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), int(text.size()), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc || !ctxt->wellFormed) {
        // The error record belongs to the parser context, so its text must be copied before the
        // context is freed below.
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        error = "XML mal formado";
        if (e && e->message) {
            std::string m = Trim(e->message);
            error += " (linha " + std::to_string(e->line) + ": " + m + ")";
        }
        if (doc)
            xmlFreeDoc(doc);
        doc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    return doc;
}

// Looks at direct children only and compares the name without its namespace prefix. A null parent
// gives null, so lookups can be chained without checks between them.
xmlNodePtr Child(xmlNodePtr parent, const char* name)
{
    if (!parent)
        return nullptr;
    for (xmlNodePtr n = parent->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0)
            return n;
    return nullptr;
}

std::vector<xmlNodePtr> Children(xmlNodePtr parent, const char* name)
{
    std::vector<xmlNodePtr> r;
    if (!parent)
        return r;
    // A null name selects every child element; text and comments between them are skipped.
    for (xmlNodePtr n = parent->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && (!name || std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0))
            r.push_back(n);
    return r;
}

std::string Text(xmlNodePtr node)
{
    if (!node)
        return std::string();
    // libxml2 returns a fresh copy with entities already resolved, so it must be freed here and
    // passed through Esc before it is written as XML again.
    xmlChar* c = xmlNodeGetContent(node);
    std::string r = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return r;
}

std::string ChildText(xmlNodePtr parent, const char* name, bool* present)
{
    xmlNodePtr n = Child(parent, name);
    // present tells a missing element from an empty one, as both return the empty text.
    if (present)
        *present = n != nullptr;
    return Text(n);
}

std::string Attr(xmlNodePtr node, const char* name, bool* present)
{
    xmlChar* v = node ? xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)) : nullptr;
    if (present)
        *present = v != nullptr;
    std::string r = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return r;
}

// The apostrophe is left as it is, so attribute values built with this must stand in double
// quotes, as CopyElement writes them.
std::string Esc(const std::string& s)
{
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&':
            r += "&amp;";
            break;
        case '<':
            r += "&lt;";
            break;
        case '>':
            r += "&gt;";
            break;
        case '"':
            r += "&quot;";
            break;
        default:
            r += c;
        }
    }
    return r;
}

// The tag is written unchecked. An empty value still gives a separate start and end tag, the form
// SignInfCFe searches for.
void El(std::string& out, const char* tag, const std::string& value)
{
    out += '<';
    out += tag;
    out += '>';
    out += Esc(value);
    out += "</";
    out += tag;
    out += '>';
}

// Rewrites an element in compact form. Prefixes and namespace declarations are not carried over,
// since libxml2 keeps them outside name and properties. The node must not be null.
void CopyElement(std::string& out, xmlNodePtr node)
{
    const char* name = reinterpret_cast<const char*>(node->name);
    out += '<';
    out += name;
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        out += ' ';
        out += reinterpret_cast<const char*>(a->name);
        out += "=\"";
        out += Esc(Attr(node, reinterpret_cast<const char*>(a->name)));
        out += '"';
    }
    out += '>';
    bool hasElements = false;
    for (xmlNodePtr c = node->children; c; c = c->next)
        hasElements = hasElements || c->type == XML_ELEMENT_NODE;
    // An element with child elements loses its own text, such as indentation; one without them
    // keeps its text exactly.
    if (hasElements) {
        for (xmlNodePtr c = node->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                CopyElement(out, c);
    } else {
        out += Esc(Text(node));
    }
    out += "</";
    out += name;
    out += '>';
}

namespace {
EVP_PKEY* TestKey()
{
    // Loaded once per load of the library and freed when it is unloaded (static destructors of a
    // dlopen'ed library run at dlclose): a host that loads and unloads it repeatedly must not leak
    // a key each time. Only the key is freed; the library state of OpenSSL is the host's.
    static const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        [] {
            // The length -1 makes OpenSSL measure the text up to its NUL. If reading fails the
            // null result is kept too, and SignSha256 then returns false on each call.
            BIO* bio = BIO_new_mem_buf(kChavePrivadaPem, -1);
            EVP_PKEY* k = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
            BIO_free(bio);
            return k;
        }(),
        &EVP_PKEY_free);
    return key.get();
}

int SubtreeVisible(void* root, xmlNodePtr node, xmlNodePtr parent)
{
    // libxml2 also asks about namespace declarations, which have no parent link of their own, so
    // the walk up to root starts at the element carrying them.
    xmlNodePtr n = (node == nullptr || node->type == XML_NAMESPACE_DECL) ? parent : node;
    for (; n; n = n->parent)
        if (n == static_cast<xmlNodePtr>(root))
            return 1;
    return 0;
}

bool CanonicalSubtree(xmlDocPtr doc, xmlNodePtr root, std::string& out)
{
    xmlOutputBufferPtr buf = xmlAllocOutputBuffer(nullptr);
    if (!buf)
        return false;
    // Canonicalises within the whole document and filters by callback, because inclusive C14N must
    // also write the namespaces that root inherits from its ancestors. The 0 leaves comments out.
    const int rc = xmlC14NExecute(doc, SubtreeVisible, root, XML_C14N_1_0, nullptr, 0, buf);
    // The content belongs to buf and has to be copied before the close frees it.
    if (rc >= 0)
        out.assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buf)), xmlOutputBufferGetSize(buf));
    xmlOutputBufferClose(buf);
    return rc >= 0;
}

// Searches depth first through from, its descendants and also its following siblings. A null start
// returns null, so a failed search can feed the next one.
xmlNodePtr FindElement(xmlNodePtr from, const char* name)
{
    for (xmlNodePtr n = from; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0)
            return n;
        if (xmlNodePtr f = FindElement(n->children, name))
            return f;
    }
    return nullptr;
}

bool ReplaceOnce(std::string& text, const std::string& what, const std::string& with)
{
    const size_t p = text.find(what);
    if (p == std::string::npos)
        return false;
    text.replace(p, what.size(), with);
    return true;
}
} // namespace

bool SignSha256(const std::string& data, std::string& signature)
{
    EVP_PKEY* key = TestKey();
    if (!key)
        return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    // With a null target the first EVP_DigestSign reports the largest size the signature may need;
    // the second call writes it and sets the real length, to which the string is then cut.
    bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    if (ok) {
        signature.assign(len, '\0');
        ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &len,
                 reinterpret_cast<const unsigned char*>(data.data()), data.size())
            == 1;
        signature.resize(len);
    }
    EVP_MD_CTX_free(ctx);
    return ok;
}

std::string Sha256(const std::string& data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    // These are the 32 raw bytes, not hexadecimal text; they may include NUL, hence the explicit
    // length.
    return std::string(reinterpret_cast<const char*>(md), len);
}

std::string CertificateBase64()
{
    std::string body;
    // Drops the BEGIN and END lines and joins the rest, which gives the certificate's Base64
    // without line breaks.
    for (const std::string& line : SplitLines(kCertificadoPem))
        if (line.rfind("-----", 0) != 0)
            body += Trim(line);
    return body;
}

// Fills in the digest and signature of a document that already contains SignedInfo with empty
// DigestValue and SignatureValue elements. The parsed tree serves only to compute the values.
bool SignInfCFe(const std::string& xml, std::string& signedXml, std::string& error)
{
    xmlDocPtr doc = ParseXml(xml, error);
    if (!doc)
        return false;
    bool ok = false;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    xmlNodePtr inf = Child(root, "infCFe");
    xmlNodePtr signedInfo = FindElement(root, "SignedInfo");
    xmlNodePtr digestNode = FindElement(signedInfo, "DigestValue");
    std::string c14nInf, c14nSignedInfo, sig;
    if (inf && signedInfo && digestNode && CanonicalSubtree(doc, inf, c14nInf)) {
        const std::string digest = Base64Encode(Sha256(c14nInf));
        // The signature covers SignedInfo including the digest, so the digest must be in the tree
        // before SignedInfo is canonicalised.
        xmlNodeSetContent(digestNode, reinterpret_cast<const xmlChar*>(digest.c_str()));
        if (CanonicalSubtree(doc, signedInfo, c14nSignedInfo) && SignSha256(c14nSignedInfo, sig)) {
            // The values go into a copy of the original text, leaving all its other bytes as they
            // were. Both placeholders must be literal empty pairs; a self-closed tag is not found
            // and the call fails. Base64 needs no escaping.
            signedXml = xml;
            ok = ReplaceOnce(signedXml, "<DigestValue></DigestValue>", "<DigestValue>" + digest + "</DigestValue>")
                && ReplaceOnce(signedXml, "<SignatureValue></SignatureValue>",
                    "<SignatureValue>" + Base64Encode(sig) + "</SignatureValue>");
        }
    }
    if (!ok)
        error = "falha ao assinar o documento";
    xmlFreeDoc(doc);
    return ok;
}

} // namespace satsim
