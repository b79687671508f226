/*
 * Fills the regional settings that the number and date routines use. FormatSettings starts with
 * the Brazilian conventions; loading from the environment replaces it with a set built on the same
 * defaults, over which a foreign locale's number fields and date fields are laid separately. Qt's
 * date and time patterns are rewritten in the classic mask language on the way. The two remaining
 * functions change the process environment and the C library's number locale, and do not touch
 * FormatSettings.
 */
#include "platform/sys/Format.h"

#include <QLocale>
#include <clocale>
#include <optional>

TFormatSettings TFormatSettings::Brazilian()
{
    TFormatSettings s;
    // The joining words are quoted because a bare 'd' would be read as the day: 7 March 2024
    // prints as "quinta-feira, 7 de março de 2024".
    s.LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
    s.ShortMonthNames = { QStringLiteral("jan"), QStringLiteral("fev"), QStringLiteral("mar"), QStringLiteral("abr"),
        QStringLiteral("mai"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("ago"),
        QStringLiteral("set"), QStringLiteral("out"), QStringLiteral("nov"), QStringLiteral("dez") };
    s.LongMonthNames = { QStringLiteral("janeiro"), QStringLiteral("fevereiro"), QStringLiteral("março"),
        QStringLiteral("abril"), QStringLiteral("maio"), QStringLiteral("junho"), QStringLiteral("julho"),
        QStringLiteral("agosto"), QStringLiteral("setembro"), QStringLiteral("outubro"), QStringLiteral("novembro"),
        QStringLiteral("dezembro") };
    s.ShortDayNames = { QStringLiteral("dom"), QStringLiteral("seg"), QStringLiteral("ter"), QStringLiteral("qua"),
        QStringLiteral("qui"), QStringLiteral("sex"), QStringLiteral("sáb") };
    s.LongDayNames = { QStringLiteral("domingo"), QStringLiteral("segunda-feira"), QStringLiteral("terça-feira"),
        QStringLiteral("quarta-feira"), QStringLiteral("quinta-feira"), QStringLiteral("sexta-feira"),
        QStringLiteral("sábado") };
    return s;
}

// Filled during static initialisation, so static initialisers in other source files cannot count
// on it yet.
TFormatSettings FormatSettings = TFormatSettings::Brazilian();

namespace {
// POSIX order: LC_ALL, then the category, then LANG.
QString LocaleName(const char* category)
{
    for (const char* var : { "LC_ALL", category, "LANG" }) {
        QString v = qEnvironmentVariable(var);
        if (!v.isEmpty())
            return v;
    }
    return {};
}

// A locale that says something else than the Brazilian defaults, or none.
std::optional<QLocale> Foreign(const QString& name)
{
    // Encoding and modifier are cut off: "de_DE.UTF-8" and "de_DE@euro" both become "de_DE".
    QString n = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (n.isEmpty() || n == QLatin1String("C") || n == QLatin1String("POSIX"))
        return std::nullopt;
    QLocale loc(n);
    // QLocale falls back to its C locale for a name it does not know, so unknown names end here.
    if (loc.language() == QLocale::C)
        return std::nullopt;
    if (loc.language() == QLocale::Portuguese && loc.territory() == QLocale::Brazil)
        return std::nullopt;
    return loc;
}

bool IsLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Qt's date and time patterns in the classic mask language. The first separator found
// becomes '/' (dates) or ':' (times) and is returned in sep; the time zone is dropped.
QString MaskFromQt(const QString& qt, bool time, QChar& sep)
{
    QString out;
    for (qsizetype i = 0; i < qt.size();) {
        const QChar c = qt[i];
        qsizetype n = 1;
        while (i + n < qt.size() && qt[i + n] == c)
            ++n;
        if (c == QLatin1Char('\'')) {
            qsizetype end = qt.indexOf(c, i + 1);
            if (end < 0)
                end = qt.size() - 1;
            out += qt.mid(i, end - i + 1);
            i = end + 1;
            continue;
        }
        const ushort u = c.unicode();
        if (IsLetter(c)) {
            switch (u) {
            case 'd':
                out += QString(qMin<qsizetype>(n, 4), QLatin1Char('d'));
                break;
            case 'M':
                out += QString(qMin<qsizetype>(n, 4), QLatin1Char('m'));
                break;
            case 'y':
                out += QStringLiteral("yyyy");
                break; // never two-digit years
            // Both become h; a marker later in the mask decides at rendering whether the hour runs
            // to 12.
            case 'h':
            case 'H':
                out += n == 1 ? QStringLiteral("h") : QStringLiteral("hh");
                break;
            // Minutes become n, since an m that does not follow an hour would print the month.
            case 'm':
                out += n == 1 ? QStringLiteral("n") : QStringLiteral("nn");
                break;
            case 's':
                out += n == 1 ? QStringLiteral("s") : QStringLiteral("ss");
                break;
            case 'z':
                out += n == 1 ? QStringLiteral("z") : QStringLiteral("zzz");
                break;
            // Qt writes the marker as "AP" or "ap"; the p is counted in so that it is not copied
            // as a literal. "h:mm AP" becomes "h:nn ampm".
            case 'a':
            case 'A':
                out += QStringLiteral("ampm");
                if (i + 1 < qt.size() && (qt[i + 1] == QLatin1Char('p') || qt[i + 1] == QLatin1Char('P')))
                    ++n;
                break;
            case 't': // time zone: not shown, nor the blank before it
                while (!out.isEmpty() && out.back().isSpace())
                    out.chop(1);
                break;
            default:
                // Quoted, as the renderer could take the bare letter for a token.
                out += QLatin1Char('"') + QString(n, c) + QLatin1Char('"');
                break;
            }
        } else if (c.isSpace() || c == QLatin1Char(',')) {
            out += QString(n, c);
        } else {
            // The first such character becomes the separator: "dd.MM.yy" gives "dd/mm/yyyy" with
            // sep '.'. A '/', ':' or '"' that is not the separator is quoted, because the renderer
            // would replace it or open a quotation.
            if (sep.isNull())
                sep = c;
            const QChar special = time ? QLatin1Char(':') : QLatin1Char('/');
            if (c == sep)
                out += QString(n, special);
            else if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('"'))
                out += QLatin1Char('\'') + QString(n, c) + QLatin1Char('\'');
            else
                out += QString(n, c);
        }
        i += n;
    }
    return out.trimmed();
}
} // namespace

