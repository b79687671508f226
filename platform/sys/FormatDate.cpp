/*
 * Turns date values into text by walking a mask, and text back into dates with a small scanner.
 * For output the value is split into fields once and a recursive renderer expands the mask,
 * calling itself for tokens that name one of the settings' own formats. For input one cursor
 * passes through the date scan, the time scan or both, which take order, separators and marker
 * words from the settings; the caller then checks that no text is left.
 */
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"

namespace {
struct TDecoded {
    int Year = 0, Month = 0, Day = 0, DayOfWeek = 1; // DayOfWeek 1 = Sunday
    int Hour = 0, Minute = 0, Second = 0, Msec = 0;
};

TDecoded Decode(TDateTime value)
{
    // The stored fields as they are; a local QDateTime would look the time zone up on every call.
    TDecoded d;
    const QDate data = value.ToQDate();
    const QTime hora = value.ToQTime();
    d.Year = data.year();
    d.Month = data.month();
    d.Day = data.day();
    // Qt numbers Monday 1 to Sunday 7. This turns Sunday into 1 (7 % 7 + 1), Monday into 2 and
    // Saturday into 7, so DayOfWeek - 1 indexes the name lists.
    d.DayOfWeek = data.dayOfWeek() % 7 + 1;
    d.Hour = hora.hour();
    d.Minute = hora.minute();
    d.Second = hora.second();
    d.Msec = hora.msec();
    return d;
}

QString Name(const QStringList& names, int index)
{
    // A list that is empty or too short gives the number instead: index 4 without an entry gives
    // "5".
    return index >= 0 && index < names.size() ? names[index] : QString::number(index + 1);
}

QString Two(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// Whether an am/pm marker follows in the mask: the hours then run from 1 to 12.
bool HasAmPm(const QString& f, qsizetype from)
{
    for (qsizetype i = from; i < f.size(); ++i) {
        QChar c = f[i];
        // Quoted text is stepped over, so an 'a' inside it is not taken for a marker. After an
        // unclosed quote the rest is literal, hence no marker follows.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype end = f.indexOf(c, i + 1);
            if (end < 0)
                return false;
            i = end;
        } else if (c.toUpper() == QLatin1Char('A')) {
            QStringView rest = QStringView(f).mid(i);
            if (rest.startsWith(u"am/pm", Qt::CaseInsensitive) || rest.startsWith(u"a/p", Qt::CaseInsensitive)
                || rest.startsWith(u"ampm", Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

// Copies the letter case of the mask onto the marker ("AM/PM" gives "PM", "am/pm" "pm").
QString MaskCase(QStringView mask, const QString& text)
{
    return mask.front().isUpper() ? text.toUpper() : text.toLower();
}

// Literals advance i themselves and continue; a token sets n to its whole length and falls through
// to the end of the loop. A token branch that left n at 1 would have the rest of its run read as
// another token.
void Render(QString& out, const QString& f, const TDecoded& d, TDateTime value, const TFormatSettings& fs, int depth)
{
    // The caller's mask is depth 0 and a format it names is depth 1, with one more level allowed.
    // A ShortDateFormat holding "ddddd" thus stops instead of recursing without end.
    if (depth > 2)
        return; // a settings format naming itself
    // Tells 'm' as minutes from 'm' as month. Literals and separators leave it alone while each
    // token sets it anew, so mm is minutes in "hh:mm" but the month in "hh:nn mm".
    bool afterHour = false;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        const QChar u = c.toUpper();
        auto run = [&]() {
            qsizetype n = 1;
            while (i + n < f.size() && f[i + n].toUpper() == u)
                ++n;
            return n;
        };
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype end = f.indexOf(c, i + 1);
            if (end < 0)
                end = f.size();
            out += f.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('/')) {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == QLatin1Char(':')) {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        qsizetype n = 1;
        bool hourToken = false;
        if (u == QLatin1Char('D')) {
            n = run();
            switch (n) {
            case 1:
                out += QString::number(d.Day);
                break;
            case 2:
                out += Two(d.Day);
                break;
            case 3:
                out += Name(fs.ShortDayNames, d.DayOfWeek - 1);
                break;
            case 4:
                out += Name(fs.LongDayNames, d.DayOfWeek - 1);
                break;
            // A nested format is a mask of its own: neither afterHour nor the search for an am/pm
            // marker crosses its border.
            case 5:
                Render(out, fs.ShortDateFormat, d, value, fs, depth + 1);
                break;
            default:
                Render(out, fs.LongDateFormat, d, value, fs, depth + 1);
                break;
            }
        } else if (u == QLatin1Char('M')) {
            n = run();
            if (afterHour) {
                out += n == 1 ? QString::number(d.Minute) : Two(d.Minute);
            } else {
                switch (n) {
                case 1:
                    out += QString::number(d.Month);
                    break;
                case 2:
                    out += Two(d.Month);
                    break;
                case 3:
                    out += Name(fs.ShortMonthNames, d.Month - 1);
                    break;
                default:
                    out += Name(fs.LongMonthNames, d.Month - 1);
                    break;
                }
            }
        } else if (u == QLatin1Char('Y')) {
            n = run();
            // One or two letters give two digits, three or more the full year: 2007 is "07" for
            // "yy" and "2007" for "yyy".
            out += n <= 2 ? Two(d.Year % 100) : QString::number(d.Year).rightJustified(4, QLatin1Char('0'));
        } else if (u == QLatin1Char('H')) {
            n = run();
            int h = d.Hour;
            // The search starts behind this token. With a marker found, 0 becomes 12, 12 stays 12
            // and 13 becomes 1.
            if (HasAmPm(f, i + n)) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += n == 1 ? QString::number(h) : Two(h);
            hourToken = true;
        } else if (u == QLatin1Char('N')) {
            n = run();
            out += n == 1 ? QString::number(d.Minute) : Two(d.Minute);
        } else if (u == QLatin1Char('S')) {
            n = run();
            out += n == 1 ? QString::number(d.Second) : Two(d.Second);
        } else if (u == QLatin1Char('Z')) {
            n = run();
            out += n == 1 ? QString::number(d.Msec) : QString::number(d.Msec).rightJustified(3, QLatin1Char('0'));
        } else if (u == QLatin1Char('T')) {
            n = run();
            Render(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, d, value, fs, depth + 1);
        } else if (u == QLatin1Char('C')) {
            n = run();
            Render(out, fs.ShortDateFormat, d, value, fs, depth + 1);
            if (d.Hour != 0 || d.Minute != 0 || d.Second != 0 || d.Msec != 0) {
                out += QLatin1Char(' ');
                Render(out, fs.LongTimeFormat, d, value, fs, depth + 1);
            }
        } else if (u == QLatin1Char('A')) {
            // The half of the mask that applies lends its letter case: "AM/pm" gives "AM" in the
            // morning and "pm" from 12:00 on. "ampm" takes the settings' texts unchanged. An 'a'
            // that starts none of the three is copied as an ordinary character.
            QStringView rest = QStringView(f).mid(i);
            const bool pm = d.Hour >= 12;
            if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                out += MaskCase(rest.mid(pm ? 3 : 0, 2), pm ? QStringLiteral("pm") : QStringLiteral("am"));
                n = 5;
            } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                out += MaskCase(rest.mid(pm ? 2 : 0, 1), pm ? QStringLiteral("p") : QStringLiteral("a"));
                n = 3;
            } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                n = 4;
            } else {
                out += c;
                i += 1;
                continue;
            }
        } else {
            out += c;
            ++i;
            continue;
        }
        afterHour = hourToken;
        i += n;
    }
}

// ---- parsing ------------------------------------------------------------------

class TScanner {
public:
    // Only a reference is kept, so the text must outlive the scanner. Char, Word and Number move
    // the cursor only past what they matched.
    TScanner(const QString& text)
        : FText(text)
    {
    }
    void SkipBlanks()
    {
        while (FPos < FText.size() && FText[FPos].unicode() <= 32)
            ++FPos;
    }
    bool AtEnd() const { return FPos >= FText.size(); }
    bool Char(QChar c)
    {
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }
    bool Word(const QString& w)
    {
        // An empty word must not match: TimeAMString is empty in the Brazilian settings, and
        // "14:30" would otherwise count as AM and be refused because 14 is above 12.
        if (w.isEmpty() || !QStringView(FText).mid(FPos).startsWith(w, Qt::CaseInsensitive))
            return false;
        FPos += w.size();
        return true;
    }
    // Up to maxDigits decimal digits; digitCount tells how many were read.
    bool Number(int& value, int& digitCount, int maxDigits = 4)
    {
        value = 0;
        digitCount = 0;
        // The limit keeps value at 9999 or less by default and leaves further digits unread: in
        // "12345/1" the 5 stands where a separator is expected, so the date fails.
        while (FPos < FText.size() && digitCount < maxDigits && FText[FPos] >= QLatin1Char('0')
            && FText[FPos] <= QLatin1Char('9')) {
            value = value * 10 + (FText[FPos].unicode() - '0');
            ++digitCount;
            ++FPos;
        }
        return digitCount > 0;
    }
    qsizetype Pos() const { return FPos; }
    void SetPos(qsizetype p) { FPos = p; }

private:
    const QString& FText;
    qsizetype FPos = 0;
};

enum class TOrder { DMY, MDY, YMD };

// Compares where the first d, m and y stand outside quotes; -1 marks a letter not found.
// "dd/mm/yyyy" has them at 0, 3 and 6 and gives DMY, "m/d/yyyy" gives MDY, "yyyy-mm-dd" YMD.
// Anything undecided is DMY.
TOrder DateOrder(const QString& format)
{
    qsizetype d = -1, m = -1, y = -1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        QChar c = format[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype end = format.indexOf(c, i + 1);
            i = end < 0 ? format.size() : end;
            continue;
        }
        QChar u = c.toUpper();
        if (u == QLatin1Char('D') && d < 0)
            d = i;
        else if (u == QLatin1Char('M') && m < 0)
            m = i;
        else if (u == QLatin1Char('Y') && y < 0)
            y = i;
    }
    if (y >= 0 && (d < 0 || y < d) && (m < 0 || y < m))
        return TOrder::YMD;
    if (m >= 0 && d >= 0 && m < d)
        return TOrder::MDY;
    return TOrder::DMY;
}

// Leaves the cursor behind the date without asking for the end of the text, so that a time may
// follow. After a failure the cursor may have moved, so the scanner must not be used for another
// attempt.
bool ScanDate(TScanner& s, const TFormatSettings& fs, TDateTime& result)
{
    s.SkipBlanks();
    int n1 = 0, n2 = 0, n3 = 0, c1 = 0, c2 = 0, c3 = 0;
    if (!s.Number(n1, c1) || !s.Char(fs.DateSeparator) || !s.Number(n2, c2))
        return false;
    bool three = false;
    // A second separator with no number after it is put back. With '/' as separator, the one left
    // over in "5/3/" makes the callers refuse the text.
    qsizetype mark = s.Pos();
    if (s.Char(fs.DateSeparator)) {
        if (s.Number(n3, c3))
            three = true;
        else
            s.SetPos(mark);
    }
    int year = 0, month = 0, day = 0, yearDigits = 4;
    int currentYear = 0, m0 = 0, d0 = 0;
    DecodeDate(Date(), currentYear, m0, d0);
    const TOrder order = DateOrder(fs.ShortDateFormat);
    // With two numbers YMD reads month first, just as MDY does.
    if (!three) {
        year = currentYear;
        if (order == TOrder::DMY) {
            day = n1;
            month = n2;
        } else {
            month = n1;
            day = n2;
        }
    } else {
        switch (order) {
        case TOrder::DMY:
            day = n1, month = n2, year = n3, yearDigits = c3;
            break;
        case TOrder::MDY:
            month = n1, day = n2, year = n3, yearDigits = c3;
            break;
        case TOrder::YMD:
            year = n1, month = n2, day = n3, yearDigits = c1;
            break;
        }
        // The count of digits typed decides, not the value: "0080" is passed on as year 80. With
        // the current year 2024 and a window of 50 the pivot is 1974: "80" becomes 1980, while
        // "30" becomes 1930, lies before the pivot and moves to 2030. A window of 0 keeps the
        // current century.
        if (yearDigits <= 2) {
            int window = fs.TwoDigitYearCenturyWindow;
            int pivot = currentYear - window;
            year += pivot / 100 * 100;
            if (window > 0 && year < pivot)
                year += 100;
        }
    }
    return TryEncodeDate(year, month, day, result);
}

// Minutes, seconds, fraction and marker are optional, but once a separator is taken a number must
// follow; there is no stepping back as in ScanDate.
bool ScanTime(TScanner& s, const TFormatSettings& fs, TDateTime& result)
{
    s.SkipBlanks();
    int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
    if (!s.Number(hour, digits, 2))
        return false;
    bool hasMinute = false;
    if (s.Char(fs.TimeSeparator)) {
        if (!s.Number(minute, digits, 2))
            return false;
        hasMinute = true;
        if (s.Char(fs.TimeSeparator)) {
            if (!s.Number(second, digits, 2))
                return false;
            if (s.Char(fs.DecimalSeparator) || s.Char(QLatin1Char('.'))) {
                if (!s.Number(msec, digits, 3))
                    return false;
                // The digits are decimal places, scaled here to milliseconds: ".5" is 500 and
                // ".05" is 50. A fourth digit stays unread and makes the callers refuse the text.
                for (; digits < 3; ++digits)
                    msec *= 10;
            }
        }
    }
    s.SkipBlanks();
    int ampm = 0; // 1 am, 2 pm
    // "AM" is tried before "A", which would leave the M behind as unread text.
    if (s.Word(fs.TimeAMString) || s.Word(QStringLiteral("AM")) || s.Word(QStringLiteral("A")))
        ampm = 1;
    else if (s.Word(fs.TimePMString) || s.Word(QStringLiteral("PM")) || s.Word(QStringLiteral("P")))
        ampm = 2;
    // A bare number is no time: "3" is refused, "3 pm" is 15:00.
    if (!hasMinute && ampm == 0)
        return false;
    if (ampm != 0) {
        if (hour < 1 || hour > 12)
            return false;
        // 12 becomes 0 before the afternoon is added, so 12 AM is 0, 12 PM is 12 and 3 PM is 15.
        hour %= 12;
        if (ampm == 2)
            hour += 12;
    }
    return TryEncodeTime(hour, minute, second, msec, result);
}

// The whole text, blanks around it aside, is one date or one time; value changes only then.
bool ScanWhole(const QString& text, const TFormatSettings& fs,
    bool (*scan)(TScanner&, const TFormatSettings&, TDateTime&), TDateTime& value)
{
    TScanner s(text);
    TDateTime r;
    if (!scan(s, fs, r))
        return false;
    s.SkipBlanks();
    if (!s.AtEnd())
        return false;
    value = r;
    return true;
}

QString InvalidDate(const QString& text)
{
    return QStringLiteral("'%1' is not a valid date").arg(text);
}
} // namespace

