#pragma once
// The record layouts of the NF-e TXT form, one per layout version. A record line is "<level>",
// a blank, the record name and its fields, each "|" + a placeholder (name + "¨") or a literal
// ("^ID^" stands for the document's Id). The level is the id the writer opens the group with.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The layout text of "1.10", "2.00" or "3.10" (exactly), in Windows-1252: each record line
// upper-cased and followed by LF and CR. Any other version: empty (no TXT form).
QByteArray MontarLayoutTXTNFe(const QString& Versao);

// The record lines of a layout text, as the writer's LayoutArquivoTXT takes them.
QStringList LinhasLayoutTXT(const QByteArray& Layout);
