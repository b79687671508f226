/*
 * Turns single lines of a SPED file into the reduction and totaliser structures. RegistroLinhaSPED
 * tells which kind a line is, and the matching reader then takes its fields by position. No state
 * is kept between lines.
 */
#include "fiscal/paf/uReducoesSPED.h"

#include "core/uLibrary.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"

namespace {

const QString& SeparadorSPED()
{
    static const QString sep = QStringLiteral("|");
    return sep;
}

// "DDMMYYYY" of the SPED files; anything else is refused.
TDateTime DataReducaoSPED(const QString& texto)
{
    // isDigit also accepts digits of other scripts, hence the ASCII test. "05032024" becomes 5
    // March 2024; "31022024" passes here but is refused by TryEncodeDate.
    bool ok = texto.size() == 8;
    for (QChar c : texto)
        ok = ok && c.isDigit() && c.unicode() < 128;
    TDateTime data;
    if (!ok || !TryEncodeDate(texto.mid(4, 4).toInt(), texto.mid(2, 2).toInt(), texto.left(2).toInt(), data))
        throw EConvertError(QStringLiteral("'%1' não é uma data válida").arg(texto));
    return data;
}

} // namespace

QString RegistroLinhaSPED(const QString& linha)
{
    // Position 0 is the leading bar. A shorter line gives a shorter or empty text, not an error.
    return linha.mid(1, 4);
}

QString SerieC400(const QString& linha)
{
    return RetornaCampo(linha, SeparadorSPED(), 5).trimmed();
}

// Field 1 is the empty text before the leading bar and field 2 the register, so the data start at
// 3.
TReducaoSPED LeC405(const QString& linha)
{
    // The counters are the file's own (fields 4 and 5); C405 holds no first COO.
    const QString& sep = SeparadorSPED();
    TReducaoSPED z;
    z.Data = DataReducaoSPED(RetornaCampo(linha, sep, 3));
    z.CRO = StrToInt(RetornaCampo(linha, sep, 4));
    z.CRZ = StrToInt(RetornaCampo(linha, sep, 5));
    z.COOFinal = StrToInt(RetornaCampo(linha, sep, 6));
    z.GrandeTotal = StrToFloat(RetornaCampo(linha, sep, 7));
    z.VendaBruta = StrToFloat(RetornaCampo(linha, sep, 8));
    return z;
}

TTotalizadorSPED LeC420(const QString& linha)
{
    return { RetornaCampo(linha, SeparadorSPED(), 3), StrToFloat(RetornaCampo(linha, SeparadorSPED(), 4)) };
}