QString FormatDateTime(const QString& format, TDateTime value)
{
    return FormatDateTime(format, value, FormatSettings);
}

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings)
{
    QString out;
    const TDecoded d = Decode(value);
    Render(out, format.isEmpty() ? QStringLiteral("c") : format, d, value, settings, 0);
    return out;
}

QString DateToStr(TDateTime value)
{
    return DateToStr(value, FormatSettings);
}

QString DateToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("ddddd"), value, settings);
}

QString TimeToStr(TDateTime value)
{
    return TimeToStr(value, FormatSettings);
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("tt"), value, settings);
}

QString DateTimeToStr(TDateTime value)
{
    return DateTimeToStr(value, FormatSettings);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("c"), value, settings);
}

bool TryStrToDate(const QString& text, TDateTime& value)
{
    return TryStrToDate(text, value, FormatSettings);
}

bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    return ScanWhole(text, settings, ScanDate, value);
}

TDateTime StrToDate(const QString& text)
{
    return StrToDate(text, FormatSettings);
}

TDateTime StrToDate(const QString& text, const TFormatSettings& settings)
{
    TDateTime r;
    // Empty or blank text raises the error too, since the scan needs at least one digit.
    if (!TryStrToDate(text, r, settings))
        throw EConvertError(InvalidDate(text));
    return r;
}

