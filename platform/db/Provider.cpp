/*
 * Reads rows from a source dataset for a client dataset and writes the client's changes back as
 * insert, update and delete statements. Reading runs through OpenRecords, repeated FetchRecords
 * calls and, when stopping early, CloseRecords; GetRecords does the whole run at once. Writing
 * finds the target table, loads its columns and primary key from the system tables, maps fields to
 * columns and then executes one statement per change. Table descriptions and prepared statements
 * are kept between calls. Commit and rollback are not done here.
 */
#include "platform/db/Provider.h"

#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLStatement.h"
#include "platform/sys/Exceptions.h"

#include <QRegularExpression>
#include <exception>
#include <limits>

namespace {

// A stored identifier: unquoted names are kept in upper case, quoted ones as written.
QString StoredName(QString name)
{
    name = name.trimmed();
    // A quoted name loses its outer quotes and its doubled inner ones: "My ""T""" becomes My "T".
    // An unquoted Orders becomes ORDERS, the form the system tables are searched with.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name.toUpper();
}

QString Quoted(const QString& stored)
{
    return QLatin1Char('"') + QString(stored).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// A field's value as the statement binds it for the field's column.
QVariant BindValue(const TField* f, const QVariant& v)
{
    if (!v.isValid())
        return QVariant();
    // Client rows hold dates and currency as doubles, so the field type has to decide what the
    // number means before it is bound. Other types pass through unchanged.
    switch (f->DataType()) {
    case TFieldType::ftDate:
        return TDateTime(v.toDouble()).ToQDate();
    case TFieldType::ftTime:
        return TDateTime(v.toDouble()).ToQTime();
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        // The statement encodes a TDateTime's wall clock as it is, with no time-zone look-up.
        return QVariant::fromValue(TDateTime(v.toDouble()));
    case TFieldType::ftCurrency:
        return QVariant::fromValue(Currency(v.toDouble()));
    default:
        return v;
    }
}

} // namespace

TDataSetProvider::TDataSetProvider(TComponent* AOwner)
    : TCustomProvider(AOwner)
{
}

TDataSetProvider::~TDataSetProvider() = default;

TSQLConnection* TDataSetProvider::Connection() const
{
    return FDataSet ? FDataSet->SQLConnection() : nullptr;
}

QString TDataSetProvider::TableName() const
{
    QString table;
    if (OnGetTableName)
        OnGetTableName(const_cast<TDataSetProvider*>(this), FDataSet, table);
    // The handler's answer comes first. Without one, the name after the first FROM in the SQL text
    // is taken, so "select * from Orders o" gives ORDERS. A statement whose first FROM names some
    // other table needs OnGetTableName.
    if (table.trimmed().isEmpty() && FDataSet) {
        static const QRegularExpression from(QStringLiteral("\\bfrom\\s+(\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_$]*)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = from.match(FDataSet->SQL().Text());
        if (m.hasMatch())
            table = m.captured(1);
    }
    return StoredName(table);
}

TParams TDataSetProvider::FetchParams()
{
    if (!FDataSet)
        throw EDatabaseError(QStringLiteral("%1: Missing DataSet property").arg(objectName()));
    // The list is returned as a copy with its own TParam objects, so changing it does not touch
    // the dataset's parameters.
    return FDataSet->Params();
}

void TDataSetProvider::GetRecords(const TParams& params, const std::function<void(const TFieldDefs&)>& columns,
    const std::function<void(std::vector<QVariant>&)>& row)
{
    OpenRecords(params, columns);
    // One pass normally reaches the end; the loop goes on if the largest int count of rows was
    // delivered and more may follow.
    while (FetchRecords(std::numeric_limits<int>::max(), row)) { }
}

bool TDataSetProvider::OpenRecords(const TParams& params, const std::function<void(const TFieldDefs&)>& columns)
{
    if (!FDataSet)
        throw EDatabaseError(QStringLiteral("%1: Missing DataSet property").arg(objectName()));
    // An earlier run may have left the dataset open. Values are matched by parameter name, and
    // dataset parameters missing from params keep their old values.
    FDataSet->Close();
    FDataSet->Params().AssignValues(params);
    TFieldDefs defs;
    FDataSet->OpenCursor(defs);
    try {
        columns(defs);
    } catch (...) {
        // If the receiver rejects the columns, no fetch will follow to close the cursor, so it is
        // closed before the error goes on.
        FDataSet->CloseCursor();
        throw;
    }
    return true;
}

bool TDataSetProvider::FetchRecords(int count, const std::function<void(std::vector<QVariant>&)>& row)
{
    if (!FDataSet)
        return false;
    std::vector<QVariant> values;
    try {
        for (int i = 0; i < count; ++i) {
            // False means the end was reached and the cursor is closed. True means that count rows
            // were delivered, not that more exist: with exactly count rows left, the end shows up
            // on the next call.
            if (!FDataSet->FetchRow(values)) {
                FDataSet->CloseCursor();
                return false;
            }
            // The same vector is passed for each row, so a receiver that wants to keep the values
            // must copy or move them out.
            row(values);
        }
    } catch (...) {
        FDataSet->CloseCursor();
        throw;
    }
    return true;
}

void TDataSetProvider::CloseRecords()
{
    if (FDataSet)
        FDataSet->CloseCursor();
}

const TDataSetProvider::TTableInfo& TDataSetProvider::TableInfo(
    const QString& table, std::optional<quint32> transactionID)
{
    // A table is described once and then served from FTables, so a column added later is not seen
    // by this provider. The name must be in stored form, as it is compared exactly.
    auto it = FTables.find(table);
    if (it != FTables.end())
        return it->second;
    TTableInfo info;
    TSQLStatement* st = Statement(QStringLiteral("select trim(rf.rdb$field_name) from rdb$relation_fields rf "
                                                 "where rf.rdb$relation_name = :pTable order by rf.rdb$field_position"),
        transactionID);
    st->SetParam(0, table);
    st->Execute();
    while (st->Next())
        info.Columns << st->Value(0).toString();
    // Thrown before anything is stored, so an unknown table is looked up again next time.
    if (info.Columns.isEmpty())
        throw EDatabaseError(QStringLiteral("Table '%1' not found").arg(table));
    // The key columns come in index order. The list stays empty for a table without a primary key.
    st = Statement(QStringLiteral("select trim(s.rdb$field_name) from rdb$relation_constraints c "
                                  "join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name "
                                  "where c.rdb$relation_name = :pTable and c.rdb$constraint_type = 'PRIMARY KEY' "
                                  "order by s.rdb$field_position"),
        transactionID);
    st->SetParam(0, table);
    st->Execute();
    while (st->Next())
        info.Key << st->Value(0).toString();
    return FTables.emplace(table, info).first->second;
}

TSQLStatement* TDataSetProvider::Statement(const QString& sql, std::optional<quint32> transactionID)
{
    // Update texts vary with the columns changed: the objects kept here stay few, and the
    // connection's cache keeps the prepared handles of those let go.
    if (FStatements.size() >= 32 && FStatements.find(sql) == FStatements.end())
        FStatements.clear();
    auto& slot = FStatements[sql];
    // A statement belongs to one connection, so it is built again when the dataset has moved to
    // another. The returned pointer is good until the next call, which may empty the map.
    if (!slot || slot->Connection() != Connection()) {
        slot = std::make_unique<TSQLStatement>(Connection());
        slot->Prepare(sql);
    }
    // Set on each call, because a reused statement may have run last in a different transaction.
    slot->SetTransaction(transactionID);
    return slot.get();
}

int TDataSetProvider::ApplyUpdates(TClientDataSet* dataSet, int maxErrors, std::optional<quint32> transactionID,
    std::set<const TClientDataSet::TRow*>& failed)
{
    if (!Connection())
        throw EDatabaseError(QStringLiteral("%1: Missing connection").arg(objectName()));
    const QString table = TableName();
    if (table.isEmpty())
        throw EDatabaseError(
            QStringLiteral("%1: Unable to resolve the table the changes are written to").arg(objectName()));
    const TTableInfo& info = TableInfo(table, transactionID);

    // The table column of each writable field.
    struct Target {
        TField* Field;
        QString Column;
    };
    std::vector<Target> targets;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* f = dataSet->Fields(i);
        if (f->FieldKind() != TFieldKind::fkData)
            continue;
        QString column;
        const QString origin = f->Origin();
        if (!origin.isEmpty()) {
            // "ORDERS.ID" has its dot at 6, which gives relation ORDERS and column ID. Fields read
            // from another table of a join are skipped, as one statement writes to one table.
            // Without a dot the whole text is the column.
            const int dot = origin.lastIndexOf(QLatin1Char('.'));
            const QString relation = dot < 0 ? QString() : origin.left(dot);
            if (!relation.isEmpty() && relation.compare(table, Qt::CaseInsensitive) != 0)
                continue;
            column = origin.mid(dot + 1);
        } else {
            column = f->FieldName();
        }
        // The exact name is tried first so that quoted mixed-case columns are found, then the
        // upper-case form. Fields matching neither are not written.
        if (!info.Columns.contains(column)) {
            if (!info.Columns.contains(column.toUpper()))
                continue;
            column = column.toUpper();
        }
        targets.push_back({ f, column });
    }
    // Fields flagged pfInKey take precedence; the table's primary key is the fallback.
    std::vector<Target> keys;
    for (const Target& t : targets)
        if (t.Field->ProviderFlags().testFlag(TProviderFlag::pfInKey))
            keys.push_back(t);
    if (keys.empty()) {
        // The primary key, when every one of its columns is a field.
        for (const QString& k : info.Key) {
            auto t = std::find_if(targets.begin(), targets.end(), [&k](const Target& t) { return t.Column == k; });
            if (t == targets.end()) {
                // Part of a key could match several records, so an incomplete primary key counts
                // as none.
                keys.clear();
                break;
            }
            keys.push_back(*t);
        }
    }
    if (keys.empty())
        throw EDatabaseError(QStringLiteral("Unable to find record. No key specified"));

    // Builds the condition from the old values, since the record still has them in the table even
    // if the key itself was edited. Null needs "is null", because a comparison with = is not true
    // for null.
    auto where = [&](QStringList& parts, std::vector<QVariant>& values, const QVariant* old) {
        for (const Target& k : keys) {
            const QVariant& v = old[k.Field->Index()];
            if (!v.isValid()) {
                parts << Quoted(k.Column) + QStringLiteral(" is null");
            } else {
                // Markers are numbered by position in values. An update that sets two columns and
                // has one key gets :V0, :V1 and :K2, so the text must list them in the order they
                // are pushed; SetParam goes by index.
                parts << Quoted(k.Column) + QStringLiteral(" = :K%1").arg(values.size());
                values.push_back(BindValue(k.Field, v));
            }
        }
    };

    int errors = 0;
    std::exception_ptr first;
    for (const TClientDataSet::TChange& ch : dataSet->Changes()) {
        try {
            QString sql;
            std::vector<QVariant> values;
            bool mustFindOne = true;
            if (ch.Status == TUpdateStatus::usInserted) {
                QStringList cols, marks;
                for (const Target& t : targets) {
                    // Null fields are left out of an insert, which lets the table's column
                    // defaults apply.
                    const QVariant& v = ch.Values[t.Field->Index()];
                    if (!t.Field->ProviderFlags().testFlag(TProviderFlag::pfInUpdate) || !v.isValid())
                        continue;
                    cols << Quoted(t.Column);
                    marks << QStringLiteral(":V%1").arg(values.size());
                    values.push_back(BindValue(t.Field, v));
                }
                if (cols.isEmpty())
                    sql = QStringLiteral("insert into %1 default values").arg(Quoted(table));
                else
                    sql = QStringLiteral("insert into %1 (%2) values (%3)")
                              .arg(Quoted(table), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
                mustFindOne = false;
            } else if (ch.Status == TUpdateStatus::usModified) {
                QStringList sets;
                for (const Target& t : targets) {
                    const QVariant& v = ch.Values[t.Field->Index()];
                    // Unchanged columns stay out of the update, so it does not overwrite what
                    // others wrote to them meanwhile.
                    if (!t.Field->ProviderFlags().testFlag(TProviderFlag::pfInUpdate)
                        || v == ch.OldValues[t.Field->Index()])
                        continue;
                    sets << Quoted(t.Column) + QStringLiteral(" = :V%1").arg(values.size());
                    values.push_back(BindValue(t.Field, v));
                }
                // Nothing writable has changed: go on to the next change without counting an
                // error.
                if (sets.isEmpty())
                    continue;
                QStringList conds;
                where(conds, values, ch.OldValues);
                sql = QStringLiteral("update %1 set %2 where %3")
                          .arg(Quoted(table), sets.join(QStringLiteral(", ")), conds.join(QStringLiteral(" and ")));
            } else {
                QStringList conds;
                where(conds, values, ch.OldValues);
                sql = QStringLiteral("delete from %1 where %2").arg(Quoted(table), conds.join(QStringLiteral(" and ")));
            }
            // The text holds markers instead of values, so changes to the same set of columns
            // share one prepared statement.
            TSQLStatement* st = Statement(sql, transactionID);
            for (size_t i = 0; i < values.size(); ++i)
                st->SetParam(int(i), values[i]);
            st->Execute();
            if (st->Active())
                st->CloseCursor();
            // The condition names key columns only, so no match means the record was deleted or
            // its key changed. More than one match means the key is not unique; the statement has
            // already run by then, and undoing it is up to whoever holds the transaction.
            if (mustFindOne && st->RowsAffected() == 0)
                throw EDatabaseError(QStringLiteral("Record not found or changed by another user"));
            if (mustFindOne && st->RowsAffected() > 1)
                throw EDatabaseError(
                    QStringLiteral("Update failed: %1 records found for one key").arg(st->RowsAffected()));
        } catch (const Exception&) {
            // The row is noted before the limit is checked, so failed is filled in even when the
            // error is passed on.
            ++errors;
            failed.insert(ch.Row);
            if (!first)
                first = std::current_exception();
            // With maxErrors 0 the first failure ends the run; with 2 the third does, and the
            // caller still gets the first error. A negative limit never stops it, and the count is
            // returned.
            if (maxErrors >= 0 && errors > maxErrors)
                std::rethrow_exception(first);
        }
    }
    return errors;
}
