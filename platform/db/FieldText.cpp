/*
 * Turns numbers and dates into text by pattern and reads typed text back, with the separators,
 * names and formats held in FormatSettings. A number format is split into sections, a section is
 * parsed into a NumberPattern, and the value becomes decimal digit strings that are rounded,
 * padded and grouped as text. Date output walks the pattern from left to right and calls itself
 * for letters that stand for a whole regional format. The parsers return false on bad input and
 * assign the result last, so the caller's variable keeps its old value on failure.
 */
#include "platform/db/FieldText.h"

#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"

#include <QRegularExpression>
#include <cmath>

namespace FieldText {

namespace {

// Decimal digits of |value| with 15 significant digits, as the classic routines saw numbers:
// intPart and fracPart without sign ("0" and "" for zero).
void DecimalDigits(double value, QString& intPart, QString& fracPart)
{
    // The sign is dropped here and put back by FormatWith. The value must be finite, because the
    // split below relies on an exponent; FormatFloat turns infinities and NaN away before they get
    // this far.
    value = std::fabs(value);
    if (value == 0) {
        intPart = QStringLiteral("0");
        fracPart.clear();
        return;
    }
    // Rounding to 15 significant digits hides binary noise. 1.005 is stored slightly below that
    // value but yields the fraction 005, so RoundDecimal to two places gives 1.01 and not 1.00.
    const QString e = QString::number(value, 'e', 14); // d.dddddddddddddde[+-]xx
    const int ePos = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(ePos);
    digits.remove(QLatin1Char('.'));
    const int exponent = e.mid(ePos + 1).toInt();
    if (exponent >= 0) {
        // Large values need more integer digits than the 15 at hand: 1e20 has exponent 20, so 6
        // zeros are added to make 21.
        if (digits.size() <= exponent + 1)
            digits += QString(exponent + 1 - digits.size(), QLatin1Char('0'));
        intPart = digits.left(exponent + 1);
        fracPart = digits.mid(exponent + 1);
    } else {
        intPart = QStringLiteral("0");
        // 0.05 has exponent -2, so one zero goes before the digits and the fraction starts with
        // 05.
        fracPart = QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    while (fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
}

// Rounds the decimal text to `decimals` places, halves away from zero.
void RoundDecimal(QString& intPart, QString& fracPart, int decimals)
{
    // With no digits to cut, padding is enough: "5" at two places becomes "50". Whichever path is
    // taken, fracPart leaves with exactly `decimals` characters.
    if (fracPart.size() <= decimals) {
        fracPart += QString(decimals - fracPart.size(), QLatin1Char('0'));
        return;
    }
    const bool up = fracPart.at(decimals) >= QLatin1Char('5');
    fracPart.truncate(decimals);
    if (!up)
        return;
    // The carry runs through integer and fraction digits as one string. 9.996 at two places is cut
    // to 999, becomes 000 with a 1 put in front, and is split from the right into 10 and 00.
    QString all = intPart + fracPart;
    int i = all.size() - 1;
    while (i >= 0) {
        if (all[i] == QLatin1Char('9')) {
            all[i] = QLatin1Char('0');
            --i;
        } else {
            all[i] = QChar(all[i].unicode() + 1);
            break;
        }
    }
    if (i < 0)
        all.prepend(QLatin1Char('1'));
    intPart = all.left(all.size() - decimals);
    fracPart = all.right(decimals);
}

// Splits at semicolons outside quotes. The quote marks stay in the sections because ParsePattern
// needs them to tell literals from placeholders. There is at least one section, even for an empty
// format, so FormatFloat can read sections[0] without a check.
QStringList SplitSections(const QString& format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

// One parsed section. For example, "###,##0.0#" gives minInt 1, maxDec 2, minDec 1 and grouping
// set.
struct NumberPattern {
    QString prefix, suffix;
    int minInt = 0; // '0' placeholders from the first '0' before the point
    int maxDec = 0; // placeholders after the point
    int minDec = 0; // up to the last '0' after the point
    bool grouping = false;
    bool hasDigits = false;
};

// Literal text before the first placeholder or point collects in prefix and later text in suffix,
// wherever it stood among the digits. A comma switches grouping on from any position outside
// quotes.
NumberPattern ParsePattern(const QString& section)
{
    NumberPattern p;
    bool point = false;
    bool zeroSeen = false;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = section.indexOf(c, i + 1);
            const QString lit = section.mid(i + 1, end < 0 ? -1 : end - i - 1);
            (p.hasDigits ? p.suffix : p.prefix) += lit;
            // An unclosed quote makes the rest of the section literal. Otherwise i lands on the
            // closing quote and the loop steps past it.
            i = end < 0 ? section.size() : end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            p.hasDigits = true;
            if (!point) {
                if (c == QLatin1Char('0'))
                    zeroSeen = true;
                // After the first '0' a '#' counts as well, so "0##" asks for at least three
                // integer digits.
                if (zeroSeen)
                    ++p.minInt;
            } else {
                ++p.maxDec;
                if (c == QLatin1Char('0'))
                    p.minDec = p.maxDec;
            }
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            p.hasDigits = true;
        } else if (c == QLatin1Char(',')) {
            p.grouping = true;
        } else {
            (p.hasDigits ? p.suffix : p.prefix) += c;
        }
    }
    return p;
}

// A separator goes in where the number of digits still to come is a multiple of three: in 1234567
// that is before index 1 and index 4. Padding zeros are already in place by now and are grouped
// too.
QString Group(const QString& digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += FormatSettings.ThousandSeparator;
        out += digits[i];
    }
    return out;
}

// With "###,##0.00", 1234.5 is split into 1234 and 5, the fraction is padded to 50, and the result
// is 1,234.50 if the separators are comma and point. Padding has to come before grouping, or the
// separators would be counted from the wrong width.
QString FormatWith(const NumberPattern& p, double value, bool withSign)
{
    QString intPart, fracPart;
    DecimalDigits(value, intPart, fracPart);
    RoundDecimal(intPart, fracPart, p.maxDec);
    while (fracPart.size() > p.minDec && fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    // Leading zeros are removed first so that minInt alone decides on them: 0.5 prints as .5 with
    // "#.##" and as 0.50 with "0.00".
    while (intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    // Tested on the rounded digits, so that -0.001 with "0.00" prints as 0.00 without a minus
    // sign.
    const bool zero = intPart.isEmpty() && !fracPart.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (intPart.size() < p.minInt)
        intPart = QString(p.minInt - intPart.size(), QLatin1Char('0')) + intPart;
    if (p.grouping)
        intPart = Group(intPart);
    QString out = p.prefix + intPart;
    if (!fracPart.isEmpty())
        out += FormatSettings.DecimalSeparator + fracPart;
    out += p.suffix;
    // The sign goes in front of the prefix: -5 with "$0" gives -$5.
    if (withSign && value < 0 && !zero)
        out.prepend(QLatin1Char('-'));
    return out;
}

// Rounds just as FormatWith does, so the choice of the zero section agrees with the digits that
// would be printed. At two places 0.004 counts as zero and 0.005 does not.
bool IsZeroAfterRounding(const NumberPattern& p, double value)
{
    QString intPart, fracPart;
    DecimalDigits(value, intPart, fracPart);
    RoundDecimal(intPart, fracPart, p.maxDec);
    return !(intPart + fracPart).contains(QRegularExpression(QStringLiteral("[1-9]")));
}

int CenturyYear(int year)
{
    // Two-digit years fall within fifty years of today, as the classic routines did.
    int y, m, d;
    DecodeDate(Now(), y, m, d);
    // If the current year is 2024, the window starts at 1974: 74 becomes 1974, while 73 first
    // becomes 1973, falls before the window and moves on to 2073.
    const int century = y - 50;
    year += century / 100 * 100;
    if (year < century)
        year += 100;
    return year;
}

} // namespace

QString FloatToText(double value)
{
    // Infinities and NaN give an empty text.
    if (!std::isfinite(value))
        return QString();
    QString s = QString::number(value, 'g', 15);
    const int e = s.indexOf(QLatin1Char('e'));
    // The exponent is rewritten without plus sign and leading zeros: 1e+20 becomes 1E20 and 1e-07
    // becomes 1E-7.
    if (e >= 0) {
        QString mant = s.left(e);
        int exp = s.mid(e + 1).toInt();
        s = mant + QLatin1Char('E') + QString::number(exp);
    }
    s.replace(QLatin1Char('.'), FormatSettings.DecimalSeparator);
    return s;
}

QString FormatFloat(const QString& format, double value)
{
    if (format.isEmpty())
        return FloatToText(value);
    if (!std::isfinite(value))
        return QString();
    const QStringList sections = SplitSections(format);
    const NumberPattern pos = ParsePattern(sections[0]);
    // The zero test uses the section that would otherwise print the value, since its decimals
    // decide what rounds to zero. With "0.00;(0.00);-" the value -0.004 prints as a single dash.
    if (sections.size() > 2 && !sections[2].isEmpty()) {
        const NumberPattern& chosen = (value < 0 && !sections[1].isEmpty()) ? ParsePattern(sections[1]) : pos;
        if (IsZeroAfterRounding(chosen, value))
            return FormatWith(ParsePattern(sections[2]), 0, false);
    }
    // A negative section brings its own marking, so no minus sign is added: -5 with "0;(0)" prints
    // (5). If that section is empty, the first one is used with a minus sign.
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty())
        return FormatWith(ParsePattern(sections[1]), value, false);
    return FormatWith(pos, value, true);
}

QString FormatDateTime(const QString& format, TDateTime value)
{
    int year, month, day, hour, min, sec, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
    const TFormatSettings& fs = FormatSettings;
    const QString f = format.isEmpty() ? QStringLiteral("c") : format;

    // 'am/pm' anywhere switches hours to the twelve-hour clock.
    const bool twelve = f.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
        || f.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
    QString out;
    QChar lastLetter; // an 'm' right after an hour letter means minutes
    auto count = [&](int i, QChar c) {
        int n = 0;
        while (i + n < f.size() && f[i + n].toLower() == c)
            ++n;
        return n;
    };
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    for (int i = 0; i < f.size();) {
        const QChar c = f[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = f.indexOf(c, i + 1);
            out += f.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? f.size() : end + 1;
            continue;
        }
        // These markers must be caught before the switch, which would read their m as a month and
        // their slash as the date separator. At 13:05 "hh:nn am/pm" gives 01:05 pm.
        if (lc == QLatin1Char('a') && f.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += hour < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (lc == QLatin1Char('a') && f.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            out += hour < 12 ? QStringLiteral("a") : QStringLiteral("p");
            i += 3;
            continue;
        }
        int n = 1;
        switch (lc.unicode()) {
        case 'c':
            // Regional formats are expanded by a nested call, so ShortDateFormat has to spell out
            // its parts and must not use c or ddddd itself. The time is left out when it is
            // exactly midnight.
            out += FormatDateTime(fs.ShortDateFormat, value);
            if (TimeOf(value) != 0)
                out += QLatin1Char(' ') + FormatDateTime(fs.LongTimeFormat, value);
            break;
        case 'd':
            n = count(i, QLatin1Char('d'));
            if (n == 1)
                out += QString::number(day);
            else if (n == 2)
                out += two(day);
            else if (n == 3)
                out += fs.ShortDayNames.value(DayOfWeek(value) - 1);
            else if (n == 4)
                out += fs.LongDayNames.value(DayOfWeek(value) - 1);
            else if (n == 5)
                out += FormatDateTime(fs.ShortDateFormat, value);
            else
                out += FormatDateTime(fs.LongDateFormat, value);
            // Six letters are the longest form. A longer run gives up six here and the rest is
            // read as a new field.
            n = qMin(n, 6);
            break;
        case 'm':
            n = qMin(count(i, QLatin1Char('m')), 4);
            // Separators and literals leave lastLetter alone, so mm in "hh:mm" still means
            // minutes. In "hh:nn mm" the last letter is n, and mm is the month. Three or more
            // letters give a month name even after an hour.
            if (lastLetter == QLatin1Char('h') && n <= 2)
                out += n == 1 ? QString::number(min) : two(min);
            else if (n == 1)
                out += QString::number(month);
            else if (n == 2)
                out += two(month);
            else if (n == 3)
                out += fs.ShortMonthNames.value(month - 1);
            else
                out += fs.LongMonthNames.value(month - 1);
            break;
        case 'y':
            n = count(i, QLatin1Char('y'));
            out += n <= 2 ? two(year % 100) : QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
            break;
        case 'h': {
            n = qMin(count(i, QLatin1Char('h')), 2);
            int h = hour;
            if (twelve) {
                // Hours 0 and 12 both leave remainder 0 and are shown as 12.
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            out += n == 1 ? QString::number(h) : two(h);
            break;
        }
        case 'n':
            n = qMin(count(i, QLatin1Char('n')), 2);
            out += n == 1 ? QString::number(min) : two(min);
            break;
        case 's':
            n = qMin(count(i, QLatin1Char('s')), 2);
            out += n == 1 ? QString::number(sec) : two(sec);
            break;
        case 'z':
            n = count(i, QLatin1Char('z')) >= 3 ? 3 : 1;
            out += n == 1 ? QString::number(msec) : QStringLiteral("%1").arg(msec, 3, 10, QLatin1Char('0'));
            break;
        case 't':
            n = qMin(count(i, QLatin1Char('t')), 2);
            out += FormatDateTime(n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value);
            break;
        case '/':
            out += fs.DateSeparator;
            break;
        case ':':
            out += fs.TimeSeparator;
            break;
        default:
            out += c;
            i += 1;
            continue;
        }
        if (lc.isLetter())
            lastLetter = lc;
        i += n;
    }
    return out;
}

bool TextToFloat(const QString& text, double& value)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    const QString dec = QRegularExpression::escape(QString(FormatSettings.DecimalSeparator));
    const QString grp = QRegularExpression::escape(QString(FormatSettings.ThousandSeparator));
    // The separators are part of the expressions, so these are compiled again when either one
    // changes. Until then each thread reuses its own pair.
    static thread_local QString lastKey;
    static thread_local QRegularExpression plain, grouped;
    const QString key = dec + grp;
    if (key != lastKey) {
        // With a point as decimal separator the plain form takes 12, 12.5, "12." and .5, with an
        // optional exponent. The grouped form wants one to three digits and then groups of exactly
        // three, so 1,234.5 passes and 12,34 fails.
        plain = QRegularExpression(QStringLiteral("^[+-]?(\\d+(%1\\d*)?|%1\\d+)([eE][+-]?\\d+)?$").arg(dec));
        grouped = QRegularExpression(QStringLiteral("^[+-]?\\d{1,3}(%2\\d{3})+(%1\\d*)?$").arg(dec, grp));
        lastKey = key;
    }
    // If both separators were the same character, removing the grouping would remove the decimal
    // separator too, so the grouped form is then not tried.
    if (FormatSettings.ThousandSeparator != FormatSettings.DecimalSeparator && grouped.match(s).hasMatch())
        s.remove(FormatSettings.ThousandSeparator);
    else if (!plain.match(s).hasMatch())
        return false;
    s.replace(FormatSettings.DecimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool TextToInt64(const QString& text, qint64& value)
{
    const QString s = text.trimmed();
    // Grouping separators and decimals fail this pattern. Numbers of the right shape that do not
    // fit, such as 9223372036854775808, are refused by toLongLong.
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
    if (!re.match(s).hasMatch())
        return false;
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    if (!ok)
        return false;
    value = v;
    return true;
}

bool TextToDate(const QString& text, TDateTime& value)
{
    const QString s = text.trimmed();
    const QStringList parts = s.split(FormatSettings.DateSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    QList<int> numbers;
    // The typed width decides about the century, not the number: 24 goes through CenturyYear,
    // while 0024 stays the year 24.
    QList<int> widths;
    for (const QString& p : parts) {
        const QString t = p.trimmed();
        bool ok = false;
        const int v = t.toInt(&ok);
        // toInt accepts a sign, so the first character is checked to refuse +5 and -5.
        if (!ok || t.isEmpty() || !t.at(0).isDigit())
            return false;
        numbers << v;
        widths << t.size();
    }
    // The order of day, month and year follows the short date format.
    const QString f = FormatSettings.ShortDateFormat.toLower();
    // Sorting the letters by their first position in the format gives the order of the typed
    // parts. "dd/mm/yyyy" has them at 0, 3 and 6, so 5/3 is day 5 of month 3. A letter the format
    // lacks sorts last.
    QList<QPair<int, QChar>> order;
    for (QChar c : { QLatin1Char('d'), QLatin1Char('m'), QLatin1Char('y') }) {
        const int at = f.indexOf(c);
        order.append({ at < 0 ? 99 : at, c });
    }
    std::sort(order.begin(), order.end());
    int day = 0, month = 0, year = 0;
    int y0, m0, d0;
    DecodeDate(Now(), y0, m0, d0);
    // Two parts mean a day and month of the current year; the loop then passes over y without
    // using up a number.
    year = y0;
    int k = 0;
    for (const auto& o : order) {
        if (o.second == QLatin1Char('y') && numbers.size() == 2)
            continue;
        if (k >= numbers.size())
            return false;
        const int v = numbers[k];
        if (o.second == QLatin1Char('d'))
            day = v;
        else if (o.second == QLatin1Char('m'))
            month = v;
        else
            year = widths[k] <= 2 ? CenturyYear(v) : v;
        ++k;
    }
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d))
        return false;
    value = d;
    return true;
}

bool TextToTime(const QString& text, TDateTime& value)
{
    QString s = text.trimmed();
    // 0 means no marker, 12 pm and -1 am, so a nonzero value also tells that the hour is on the
    // twelve-hour clock.
    int add = 0;
    if (s.endsWith(QLatin1String("pm"), Qt::CaseInsensitive) || s.endsWith(QLatin1String("am"), Qt::CaseInsensitive)) {
        add = s.endsWith(QLatin1String("pm"), Qt::CaseInsensitive) ? 12 : 0;
        s.chop(2);
        s = s.trimmed();
        if (add == 0)
            add = -1; // am
    }
    const QStringList parts = s.split(FormatSettings.TimeSeparator);
    if (parts.isEmpty() || parts.size() > 3)
        return false;
    // Hour, minute, second and millisecond. Parts not typed stay zero, so 10:30 means 10:30:00.
    int v[4] = { 0, 0, 0, 0 };
    for (int i = 0; i < parts.size(); ++i) {
        QString t = parts[i].trimmed();
        if (i == 2) {
            const int dot = t.indexOf(FormatSettings.DecimalSeparator) >= 0 ? t.indexOf(FormatSettings.DecimalSeparator)
                                                                            : t.indexOf(QLatin1Char('.'));
            if (dot >= 0) {
                bool ok = false;
                v[3] = t.mid(dot + 1).toInt(&ok);
                if (!ok)
                    return false;
                t = t.left(dot);
            }
        }
        bool ok = false;
        v[i] = t.toInt(&ok);
        if (!ok || t.isEmpty() || !t.at(0).isDigit())
            return false;
    }
    if (parts.size() == 1 && add == 0)
        return false; // a bare number is not a time
    if (add != 0) {
        if (v[0] < 1 || v[0] > 12)
            return false;
        // 12 is the first hour of either half: 12 am becomes 0, 12 pm stays 12 and 3 pm becomes
        // 15.
        v[0] = v[0] % 12 + (add > 0 ? 12 : 0);
    }
    TDateTime t;
    if (!TryEncodeTime(v[0], v[1], v[2], v[3], t))
        return false;
    value = t;
    return true;
}

bool TextToDateTime(const QString& text, TDateTime& value)
{
    const QString s = text.trimmed();
    const int space = s.indexOf(QLatin1Char(' '));
    // Without a blank the text can be a date or a time alone, and the date is tried first.
    // Otherwise everything after the first blank is the time, which keeps "3:30 pm" together.
    if (space < 0) {
        if (TextToDate(s, value))
            return true;
        return TextToTime(s, value);
    }
    TDateTime d, t;
    if (!TextToDate(s.left(space), d) || !TextToTime(s.mid(space + 1), t))
        return false;
    // The fraction of a TDateTime counts forward from midnight even when the day number is
    // negative, so it must move away from zero: day -1 at 06:00 is -1.25, not -0.75.
    value = double(d) + (double(d) < 0 ? -double(t) : double(t));
    return true;
}

} // namespace FieldText
