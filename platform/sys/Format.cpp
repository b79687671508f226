/*
 * Turns doubles and Currency values into text, reads them back, and rounds doubles. For output a
 * finite value first becomes TDecimalDigits; an empty format then goes to GeneralText, and any
 * other is split into sections, measured by AnalyseMask and written by RenderSection. For input
 * ScanNumber checks the syntax, after which doubles are parsed from a cleaned ASCII text and
 * Currency is built from the decimal digits, without passing through a double. Overloads without a
 * settings argument use the shared FormatSettings.
 */
#include "platform/sys/Format.h"

#include "platform/sys/DecimalDigits.h"
#include "platform/sys/Exceptions.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {
using TTie = TDecimalDigits::TTie;

bool IsBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

bool IsQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// ---- number to text ------------------------------------------------------------

QString GeneralText(const TDecimalDigits& d, QChar separator)
{
    // Zero is handled first because the scientific branch reads Digits[0], which an empty string
    // does not have.
    if (d.IsZero())
        return QStringLiteral("0");
    QString s = d.Negative ? QStringLiteral("-") : QString();
    // Up to 15 integer digits are written out, and small values down to 0.00001 (Exponent -4).
    // 1e15 has Exponent 16 and becomes "1E15"; 0.000001 becomes "1E-6".
    if (d.Exponent > 15 || d.Exponent < -4) {
        s += QLatin1Char(d.Digits[0]);
        if (d.Digits.size() > 1)
            s += separator + QString::fromLatin1(d.Digits.substr(1));
        s += QLatin1Char('E') + QString::number(d.Exponent - 1);
        return s;
    }
    std::string integer = d.IntegerDigits();
    std::string fraction = d.FractionDigits();
    s += integer.empty() ? QStringLiteral("0") : QString::fromLatin1(integer);
    if (!fraction.empty())
        s += separator + QString::fromLatin1(fraction);
    return s;
}

