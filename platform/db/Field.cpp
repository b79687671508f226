/*
 * Converts values between the text, numbers and dates that callers use and the one stored form
 * each field type has. Reads fetch the variant at the field's index in the dataset's current row
 * and turn it into the asked type; a null reads as zero, false or empty, so only IsNull tells it
 * from a real zero. Writes go through SetValue to the dataset, since a field holds no value
 * itself. Convert is the gate to the stored form: it sends text to ConvertText, which parses by
 * the regional settings, and raises EDatabaseError for what does not fit. FormatValue and the
 * As... readers go the other way, sharing PlainText.
 */
#include "platform/db/Field.h"

#include "platform/db/DataSet.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>
#include <limits>

QString FieldTypeName(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString:
        return QStringLiteral("String");
    case TFieldType::ftSmallint:
        return QStringLiteral("SmallInt");
    case TFieldType::ftInteger:
        return QStringLiteral("Integer");
    case TFieldType::ftLargeint:
        return QStringLiteral("LargeInt");
    case TFieldType::ftBoolean:
        return QStringLiteral("Boolean");
    case TFieldType::ftFloat:
        return QStringLiteral("Float");
    case TFieldType::ftCurrency:
        return QStringLiteral("Currency");
    case TFieldType::ftFMTBcd:
        return QStringLiteral("FMTBcdField");
    case TFieldType::ftDate:
        return QStringLiteral("Date");
    case TFieldType::ftTime:
        return QStringLiteral("Time");
    case TFieldType::ftDateTime:
        return QStringLiteral("DateTime");
    case TFieldType::ftTimeStamp:
        return QStringLiteral("SQLTimeStamp");
    case TFieldType::ftMemo:
        return QStringLiteral("Memo");
    case TFieldType::ftBlob:
        return QStringLiteral("Blob");
    // There is no default label, so a compiler that checks switches over enums can point out a
    // type added without a name.
    case TFieldType::ftUnknown:
        break;
    }
    return QStringLiteral("Unknown");
}

namespace {

bool IsTextType(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftMemo;
}

bool IsDateType(TFieldType t)
{
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime
        || t == TFieldType::ftTimeStamp;
}

// All three are stored as double, FMTBcd included, so one branch in the conversions serves them.
bool IsFloatType(TFieldType t)
{
    return t == TFieldType::ftFloat || t == TFieldType::ftCurrency || t == TFieldType::ftFMTBcd;
}

bool IsIntType(TFieldType t)
{
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftLargeint;
}

// A text that holds nothing but blanks and separators (an empty masked date "  /  /    ").
bool IsBlankText(const QString& text)
{
    for (QChar c : text)
        if (!c.isSpace() && c != FormatSettings.DateSeparator && c != FormatSettings.TimeSeparator)
            return false;
    return true;
}

// Reads a date out of whatever type the variant holds; a plain number is taken as days. ok turns
// false for other types, and the 0 returned then is no date.
TDateTime VariantToDateTime(const QVariant& v, bool& ok)
{
    ok = true;
    // TDateTime is no built-in Qt type and has no constant for the switch below, so it is tested
    // first.
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return v.value<TDateTime>();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return TDateTime::FromQDate(v.toDate());
    case QMetaType::QTime:
        return TDateTime::FromQTime(v.toTime());
    case QMetaType::QDateTime:
        return TDateTime::FromQDateTime(v.toDateTime());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toDouble();
    default:
        ok = false;
        return 0;
    }
}

// The plain text of a stored value, as AsString gives it.
QString PlainText(TFieldType type, const QVariant& v)
{
    // An invalid variant is a null, and its text is empty whatever the field type.
    if (!v.isValid())
        return QString();
    switch (type) {
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftFMTBcd:
        return FloatToStr(v.toDouble());
    case TFieldType::ftDate:
        return FormatDateTime(FormatSettings.ShortDateFormat, v.toDouble());
    case TFieldType::ftTime:
        return FormatDateTime(FormatSettings.LongTimeFormat, v.toDouble());
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        return FormatDateTime(QStringLiteral("c"), v.toDouble());
    case TFieldType::ftBoolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::ftBlob:
        return QString::fromUtf8(v.toByteArray());
    default:
        break;
    }
    // Convert passes ftUnknown to get text by the variant's own type; a double then gets the same
    // FloatToStr text as a float field's value.
    if (v.typeId() == QMetaType::Double)
        return FloatToStr(v.toDouble());
    return v.toString();
}

