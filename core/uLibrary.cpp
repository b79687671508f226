/*
 * Pure helpers on text, percentages, dates, check digits and digests, which hold no state of their
 * own and can be called in any order. The two tax-number checks run through one path:
 * CheckDigitBody strips the separators and CheckDigitsMatch recomputes both digits, with only the
 * highest weight differing. TrimBrancos sits under the zero padding and the postal-code check, so
 * these agree on what a blank is. Malformed input mostly gives false or the text unchanged;
 * exceptions come from a stray character in a tax number and from a file that cannot be read.
 */
#include "core/uLibrary.h"
#include "core/uAssinaturaRegistro.h"

#include "platform/db/DataSet.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Digits.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <iterator>

namespace {

// Blanks as the classic Trim sees them: every code up to 32.
bool IsBlank(QChar c)
{
    return c.unicode() <= 32;
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The digits of a tax number before its last two characters, separators skipped.
QString CheckDigitBody(const QString& text)
{
    QString digits;
    // Negative for a text shorter than two characters; the loop then does not run and the body is
    // empty.
    const qsizetype body = text.size() - 2;
    for (qsizetype i = 0; i < body; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.'))
            continue;
        if (!IsDigit(c))
            throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(c));
        digits.append(c);
    }
    return digits;
}

// Both check digits compared as text with the last two characters; the second one weighs
// the first one too.
bool CheckDigitsMatch(const QString& text, const QString& body, int lastWeight)
{
    // The last two characters are never tested as digits: a letter there simply fails the text
    // comparison. The first digit is the computed one, not the typed one, so an error in either
    // typed digit gives false.
    const int c1 = DigitoModulo11(body, 2, lastWeight);
    const int c2 = DigitoModulo11(body + QString::number(c1), 2, lastWeight);
    return QString::number(c1) + QString::number(c2) == text.right(2);
}

} // namespace

// ---- Text ----

QString TrimBrancos(const QString& Texto)
{
    qsizetype first = 0;
    qsizetype last = Texto.size();
    while (first < last && IsBlank(Texto.at(first)))
        ++first;
    // The bound last > first stops an all-blank text from being walked past its start; it ends as
    // an empty range.
    while (last > first && IsBlank(Texto.at(last - 1)))
        --last;
    return Texto.mid(first, last - first);
}

QString ZerosEsquerda(const QString& Texto, int Tamanho)
{
    const QString t = TrimBrancos(Texto);
    if (t.size() >= Tamanho)
        return t;
    return QString(Tamanho - t.size(), QLatin1Char('0')) + t;
}

QString CompletaEspacos(const QString& Texto, int Lado, int Tamanho)
{
    if (Texto.size() >= Tamanho)
        return Texto;
    // The length test above keeps this count positive.
    const QString fill(Tamanho - Texto.size(), QLatin1Char(' '));
    switch (Lado) {
    case 0:
        return fill + Texto;
    case 1:
        return Texto + fill;
    default:
        return Texto;
    }
}

QString SomenteNumeros(const QString& Texto)
{
    return SomenteDigitosASCII(Texto);
}

QString SubstituiCaractere(const QString& Texto, const QString& Caractere, const QString& Novo)
{
    if (Caractere.size() != 1)
        return Texto;
    QString r;
    r.reserve(Texto.size());
    const QChar match = Caractere.at(0);
    for (QChar c : Texto) {
        if (c == match)
            r.append(Novo);
        else
            r.append(c);
    }
    return r;
}

QString RemoveEComercial(const QString& Texto)
{
    QString r;
    if (Texto.isEmpty())
        return r;
    // The first character is taken twice: the menu-item store relies on the doubled start.
    if (Texto.at(0) != QLatin1Char('&'))
        r.append(Texto.at(0));
    for (QChar c : Texto)
        if (c != QLatin1Char('&'))
            r.append(c);
    return r;
}

QString RetornaCampo(const QString& Texto, const QString& Separador, int Posicao)
{
    // With "30/60/90" and Posicao 2, the first "/" drops "30" and the second returns "60". Posicao
    // 3 meets no third separator, so "90" falls out of the loop. A Separador that is not one
    // character long never splits, and the whole text comes back.
    QString campo;
    int contador = 0;
    for (QChar c : Texto) {
        if (Separador.size() == 1 && c == Separador.at(0)) {
            ++contador;
            if (contador == Posicao)
                return campo;
            campo.clear();
        } else {
            campo.append(c);
        }
    }
    return campo;
}