QString NonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Splits at semicolons outside quotes. The quote marks stay in the section, because the later
// passes need them to recognise literal text. The result has at least one entry, which the choice
// of a section relies on.
QStringList SplitSections(const QString& format)
{
    QStringList sections;
    QString current;
    for (qsizetype i = 0; i < format.size(); ++i) {
        QChar c = format[i];
        if (IsQuote(c)) {
            qsizetype end = format.indexOf(c, i + 1);
            // An unclosed quote runs to the end of the format, so a semicolon after it does not
            // split.
            if (end < 0)
                end = format.size() - 1;
            current += format.mid(i, end - i + 1);
            i = end;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

// What one section asks for. "#,##0.00" has 4 integer placeholders of which 1 digit is required, 2
// decimal placeholders both required, and Grouping set.
struct TMask {
    int IntPlaceholders = 0;
    int MinIntDigits = 0;
    int DecPlaceholders = 0;
    int MinDecDigits = 0;
    int ExpDigits = 0;
    bool Grouping = false;
    bool Scientific = false;
};

// Measures a section before any digit is written, since the number of placeholders decides both
// the rounding and which digit goes where. It must skip quotes and exponents the same way as
// RenderSection, or the two would disagree on the placeholders.
TMask AnalyseMask(const QString& s)
{
    TMask m;
    bool afterPoint = false;
    int firstIntZero = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        QChar c = s[i];
        if (IsQuote(c)) {
            qsizetype end = s.indexOf(c, i + 1);
            i = end < 0 ? s.size() : end;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < s.size()
            && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'))) {
            m.Scientific = true;
            i += 2;
            while (i < s.size() && s[i] == QLatin1Char('0')) {
                ++m.ExpDigits;
                ++i;
            }
            m.ExpDigits = qMin(m.ExpDigits, 4);
            break; // what follows the exponent is literal text
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!afterPoint) {
                if (c == QLatin1Char('0') && firstIntZero < 0)
                    firstIntZero = m.IntPlaceholders;
                ++m.IntPlaceholders;
            } else {
                ++m.DecPlaceholders;
                // The last '0' after the point sets the minimum, so a '#' before it is required as
                // well: ".#0" always shows two decimals.
                if (c == QLatin1Char('0'))
                    m.MinDecDigits = m.DecPlaceholders;
            }
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            m.Grouping = true;
        }
    }
    // Each integer placeholder from the first '0' on is required: "#0##" demands three digits.
    m.MinIntDigits = firstIntZero < 0 ? 0 : m.IntPlaceholders - firstIntZero;
    return m;
}

// Expects d without its sign; minus alone decides whether "-" is written. In a plain section d
// must already be rounded to the section's decimals, because surplus fraction digits are not
// printed.
QString RenderSection(const QString& s, const TMask& m, TDecimalDigits d, bool minus, const TFormatSettings& fs)
{
    std::string integer;
    std::string fraction;
    int exponent = 0;
    if (!m.Scientific) {
        integer = d.IntegerDigits();
        fraction = d.FractionDigits();
    } else if (!d.IsZero()) {
        d.RoundSignificant(qMax(1, m.IntPlaceholders + m.DecPlaceholders), TTie::HalfAway);
        // Read after the rounding, which may carry: 9.996 in "0.00E+00" becomes Digits "1" with
        // Exponent 2, hence "1.00E+01". 12345 keeps "123" and gives exponent 5 - 1 = 4, hence
        // "1.23E+04".
        exponent = d.Exponent - m.IntPlaceholders;
        std::string all = d.Digits;
        // Filling up to the integer placeholders keeps the substr below within the string.
        if (all.size() < size_t(m.IntPlaceholders))
            all.append(size_t(m.IntPlaceholders) - all.size(), '0');
        integer = all.substr(0, size_t(m.IntPlaceholders));
        fraction = all.substr(size_t(m.IntPlaceholders));
    }
    // Both paddings come before len is taken, so required zeros take part in grouping and in the
    // matching of placeholders.
    if (integer.size() < size_t(m.MinIntDigits))
        integer.insert(0, size_t(m.MinIntDigits) - integer.size(), '0');
    if (fraction.size() < size_t(m.MinDecDigits))
        fraction.append(size_t(m.MinDecDigits) - fraction.size(), '0');

    QString out = minus ? QStringLiteral("-") : QString();
    const int len = int(integer.size());
    auto emitInteger = [&](int from, int to) {
        for (int idx = from; idx < to; ++idx) {
            out += QLatin1Char(integer[size_t(idx)]);
            // Positions are counted from the right end of the whole integer part, so the
            // separators fall correctly even when the digits are written in several calls. In
            // 1234567 they follow the '1' (6 digits left) and the '4' (3 left).
            int fromRight = len - 1 - idx;
            if (m.Grouping && fromRight > 0 && fromRight % 3 == 0 && !fs.ThousandSeparator.isNull())
                out += fs.ThousandSeparator;
        }
    };
    int intSeen = 0;
    int decSeen = 0;
    bool afterPoint = false;
    bool exponentDone = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        QChar c = s[i];
        if (IsQuote(c)) {
            qsizetype end = s.indexOf(c, i + 1);
            if (end < 0)
                end = s.size();
            out += s.mid(i + 1, end - i - 1);
            i = end;
        } else if (!exponentDone && m.Scientific && (c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < s.size()
            && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'))) {
            exponentDone = true;
            out += c;
            if (exponent < 0)
                out += QLatin1Char('-');
            else if (s[i + 1] == QLatin1Char('+'))
                out += QLatin1Char('+');
            out += QString::number(std::abs(exponent)).rightJustified(m.ExpDigits, QLatin1Char('0'));
            i += 2;
            while (i < s.size() && s[i] == QLatin1Char('0'))
                ++i;
            // Steps back onto the last character of the exponent, since the loop itself advances
            // by one.
            --i;
        } else if (!exponentDone && (c == QLatin1Char('0') || c == QLatin1Char('#'))) {
            if (!afterPoint) {
                // Placeholders take digits from the right; the first takes all the extra ones.
                int idx = len - m.IntPlaceholders + intSeen;
                // 12345 in "00-00" has idx 5 - 4 = 1, so the first placeholder writes "12" and the
                // result is "123-45". For 7 in "####" idx is negative until the last placeholder,
                // so the earlier ones write nothing.
                if (intSeen == 0)
                    emitInteger(0, qMax(0, idx + 1));
                else if (idx >= 0)
                    emitInteger(idx, idx + 1);
                ++intSeen;
            } else {
                if (decSeen < int(fraction.size()))
                    out += QLatin1Char(fraction[size_t(decSeen)]);
                ++decSeen;
            }
        } else if (!exponentDone && c == QLatin1Char('.')) {
            if (!afterPoint) {
                afterPoint = true;
                // Without integer placeholders the integer part is written at the point: 12.5 in
                // ".00" gives "12" before the separator.
                if (m.IntPlaceholders == 0)
                    emitInteger(0, len);
                // No separator without decimals, so 5 in "0.##" is just "5".
                if (!fraction.empty())
                    out += fs.DecimalSeparator;
            }
        } else if (!exponentDone && c == QLatin1Char(',')) {
            // grouping mark: no text of its own
        } else {
            out += c;
        }
    }
    return out;
}

// Chooses the section by sign and zero, rounds to its decimals, and chooses again if the rounding
// left nothing.
QString FormatDigits(const QString& format, const TDecimalDigits& value, const TFormatSettings& fs)
{
    if (format.isEmpty())
        return GeneralText(value, fs.DecimalSeparator);
    const QStringList sections = SplitSections(format);
    // Sections stand for positive, negative and zero; a missing or empty one falls back to the
    // first. A negative value gets an automatic minus only in the first section: -5 in
    // "0.00;(0.00)" is shown in parentheses without a sign.
    auto pick = [&](bool zero, bool negative, bool& minus) -> const QString& {
        minus = false;
        if (zero)
            return sections.size() >= 3 && !sections[2].isEmpty() ? sections[2] : sections[0];
        if (negative) {
            if (sections.size() >= 2 && !sections[1].isEmpty())
                return sections[1];
            minus = true;
        }
        return sections[0];
    };
    bool minus = false;
    const QString* section = &pick(value.IsZero(), value.Negative, minus);
    TMask mask = AnalyseMask(*section);
    TDecimalDigits d = value;
    d.Negative = false;
    // A scientific section is left alone here, because it rounds to significant digits in
    // RenderSection.
    if (!mask.Scientific)
        d.RoundDecimals(mask.DecPlaceholders, TTie::HalfAway);
    if (d.IsZero() && !value.IsZero()) {
        // What rounds to zero is shown as zero, never as "-0,00".
        section = &pick(true, false, minus);
        // The zero section can have other placeholders than the one first chosen, so it is
        // measured anew.
        mask = AnalyseMask(*section);
    }
    return RenderSection(*section, mask, d, minus, fs);
}

// ---- text to number -----------------------------------------------------------

struct TScanned {
    bool Negative = false;
    std::string Mantissa; // digits with '.' where the separator stood
    std::string Exponent; // sign and digits, empty when none
};

// sign, digits with at most one separator, optional E/e exponent; blanks around allowed.
bool ScanNumber(const QString& text, QChar separator, TScanned& out)
{
    qsizetype i = 0;
    qsizetype n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    while (n > i && IsBlank(text[n - 1]))
        --n;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        out.Negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool digits = false;
    bool point = false;
    for (; i < n; ++i) {
        QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            out.Mantissa += char(c.unicode());
            digits = true;
        } else if (c == separator && !point) {
            out.Mantissa += '.';
            point = true;
        } else {
            break;
        }
    }
    // A digit on either side of the separator is enough, so ".5" and "5." pass with '.' as
    // separator, while the separator alone does not.
    if (!digits)
        return false;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            if (text[i] == QLatin1Char('-'))
                out.Exponent += '-';
            // A plus sign is dropped because std::from_chars does not accept one.
            ++i;
        }
        bool expDigits = false;
        for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
            out.Exponent += char(text[i].unicode());
            expDigits = true;
        }
        if (!expDigits)
            return false;
    }
    // Anything left over, such as a second separator or a unit, makes the text invalid.
    return i == n;
}

