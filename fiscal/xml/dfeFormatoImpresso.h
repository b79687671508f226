#pragma once
// The text forms the printed fiscal documents share (CF-e extracts, DANFE NFC-e): money, dates,
// CNPJ/CPF, CEP and justified columns.

#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"

#include <QString>

namespace extrato {

// ",0.00" (or Formato) with "," as decimal and "." as thousands separator, whatever the
// regional settings: 1234.5 -> "1.234,50"; "-,0.00" puts a literal "-" in front.
QString Dinheiro(double Valor, const QString& Formato = QStringLiteral(",0.00"));
inline QString Dinheiro(Currency Valor, const QString& Formato = QStringLiteral(",0.00"))
{
    return Dinheiro(Valor.ToDouble(), Formato);
}
// "DD/MM/YYYY hh:nn:ss" with "/" and ":" whatever the regional settings.
QString DataHora(TDateTime Valor);
QString FormatarCNPJ(const QString& Texto); // 99.999.999/9999-99
QString FormatarCPF(const QString& Texto); // 999.999.999-99
// 14 digits the CNPJ form, other digits the CPF form, a text without digits unchanged.
QString FormatarCNPJouCPF(const QString& Texto);
QString FormatarCEP(int CEP); // 99999-999
// Columns separated by "|" spread over Largura characters: the first flush left, the last flush
// right. Tags in the text count as characters.
QString Justificar(const QString& Texto, int Largura);
QString PadRight(const QString& Texto, int N);
QString PadLeft(const QString& Texto, int N);
// Word-wrapped at blanks to Largura columns, lines joined by "\n".
QString QuebrarLinhas(const QString& Texto, int Largura);

} // namespace extrato
