#pragma once
// Regional settings and the classic number and date text routines.

#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"

#include <QString>
#include <QStringList>
#include <type_traits>

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char(',');
    QChar ThousandSeparator = QLatin1Char('.');
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongDateFormat;
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString;
    QString TimePMString;
    QString CurrencyString = QStringLiteral("R$");
    QStringList ShortMonthNames; // 12
    QStringList LongMonthNames; // 12
    QStringList ShortDayNames; // 7, Sunday first
    QStringList LongDayNames; // 7, Sunday first
    // A year read with one or two digits falls within this many years before today
    // and (100 - this) years after it.
    int TwoDigitYearCenturyWindow = 50;

    // The Brazilian conventions with Portuguese names.
    static TFormatSettings Brazilian();
};

// The process-wide settings; read from the environment at start, set by tests.
extern TFormatSettings FormatSettings;
// LC_ALL, else LC_NUMERIC (numbers) / LC_TIME (dates and names), else LANG. An unset,
// "C" or "POSIX" locale, a Brazilian one or one this machine does not know keeps the
// Brazilian defaults.
void LoadFormatSettingsFromEnvironment();
// Call before the application object: where the environment names no locale of its own (LC_ALL, else
// LANG, unset, "C" or "POSIX"), it names Brazilian Portuguese (pt_BR.UTF-8), so that the toolkit's
// own windows (the file dialog's dates, sizes and file types, the calendar) speak as the program's
// regional settings do; a locale the environment names stays.
void UseBrazilianLocaleWhereUnset();
// Call right after the application object: it hands the machine's whole locale to the C library,
// and in a Brazilian one the embedded database engine and the C library's number conversions
// would write and read a decimal comma.
void UseCNumericLocale();
// The settings of one locale name such as "en_US.UTF-8"; the Brazilian ones when the
// name is empty, "C", "POSIX" or unknown.
TFormatSettings FormatSettingsForLocale(const QString& numericLocale, const QString& timeLocale);

// Numbers to text. Masks: '0' digit, '#' optional digit, '.' decimal point, ',' thousands
// grouping, "E+0"/"E-0" exponent, quoted literals, up to three sections "pos;neg;zero".
// The value is first taken at 15 significant digits, then rounded half away from zero.
QString FormatFloat(const QString& format, double value);
QString FormatFloat(const QString& format, double value, const TFormatSettings& settings);
QString FormatCurr(const QString& format, Currency value);
QString FormatCurr(const QString& format, Currency value, const TFormatSettings& settings);
// Shortest general form, at most 15 significant digits; an exponent only below 0.00001
// or above 15 integer digits.
QString FloatToStr(double value);
QString FloatToStr(double value, const TFormatSettings& settings);
QString CurrToStr(Currency value);
QString CurrToStr(Currency value, const TFormatSettings& settings);

template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) QString IntToStr(T value)
{
    if constexpr (std::is_signed_v<T>)
        return QString::number(qint64(value));
    else
        return QString::number(quint64(value));
}

// Text to numbers: blanks around the number are ignored; the decimal separator is the
// settings' one; no grouping. Failures raise EConvertError.
double StrToFloat(const QString& text);
double StrToFloat(const QString& text, const TFormatSettings& settings);
double StrToFloatDef(const QString& text, double def);
double StrToFloatDef(const QString& text, double def, const TFormatSettings& settings);
bool TryStrToFloat(const QString& text, double& value);
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings);
// Exact: the text's decimals are rounded to four, ties to even.
Currency StrToCurr(const QString& text);
Currency StrToCurr(const QString& text, const TFormatSettings& settings);
// Decimal, or hexadecimal with "$" or "0x"; leading blanks allowed.
int StrToInt(const QString& text);
int StrToIntDef(const QString& text, int def);
bool TryStrToInt(const QString& text, int& value);

// Banker's rounding (ties to even); out of range or not a number raises EInvalidOp.
qint64 Round(double value);
// Toward zero.
qint64 Trunc(double value);
// To a power of ten (digit -2 gives hundredths, 3 thousands), ties to even.
double RoundTo(double value, int digit);
// The same with ties away from zero.
double SimpleRoundTo(double value, int digit = -2);

// Dates to text. Tokens (any letter case): d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz t tt c am/pm a/p ampm; '/' and ':' are the settings' separators;
// text in quotes is copied. 'm' right after an hour token is minutes.
QString FormatDateTime(const QString& format, TDateTime value);
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings);
QString DateToStr(TDateTime value);
QString DateToStr(TDateTime value, const TFormatSettings& settings);
QString TimeToStr(TDateTime value);
QString TimeToStr(TDateTime value, const TFormatSettings& settings);
// The date, and the long time only when the time of day is not 00:00:00.000.
QString DateTimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings);

// Text to dates in the order of the short date format; two numbers take the current year.
TDateTime StrToDate(const QString& text);
TDateTime StrToDate(const QString& text, const TFormatSettings& settings);
TDateTime StrToDateDef(const QString& text, TDateTime def);
TDateTime StrToDateDef(const QString& text, TDateTime def, const TFormatSettings& settings);
bool TryStrToDate(const QString& text, TDateTime& value);
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings);
// h:n, h:n:s or h:n:s.zzz, optionally followed by AM/PM.
TDateTime StrToTime(const QString& text);
TDateTime StrToTime(const QString& text, const TFormatSettings& settings);
bool TryStrToTime(const QString& text, TDateTime& value);
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
// A date, a time, or a date followed by blanks and a time.
TDateTime StrToDateTime(const QString& text);
TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings);
bool TryStrToDateTime(const QString& text, TDateTime& value);
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