bool ScanDecimal(const QString& text, QChar separator, TDecimalDigits& d)
{
    TScanned s;
    if (!ScanNumber(text, separator, s))
        return false;
    long long exponent = 0;
    if (!s.Exponent.empty()) {
        auto res = std::from_chars(s.Exponent.data(), s.Exponent.data() + s.Exponent.size(), exponent);
        // The limit keeps the exponent sums below within int.
        if (res.ec != std::errc() || exponent > 100000 || exponent < -100000)
            return false;
    }
    size_t point = s.Mantissa.find('.');
    std::string digits = s.Mantissa;
    int intCount = int(point == std::string::npos ? digits.size() : point);
    if (point != std::string::npos)
        digits.erase(point, 1);
    // Build through a scaled text so the digit rules live in one place.
    d = TDecimalDigits();
    size_t lead = digits.find_first_not_of('0');
    // Only zeros: d stays the plain zero, without the sign of a text like "-0".
    if (lead == std::string::npos)
        return true;
    d.Negative = s.Negative;
    d.Digits = digits.substr(lead);
    d.Digits.erase(d.Digits.find_last_not_of('0') + 1);
    // "0012.50" has 4 integer digits and 2 leading zeros, so Digits "125" gets Exponent 2, which
    // is 12.5.
    d.Exponent = intCount - int(lead) + int(exponent);
    return true;
}

