/*
 * Reads and writes INI files as lists of lines, so comments, blank lines and the order of entries
 * survive a write. A call loads the whole file into a TDocument, finds the ranges of the section
 * and then the key inside them; a write changes that copy and saves it whole. Between BeginUpdate
 * and EndUpdate, reads and writes of the same path share one copy in memory, reached through Ler
 * and Gravar, and the outermost EndUpdate saves it. The typed readers and writers convert text and
 * go through ReadString and WriteString, so quoting and name checks live in one place.
 */
#include "platform/ini/IniFile.h"

#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

// Named, not anonymous: the file's pending changes (a member type of TIniFile) hold one.
namespace inifile {
// The file as lines, with what is needed to write it back the same way.
struct TDocument {
    // Held without line ends; Save joins them with Eol.
    QStringList Lines;
    // Set when the file began with a byte order mark, so Save writes UTF-8 again even if the text
    // would fit the ANSI code page.
    bool Utf8 = false;
    QString Eol = QStringLiteral("\r\n");
    bool FinalEol = true;
};
} // namespace inifile

namespace {
const QByteArray kBom("\xEF\xBB\xBF");

// Codes 1 to 32, so tabs and control characters count as blanks, while a no-break space (160)
// stays part of the text.
bool IsBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// The result is a view into the caller's text and is valid only as long as that text is; copy it
// with toString to keep it.
QStringView Trim(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool Same(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

using inifile::TDocument;

// A "[name]" line gives its name.
bool SectionHeader(const QString& line, QStringView& name)
{
    QStringView t = Trim(line);
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    // Text after the bracket is ignored and a missing bracket is tolerated: "[ Main ] x" and
    // "[Main" both give "Main".
    qsizetype close = t.indexOf(QLatin1Char(']'));
    name = Trim(close < 0 ? t.mid(1) : t.mid(1, close - 1));
    return true;
}

// A "key=value" line gives its key and its raw value (trimmed, quotes kept).
bool KeyLine(const QString& line, QStringView& key, QStringView& value)
{
    QStringView t = Trim(line);
    if (t.isEmpty() || t.front() == QLatin1Char(';') || t.front() == QLatin1Char('['))
        return false;
    // The first equals sign divides the line, so a value may hold more of them: "a=b=c" gives key
    // "a" and value "b=c".
    qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    key = Trim(t.left(eq));
    value = Trim(t.mid(eq + 1));
    return !key.isEmpty();
}

QString Unquote(QStringView raw)
{
    // Takes off one outer pair and knows no escapes. The size test keeps a lone quote character
    // from counting as both ends.
    if (raw.size() >= 2 && raw.front() == QLatin1Char('"') && raw.back() == QLatin1Char('"'))
        return raw.mid(1, raw.size() - 2).toString();
    return raw.toString();
}

QString Quote(const QString& value)
{
    // Besides keeping "key=" plain, this guards front and back, which need a non-empty string.
    if (value.isEmpty())
        return value;
    const QChar first = value.front();
    const QChar last = value.back();
    // These are the values that reading would alter: outer blanks would be trimmed and an outer
    // pair of quotes removed. A value "a" that includes its quotes is stored as ""a"", and Unquote
    // gives back "a".
    if (IsBlank(first) || IsBlank(last) || first == QLatin1Char('"') || last == QLatin1Char('"'))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

// Every section of that name: its header line and the end of its lines.
struct TRange {
    // Header is a line index and End is one past the section's last line; End is -1 while
    // SectionRanges is still looking for it.
    qsizetype Header;
    qsizetype End;
};

QList<TRange> SectionRanges(const TDocument& doc, QStringView section)
{
    QList<TRange> ranges;
    for (qsizetype i = 0; i < doc.Lines.size(); ++i) {
        QStringView name;
        if (!SectionHeader(doc.Lines[i], name))
            continue;
        // A header of whatever name closes the open range, so ranges never overlap. With lines
        // [A], x=1, [B], [A], y=2, section A gives {0, 2} and {3, 5}.
        if (!ranges.isEmpty() && ranges.back().End < 0)
            ranges.back().End = i;
        if (Same(name, section))
            ranges.append({ i, -1 });
    }
    if (!ranges.isEmpty() && ranges.back().End < 0)
        ranges.back().End = doc.Lines.size();
    return ranges;
}

// The first line of the key within the section, or -1.
qsizetype FindKey(const TDocument& doc, const QList<TRange>& ranges, QStringView ident)
{
    // Repeated sections act as one: the first match in file order wins, and a key absent from the
    // first block may come from a later one.
    for (const TRange& r : ranges) {
        for (qsizetype i = r.Header + 1; i < r.End; ++i) {
            QStringView key, value;
            if (KeyLine(doc.Lines[i], key, value) && Same(key, ident))
                return i;
        }
    }
    return -1;
}

void Parse(const QByteArray& bytes, TDocument& doc)
{
    QString text;
    if (bytes.startsWith(kBom)) {
        doc.Utf8 = true;
        text = QString::fromUtf8(bytes.mid(kBom.size()));
    } else {
        text = FromAnsi(bytes);
    }
    // An empty file keeps the defaults of TDocument, so its first write uses CRLF.
    if (text.isEmpty())
        return;
    // The first line end decides for the whole file, so a file that mixes both kinds is written
    // back with one. Without a line feed the default stays.
    const qsizetype firstLf = text.indexOf(QLatin1Char('\n'));
    if (firstLf >= 0)
        doc.Eol = firstLf > 0 && text[firstLf - 1] == QLatin1Char('\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");
    doc.FinalEol = text.endsWith(QLatin1Char('\n'));
    doc.Lines = text.split(QLatin1Char('\n'));
    // Splitting "a\n" gives "a" and an empty piece; that piece is no line and would grow into a
    // blank one on saving.
    if (doc.FinalEol)
        doc.Lines.removeLast();
    for (QString& line : doc.Lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
}

// Reading: a missing or unreadable file reads as an empty one.
TDocument LoadForReading(const QString& path)
{
    TDocument doc;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        Parse(f.readAll(), doc);
    return doc;
}

// Writing: a file that exists but cannot be read must not be replaced by a near-empty one.
TDocument LoadForWriting(const QString& path)
{
    TDocument doc;
    QFile f(path);
    // A missing file is no error here: the write that follows creates it.
    if (!f.exists())
        return doc;
    if (!f.open(QIODevice::ReadOnly))
        throw EIniFileException(QStringLiteral("Unable to read %1: %2").arg(path, f.errorString()));
    Parse(f.readAll(), doc);
    return doc;
}

void Save(const QString& path, const TDocument& doc)
{
    QString text = doc.Lines.join(doc.Eol);
    if (!doc.Lines.isEmpty() && doc.FinalEol)
        text += doc.Eol;
    QByteArray bytes = ToAnsi(text);
    // Converting back and comparing shows whether the code page lost a character. Once saved as
    // UTF-8 the file carries the mark, so later loads and saves stay in UTF-8.
    if (doc.Utf8 || FromAnsi(bytes) != text)
        bytes = kBom + text.toUtf8(); // a character 1252 cannot hold: keep it in UTF-8
    // Temporary file + rename: a crash leaves the old file or the new one, never half of one.
    QSaveFile f(path);
    // A short write counts as a failure, and without commit the old file stays as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EIniFileException(QStringLiteral("Unable to write to %1: %2").arg(path, f.errorString()));
}

// Guards what goes into one line: a break inside it would be read back as a further line, possibly
// another key or section.
bool HasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

QString CheckedSection(const QString& section)
{
    QString s = Trim(section).toString();
    // A closing bracket would end the name early on reading. The name is trimmed because
    // SectionHeader trims what it reads, and the two must compare equal.
    if (s.isEmpty() || HasLineBreak(s) || s.contains(QLatin1Char(']')))
        throw EIniFileException(QStringLiteral("Invalid section name '%1'").arg(section));
    return s;
}

QString CheckedKey(const QString& ident)
{
    QString k = Trim(ident).toString();
    // An equals sign would cut the key short, and a leading bracket or semicolon would turn the
    // line into a header or a comment.
    if (k.isEmpty() || HasLineBreak(k) || k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char('['))
        || k.startsWith(QLatin1Char(';')))
        throw EIniFileException(QStringLiteral("Invalid key name '%1'").arg(ident));
    return k;
}
} // namespace

// The change set opened by BeginUpdate: the one copy that reads and writes share until it is
// saved.
struct TIniFile::TPendente {
    // Depth of nested BeginUpdate calls; the set is closed when it returns to 0.
    int Nivel = 0;
    QString Caminho;
    TDocument Documento;
    // Set by Gravar, so a change set that wrote nothing leaves the file alone.
    bool Alterado = false;
};

namespace {

// The document a read or write works on: the change set's when one is open for this path.
TDocument Ler(const std::shared_ptr<TIniFile::TPendente>& p, const QString& path, bool paraGravar)
{
    // The result is a copy, so edits to it do not reach the change set until Gravar stores them.
    if (p && p->Caminho == path)
        return p->Documento;
    return paraGravar ? LoadForWriting(path) : LoadForReading(path);
}

// Inside a change set nothing touches the disk, so a failure to save shows up in EndUpdate rather
// than in the write.
void Gravar(const std::shared_ptr<TIniFile::TPendente>& p, const QString& path, const TDocument& doc)
{
    if (p && p->Caminho == path) {
        p->Documento = doc;
        p->Alterado = true;
        return;
    }
    Save(path, doc);
}

} // namespace

void TIniFile::BeginUpdate()
{
    if (FPendente) {
        ++FPendente->Nivel;
        return;
    }
    auto p = std::make_shared<TPendente>();
    p->Nivel = 1;
    p->Caminho = FileName();
    // Loaded before FPendente is set: if the file cannot be read, the exception leaves no change
    // set open.
    p->Documento = LoadForWriting(p->Caminho);
    FPendente = std::move(p);
}

void TIniFile::EndUpdate()
{
    // Does nothing without a matching BeginUpdate. Begin, Begin, End, End takes the depth through
    // 1, 2, 1, 0, and the last call saves.
    if (!FPendente || --FPendente->Nivel > 0)
        return;
    // Moving the pointer out closes the set before saving. If Save raises, the pending changes are
    // gone and later calls work on the file again.
    const std::shared_ptr<TPendente> p = std::move(FPendente);
    if (p->Alterado)
        Save(p->Caminho, p->Documento);
}

TIniFile::TIniFile(const QString& fileName)
    : FFileName(fileName)
{
}

QString TIniFile::FileName() const
{
    QString name = FFileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A relative name belongs to the program's folder, not to the working folder.
    if (QDir::isRelativePath(name))
        return ProgramFile(name);
    const QFileInfo info(name);
    return FindFileNoCase(info.absolutePath(), info.fileName());
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const
{
    const TDocument doc = Ler(FPendente, FileName(), false);
    // Names are trimmed but not checked as they are for writing: a name that could not be written
    // is simply not found and gives def.
    qsizetype i = FindKey(doc, SectionRanges(doc, Trim(section)), Trim(ident));
    // The default stands for a missing key only; a line "key=" gives an empty string.
    if (i < 0)
        return def;
    QStringView key, value;
    KeyLine(doc.Lines[i], key, value);
    return Unquote(value);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    const QString sec = CheckedSection(section);
    const QString key = CheckedKey(ident);
    // Checked before the file is loaded, so a refused value changes nothing.
    if (HasLineBreak(value))
        throw EIniFileException(QStringLiteral("The value of %1 in [%2] holds a line break").arg(key, sec));
    const QString path = FileName();
    TDocument doc = Ler(FPendente, path, true);
    const QList<TRange> ranges = SectionRanges(doc, sec);
    const QString encoded = Quote(value);
    qsizetype at = FindKey(doc, ranges, key);
    if (at >= 0) {
        QStringView oldKey, oldValue;
        KeyLine(doc.Lines[at], oldKey, oldValue);
        // The key keeps the spelling found in the file, but blanks around it and the equals sign
        // go: "Cor = 1" becomes "Cor=1", and is saved even when the value is the same.
        const QString line = oldKey.toString() + QLatin1Char('=') + encoded;
        if (doc.Lines[at] == line)
            return; // already so: leave the file alone
        doc.Lines[at] = line;
    } else if (!ranges.isEmpty()) {
        // After the last non-blank line of the section, before the blank lines that part it
        // from the next one.
        const TRange& r = ranges.front();
        qsizetype insert = r.Header + 1;
        for (qsizetype i = r.Header + 1; i < r.End; ++i) {
            if (!Trim(doc.Lines[i]).isEmpty())
                insert = i + 1;
        }
        doc.Lines.insert(insert, key + QLatin1Char('=') + encoded);
    } else {
        // A new section goes at the end of the file.
        doc.Lines << QLatin1Char('[') + sec + QLatin1Char(']') << key + QLatin1Char('=') + encoded;
    }
    Gravar(FPendente, path, doc);
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int def) const
{
    // A missing key arrives as an empty string, which is no number, so it gives def just as
    // unreadable text does.
    return StrToIntDef(ReadString(section, ident, QString()), def);
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool def) const
{
    // A number other than 0 is true. Words such as "true" are not numbers and give def.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TIniFile::ReadFloat(const QString& section, const QString& ident, double def) const
{
    return StrToFloatDef(ReadString(section, ident, QString()), def);
}

void TIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    // Refused before the text is made: infinity and NaN have no plain decimal form to read back.
    if (!std::isfinite(value))
        throw EIniFileException(QStringLiteral("%1 in [%2]: not a finite number").arg(ident, section));
    WriteString(section, ident, FloatToStr(value));
}

TDateTime TIniFile::ReadDate(const QString& section, const QString& ident, TDateTime def) const
{
    return StrToDateDef(ReadString(section, ident, QString()), def);
}

void TIniFile::WriteDate(const QString& section, const QString& ident, TDateTime value)
{
    WriteString(section, ident, DateToStr(value));
}

TDateTime TIniFile::ReadDateTime(const QString& section, const QString& ident, TDateTime def) const
{
    TDateTime v;
    // The parsed value is used only when the whole conversion succeeds; otherwise def is returned.
    return TryStrToDateTime(ReadString(section, ident, QString()), v) ? v : def;
}

void TIniFile::WriteDateTime(const QString& section, const QString& ident, TDateTime value)
{
    WriteString(section, ident, DateTimeToStr(value));
}

bool TIniFile::SectionExists(const QString& section) const
{
    const TDocument doc = Ler(FPendente, FileName(), false);
    return !SectionRanges(doc, Trim(section)).isEmpty();
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    const TDocument doc = Ler(FPendente, FileName(), false);
    // A key with an empty value exists, which ReadString alone cannot tell from a missing key when
    // def is empty.
    return FindKey(doc, SectionRanges(doc, Trim(section)), Trim(ident)) >= 0;
}

void TIniFile::ReadSection(const QString& section, QStringList& strings) const
{
    // Cleared before the search, so a missing section gives an empty list rather than the caller's
    // old content.
    strings.clear();
    const TDocument doc = Ler(FPendente, FileName(), false);
    for (const TRange& r : SectionRanges(doc, Trim(section))) {
        for (qsizetype i = r.Header + 1; i < r.End; ++i) {
            QStringView key, value;
            // A key repeated in another case is listed once, in the spelling met first.
            if (KeyLine(doc.Lines[i], key, value) && !strings.contains(key, Qt::CaseInsensitive))
                strings << key.toString();
        }
    }
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList list;
    ReadSection(section, list);
    return list;
}

void TIniFile::ReadSections(QStringList& strings) const
{
    strings.clear();
    const TDocument doc = Ler(FPendente, FileName(), false);
    for (const QString& line : doc.Lines) {
        QStringView name;
        if (SectionHeader(line, name) && !strings.contains(name, Qt::CaseInsensitive))
            strings << name.toString();
    }
}

QStringList TIniFile::ReadSections() const
{
    QStringList list;
    ReadSections(list);
    return list;
}

void TIniFile::ReadSectionValues(const QString& section, QStringList& strings) const
{
    strings.clear();
    const TDocument doc = Ler(FPendente, FileName(), false);
    // Tracks bare keys, since strings holds "key=value" texts that could not be compared by key.
    // The first value wins, as in ReadString.
    QStringList seen;
    for (const TRange& r : SectionRanges(doc, Trim(section))) {
        for (qsizetype i = r.Header + 1; i < r.End; ++i) {
            QStringView key, value;
            if (!KeyLine(doc.Lines[i], key, value) || seen.contains(key, Qt::CaseInsensitive))
                continue;
            seen << key.toString();
            strings << key.toString() + QLatin1Char('=') + Unquote(value);
        }
    }
}

QStringList TIniFile::ReadSectionValues(const QString& section) const
{
    QStringList list;
    ReadSectionValues(section, list);
    return list;
}

void TIniFile::EraseSection(const QString& section)
{
    const QString path = FileName();
    TDocument doc = Ler(FPendente, path, true);
    const QList<TRange> ranges = SectionRanges(doc, Trim(section));
    // Nothing to erase means nothing to save, so the file is not rewritten.
    if (ranges.isEmpty())
        return;
    // Goes from the last range to the first, because removing lines shifts those below: {3, 5}
    // goes before {0, 2}, whose indexes still hold. Comments and blank lines within a range go
    // with it.
    for (qsizetype n = ranges.size() - 1; n >= 0; --n)
        doc.Lines.remove(ranges[n].Header, ranges[n].End - ranges[n].Header);
    Gravar(FPendente, path, doc);
}

void TIniFile::DeleteKey(const QString& section, const QString& ident)
{
    const QString path = FileName();
    TDocument doc = Ler(FPendente, path, true);
    const QList<TRange> ranges = SectionRanges(doc, Trim(section));
    bool changed = false;
    for (qsizetype n = ranges.size() - 1; n >= 0; --n) {
        // Walks upward so that removeAt does not disturb lines still to visit, and stops before
        // the header. Repeated keys are removed too; otherwise a later one would come to light as
        // the key's value.
        for (qsizetype i = ranges[n].End - 1; i > ranges[n].Header; --i) {
            QStringView key, value;
            if (KeyLine(doc.Lines[i], key, value) && Same(key, Trim(ident))) {
                doc.Lines.removeAt(i);
                changed = true;
            }
        }
    }
    if (changed)
        Gravar(FPendente, path, doc);
}