TDateTime StrToDateDef(const QString& text, TDateTime def)
{
    return StrToDateDef(text, def, FormatSettings);
}

TDateTime StrToDateDef(const QString& text, TDateTime def, const TFormatSettings& settings)
{
    TDateTime r;
    return TryStrToDate(text, r, settings) ? r : def;
}

bool TryStrToTime(const QString& text, TDateTime& value)
{
    return TryStrToTime(text, value, FormatSettings);
}

bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    return ScanWhole(text, settings, ScanTime, value);
}

TDateTime StrToTime(const QString& text)
{
    return StrToTime(text, FormatSettings);
}

TDateTime StrToTime(const QString& text, const TFormatSettings& settings)
{
    TDateTime r;
    if (!TryStrToTime(text, r, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return r;
}

bool TryStrToDateTime(const QString& text, TDateTime& value)
{
    return TryStrToDateTime(text, value, FormatSettings);
}

bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    TScanner s(text);
    TDateTime date;
    // Text without a leading date is read again from its start as a time. That takes a new
    // scanner: in "10:30" this one has already passed the 10 when it misses the '/'.
    if (!ScanDate(s, settings, date))
        return TryStrToTime(text, value, settings);
    s.SkipBlanks();
    if (s.AtEnd()) {
        value = date;
        return true;
    }
    TDateTime time;
    if (!ScanTime(s, settings, time))
        return false;
    s.SkipBlanks();
    if (!s.AtEnd())
        return false;
    // The time of a negative date counts away from zero, so it is subtracted: -2 with 06:00 (0.25)
    // gives -2.25, whereas adding would give -1.75 and land on another day.
    value = date.Value() >= 0 ? date.Value() + time.Value() : date.Value() - time.Value();
    return true;
}

TDateTime StrToDateTime(const QString& text)
{
    return StrToDateTime(text, FormatSettings);
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings)
{
    TDateTime r;
    if (!TryStrToDateTime(text, r, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return r;
}