QString InvalidFloat(const QString& text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}
} // namespace

QString FormatFloat(const QString& format, double value)
{
    return FormatFloat(format, value, FormatSettings);
}

QString FormatFloat(const QString& format, double value, const TFormatSettings& settings)
{
    // NaN and infinity have no digits, so they bypass the format altogether.
    if (!std::isfinite(value))
        return NonFiniteText(value);
    return FormatDigits(format, TDecimalDigits::FromDouble(value, 15), settings);
}

QString FormatCurr(const QString& format, Currency value)
{
    return FormatCurr(format, value, FormatSettings);
}

QString FormatCurr(const QString& format, Currency value, const TFormatSettings& settings)
{
    // Built from the raw integer, so all four decimals stay exact even for amounts with more than
    // 15 digits.
    return FormatDigits(format, TDecimalDigits::FromScaled(value.Raw(), 4), settings);
}

QString FloatToStr(double value)
{
    return FloatToStr(value, FormatSettings);
}

QString FloatToStr(double value, const TFormatSettings& settings)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    return GeneralText(TDecimalDigits::FromDouble(value, 15), settings.DecimalSeparator);
}

QString CurrToStr(Currency value)
{
    return CurrToStr(value, FormatSettings);
}

QString CurrToStr(Currency value, const TFormatSettings& settings)
{
    return GeneralText(TDecimalDigits::FromScaled(value.Raw(), 4), settings.DecimalSeparator);
}

bool TryStrToFloat(const QString& text, double& value)
{
    return TryStrToFloat(text, value, FormatSettings);
}

// Leaves value unchanged when it returns false. The sign is applied at the end, as the scanned
// mantissa does not contain it.
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings)
{
    TScanned s;
    if (!ScanNumber(text, settings.DecimalSeparator, s))
        return false;
    std::string ascii = s.Mantissa;
    if (!s.Exponent.empty())
        ascii += "e" + s.Exponent;
    double v = 0;
    auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large is an error.
        TDecimalDigits d;
        // std::from_chars reports both extremes with the same error, so the decimal exponent tells
        // them apart: "1E-400" becomes 0 and "1E400" is refused.
        if (!ScanDecimal(text, settings.DecimalSeparator, d) || d.Exponent > 0)
            return false;
        v = 0;
    } else if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size() || !std::isfinite(v)) {
        return false;
    }
    value = s.Negative ? -v : v;
    return true;
}

double StrToFloat(const QString& text)
{
    return StrToFloat(text, FormatSettings);
}

double StrToFloat(const QString& text, const TFormatSettings& settings)
{
    double v = 0;
    if (!TryStrToFloat(text, v, settings))
        throw EConvertError(InvalidFloat(text));
    return v;
}

double StrToFloatDef(const QString& text, double def)
{
    return StrToFloatDef(text, def, FormatSettings);
}

double StrToFloatDef(const QString& text, double def, const TFormatSettings& settings)
{
    double v = 0;
    return TryStrToFloat(text, v, settings) ? v : def;
}

Currency StrToCurr(const QString& text)
{
    return StrToCurr(text, FormatSettings);
}