// A number as typed: the regional decimal separator, and grouping separators accepted where
// they belong ("1.234,56"), since edit texts show them.
bool TextToFloat(const QString& text, double& value)
{
    QString s = text.trimmed();
    const QChar grp = FormatSettings.ThousandSeparator;
    // The pattern is checked only when a grouping separator occurs in the text. With '.' for
    // groups and ',' for decimals, "1.234,56" matches and is parsed as "1234,56", while "1.23" is
    // refused because a group needs exactly three digits; simply dropping the separator would have
    // read it as 123.
    if (!grp.isNull() && grp != FormatSettings.DecimalSeparator && s.contains(grp)) {
        const QString re = QStringLiteral("^[+-]?\\d{1,3}(%1\\d{3})+(%2\\d*)?$")
                               .arg(QRegularExpression::escape(QString(grp)),
                                   QRegularExpression::escape(QString(FormatSettings.DecimalSeparator)));
        if (!QRegularExpression(re).match(s).hasMatch())
            return false;
        s.remove(grp);
    }
    return TryStrToFloat(s, value);
}

// Decimal digits with an optional sign, nothing else.
bool TextToInt64(const QString& text, qint64& value)
{
    const QString s = text.trimmed();
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
    if (!re.match(s).hasMatch())
        return false;
    bool ok = false;
    // Digits too many for 64 bits pass the pattern but fail here, and value is then left
    // untouched.
    const qint64 v = s.toLongLong(&ok);
    if (ok)
        value = v;
    return ok;
}

} // namespace

TField::TField(TFieldType type, const QString& fieldName)
    : FFieldName(fieldName)
    , FDataType(type)
{
    if (type == TFieldType::ftString)
        FSize = 20;
}

TField::~TField() = default;

int TField::DisplayWidth() const
{
    // A width set by hand wins; zero, the initial value, means one derived from the type.
    if (FDisplayWidth > 0)
        return FDisplayWidth;
    switch (FDataType) {
    case TFieldType::ftString:
        return FSize > 0 ? FSize : 20;
    case TFieldType::ftSmallint:
        return 6;
    case TFieldType::ftInteger:
        return 10;
    case TFieldType::ftLargeint:
        return 15;
    case TFieldType::ftBoolean:
        return 5;
    case TFieldType::ftDate:
        return 10;
    case TFieldType::ftTime:
        return 8;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        // Ten characters of date, a blank and eight of time.
        return 19;
    default:
        return 10;
    }
}

bool TField::IsNumeric() const
{
    return IsIntType(FDataType) || IsFloatType(FDataType);
}

// A field without a dataset, or a dataset that gives no row, reads as null instead of raising.
QVariant TField::Value() const
{
    if (!FDataSet)
        return QVariant();
    const QVariant* values = FDataSet->FieldValues();
    return values ? values[FIndex] : QVariant();
}

bool TField::IsNull() const
{
    if (!FDataSet)
        return true;
    const QVariant* values = FDataSet->FieldValues();
    return !values || !values[FIndex].isValid();
}

// Unlike reading, writing without a dataset raises, since the value would have nowhere to go.
void TField::SetValue(const QVariant& value)
{
    if (!FDataSet)
        throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
    FDataSet->SetFieldValue(this, value);
}

void TField::InvalidValue(const QString& text, const char* what) const
{
    throw EDatabaseError(
        QStringLiteral("'%1' is not a valid %2 for field '%3'").arg(text, QLatin1String(what), DisplayName()));
}

// Turns typed text into the stored form. Text that is empty for the type becomes null; text that
// cannot be parsed raises through InvalidValue, which never returns.
QVariant TField::ConvertText(const QString& text) const
{
    if (IsTextType(FDataType)) {
        // Only a truly empty text is null here: blanks are kept as content in text fields, whereas
        // the other types below, blobs apart, treat them as null.
        if (text.isEmpty())
            return QVariant();
        // A text that is too long is cut without an error: with size 3, "abcd" is stored as "abc".
        // Memos are not cut, nor are strings of size 0.
        if (FDataType == TFieldType::ftString && FSize > 0 && text.size() > FSize)
            return text.left(FSize);
        return text;
    }
    if (FDataType == TFieldType::ftBlob)
        return text.isEmpty() ? QVariant() : QVariant(text.toUtf8());
    if (text.trimmed().isEmpty() || (IsDateType(FDataType) && IsBlankText(text)))
        return QVariant();
    if (IsIntType(FDataType)) {
        qint64 v = 0;
        if (!TextToInt64(text, v))
            InvalidValue(text, "integer value");
        // Parsing only proves that the number fits 64 bits; Convert then applies the field's own
        // range, so "40000" for a Smallint raises there.
        return Convert(QVariant(v));
    }
    if (IsFloatType(FDataType)) {
        double v = 0;
        if (!TextToFloat(text, v))
            InvalidValue(text, "floating point value");
        return v;
    }
    TDateTime d;
    switch (FDataType) {
    case TFieldType::ftDate:
        if (!TryStrToDate(text, d))
            InvalidValue(text, "date");
        return double(d);
    case TFieldType::ftTime:
        if (!TryStrToTime(text, d))
            InvalidValue(text, "time");
        return double(d);
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        if (!TryStrToDateTime(text, d))
            InvalidValue(text, "date and time");
        return double(d);
    case TFieldType::ftBoolean: {
        const QString t = text.trimmed();
        for (const char* yes : { "True", "T", "1", "S", "Sim", "Y", "Yes" })
            if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
                return true;
        // "Não" holds a character outside ASCII, so this list is read as UTF-8. Text in neither
        // list raises instead of counting as false.
        for (const char* no : { "False", "F", "0", "N", "Não", "No" })
            if (t.compare(QString::fromUtf8(no), Qt::CaseInsensitive) == 0)
                return false;
        InvalidValue(text, "boolean value");
    }
    default:
        break;
    }
    return text;
}

