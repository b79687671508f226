#pragma once
// TField: one column of a dataset's current record, with its display and update properties.
//
// A field belongs to one dataset, which owns it. Persistent fields are declared in code before
// the dataset opens (TDataSet::AddField); without them the dataset makes one field per column
// at open and drops them at close.
//
// Values are held in one canonical form per type category:
//   String, Memo            QString        Integer, Smallint   int
//   Largeint                qint64         Float, Currency, FMTBcd  double
//   Date, Time, DateTime, SQLTimeStamp     double (TDateTime days)
//   Boolean                 bool           Blob                QByteArray
// A null value is an invalid QVariant.

#include "platform/db/FieldType.h"
#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"

#include <QFlags>
#include <QString>
#include <QVariant>

class TDataSet;

enum class TFieldKind { fkData, fkCalculated, fkLookup };

enum class TProviderFlag { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };
Q_DECLARE_FLAGS(TProviderFlags, TProviderFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TProviderFlags)

// The data layer's own name of a field type ("String", "Integer", "Float", "FMTBcdField",
// "SQLTimeStamp", ...): the row signature walks fields by these names.
QString FieldTypeName(TFieldType type);

class TField {
public:
    TField(TFieldType type, const QString& fieldName = QString());
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    // Identity
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString& name) { FFieldName = name; }
    TFieldType DataType() const { return FDataType; }
    QString TypeName() const { return FieldTypeName(FDataType); }
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind kind) { FFieldKind = kind; }
    bool Calculated() const { return FFieldKind == TFieldKind::fkCalculated; }
    bool Lookup() const { return FFieldKind == TFieldKind::fkLookup; }
    TDataSet* DataSet() const { return FDataSet; }
    int Index() const { return FIndex; } // position in the dataset's Fields

    // Display and editing
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString& label) { FDisplayLabel = label; }
    QString DisplayName() const { return DisplayLabel(); }
    QString DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& format) { FDisplayFormat = format; }
    QString EditFormat() const { return FEditFormat; }
    void SetEditFormat(const QString& format) { FEditFormat = format; }
    QString EditMask() const { return FEditMask; }
    void SetEditMask(const QString& mask) { FEditMask = mask; }
    // Characters of a text field; digits after the point of an FMTBcd field.
    int Size() const { return FSize; }
    void SetSize(int size) { FSize = size; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int precision) { FPrecision = precision; }
    // Characters a grid column shows by default.
    int DisplayWidth() const;
    void SetDisplayWidth(int width) { FDisplayWidth = width; }
    bool Required() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }
    TProviderFlags ProviderFlags() const { return FProviderFlags; }
    void SetProviderFlags(TProviderFlags flags) { FProviderFlags = flags; }
    // The column this field reads ("TABLE.COLUMN"); filled from the query when left empty.
    QString Origin() const { return FOrigin; }
    void SetOrigin(const QString& origin) { FOrigin = origin; }

    // Lookup fields: KeyFields of this dataset are looked up as LookupKeyFields in LookupDataSet,
    // and the value is its LookupResultField. Field lists are separated by ';'.
    TDataSet* LookupDataSet() const { return FLookupDataSet; }
    void SetLookupDataSet(TDataSet* dataSet) { FLookupDataSet = dataSet; }
    QString KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QString& fields) { FKeyFields = fields; }
    QString LookupKeyFields() const { return FLookupKeyFields; }
    void SetLookupKeyFields(const QString& fields) { FLookupKeyFields = fields; }
    QString LookupResultField() const { return FLookupResultField; }
    void SetLookupResultField(const QString& field) { FLookupResultField = field; }

    // Value of the dataset's current record
    QVariant Value() const;
    void SetValue(const QVariant& value);
    QVariant AsVariant() const { return Value(); }
    void SetAsVariant(const QVariant& value) { SetValue(value); }
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    void SetAsString(const QString& text);
    int AsInteger() const;
    void SetAsInteger(int value);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    Currency AsCurrency() const;
    void SetAsCurrency(Currency value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& value);

    // The value as shown (DisplayFormat, regional settings) and as edited (EditFormat, or the
    // display format when there is none). Assigning Text converts with the regional settings.
    QString DisplayText() const { return FormatValue(Value(), true); }
    QString Text() const { return FormatValue(Value(), false); }
    void SetText(const QString& text) { SetAsString(text); }

    // Formatting and conversion of a value of this field's type, without a current record
    // (grids format other rows with it).
    QString FormatValue(const QVariant& value, bool displayText) const;
    // Converts a value of any type to this field's canonical form; raises EDatabaseError with a
    // clear message when it cannot ("'abc' is not a valid floating point value for field 'X'").
    QVariant Convert(const QVariant& value) const;

    // Whether the field's values are numbers (grids align them right).
    bool IsNumeric() const;
    bool IsBlob() const { return FDataType == TFieldType::ftMemo || FDataType == TFieldType::ftBlob; }

private:
    friend class TDataSet;
    QVariant ConvertText(const QString& text) const;
    [[noreturn]] void InvalidValue(const QString& text, const char* what) const;

    QString FFieldName;
    TFieldType FDataType;
    TFieldKind FFieldKind = TFieldKind::fkData;
    TDataSet* FDataSet = nullptr;
    int FIndex = -1;
    QString FDisplayLabel;
    QString FDisplayFormat;
    QString FEditFormat;
    QString FEditMask;
    QString FOrigin;
    int FSize = 0;
    int FPrecision = 15;
    int FDisplayWidth = 0;
    bool FRequired = false;
    bool FReadOnly = false;
    bool FVisible = true;
    bool FPersistent = false;
    TProviderFlags FProviderFlags = TProviderFlag::pfInUpdate | TProviderFlag::pfInWhere;
    TDataSet* FLookupDataSet = nullptr;
    QString FKeyFields;
    QString FLookupKeyFields;
    QString FLookupResultField;
};

// The typed field classes of the classic layer, so that declarations read as they did.
#define TIVENCO_FIELD_CLASS(Name, Type)                                                                                \
    class Name : public TField {                                                                                       \
    public:                                                                                                            \
        explicit Name(const QString& fieldName = QString())                                                            \
            : TField(TFieldType::Type, fieldName)                                                                      \
        {                                                                                                              \
        }                                                                                                              \
    };
TIVENCO_FIELD_CLASS(TStringField, ftString)
TIVENCO_FIELD_CLASS(TSmallintField, ftSmallint)
TIVENCO_FIELD_CLASS(TIntegerField, ftInteger)
TIVENCO_FIELD_CLASS(TLargeintField, ftLargeint)
TIVENCO_FIELD_CLASS(TBooleanField, ftBoolean)
TIVENCO_FIELD_CLASS(TFloatField, ftFloat)
TIVENCO_FIELD_CLASS(TCurrencyField, ftCurrency)
TIVENCO_FIELD_CLASS(TFMTBCDField, ftFMTBcd)
TIVENCO_FIELD_CLASS(TDateField, ftDate)
TIVENCO_FIELD_CLASS(TTimeField, ftTime)
TIVENCO_FIELD_CLASS(TDateTimeField, ftDateTime)
TIVENCO_FIELD_CLASS(TSQLTimeStampField, ftTimeStamp)
TIVENCO_FIELD_CLASS(TMemoField, ftMemo)
TIVENCO_FIELD_CLASS(TBlobField, ftBlob)
#undef TIVENCO_FIELD_CLASS
