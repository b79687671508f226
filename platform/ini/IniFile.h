#pragma once
// INI files with the classic Windows semantics: every call reads the file, every write
// rewrites it at once (atomically), keeping all other lines, comments and their order. A change
// set of many keys goes between BeginUpdate and EndUpdate: the file is read once, the writes
// gather in memory (this object's reads see them) and EndUpdate rewrites it once.
//
// Sections and keys match without regard to case; values lose the characters 1-32 at both
// ends and one pair of surrounding double quotes on reading. A value that needs them (blanks
// or a quote at an edge) is written quoted, so every character but CR and LF comes back.
// The file is Windows-1252; a UTF-8 byte-order mark selects UTF-8, and a file that must hold
// a character 1252 lacks is rewritten in UTF-8 with the mark. A missing file reads as defaults.

#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"

#include <QString>
#include <QStringList>
#include <memory>

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class TIniFile {
public:
    // A relative name lies below the program's folder; each existing part of the path is
    // matched without regard to case.
    explicit TIniFile(const QString& fileName);

    // The path used now (the existing file's own spelling when one matches).
    QString FileName() const;

    QString ReadString(const QString& section, const QString& ident, const QString& def) const;
    // Raises EIniFileException when the file cannot be written or the text cannot stand in
    // a line (a line break; a key that is empty, holds '=' or starts with '[' or ';').
    void WriteString(const QString& section, const QString& ident, const QString& value);
    // Decimal or hexadecimal ("0x1F", "$1F"); anything else gives the default.
    int ReadInteger(const QString& section, const QString& ident, int def) const;
    void WriteInteger(const QString& section, const QString& ident, int value);
    // Any non-zero integer is true; written as "1" and "0".
    bool ReadBool(const QString& section, const QString& ident, bool def) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    // With the process-wide regional settings.
    double ReadFloat(const QString& section, const QString& ident, double def) const;
    void WriteFloat(const QString& section, const QString& ident, double value);
    TDateTime ReadDate(const QString& section, const QString& ident, TDateTime def) const;
    void WriteDate(const QString& section, const QString& ident, TDateTime value);
    TDateTime ReadDateTime(const QString& section, const QString& ident, TDateTime def) const;
    void WriteDateTime(const QString& section, const QString& ident, TDateTime value);

    // A section exists when its header does, even without keys.
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    // Key names of the section in file order.
    void ReadSection(const QString& section, QStringList& strings) const;
    QStringList ReadSection(const QString& section) const;
    void ReadSections(QStringList& strings) const;
    QStringList ReadSections() const;
    // "key=value" lines, values as ReadString gives them.
    void ReadSectionValues(const QString& section, QStringList& strings) const;
    QStringList ReadSectionValues(const QString& section) const;
    // Remove the section (header, keys and the comments inside it) or one key.
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);

    // A change set: EndUpdate writes what changed since BeginUpdate in one rewrite (raising as a
    // write does); nested pairs write at the outermost EndUpdate. Leaving without EndUpdate
    // (an exception) writes nothing.
    void BeginUpdate();
    void EndUpdate();

    struct TPendente;

private:
    QString FFileName;
    std::shared_ptr<TPendente> FPendente;
};
