#include "platform/db/SQLQuery.h"

#include "platform/db/SQLConnection.h"
#include "platform/db/SQLParams.h"
#include "platform/db/SQLStatement.h"
#include "platform/sys/Exceptions.h"

#include <cmath>

namespace {

// A parameter's value in the form the statement binds for its type.
QVariant StatementValue(const TParam& p)
{
    const QVariant v = p.Value();
    if (!v.isValid())
        return QVariant();
    const bool isNumber
        = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
    switch (p.DataType()) {
    case TFieldType::ftDate:
        if (isNumber)
            return TDateTime(v.toDouble()).ToQDate();
        break;
    case TFieldType::ftTime:
        if (isNumber)
            return TDateTime(v.toDouble()).ToQTime();
        break;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        // The statement encodes a TDateTime's wall clock as it is, with no time-zone look-up.
        if (isNumber)
            return QVariant::fromValue(TDateTime(v.toDouble()));
        break;
    case TFieldType::ftCurrency:
        return QVariant::fromValue(Currency(v.toDouble()));
    default:
        break;
    }
    return v;
}

} // namespace

TSQLQuery::TSQLQuery(TComponent* AOwner)
    : TDataSet(AOwner)
{
}

TSQLQuery::~TSQLQuery() = default;

TParams& TSQLQuery::Params()
{
    const QString text = FSQL.Text();
    if (text != FParsedText) {
        TParams fresh;
        for (const QString& name : ParseSQLParams(text).Names)
            fresh.CreateParam(TFieldType::ftUnknown, name);
        fresh.AssignValues(FParams);
        FParams = fresh;
        FParsedText = text;
    }
    return FParams;
}

void TSQLQuery::Execute(bool expectRows)
{
    if (!FConnection)
        Error(QStringLiteral("No connection"));
    const QString text = FSQL.Text();
    if (text.trimmed().isEmpty())
        Error(QStringLiteral("No SQL statement available"));
    TParams& params = Params();
    if (!FStatement || FStatement->Connection() != FConnection)
        FStatement = std::make_unique<TSQLStatement>(FConnection);
    if (!FStatement->Prepared() || FStatement->SQL() != text)
        FStatement->Prepare(text);
    for (int i = 0; i < FStatement->ParamCount(); ++i) {
        const TParam* p = params.FindParam(FStatement->ParamName(i));
        if (!p || (p->IsNull() && p->DataType() == TFieldType::ftUnknown))
            Error(QStringLiteral("No value for parameter '%1'").arg(FStatement->ParamName(i)));
        FStatement->SetParam(i, StatementValue(*p));
    }
    FStatement->Execute();
    FRowsAffected = FStatement->RowsAffected();
    if (expectRows && FStatement->ColumnCount() == 0)
        Error(QStringLiteral("Statement returns no result set"));
}

void TSQLQuery::ExecSQL()
{
    if (Active())
        Close();
    Execute(false);
    if (FStatement->Active())
        FStatement->CloseCursor();
}

void TSQLQuery::OpenCursor(TFieldDefs& columns)
{
    Execute(true);
    // Named once per description: naming a wide table's columns costs more than reading its row.
    if (FColumnDefs.Source() == 0 || FColumnDefs.Source() != FStatement->Description()) {
        FColumnDefs.Clear();
        for (const TSQLColumn& c : FStatement->Columns()) {
            // A name that an earlier column took gets "_1", "_2", ... as the classic data layer did,
            // so a joined column (pedido.coo beside pedido_itens.coo) stays reachable by its own name.
            QString nome = c.Name;
            for (int n = 1; FColumnDefs.IndexOf(nome) >= 0; ++n)
                nome = c.Name + QLatin1Char('_') + QString::number(n);
            TFieldDef& def = FColumnDefs.Add(nome, c.DataType, c.Size, c.Required);
            def.Precision = c.Precision;
            if (!c.RelationName.isEmpty() && !c.FieldName.isEmpty())
                def.Origin = c.RelationName + QLatin1Char('.') + c.FieldName;
        }
        FColumnDefs.SetSource(FStatement->Description());
    }
    if (&columns != &FColumnDefs
        && (columns.Source() != FColumnDefs.Source() || columns.Count() != FColumnDefs.Count()))
        columns = FColumnDefs;
}

