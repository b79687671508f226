/*
 * Formats fiscal document numbers, checks foreign-trade numbers and answers small questions about
 * XML text and folder names. The checks work on the string that SomenteDigitosASCII returns:
 * length comes first, because later steps read fixed positions, then, as the number requires, the
 * year and the check digits. No state is kept between calls, but the year checks make an answer
 * depend on today's date.
 */
#include "fiscal/nfce/FscDFeUtil.h"

#include "platform/sys/Clock.h"

namespace {

// Text padded on the left with zeros to Tamanho, or cut to its first Tamanho characters.
QString ZerosAEsquerda(const QString& Texto, int Tamanho)
{
    // ZerosAEsquerda("4567", 9) gives "000004567"; a text that is too long loses its end, not its
    // start.
    const QString t = Texto.trimmed();
    return t.size() >= Tamanho ? t.left(Tamanho) : QString(Tamanho - t.size(), u'0') + t;
}

int AnoCorrente2()
{
    int ano, mes, dia;
    DecodeDate(Date(), ano, mes, dia);
    return ano % 100;
}

bool AnoProximo(const QString& DoisDigitos)
{
    // With today in 2025, the values 24, 25 and 26 pass.
    const int ano = DoisDigitos.toInt();
    const int atual = AnoCorrente2();
    return ano >= atual - 1 && ano <= atual + 1;
}

// Positions count from 1; callers check the length first, because at() requires a valid index.
int Digito(const QString& s, int posicao1)
{
    return s.at(posicao1 - 1).digitValue();
}

} // namespace

QString FormatarNumeroDocumentoFiscal(const QString& Numero)
{
    const QString n = ZerosAEsquerda(Numero, 9);
    return n.mid(0, 3) + u'.' + n.mid(3, 3) + u'.' + n.mid(6, 3);
}

QString FormatarNumeroDocumentoComAno(const QString& Numero)
{
    const QString n = ZerosAEsquerda(Numero, 15);
    return n.mid(0, 4) + u'.' + n.mid(4, 11);
}

bool ValidaDIDSI(const QString& Numero)
{
    const QString d = SomenteDigitosASCII(Numero);
    if (d.size() != 11 && d.size() != 12)
        return false;
    if (d[0] != u'2' && d[0] != u'4')
        return false;
    if (!AnoProximo(d.mid(1, 2)))
        return false;
    return Digito(d, d.size()) == DigitoModulo11(d.left(d.size() - 1), 2, 9);
}

bool ValidaDIRE(const QString& Numero)
{
    const QString d = SomenteDigitosASCII(Numero);
    return d.size() == 12 && AnoProximo(d.left(2));
}

bool ValidaRE(const QString& Numero)
{
    const QString d = SomenteDigitosASCII(Numero);
    if (d.size() != 12 || !AnoProximo(d.left(2)))
        return false;
    const int seq = d.mid(9, 3).toInt();
    return seq >= 1 && seq <= 999;
}

bool ValidaDrawback(const QString& Numero)
{
    QString d = SomenteDigitosASCII(Numero);
    // Eleven digits carry a four-digit year: 20250012345 becomes 250012345, so both forms meet the
    // same checks below.
    if (d.size() == 11)
        d = d.mid(2, 9);
    if (d.size() != 9 || !AnoProximo(d.left(2)))
        return false;
    return Digito(d, 9) == DigitoModulo11(d.left(8), 2, 9);
}

bool ValidaRECOPI(const QString& Numero)
{
    const QString d = SomenteDigitosASCII(Numero);
    if (d.size() != 20)
        return false;
    // The 20th digit is computed over the first 19, so it also covers the 19th, itself a check
    // digit.
    return Digito(d, 19) == DigitoModulo11(d.left(18), 1, 18) && Digito(d, 20) == DigitoModulo11(d.left(19), 1, 19);
}

bool ValidaNVE(const QString&)
{
    return true;
}

QString ExtraiURI(const QByteArray& ConteudoXML)
{
    // With Id="N1" starting at offset 5, the opening quote is at 8, the closing one at 11, and the
    // two bytes from 9 are returned. A missing attribute gives an empty result, while a missing
    // double quote throws.
    const qsizetype i = ConteudoXML.indexOf("Id=", 5);
    if (i < 0)
        return {};
    const qsizetype abre = i + 3;
    if (abre >= ConteudoXML.size() || ConteudoXML.at(abre) != '"')
        throw EFscDFeException(QStringLiteral("Não encontrei inicio do URI: aspas inicial"));
    const qsizetype fecha = ConteudoXML.indexOf('"', abre + 1);
    if (fecha < 0)
        throw EFscDFeException(QStringLiteral("Não encontrei inicio do URI: aspas final"));
    return QString::fromUtf8(ConteudoXML.mid(abre + 1, fecha - abre - 1));
}

bool XmlEstaAssinado(const QByteArray& ConteudoXML)
{
    return ConteudoXML.toLower().contains("<signature");
}

QString ComBarraFinal(const QString& Pasta)
{
    return Pasta.endsWith(u'/') ? Pasta : Pasta + u'/';
}
