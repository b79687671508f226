/*
 * Turns amounts, dates, tax numbers, postal codes and column text into the fixed forms of a
 * printed fiscal document. The functions share no state apart from one constant set of number
 * separators. Digit forms do not report a wrong length: missing digits are filled with zeros and
 * surplus ones are cut at the end.
 */
#include "fiscal/xml/dfeFormatoImpresso.h"

#include "platform/sys/Digits.h"
#include "platform/sys/Format.h"

namespace extrato {

namespace {
const TFormatSettings& Brasil()
{
    static const TFormatSettings s = [] {
        TFormatSettings f;
        f.DecimalSeparator = QLatin1Char(',');
        f.ThousandSeparator = QLatin1Char('.');
        return f;
    }();
    return s;
}

} // namespace

QString Dinheiro(double Valor, const QString& Formato)
{
    return FormatFloat(Formato, Valor, Brasil());
}

QString DataHora(TDateTime Valor)
{
    return Valor.ToQDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString FormatarCNPJ(const QString& Texto)
{
    const QString d = SomenteDigitosASCII(Texto).rightJustified(14, QLatin1Char('0'), true);
    return d.left(2) + '.' + d.mid(2, 3) + '.' + d.mid(5, 3) + '/' + d.mid(8, 4) + '-' + d.mid(12, 2);
}

QString FormatarCPF(const QString& Texto)
{
    const QString d = SomenteDigitosASCII(Texto).rightJustified(11, QLatin1Char('0'), true);
    return d.left(3) + '.' + d.mid(3, 3) + '.' + d.mid(6, 3) + '-' + d.mid(9, 2);
}

QString FormatarCNPJouCPF(const QString& Texto)
{
    const QString d = SomenteDigitosASCII(Texto);
    if (d.isEmpty())
        return Texto;
    // Any count other than 14 goes to the CPF form, so 12 digits lose the last one there.
    return d.size() == 14 ? FormatarCNPJ(d) : FormatarCPF(d);
}

QString FormatarCEP(int CEP)
{
    QString d = QString::number(qAbs(CEP));
    // Up to five digits are the front part of the code, more are the whole of it: 1310 becomes
    // 01310-000, 1310100 becomes 01310-100.
    if (d.size() < 5)
        d = d.rightJustified(5, QLatin1Char('0'));
    if (d.size() == 5)
        d = d.leftJustified(8, QLatin1Char('0'));
    else
        d = d.rightJustified(8, QLatin1Char('0'), true);
    return d.left(5) + '-' + d.mid(5, 3);
}

QString Justificar(const QString& Texto, int Largura)
{
    QString t = Texto.left(Largura);
    if (!t.contains(QLatin1Char('|')))
        return t.leftJustified(Largura, QLatin1Char(' '));
    t = t.trimmed();
    const int n = int(t.count(QLatin1Char('|')));
    // Blanks to hand out once the separators are gone. For "a|b|c" in 10 columns: 10 + 2 - 5 = 7,
    // so q is 3, maisUm is 1 and the gaps are 3 and 4. The cut to Largura above guarantees at
    // least one blank per separator.
    const int folga = Largura + n - int(t.size());
    const int q = folga / n;
    const int maisUm = folga - n * q; // the last separators get one blank more
    QString r;
    int sep = 0;
    for (const QChar c : t) {
        if (c != QLatin1Char('|')) {
            r += c;
            continue;
        }
        ++sep;
        r += QString(q + (sep > n - maisUm ? 1 : 0), QLatin1Char(' '));
    }
    return r;
}

QString PadRight(const QString& Texto, int N)
{
    return Texto.leftJustified(N, QLatin1Char(' '), true);
}

QString PadLeft(const QString& Texto, int N)
{
    return Texto.rightJustified(N, QLatin1Char(' '), true);
}

QString QuebrarLinhas(const QString& Texto, int Largura)
{
    QStringList linhas;
    QString linha;
    for (const QString& palavra : Texto.split(QLatin1Char(' '))) {
        // A word longer than Largura is not broken; it gets a line of its own.
        if (linha.isEmpty())
            linha = palavra;
        else if (linha.size() + 1 + palavra.size() <= Largura)
            linha += QLatin1Char(' ') + palavra;
        else {
            linhas << linha;
            linha = palavra;
        }
    }
    linhas << linha;
    return linhas.join(QLatin1Char('\n'));
}

} // namespace extrato
