/*
 * Keeps a parameter's type beside its QVariant value and converts the value when it is read. Set
 * replaces type and value together, while SetValue leaves a type that is already there. A
 * parameter list owns its entries and copies them one by one, so two lists do not point to the
 * same TParam.
 */
#include "platform/db/Params.h"

#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"

#include <cmath>

void TParam::SetValue(const QVariant& value)
{
    // Null becomes an invalid QVariant, the form IsNull tests for. The type is derived just once:
    // after an int, a later string is stored as text but the type stays ftInteger.
    FValue = value.isNull() ? QVariant() : value;
    if (FDataType != TFieldType::ftUnknown || !FValue.isValid())
        return;
    switch (FValue.typeId()) {
    case QMetaType::QString:
        FDataType = TFieldType::ftString;
        break;
    case QMetaType::Int:
        FDataType = TFieldType::ftInteger;
        break;
    case QMetaType::LongLong:
        FDataType = TFieldType::ftLargeint;
        break;
    case QMetaType::Double:
        FDataType = TFieldType::ftFloat;
        break;
    case QMetaType::Bool:
        FDataType = TFieldType::ftBoolean;
        break;
    case QMetaType::QByteArray:
        FDataType = TFieldType::ftBlob;
        break;
    case QMetaType::QDate:
        FDataType = TFieldType::ftDate;
        break;
    case QMetaType::QTime:
        FDataType = TFieldType::ftTime;
        break;
    case QMetaType::QDateTime:
        FDataType = TFieldType::ftTimeStamp;
        break;
    default:
        break;
    }
}

void TParam::Set(TFieldType type, const QVariant& value)
{
    FDataType = type;
    FValue = value;
}

void TParam::SetAsDate(TDateTime value)
{
    Set(TFieldType::ftDate, std::trunc(double(value)));
}

void TParam::SetAsTime(TDateTime value)
{
    const double v = double(value);
    // Drops the day and its sign: -1.25 gives 0.25, which is 06:00.
    Set(TFieldType::ftTime, std::fabs(v - std::trunc(v)));
}

QString TParam::AsString() const
{
    // Dates are stored as doubles too, so a date parameter gives its day number as text.
    if (FValue.typeId() == QMetaType::Double)
        return FloatToStr(FValue.toDouble());
    return FValue.toString();
}

int TParam::AsInteger() const
{
    return int(AsLargeInt());
}

qint64 TParam::AsLargeInt() const
{
    // Rounds rather than cuts; in the default rounding mode halves go to the even neighbour, so
    // 2.5 gives 2 and 3.5 gives 4.
    if (FValue.typeId() == QMetaType::Double)
        return qint64(std::nearbyint(FValue.toDouble()));
    return FValue.toLongLong();
}

double TParam::AsFloat() const
{
    if (FValue.typeId() == QMetaType::QString) {
        double v = 0;
        // Text that is no number raises an error here, whereas AsLargeInt returns 0 for it.
        if (!TryStrToFloat(FValue.toString(), v))
            throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(FValue.toString()));
        return v;
    }
    return FValue.toDouble();
}

TDateTime TParam::AsDateTime() const
{
    switch (FValue.typeId()) {
    case QMetaType::QDate:
        return TDateTime::FromQDate(FValue.toDate());
    case QMetaType::QTime:
        return TDateTime::FromQTime(FValue.toTime());
    case QMetaType::QDateTime:
        return TDateTime::FromQDateTime(FValue.toDateTime());
    // Covers values stored as day numbers. A null parameter gives 0.
    default:
        return FValue.toDouble();
    }
}

bool TParam::AsBoolean() const
{
    return FValue.toBool();
}

TParams::TParams(const TParams& other)
{
    *this = other;
}

TParams& TParams::operator=(const TParams& other)
{
    // Without this test, clearing the list would destroy the source as well.
    if (this == &other)
        return *this;
    FItems.clear();
    for (const auto& p : other.FItems)
        FItems.push_back(std::make_unique<TParam>(*p));
    return *this;
}

TParam* TParams::FindParam(const QString& name) const
{
    for (const auto& p : FItems)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TParam* TParams::ParamByName(const QString& name) const
{
    TParam* p = FindParam(name);
    if (!p)
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
    return p;
}

TParam* TParams::CreateParam(TFieldType type, const QString& name)
{
    // Duplicate names are not refused; FindParam returns the one created first.
    auto p = std::make_unique<TParam>(name);
    p->SetDataType(type);
    FItems.push_back(std::move(p));
    return FItems.back().get();
}

void TParams::AssignValues(const TParams& other)
{
    // The whole parameter is copied, so type and spelling of the name change along with the value.
    // Parameters without a match keep what they had.
    for (const auto& p : FItems)
        if (TParam* o = other.FindParam(p->Name()))
            *p = TParam(*o);
}