// ---- Numbers ----

double RetornaFatorPercentual(const QString& Tipo, double Percentual)
{
    // 10 percent gives 1.1 for "P" and 0.9 for "N".
    if (Tipo == QLatin1String("P"))
        return (100.0 + Percentual) / 100.0;
    if (Tipo == QLatin1String("N"))
        return (100.0 - Percentual) / 100.0;
    return 0;
}

// ---- Dates ----

TDateTime DataAtual()
{
    return Date();
}

TDateTime HoraAtual()
{
    return Time();
}

TDateTime PrimeiroDiaMes(TDateTime Data)
{
    int y, m, d;
    DecodeDate(Data, y, m, d);
    // EncodeDate yields midnight, so the time of day is added back.
    return EncodeDate(y, m, 1).Value() + TimeOf(Data).Value();
}

TDateTime UltimoDiaMes(TDateTime Data)
{
    int y, m, d;
    DecodeDate(Data, y, m, d);
    return EncodeDate(y, m, DaysInAMonth(y, m)).Value() + TimeOf(Data).Value();
}

bool AnoBissexto(TDateTime Data)
{
    int y, m, d;
    DecodeDate(Data, y, m, d);
    return IsLeapYear(y);
}

// ---- Check digits ----

bool ValidaCNPJ(const QString& CNPJ)
{
    return CheckDigitsMatch(CNPJ, CheckDigitBody(CNPJ), 9);
}

bool ValidaCPF(const QString& CPF)
{
    // The second pass runs over ten digits for a full CPF, and weights 2 to 11 give each its own.
    return CheckDigitsMatch(CPF, CheckDigitBody(CPF), 11);
}

bool ValidaEAN13(const QString& Codigo)
{
    if (Codigo.size() != 13)
        return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        const QChar c = Codigo.at(i);
        if (!IsDigit(c))
            return false;
        sum += (c.unicode() - '0') * (i % 2 == 0 ? 1 : 3);
    }
    // For 123456789012 the sum is 26 + 3 x 22 = 92, so the check digit is 8. The outer % 10 turns
    // the 10 of a sum ending in 0 into 0.
    const int check = (10 - sum % 10) % 10;
    return Codigo.at(12) == QChar(u'0' + check);
}

bool ValidaCEP(const QString& CEP)
{
    QString t = TrimBrancos(CEP);
    // Separators are dropped wherever they stand; only the eight remaining digits are judged.
    t.remove(QLatin1Char('-'));
    t.remove(QLatin1Char('.'));
    if (t.size() != 8 || SomenteNumeros(t) != t)
        return false;
    return t != QLatin1String("00000000");
}

// ---- Digests, fixed-width filler and scrambler ----

QString MD5Texto(const QString& Texto)
{
    QByteArray ascii;
    ascii.reserve(Texto.size());
    // Works by UTF-16 unit, so a character outside the basic plane becomes two "?".
    for (QChar c : Texto)
        ascii.append(c.unicode() <= 127 ? char(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(ascii, QCryptographicHash::Md5).toHex().toUpper());
}

QString MD5Arquivo(const QString& Arquivo)
{
    QFile f(Arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(Arquivo, f.errorString()));
    QCryptographicHash md5(QCryptographicHash::Md5);
    // Both results are tested so that a read that broke off is not returned as the digest of a
    // whole file.
    if (!md5.addData(&f) || f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2").arg(Arquivo, f.errorString()));
    return QString::fromLatin1(md5.result().toHex().toUpper());
}

QString CompletaInterrogacao(const QString& Texto, int Tamanho)
{
    if (Tamanho <= 0)
        return QString();
    QString r = Texto.left(Tamanho);
    if (r.size() < Tamanho)
        r.append(QString(Tamanho - r.size(), QLatin1Char('?')));
    return r;
}

QString EmbaralhaTexto(const QString& Texto, quint8 Chave)
{
    QString r;
    r.resize(Texto.size());
    // With Chave 1, "A" (0x41) becomes 0x40 and a second pass restores it. The mask drops the high
    // byte, so a code above 255 cannot be recovered.
    for (qsizetype i = 0; i < Texto.size(); ++i)
        r[i] = QChar(char16_t((Texto.at(i).unicode() & 0xFF) ^ Chave));
    return r;
}

QString GeraMD5Registro(TDataSet* DataSet)
{
    return TAssinaturaRegistro(DataSet).Gera();
}