// The order of the tests matters: null first, then values already of the field's type, then
// strings for parsing, and only then conversion by field type.
QVariant TField::Convert(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    // A value already in this field's own form, as a query's column of the field's type gives it,
    // is kept as it is (each read of a row goes through here).
    const QMetaType type = value.metaType();
    if (IsFloatType(FDataType) && type == QMetaType::fromType<double>()) {
        // Infinity and NaN are refused even when the type already matches, so this shortcut lets
        // through no more than the slower path below.
        if (!std::isfinite(*static_cast<const double*>(value.constData())))
            InvalidValue(value.toString(), "floating point value");
        return value;
    }
    // Smallint is left out on purpose of this shortcut: it is also held as int, but its narrower
    // range must still be checked below.
    if (FDataType == TFieldType::ftInteger && type == QMetaType::fromType<int>())
        return value;
    if (FDataType == TFieldType::ftLargeint && type == QMetaType::fromType<qlonglong>())
        return value;
    if (IsDateType(FDataType) && type == QMetaType::fromType<TDateTime>()) {
        double d = *static_cast<const TDateTime*>(value.constData());
        // A date keeps only whole days and a time only the fraction: 45000.75 gives 45000 or 0.75.
        // The fraction is made positive, so -1.25 gives the time 0.25.
        if (FDataType == TFieldType::ftDate)
            d = std::trunc(d);
        else if (FDataType == TFieldType::ftTime)
            d = std::fabs(d - std::trunc(d));
        return d;
    }
    // A stored timestamp read into a field of another type converts as the local moment it names.
    if (!IsDateType(FDataType) && type == QMetaType::fromType<TDateTime>())
        return Convert(value.value<TDateTime>().ToQDateTime());
    const int t = value.typeId();
    if (t == QMetaType::QString)
        return ConvertText(value.toString());
    if (IsTextType(FDataType))
        return ConvertText(PlainText(TFieldType::ftUnknown, value));
    if (IsIntType(FDataType)) {
        qint64 v = 0;
        if (t == QMetaType::Double || t == QMetaType::Float) {
            const double d = value.toDouble();
            // The limit lies just under 2^63, about 9.223e18, so the cast to qint64 below cannot
            // overflow. NaN fails the first test.
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                InvalidValue(FloatToStr(d), "integer value");
            // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5
            // gives 4.
            v = qint64(std::nearbyint(d));
        } else if (t == QMetaType::Bool) {
            v = value.toBool() ? 1 : 0;
        } else {
            bool ok = false;
            v = value.toLongLong(&ok);
            if (!ok)
                InvalidValue(value.toString(), "integer value");
        }
        if (FDataType == TFieldType::ftLargeint)
            return v;
        // Both remaining types are stored as int, but Smallint is held to 16 bits, so 40000 raises
        // for it and passes for Integer.
        const qint64 lo = FDataType == TFieldType::ftSmallint ? -32768 : std::numeric_limits<int>::min();
        const qint64 hi = FDataType == TFieldType::ftSmallint ? 32767 : std::numeric_limits<int>::max();
        if (v < lo || v > hi)
            throw EDatabaseError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                                     .arg(QString::number(v), DisplayName(), QString::number(lo), QString::number(hi)));
        return int(v);
    }
    if (IsFloatType(FDataType)) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            InvalidValue(value.toString(), "floating point value");
        return d;
    }
    if (IsDateType(FDataType)) {
        bool ok = false;
        // A plain double arrives here too and counts as days, so a value already stored by a date
        // field converts to itself.
        double d = VariantToDateTime(value, ok);
        if (!ok)
            InvalidValue(value.toString(), "date");
        if (FDataType == TFieldType::ftDate)
            d = std::trunc(d);
        else if (FDataType == TFieldType::ftTime)
            d = std::fabs(d - std::trunc(d));
        return d;
    }
    if (FDataType == TFieldType::ftBoolean) {
        if (t == QMetaType::Bool)
            return value.toBool();
        return value.toLongLong() != 0;
    }
    if (FDataType == TFieldType::ftBlob)
        return value.toByteArray();
    return value;
}

