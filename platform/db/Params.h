/*
 * Holds typed values under names, ready to be bound to a statement or handed from one dataset to
 * another. A TParam pairs a value with a field type, and its typed setters change both at once.
 * TParams owns its entries and hands out plain pointers, which end with the entry when the list is
 * cleared or assigned to.
 */
#pragma once
// Named parameters of a statement (":pID") and of a client dataset, matched without regard to case.

#include "platform/db/FieldType.h"
#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TParam {
public:
    explicit TParam(const QString& name = QString())
        : FName(name)
    {
    }

    QString Name() const { return FName; }
    void SetName(const QString& name) { FName = name; }
    // The type the value was given as (ftUnknown until one is assigned).
    TFieldType DataType() const { return FDataType; }
    // Changes the type alone; a value already stored is not converted.
    void SetDataType(TFieldType type) { FDataType = type; }

    // Values: null is an invalid QVariant; dates are TDateTime days (double).
    QVariant Value() const { return FValue; }
    void SetValue(const QVariant& value);
    bool IsNull() const { return !FValue.isValid(); }
    // The type stays, so a null can still be bound with a known type.
    void Clear() { FValue = QVariant(); }

    QString AsString() const;
    void SetAsString(const QString& value) { Set(TFieldType::ftString, value); }
    int AsInteger() const;
    void SetAsInteger(int value) { Set(TFieldType::ftInteger, value); }
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value) { Set(TFieldType::ftLargeint, value); }
    void SetAsSmallInt(int value) { Set(TFieldType::ftSmallint, value); }
    double AsFloat() const;
    void SetAsFloat(double value) { Set(TFieldType::ftFloat, value); }
    // Goes through AsFloat, so text that is no number raises EConvertError here too.
    Currency AsCurrency() const { return Currency(AsFloat()); }
    void SetAsCurrency(Currency value) { Set(TFieldType::ftCurrency, value.ToDouble()); }
    void SetAsFMTBCD(double value) { Set(TFieldType::ftFMTBcd, value); }
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value) { Set(TFieldType::ftDateTime, double(value)); }
    void SetAsSQLTimeStamp(TDateTime value) { Set(TFieldType::ftTimeStamp, double(value)); }
    void SetAsDate(TDateTime value);
    void SetAsTime(TDateTime value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { Set(TFieldType::ftBoolean, value); }
    void SetAsMemo(const QString& value) { Set(TFieldType::ftMemo, value); }
    void SetAsBlob(const QByteArray& value) { Set(TFieldType::ftBlob, value); }

private:
    // Stores the value as given. An empty string set through SetAsString is therefore not null,
    // since IsNull looks for an invalid QVariant.
    void Set(TFieldType type, const QVariant& value);

    QString FName;
    TFieldType FDataType = TFieldType::ftUnknown;
    QVariant FValue;
};

class TParams {
public:
    TParams() = default;
    TParams(const TParams& other);
    TParams& operator=(const TParams& other);

    int Count() const { return int(FItems.size()); }
    // An index out of range, negative ones included, throws std::out_of_range. The const applies
    // to the list, not to the parameter returned.
    TParam* operator[](int index) const { return FItems.at(size_t(index)).get(); }
    TParam* Items(int index) const { return (*this)[index]; }
    TParam* FindParam(const QString& name) const;
    // Raises EDatabaseError "Parameter 'X' not found".
    TParam* ParamByName(const QString& name) const;
    TParam* CreateParam(TFieldType type, const QString& name);
    void Clear() { FItems.clear(); }
    // Values of the same-named parameters of another list.
    void AssignValues(const TParams& other);
    bool IsEmpty() const { return FItems.empty(); }

private:
    // Held by pointer so that a TParam keeps its address when the vector grows.
    std::vector<std::unique_ptr<TParam>> FItems;
};
