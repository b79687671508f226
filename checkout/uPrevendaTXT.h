#pragma once
// The pre-sale text file: "|"-separated lines, each starting with "|", the record type its second
// field ("N" header, "I" item, "P" payment; any case). Reading is kept apart from the writes: the
// file becomes a list of pre-sales with their values already converted, and the data module
// writes them one transaction each.

#include "platform/sys/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace PrevendaTXT {

// One column and its value: text, number (double), whole number (int) or moment (TDateTime as
// double); a null QVariant for a field left out.
struct TValor {
    QString Coluna;
    QVariant Valor;
    bool DataHora = false;
};
using TLinha = QList<TValor>;

struct TPrevenda {
    QString NumDAV; // field 4 of the header, as it stands
    TLinha Cabecalho;
    QList<TLinha> Itens;
    QList<TLinha> Pagamentos;
    // The first conversion failure met in this pre-sale's lines; empty when none. The writer stops
    // at the first pre-sale that has one.
    QString Erro;
};

// The file's text: UTF-8 when it starts with the UTF-8 mark, else Windows-1252.
QString TextoArquivo(const QByteArray& bytes);
// The pre-sales of the text for terminal pCaixa (3 digits): headers whose terminal field, padded
// with zeros to 3, is pCaixa or "000", each with the item and payment lines up to the next header.
// Lines for other terminals are skipped; Ignoradas tells whether any header was.
QList<TPrevenda> LePrevendas(const QString& texto, const QString& pCaixa, bool* Ignoradas = nullptr);
// A number field: "." and "," both decimal marks, no thousands separators. Raises EConvertError
// for an empty, non-numeric or out-of-range text.
double Numero(const QString& campo);

} // namespace PrevendaTXT