QString TField::FormatValue(const QVariant& value, bool displayText) const
{
    if (!value.isValid())
        return QString();
    // Without an edit format the edited text uses the display format.
    const QString format = (displayText || FEditFormat.isEmpty()) ? FDisplayFormat : FEditFormat;
    if (IsIntType(FDataType)) {
        if (format.isEmpty())
            return QString::number(value.toLongLong());
        return FormatFloat(format, double(value.toLongLong()));
    }
    if (IsFloatType(FDataType))
        return format.isEmpty() ? FloatToStr(value.toDouble()) : FormatFloat(format, value.toDouble());
    if (IsDateType(FDataType)) {
        // Formats apply to dates only for display. The edited text keeps the regional form, the
        // kind of text ConvertText parses when it is assigned back.
        if (displayText && !FDisplayFormat.isEmpty())
            return FormatDateTime(FDisplayFormat, value.toDouble());
        return PlainText(FDataType, value);
    }
    // A placeholder for shown and edited text alike; the content itself comes from AsString or
    // AsBytes.
    if (FDataType == TFieldType::ftBlob)
        return QStringLiteral("(BLOB)");
    return PlainText(FDataType, value);
}

// Ignores the display and edit formats, unlike DisplayText and Text.
QString TField::AsString() const
{
    return PlainText(FDataType, Value());
}

void TField::SetAsString(const QString& text)
{
    SetValue(text);
}

int TField::AsInteger() const
{
    // Reads at 64 bits first, so a value too large for int raises instead of being cut.
    const qint64 v = AsLargeInt();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EDatabaseError(
            QStringLiteral("%1 is not a valid integer value for field '%2'").arg(QString::number(v), DisplayName()));
    return int(v);
}

qint64 TField::AsLargeInt() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    if (IsTextType(FDataType)) {
        qint64 r = 0;
        // Text that is no integer raises EConvertError on reading, while a failed write raises
        // EDatabaseError.
        if (!TextToInt64(v.toString(), r))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
        return r;
    }
    if (v.typeId() == QMetaType::Double)
        return Round(v.toDouble()); // a float beyond 64 bits raises instead of wrapping
    return v.toLongLong();
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    if (IsTextType(FDataType)) {
        double r = 0;
        if (!TextToFloat(v.toString(), r))
            throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
        return r;
    }
    // For date fields this is the day count, with the time as its fraction.
    return v.toDouble();
}

Currency TField::AsCurrency() const
{
    return Currency(AsFloat());
}

TDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    if (IsTextType(FDataType)) {
        TDateTime d;
        if (!TryStrToDateTime(v.toString(), d))
            throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(v.toString()));
        return d;
    }
    return v.toDouble();
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return false;
    if (IsTextType(FDataType)) {
        const QString t = v.toString().trimmed();
        // Text other than these three values reads as false without an error; this list is shorter
        // than the one ConvertText accepts.
        return t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
    }
    if (v.typeId() == QMetaType::Double)
        return v.toDouble() != 0;
    return v.toBool();
}

QByteArray TField::AsBytes() const
{
    const QVariant v = Value();
    // Text is given as UTF-8, the same encoding ConvertText uses to put text into a blob.
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

void TField::SetAsInteger(int value)
{
    SetValue(value);
}
void TField::SetAsLargeInt(qint64 value)
{
    SetValue(value);
}
void TField::SetAsFloat(double value)
{
    SetValue(value);
}
void TField::SetAsCurrency(Currency value)
{
    // Passed as double, the stored form of currency fields.
    SetValue(value.ToDouble());
}
void TField::SetAsBoolean(bool value)
{
    SetValue(value);
}
void TField::SetAsBytes(const QByteArray& value)
{
    SetValue(value);
}

void TField::SetAsDateTime(TDateTime value)
{
    // Text fields get the regional date and time text, which AsDateTime parses back.
    if (IsTextType(FDataType))
        SetValue(FormatDateTime(QStringLiteral("c"), value));
    else
        SetValue(double(value));
}