// Rounds the decimal text itself to four places, ties to even, so an amount of 19 digits keeps
// each of them. Bad syntax and a value out of range raise the same EConvertError.
Currency StrToCurr(const QString& text, const TFormatSettings& settings)
{
    TDecimalDigits d;
    if (!ScanDecimal(text, settings.DecimalSeparator, d))
        throw EConvertError(InvalidFloat(text));
    d.RoundDecimals(4, TTie::HalfEven);
    if (d.IsZero())
        return Currency();
    std::string fraction = d.FractionDigits();
    // With exactly four decimals the joined digits are the raw value: "12" and "5" become
    // "125000".
    fraction.resize(4, '0');
    std::string all = d.IntegerDigits() + fraction;
    // Any 19 digits fit an unsigned 64-bit number, so the parse below cannot overflow and the
    // exact limit can be tested afterwards.
    if (all.size() > 19)
        throw EConvertError(InvalidFloat(text));
    unsigned long long mag = 0;
    std::from_chars(all.data(), all.data() + all.size(), mag);
    const unsigned long long limit = d.Negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    if (mag > limit)
        throw EConvertError(InvalidFloat(text));
    // Negating as unsigned yields the lowest qint64 as well, whose magnitude no qint64 can hold.
    return Currency::FromRaw(d.Negative ? qint64(0ULL - mag) : qint64(mag));
}

// Accepts leading spaces and tabs, a sign, and hexadecimal after "$" or "0x": "$1F" is 31.
// Trailing blanks are refused, and value is unchanged on failure.
bool TryStrToInt(const QString& text, int& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0')
        && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Catches an empty text as well as a sign or a prefix with no digits after it.
    if (i >= n)
        return false;
    quint64 mag = 0;
    for (; i < n; ++i) {
        int digit = -1;
        ushort c = text[i].unicode();
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        mag = mag * quint64(base) + quint64(digit);
        // Testing after each digit keeps mag within 32 bits, so the next multiplication cannot
        // overflow its 64 bits however long the text is.
        if (mag > 0xFFFFFFFFULL)
            return false;
    }
    if (base == 16) {
        // Hexadecimal covers the 32 bits as the classic routine did: $FFFFFFFF is -1.
        qint32 bits = qint32(quint32(mag));
        value = negative ? -bits : bits;
        return true;
    }
    if (negative ? mag > 2147483648ULL : mag > 2147483647ULL)
        return false;
    // Negated in 64 bits, because the magnitude 2147483648 of the lowest int does not fit an int.
    value = negative ? int(-qint64(mag)) : int(mag);
    return true;
}

int StrToInt(const QString& text)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

int StrToIntDef(const QString& text, int def)
{
    int v = 0;
    return TryStrToInt(text, v) ? v : def;
}

// ---- rounding -----------------------------------------------------------------

namespace {
// The range is tested before the cast, since converting a double outside it is undefined in C++.
// The lower bound itself is allowed, as -2^63 is a valid qint64.
qint64 CheckedInt64(double integral)
{
    // 2^63 is exactly representable; everything below it in magnitude fits.
    if (!std::isfinite(integral) || integral >= 9223372036854775808.0 || integral < -9223372036854775808.0)
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    return qint64(integral);
}
} // namespace

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. It works on the exact
// binary value, unlike RoundTo, which takes 15 digits first.
qint64 Round(double value)
{
    if (!std::isfinite(value))
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    double floor = std::floor(value);
    // Comparing the difference avoids adding 0.5, which would itself round and lift the largest
    // double below 0.5 to 1.
    double diff = value - floor; // exact
    double r;
    if (diff > 0.5)
        r = floor + 1;
    else if (diff < 0.5)
        r = floor;
    else
        r = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
    return CheckedInt64(r);
}

qint64 Trunc(double value)
{
    // Cuts toward zero, so -2.7 gives -2; NaN and infinity are caught by the range check.
    return CheckedInt64(std::trunc(value));
}

double RoundTo(double value, int digit)
{
    if (!std::isfinite(value))
        return value;
    TDecimalDigits d = TDecimalDigits::FromDouble(value, 15);
    // digit is a power of ten, hence the changed sign: -2 keeps two decimals and 2 rounds to
    // hundreds. 1.005 at -2 is a tie in decimal and gives 1.00.
    d.RoundDecimals(-digit, TTie::HalfEven);
    return d.ToDouble();
}

double SimpleRoundTo(double value, int digit)
{
    if (!std::isfinite(value))
        return value;
    TDecimalDigits d = TDecimalDigits::FromDouble(value, 15);
    // Differs from RoundTo only on ties, which go away from zero: 1.005 at -2 gives 1.01 and
    // -1.005 gives -1.01.
    d.RoundDecimals(-digit, TTie::HalfAway);
    return d.ToDouble();
}