TFormatSettings FormatSettingsForLocale(const QString& numericLocale, const QString& timeLocale)
{
    TFormatSettings s = TFormatSettings::Brazilian();
    // Numbers and dates are decided apart: an American numeric locale with a Brazilian time locale
    // changes only the separators and the currency text.
    if (std::optional<QLocale> num = Foreign(numericLocale)) {
        const QString dec = num->decimalPoint();
        const QString group = num->groupSeparator();
        if (!dec.isEmpty())
            s.DecimalSeparator = dec[0];
        // Without a group separator the field becomes a null character instead of keeping the
        // Brazilian '.'.
        s.ThousandSeparator = group.isEmpty() ? QChar() : group[0];
        s.CurrencyString = num->currencySymbol();
    }
    if (std::optional<QLocale> loc = Foreign(timeLocale)) {
        QChar dateSep;
        QChar timeSep;
        s.ShortDateFormat = MaskFromQt(loc->dateFormat(QLocale::ShortFormat), false, dateSep);
        s.ShortTimeFormat = MaskFromQt(loc->timeFormat(QLocale::ShortFormat), true, timeSep);
        // The long formats start from the separator found in the short ones, so that '/' and ':'
        // stand for the same character in both.
        QChar longDateSep = dateSep;
        QChar longTimeSep = timeSep;
        s.LongDateFormat = MaskFromQt(loc->dateFormat(QLocale::LongFormat), false, longDateSep);
        s.LongTimeFormat = MaskFromQt(loc->timeFormat(QLocale::LongFormat), true, longTimeSep);
        s.DateSeparator = dateSep.isNull() ? QLatin1Char('/') : dateSep;
        s.TimeSeparator = timeSep.isNull() ? QLatin1Char(':') : timeSep;
        s.TimeAMString = loc->amText();
        s.TimePMString = loc->pmText();
        for (int m = 1; m <= 12; ++m) {
            // Assigning by index relies on the 12 and 7 entries that Brazilian() filled in; the
            // lists of a default TFormatSettings are empty.
            s.ShortMonthNames[m - 1] = loc->monthName(m, QLocale::ShortFormat);
            s.LongMonthNames[m - 1] = loc->monthName(m, QLocale::LongFormat);
        }
        for (int d = 0; d < 7; ++d) {
            const int qtDay = d == 0 ? 7 : d; // Qt counts from Monday, the classic arrays from Sunday
            s.ShortDayNames[d] = loc->dayName(qtDay, QLocale::ShortFormat);
            s.LongDayNames[d] = loc->dayName(qtDay, QLocale::LongFormat);
        }
    }
    return s;
}

void LoadFormatSettingsFromEnvironment()
{
    // Replaces the whole global, including changes made to it before; LC_ALL, when set, decides
    // both names.
    FormatSettings = FormatSettingsForLocale(LocaleName("LC_NUMERIC"), LocaleName("LC_TIME"));
}

void UseBrazilianLocaleWhereUnset()
{
    const auto nenhum = [](const char* var) {
        const QString n = qEnvironmentVariable(var).section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
        return n.isEmpty() || n == QLatin1String("C") || n == QLatin1String("POSIX");
    };
    // LC_ALL rules over every category when it is set.
    const char* var = qEnvironmentVariableIsEmpty("LC_ALL") ? "LANG" : "LC_ALL";
    // The variable tested is the one written: with LC_ALL at "C", a new LANG would have no effect.
    // "C.UTF-8" is cut to "C" and is replaced as well.
    if (nenhum(var))
        qputenv(var, "pt_BR.UTF-8");
}

void UseCNumericLocale()
{
    // Only the number category changes; the C library's other categories stay as they were.
    std::setlocale(LC_NUMERIC, "C");
}