bool TSQLQuery::FetchRow(std::vector<QVariant>& columns)
{
    if (!FStatement || !FStatement->Active() || !FStatement->Next())
        return false;
    const int n = FStatement->ColumnCount();
    columns.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        columns[size_t(i)] = ColumnValue(i);
    return true;
}

QVariant TSQLQuery::ColumnValue(int column) const
{
    if (FStatement->IsNull(column))
        return QVariant();
    // Every row goes through a field's Convert, which takes the stored wall clock as it is: a
    // local QDateTime would cost a time-zone look-up per value.
    if (FStatement->Column(column).DataType == TFieldType::ftTimeStamp)
        return QVariant::fromValue(FStatement->DateTimeValue(column));
    return FStatement->Value(column);
}

void TSQLQuery::CloseCursor()
{
    if (FStatement && FStatement->Active())
        FStatement->CloseCursor();
}

void TSQLQuery::InternalOpen()
{
    OpenCursor(FieldDefs());
    FFieldColumn = BindFields(FieldDefs());
    FValues.assign(size_t(FieldCount()), QVariant());
    FRecNo = 0;
    FHasRow = false;
    SetBof(true);
    SetEof(!ReadCurrent());
}

// Reads the next row into the fields; past the last row the fields keep the last row's values.
// Each column goes from the statement straight into its field, as FetchRow gives it: a month's
// file reads millions of values, and a row of values in between cost as much as the reading.
bool TSQLQuery::ReadCurrent()
{
    if (!FStatement || !FStatement->Active() || !FStatement->Next()) {
        CloseCursor();
        return false;
    }
    ++FRecNo;
    FHasRow = true;
    for (size_t i = 0; i < FFieldColumn.size(); ++i) {
        const int col = FFieldColumn[i];
        FValues[i] = col < 0 ? QVariant() : Fields(int(i))->Convert(ColumnValue(col));
    }
    if (HasCalcFields())
        CalculateFields(FValues.data());
    return true;
}

void TSQLQuery::InternalClose()
{
    CloseCursor();
    FValues.clear();
    FFieldColumn.clear();
    FHasRow = false;
    FRecNo = 0;
}

const QVariant* TSQLQuery::CurrentValues() const
{
    return Active() && FHasRow ? FValues.data() : nullptr;
}

void TSQLQuery::First()
{
    CheckActive();
    if (FRecNo > 1 || Eof()) {
        // A forward cursor goes back to its first row by running the statement again.
        TFieldDefs columns;
        OpenCursor(columns);
        FRecNo = 0;
        FHasRow = false;
        SetEof(!ReadCurrent());
        SetBof(true);
    }
    Fire(AfterScroll);
}

void TSQLQuery::Next()
{
    CheckActive();
    if (Eof())
        return;
    SetBof(false);
    if (!ReadCurrent()) {
        SetEof(true);
        return;
    }
    Fire(AfterScroll);
}

// The rows the statement returns, counted by the server: the cursor itself only reads forward.
int TSQLQuery::RecordCount() const
{
    CheckActive();
    TSQLStatement count(FConnection);
    count.Prepare(QStringLiteral("select count(*) from (\n%1\n) as counted_rows").arg(FSQL.Text()));
    for (int i = 0; i < count.ParamCount(); ++i)
        if (const TParam* p = FParams.FindParam(count.ParamName(i)))
            count.SetParam(i, StatementValue(*p));
    count.Execute();
    const int n = count.Next() ? count.Value(0).toInt() : 0;
    count.CloseCursor();
    return n;
}
