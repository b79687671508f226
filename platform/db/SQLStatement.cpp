/*
 * Runs one SQL text on a Firebird attachment and converts between Qt values and the byte messages
 * the client library exchanges. Prepare parses the parameters and gets a handle; Execute lays out
 * and fills the input message, then runs the statement; Next brings one row into a shared output
 * buffer, which the value readers decode until the next fetch. Without a transaction under way, a
 * plain select uses the connection's read transaction and other statements start an implicit one.
 * ConnectionClosing and TransactionEnding let go of what must not outlive its connection or
 * transaction.
 */
#include "platform/db/SQLStatement.h"

#include "platform/db/FbClient.h"
#include "platform/db/SQLConnection.h"
#include "platform/sys/DateTime.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <ibase.h>

using namespace Firebird;

namespace {

[[maybe_unused]] const unsigned kCharSetNone = 0;
// Marks raw bytes: Value returns such a column as a QByteArray instead of decoding it as UTF-8.
const unsigned kCharSetOctets = 1;
const unsigned kCharSetUnicodeFss = 3;
const unsigned kCharSetUtf8 = 4;
// Longest value in bytes that BuildInput sends as a VARCHAR; a longer one raises unless the
// parameter is a blob.
const unsigned kMaxVarchar = 32765;

// Turns a byte length from the metadata into declared characters: a UTF-8 VARCHAR(10) is described
// with 40 bytes, and 40 / 4 gives 10. Character sets not listed count as one byte per character.
int BytesPerChar(unsigned charSet)
{
    switch (charSet) {
    case kCharSetUtf8:
        return 4;
    case kCharSetUnicodeFss:
        return 3;
    default:
        return 1;
    }
}

// The scale decides for the integer types: a NUMERIC(9,2) arrives as SQL_LONG with scale -2 and
// becomes ftFMTBcd, while scale 0 keeps it an integer. A blob of subtype 1 is text, other subtypes
// are binary.
TFieldType Category(unsigned type, int scale, int subType)
{
    switch (type) {
    case SQL_TEXT:
    case SQL_VARYING:
        return TFieldType::ftString;
    case SQL_SHORT:
        return scale < 0 ? TFieldType::ftFMTBcd : TFieldType::ftSmallint;
    case SQL_LONG:
        return scale < 0 ? TFieldType::ftFMTBcd : TFieldType::ftInteger;
    case SQL_INT64:
        return scale < 0 ? TFieldType::ftFMTBcd : TFieldType::ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return TFieldType::ftFloat;
    case SQL_TYPE_DATE:
        return TFieldType::ftDate;
    case SQL_TYPE_TIME:
        return TFieldType::ftTime;
    case SQL_TIMESTAMP:
        return TFieldType::ftTimeStamp;
    case SQL_BLOB:
        return subType == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
    case SQL_BOOLEAN:
        return TFieldType::ftBoolean;
    default:
        return TFieldType::ftUnknown;
    }
}

// Lets a NULL keep its column's type, so a NULL date can be told from a NULL text. A category
// without a case gives an invalid type, and with it an invalid QVariant.
QMetaType NullType(TFieldType t)
{
    switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        return QMetaType::fromType<QString>();
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
        return QMetaType::fromType<int>();
    case TFieldType::ftLargeint:
        return QMetaType::fromType<qlonglong>();
    case TFieldType::ftFloat:
    case TFieldType::ftFMTBcd:
        return QMetaType::fromType<double>();
    case TFieldType::ftDate:
        return QMetaType::fromType<QDate>();
    case TFieldType::ftTime:
        return QMetaType::fromType<QTime>();
    case TFieldType::ftTimeStamp:
        return QMetaType::fromType<QDateTime>();
    case TFieldType::ftBlob:
        return QMetaType::fromType<QByteArray>();
    case TFieldType::ftBoolean:
        return QMetaType::fromType<bool>();
    default:
        return QMetaType();
    }
}

// Fits qint64 up to n = 18; 10^19 would overflow. Zero or a negative n gives 1.
qint64 Pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

ISC_DATE EncodeDate(const QDate& d)
{
    return fbc::Util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
}

// Milliseconds become ten-thousandths of a second: 250 ms is passed as 2500.
ISC_TIME EncodeTime(const QTime& t)
{
    return fbc::Util()->encodeTime(
        unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec()) * 10);
}

QDate DecodeDate(ISC_DATE d)
{
    unsigned y = 0, m = 0, day = 0;
    fbc::Util()->decodeDate(d, &y, &m, &day);
    return QDate(int(y), int(m), int(day));
}

// Digits below a millisecond are cut, not rounded: a fraction of 1239 gives 123 ms.
QTime DecodeTime(ISC_TIME t)
{
    unsigned h = 0, m = 0, s = 0, frac = 0;
    fbc::Util()->decodeTime(t, &h, &m, &s, &frac);
    // Firebird keeps ten-thousandths of a second; QTime keeps milliseconds.
    return QTime(int(h), int(m), int(s), int(frac / 10));
}

// Firebird counts days from 1858-11-17, TDateTime from 1899-12-30.
constexpr ISC_DATE kDiaZeroTDateTime = 15018;

// Combined as TDateTime::FromQDateTime does, so the value is the same to the last bit.
TDateTime DiasGravados(ISC_DATE data, ISC_TIME hora)
{
    const double dia = double(data - kDiaZeroTDateTime);
    const double fracao = double(hora / 10) / 86400000.0; // ten-thousandths to whole milliseconds
    // A TDateTime before day zero counts its time away from zero: 06:00 is 216000000
    // ten-thousandths, or 0.25 of a day, so day -1 at 06:00 is -1.25. Adding would give -0.75,
    // which is 18:00 of day zero.
    return dia >= 0 ? dia + fracao : dia - fracao;
}

} // namespace

// How one '?' of the statement is sent: the message type chosen for the value it carries.
struct TSQLStatement::InSlot {
    // Byte position of the value in FInBuffer, known once the message metadata has been built.
    unsigned offset = 0;
    // Position of the 16-bit indicator: FillInput writes -1 there for NULL and 0 for a value.
    unsigned nullOffset = 0;
    unsigned type = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charSet = 0;
    int subType = 0;
    // False until BuildInput has chosen a layout. A NULL takes over the current layout only when
    // this is true, and otherwise uses the server's description.
    bool valid = false;
};

TSQLStatement::TSQLStatement(TSQLConnection* connection)
    : FConnection(connection)
    , FStatus(std::make_unique<fbc::Status>())
{
    if (FConnection)
        FConnection->Register(this);
}

// Unprepare may commit an implicit transaction and so raise, which a destructor must not let out.
// Unregister comes last, so the connection still knows this statement while its handles are given
// back.
TSQLStatement::~TSQLStatement()
{
    try {
        Unprepare();
    } catch (const Exception&) {
    }
    if (FConnection)
        FConnection->Unregister(this);
}

// The result indexes the distinct names, not the '?' markers: a name used twice has one index and
// one value.
int TSQLStatement::ParamIndex(const QString& name) const
{
    for (int i = 0; i < FParsed.Names.size(); ++i)
        if (FParsed.Names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Only stores the value. Its type is looked at when Execute calls BuildInput, so an unsupported
// value raises there and not here.
void TSQLStatement::SetParam(int index, const QVariant& value)
{
    if (index < 0 || index >= int(FParams.size()))
        throw EDatabaseError(QStringLiteral("Parameter index %1 out of range").arg(index));
    FParams[size_t(index)] = value;
}

void TSQLStatement::SetParam(const QString& name, const QVariant& value)
{
    int i = ParamIndex(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
    FParams[size_t(i)] = value;
}

// An invalid QVariant counts as null, so a cleared parameter is sent as NULL.
void TSQLStatement::ClearParams()
{
    for (QVariant& v : FParams)
        v = QVariant();
}

int TSQLStatement::ColumnIndex(const QString& name) const
{
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Replaces the text and forgets the old values: FParams starts again with one empty value per
// name. Unprepare must come first, since it hands the old handle back under the old FServerText.
// With FParamCheck off no names are known yet; EnsurePrepared makes them from the server's count.
void TSQLStatement::Prepare(const QString& sql)
{
    Unprepare();
    FSQL = sql;
    if (FParamCheck) {
        FParsed = ParseSQLParams(sql);
    } else {
        FParsed = TParsedSQL();
        FParsed.SQL = sql;
    }
    FParams.assign(size_t(FParsed.Names.size()), QVariant());
    EnsurePrepared();
}

// Does nothing while a handle exists, so Execute can call it each time. After ConnectionClosing it
// prepares the kept text again. A failure part of the way goes through Unprepare, which leaves no
// half-described statement behind.
void TSQLStatement::EnsurePrepared()
{
    if (FStatement)
        return;
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("Statement has no connection"));
    if (FSQL.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No SQL statement"));
    FConnection->CheckConnected();
    ITransaction* tra = nullptr;
    if (FTransactionID) {
        tra = FConnection->Transaction(*FTransactionID);
        if (!tra)
            throw EDatabaseError(QStringLiteral("Transaction %1 is not active").arg(*FTransactionID));
    } else {
        tra = FConnection->CurrentTransaction();
    }
    fbc::Status& st = *FStatus;
    try {
        // The same bytes name the handle in TakeStatement here and in GiveStatement later, so
        // FServerText has to stay unchanged while the handle is held.
        FServerText = fbc::Bytes(FParsed.SQL);
        FStatement = FConnection->TakeStatement(FServerText);
        if (!FStatement) {
            // A transaction is needed only for a real prepare, so the read transaction is not
            // asked for when an existing handle could be taken.
            if (!tra)
                tra = FConnection->ReadTransaction();
            FStatement = FConnection->Attachment()->prepare(
                &st, tra, 0, FServerText.constData(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
            ++FConnection->FCounters.Prepares;
        }
        switch (FStatement->getType(&st)) {
        case isc_info_sql_stmt_select:
            FKind = TSQLStatementKind::Select;
            break;
        case isc_info_sql_stmt_select_for_upd:
            FKind = TSQLStatementKind::SelectForUpdate;
            break;
        case isc_info_sql_stmt_insert:
            FKind = TSQLStatementKind::Insert;
            break;
        case isc_info_sql_stmt_update:
            FKind = TSQLStatementKind::Update;
            break;
        case isc_info_sql_stmt_delete:
            FKind = TSQLStatementKind::Delete;
            break;
        case isc_info_sql_stmt_ddl:
            FKind = TSQLStatementKind::DDL;
            break;
        case isc_info_sql_stmt_exec_procedure:
            FKind = TSQLStatementKind::ExecProcedure;
            break;
        default:
            FKind = TSQLStatementKind::Other;
        }
        FInDescribed = FStatement->getInputMetadata(&st);
        FOutMeta = FStatement->getOutputMetadata(&st);

        const unsigned inCount = FInDescribed->getCount(&st);
        // Without the ':name' scan the '?' markers get the names "1", "2", ... and marker i points
        // at name i. When the statement is prepared again after ConnectionClosing, the names are
        // already there and the values kept with them are not wiped.
        if (!FParamCheck && FParsed.Names.isEmpty() && inCount > 0) {
            for (unsigned i = 0; i < inCount; ++i) {
                FParsed.Names.append(QString::number(i + 1));
                FParsed.Markers.push_back(int(i));
            }
            FParams.assign(size_t(inCount), QVariant());
        }
        // BuildInput and FillInput look up Markers by the server's parameter number, so both
        // counts must agree before any slot is made.
        if (inCount != FParsed.Markers.size())
            throw EDatabaseError(QStringLiteral("The statement takes %1 parameters where %2 were found in its text")
                                     .arg(inCount)
                                     .arg(FParsed.Markers.size()));
        FInSlots.assign(inCount, InSlot());
        // Copied once per preparation, because BuildInput consults the description at every
        // execution.
        FInDescribedSlots.assign(inCount, InSlot());
        for (unsigned i = 0; i < inCount; ++i) {
            InSlot& d = FInDescribedSlots[i];
            d.type = FInDescribed->getType(&st, i);
            d.length = FInDescribed->getLength(&st, i);
            d.scale = FInDescribed->getScale(&st, i);
            d.charSet = FInDescribed->getCharSet(&st, i);
            d.subType = FInDescribed->getSubType(&st, i);
        }

        const unsigned outCount = FOutMeta->getCount(&st);
        FColumns.clear();
        FColumns.reserve(outCount);
        FOutOffsets.resize(outCount);
        FOutNullOffsets.resize(outCount);
        for (unsigned i = 0; i < outCount; ++i) {
            TSQLColumn c;
            c.Name = QString::fromUtf8(FOutMeta->getAlias(&st, i));
            c.FieldName = QString::fromUtf8(FOutMeta->getField(&st, i));
            c.RelationName = QString::fromUtf8(FOutMeta->getRelation(&st, i));
            if (c.Name.isEmpty())
                c.Name = c.FieldName;
            c.SQLType = int(FOutMeta->getType(&st, i));
            c.SubType = FOutMeta->getSubType(&st, i);
            c.Scale = FOutMeta->getScale(&st, i);
            c.CharSet = int(FOutMeta->getCharSet(&st, i));
            c.Required = !FOutMeta->isNullable(&st, i);
            c.DataType = Category(unsigned(c.SQLType), c.Scale, c.SubType);
            const unsigned length = FOutMeta->getLength(&st, i);
            switch (c.SQLType) {
            case SQL_TEXT:
            case SQL_VARYING:
                c.FixedChar = c.SQLType == SQL_TEXT;
                c.Size = int(length) / BytesPerChar(unsigned(c.CharSet));
                break;
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
                if (c.Scale < 0) {
                    // For scaled numbers Size holds the decimals: scale -2 gives 2. Precision
                    // follows from the storage type and not from the declaration, so a
                    // NUMERIC(15,2) kept in 64 bits reports 18.
                    c.Size = -c.Scale;
                    c.Precision = c.SQLType == SQL_SHORT ? 4 : c.SQLType == SQL_LONG ? 9 : 18;
                } else {
                    c.Size = int(length);
                }
                break;
            case SQL_BLOB:
                c.Size = 0;
                break;
            default:
                c.Size = int(length);
            }
            // Kept so that Slot can find a value in each row without asking the metadata object.
            FOutOffsets[i] = FOutMeta->getOffset(&st, i);
            FOutNullOffsets[i] = FOutMeta->getNullOffset(&st, i);
            FColumns.push_back(std::move(c));
        }
        FOutBuffer.assign(FOutMeta->getMessageLength(&st), 0);
        // Shared by the whole process, and atomic so that statements in different threads draw
        // different numbers. The first one given is 1, which leaves 0 to mean "not prepared", as
        // Unprepare sets it. TSQLQuery compares the number to know whether its column definitions
        // still hold.
        static std::atomic<quint64> descricoes { 0 };
        FDescription = ++descricoes;
    } catch (const FbException& e) {
        Unprepare();
        fbc::Raise(e);
    } catch (...) {
        Unprepare();
        throw;
    }
}

// The order matters: the cursor is closed and a pending row count read while the statement handle
// still exists. Each handle is set to null once let go, so a second call finds nothing to do.
// FSQL, FParsed and FParams stay, which lets EnsurePrepared start over from them.
void TSQLStatement::Unprepare()
{
    CloseCursor();
    if (FRowsPending) {
        try {
            RowsAffected(); // the count goes with the statement handle
        } catch (const Exception&) {
            FRowsPending = false;
        }
    }
    if (FInMeta) {
        FInMeta->release();
        FInMeta = nullptr;
    }
    if (FInDescribed) {
        FInDescribed->release();
        FInDescribed = nullptr;
    }
    if (FOutMeta) {
        FOutMeta->release();
        FOutMeta = nullptr;
    }
    if (FStatement) {
        // While connected, the handle goes back to the connection for another statement with the
        // same text, instead of being freed.
        if (FConnection && FConnection->Connected()) {
            FConnection->GiveStatement(FServerText, FStatement);
        } else {
            fbc::Status& st = *FStatus;
            try {
                // A successful free also gives up the interface. After a failure the reference is
                // still held, so release drops it; the cursor, blob and transaction calls below
                // follow the same pattern.
                FStatement->free(&st);
            } catch (const FbException&) {
                FStatement->release();
            }
        }
        FStatement = nullptr;
    }
    FInSlots.clear();
    FColumns.clear();
    FKind = TSQLStatementKind::Unknown;
    FDescription = 0;
}

void TSQLStatement::ConnectionClosing()
{
    // The server handles go; the text and the parameters stay for the next execution.
    if (FCursor) {
        FCursor->release();
        FCursor = nullptr;
    }
    if (FImplicit) {
        fbc::Status& st = *FStatus;
        try {
            // Must come before Unprepare: its CloseCursor would commit a transaction still found
            // in FImplicit, while work cut short by the closing is to be rolled back.
            FImplicit->rollback(&st);
        } catch (const FbException&) {
            FImplicit->release();
        }
        FImplicit = nullptr;
    }
    FCursorOpen = FHasRow = FSingletonPending = false;
    FCursorTra = nullptr;
    QString sql = FSQL;
    TParsedSQL parsed = FParsed;
    std::vector<QVariant> params = FParams;
    Unprepare();
    FSQL = sql;
    FParsed = parsed;
    FParams = params;
}

// Settles what this statement still has in tra, so it has to run before tra ends: a pending row
// count is fetched and a cursor opened in tra is closed. A cursor of another transaction is left
// as it is. Unlike CloseCursor, it does not touch FImplicit.
void TSQLStatement::TransactionEnding(ITransaction* tra)
{
    if (FRowsPending && FRowsTra == tra) {
        try {
            RowsAffected();
        } catch (const Exception&) {
            FRowsPending = false;
        }
    }
    if (FCursorTra != tra)
        return;
    if (FCursor) {
        fbc::Status& st = *FStatus;
        try {
            FCursor->close(&st);
        } catch (const FbException&) {
            FCursor->release();
        }
        FCursor = nullptr;
    }
    FCursorOpen = FHasRow = FSingletonPending = false;
    FCursorTra = nullptr;
}

// Chooses for each '?' a layout that suits the value's own type and leaves the conversion to the
// server: an int bound to a NUMERIC column goes as SQL_LONG. New message metadata is built only if
// a slot differs from the last execution. It has to run before each FillInput, because it also
// encodes texts and bytes into FInBytes.
void TSQLStatement::BuildInput()
{
    fbc::Status& st = *FStatus;
    const size_t count = FInSlots.size();
    bool rebuild = FInMeta == nullptr;
    std::vector<InSlot>& want = FInWanted;
    want.assign(count, InSlot());
    FInBytes.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // Goes through Markers, so two '?' of the same name read one value but have a slot each.
        const QVariant& v = FParams[size_t(FParsed.Markers[i])];
        InSlot& w = want[i];
        const InSlot& desc = FInDescribedSlots[i];
        const unsigned dType = desc.type;
        const InSlot& cur = FInSlots[i];
        auto described = [&] { w = desc; };
        auto text = [&](unsigned charSet, qsizetype bytes) {
            // A blob parameter keeps the described type, and the length limit below does not
            // apply: FillInput writes the bytes to a blob of their own.
            if (dType == SQL_BLOB) {
                described();
                return;
            }
            if (bytes > qsizetype(kMaxVarchar))
                throw EDatabaseError(QStringLiteral("Parameter '%1' is too long (%2 bytes)")
                                         .arg(FParsed.Names.value(FParsed.Markers[i]))
                                         .arg(bytes));
            w.type = SQL_VARYING;
            w.charSet = charSet;
            // At least one byte, so an empty text still gets a slot. For a parameter described
            // with 80 bytes, a 5-byte text gets 80; a 100-byte text then widens the slot to 100
            // and causes a rebuild; a 30-byte text after that keeps 100 and causes none.
            unsigned len = unsigned(qMax<qsizetype>(bytes, 1));
            if (dType == SQL_TEXT || dType == SQL_VARYING)
                len = qMax(len, desc.length);
            // Keep the current layout while the value fits, so a query run with varying texts
            // does not build its message again each time.
            if (cur.valid && cur.type == SQL_VARYING && cur.charSet == charSet && cur.length >= len)
                len = cur.length;
            w.length = len;
        };
        if (v.isNull()) {
            // A NULL travels in whatever layout is current; the server needs no conversion.
            if (cur.valid)
                w = cur;
            else
                described();
        } else {
            const int id = v.metaType().id();
            switch (id) {
            case QMetaType::Bool:
                w.type = SQL_BOOLEAN;
                w.length = 1;
                break;
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar:
                w.type = SQL_LONG;
                w.length = 4;
                break;
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::ULong:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                // An unsigned int can exceed 2147483647, and a long has 64 bits on some platforms,
                // so these do not fit the four bytes of SQL_LONG.
                w.type = SQL_INT64;
                w.length = 8;
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                // Nothing downstream can make sense of an infinity or NaN: it never reaches a row.
                if (!std::isfinite(v.toDouble()))
                    throw EDatabaseError(QStringLiteral("Parameter '%1' is not a finite number")
                                             .arg(FParsed.Names.value(FParsed.Markers[i])));
                w.type = SQL_DOUBLE;
                w.length = 8;
                break;
            case QMetaType::QDate:
                w.type = SQL_TYPE_DATE;
                w.length = 4;
                break;
            case QMetaType::QTime:
                w.type = SQL_TYPE_TIME;
                w.length = 4;
                break;
            case QMetaType::QDateTime:
                w.type = SQL_TIMESTAMP;
                w.length = 8;
                break;
            case QMetaType::QByteArray:
                // Encoded once here: the length is needed for the layout, and FillInput copies the
                // same bytes.
                FInBytes[i] = v.toByteArray();
                text(kCharSetOctets, FInBytes[i].size());
                break;
            case QMetaType::QString:
                FInBytes[i] = v.toString().toUtf8();
                text(kCharSetUtf8, FInBytes[i].size());
                break;
            default:
                if (v.metaType() == QMetaType::fromType<Currency>()) {
                    w.type = SQL_INT64;
                    w.length = 8;
                    // A Currency counts ten-thousandths, so the raw integer with scale -4 is
                    // exact: 12.34 travels as 123400.
                    w.scale = -4;
                } else if (v.metaType() == QMetaType::fromType<TDateTime>()) {
                    // Follows a DATE or TIME parameter so that just that part is sent; for other
                    // parameters the full timestamp goes out.
                    w.type = dType == SQL_TYPE_DATE || dType == SQL_TYPE_TIME ? dType : SQL_TIMESTAMP;
                    w.length = w.type == SQL_TIMESTAMP ? 8 : 4;
                } else if (v.canConvert<QString>()) {
                    FInBytes[i] = v.toString().toUtf8();
                    text(kCharSetUtf8, FInBytes[i].size());
                } else {
                    throw EDatabaseError(
                        QStringLiteral("Parameter '%1' has a value of unsupported type %2")
                            .arg(FParsed.Names.value(FParsed.Markers[i]), QString::fromLatin1(v.typeName())));
                }
            }
        }
        w.valid = true;
        w.offset = cur.offset;
        w.nullOffset = cur.nullOffset;
        // One changed slot is enough to rebuild the whole message, since a different type or
        // length can move the offsets of the slots after it.
        if (!cur.valid || cur.type != w.type || cur.length != w.length || cur.scale != w.scale
            || cur.charSet != w.charSet || cur.subType != w.subType)
            rebuild = true;
    }
    if (!rebuild)
        return;

    // Starts from the server's description, which already has one field per '?'; the loop then
    // overrides the types and lengths.
    IMetadataBuilder* builder = FInDescribed->getBuilder(&st);
    try {
        for (size_t i = 0; i < count; ++i) {
            const unsigned idx = unsigned(i);
            builder->setType(&st, idx, want[i].type | 1); // every slot may carry NULL
            builder->setLength(&st, idx, want[i].length);
            builder->setScale(&st, idx, want[i].scale);
            if (want[i].type == SQL_VARYING || want[i].type == SQL_TEXT || want[i].type == SQL_BLOB)
                builder->setCharSet(&st, idx, want[i].charSet);
            if (want[i].type == SQL_BLOB)
                builder->setSubType(&st, idx, want[i].subType);
        }
        IMessageMetadata* meta = builder->getMetadata(&st);
        builder->release();
        // Set to null so that the handler below does not release the builder a second time.
        builder = nullptr;
        if (FInMeta)
            FInMeta->release();
        FInMeta = meta;
        for (size_t i = 0; i < count; ++i) {
            want[i].offset = FInMeta->getOffset(&st, unsigned(i));
            want[i].nullOffset = FInMeta->getNullOffset(&st, unsigned(i));
        }
        FInSlots = want;
        FInBuffer.assign(FInMeta->getMessageLength(&st), 0);
    } catch (...) {
        if (builder)
            builder->release();
        throw;
    }
}

// Writes the values at the offsets BuildInput settled, so FParams must not change between the two
// calls. Values are copied with memcpy because the buffer is plain bytes. tra is the transaction
// of the coming execution; new blobs are created in it.
void TSQLStatement::FillInput(ITransaction* tra)
{
    fbc::Status& st = *FStatus;
    unsigned char* buf = FInBuffer.data();
    for (size_t i = 0; i < FInSlots.size(); ++i) {
        const QVariant& v = FParams[size_t(FParsed.Markers[i])];
        const InSlot& s = FInSlots[i];
        unsigned char* nullInd = buf + s.nullOffset;
        unsigned char* p = buf + s.offset;
        const short indicator = v.isNull() ? -1 : 0;
        std::memcpy(nullInd, &indicator, sizeof indicator);
        // The indicator is enough for a NULL; the value bytes keep whatever an earlier execution
        // left there.
        if (v.isNull())
            continue;
        switch (s.type) {
        case SQL_BOOLEAN:
            *p = v.toBool() ? 1 : 0;
            break;
        case SQL_LONG: {
            qint32 x = v.toInt();
            std::memcpy(p, &x, 4);
            break;
        }
        case SQL_INT64: {
            // Raw matches the scale of -4 that BuildInput gave the slot; toLongLong would not
            // yield that scaled integer.
            qint64 x = v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>().Raw() : v.toLongLong();
            std::memcpy(p, &x, 8);
            break;
        }
        case SQL_DOUBLE: {
            double x = v.toDouble();
            std::memcpy(p, &x, 8);
            break;
        }
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP: {
            QDate d;
            QTime t;
            if (v.metaType() == QMetaType::fromType<TDateTime>()) {
                const TDateTime dt = v.value<TDateTime>();
                d = dt.ToQDate();
                t = dt.ToQTime();
            } else if (v.metaType().id() == QMetaType::QDate) {
                d = v.toDate();
                t = QTime(0, 0);
            } else if (v.metaType().id() == QMetaType::QTime) {
                t = v.toTime();
            } else {
                // The wall clock of the moment here, as columns read back.
                const QDateTime dt = v.toDateTime().toLocalTime();
                d = dt.date();
                t = dt.time();
            }
            // Checks just the parts the slot sends: a QTime leaves d invalid, which is fine for
            // SQL_TYPE_TIME but not for a timestamp.
            if ((s.type != SQL_TYPE_TIME && !d.isValid()) || (s.type != SQL_TYPE_DATE && !t.isValid()))
                throw EDatabaseError(QStringLiteral("Parameter '%1' holds an invalid date or time")
                                         .arg(FParsed.Names.value(FParsed.Markers[i])));
            if (s.type == SQL_TYPE_DATE) {
                ISC_DATE x = EncodeDate(d);
                std::memcpy(p, &x, 4);
            } else if (s.type == SQL_TYPE_TIME) {
                ISC_TIME x = EncodeTime(t);
                std::memcpy(p, &x, 4);
            } else {
                ISC_TIMESTAMP x { EncodeDate(d), EncodeTime(t) };
                std::memcpy(p, &x, 8);
            }
            break;
        }
        case SQL_VARYING: {
            const QByteArray& bytes = FInBytes[i]; // encoded by BuildInput
            // Fits 16 bits, because BuildInput refuses more than kMaxVarchar bytes. The message
            // holds this length first and the text right after it.
            const quint16 len = quint16(bytes.size());
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, bytes.constData(), size_t(len));
            break;
        }
        case SQL_BLOB: {
            const QByteArray& bytes = FInBytes[i]; // encoded by BuildInput
            // The message carries only the blob's id, so the content is sent ahead in pieces of at
            // most 32768 bytes: 70000 bytes go as 32768, 32768 and 4464. An empty value skips the
            // loop and gives an empty blob, not a NULL.
            ISC_QUAD id {};
            fbc::Guard([&] {
                IBlob* blob = FConnection->Attachment()->createBlob(&st, tra, &id, 0, nullptr);
                try {
                    const char* data = bytes.constData();
                    qsizetype left = bytes.size();
                    while (left > 0) {
                        const unsigned chunk = unsigned(qMin<qsizetype>(left, 32768));
                        blob->putSegment(&st, chunk, data);
                        data += chunk;
                        left -= chunk;
                    }
                    blob->close(&st);
                } catch (...) {
                    blob->release();
                    throw;
                }
            });
            std::memcpy(p, &id, sizeof id);
            break;
        }
        default:
            // A NULL-only layout (SQL_NULL) or a type only a NULL may take.
            throw EDatabaseError(QStringLiteral("Parameter '%1': cannot send this value for the parameter's type")
                                     .arg(FParsed.Names.value(FParsed.Markers[i])));
        }
    }
}

// Ends the transaction that Execute started for this statement; without one it returns at once, so
// CloseCursor can call it every time. A failed commit is followed by a rollback and then raised,
// while errors of a rollback are dropped.
void TSQLStatement::FinishImplicit(bool commit)
{
    if (!FImplicit)
        return;
    ITransaction* tra = FImplicit;
    // Cleared before the server is called, so that a failure here cannot lead to the same
    // transaction being ended twice.
    FImplicit = nullptr;
    fbc::Status& st = *FStatus;
    if (commit) {
        try {
            tra->commit(&st);
            FConnection->NoteCommit();
        } catch (const FbException& e) {
            try {
                tra->rollback(&st);
            } catch (const FbException&) {
                tra->release();
            }
            fbc::Raise(e);
        }
    } else {
        try {
            tra->rollback(&st);
        } catch (const FbException&) {
            tra->release();
        }
    }
}

// Takes the transaction named by FTransactionID, else the connection's current one, else the read
// transaction or an implicit one. Afterwards a result waits for Next, or the statement is done and
// its implicit transaction committed. On an error the implicit transaction is rolled back; a
// transaction that came from the connection is left to its owner.
void TSQLStatement::Execute()
{
    // Comes first because it also commits the implicit transaction of an earlier run, whose
    // pointer would otherwise be overwritten below.
    CloseCursor();
    EnsurePrepared();
    ITransaction* tra = nullptr;
    if (FTransactionID) {
        tra = FConnection->Transaction(*FTransactionID);
        if (!tra)
            throw EDatabaseError(QStringLiteral("Transaction %1 is not active").arg(*FTransactionID));
    } else {
        tra = FConnection->CurrentTransaction();
    }
    if (!tra) {
        // A select for update is another kind and gets an implicit transaction, which stays open
        // until its cursor is closed.
        if (FKind == TSQLStatementKind::Select) {
            tra = FConnection->ReadTransaction();
        } else {
            FImplicit = FConnection->StartImplicit();
            tra = FImplicit;
        }
    }
    // Prepared statements keep their tables in use: none may stand in the way of a change.
    if (FKind == TSQLStatementKind::DDL)
        FConnection->PrepareForSchemaChange();
    fbc::Status& st = *FStatus;
    FRowsAffected = 0;
    FRowsPending = false;
    try {
        BuildInput();
        FillInput(tra);
        unsigned char* in = FInBuffer.empty() ? nullptr : FInBuffer.data();
        if (FKind == TSQLStatementKind::Select || FKind == TSQLStatementKind::SelectForUpdate) {
            FCursor = FStatement->openCursor(&st, tra, FInMeta, in, FOutMeta, 0);
            FCursorTra = tra;
            FCursorOpen = true;
        } else if (!FColumns.empty()) {
            // EXECUTE PROCEDURE with output values: one row, read through Next like a query.
            FStatement->execute(&st, tra, FInMeta, in, FOutMeta, FOutBuffer.data());
            FRowsAffected = qint64(FStatement->getAffectedRecords(&st));
            FCursorTra = tra;
            FCursorOpen = true;
            // There is no cursor here: the row is already in FOutBuffer, and this flag makes Next
            // hand it out once. An implicit transaction stays open meanwhile, so that blobs of the
            // row can be read.
            FSingletonPending = true;
        } else {
            FStatement->execute(&st, tra, FInMeta, in, nullptr, nullptr);
            if (FImplicit) {
                FRowsAffected = qint64(FStatement->getAffectedRecords(&st));
                FinishImplicit(true);
            } else {
                // Asked of the server only when wanted, but before its transaction ends: the
                // count is not to be trusted afterwards.
                FRowsPending = true;
                // Lets TransactionEnding recognise that the pending count belongs to the
                // transaction about to end.
                FRowsTra = tra;
            }
        }
    } catch (const FbException& e) {
        if (FCursor) {
            FCursor->release();
            FCursor = nullptr;
        }
        FCursorOpen = FSingletonPending = false;
        FCursorTra = nullptr;
        FinishImplicit(false);
        fbc::Raise(e);
    } catch (...) {
        FinishImplicit(false);
        throw;
    }
}

// Asks the server on the first call and answers from FRowsAffected afterwards. The flag is cleared
// before asking, so a failed request is not repeated and later calls give the 0 that Execute set.
qint64 TSQLStatement::RowsAffected() const
{
    if (FRowsPending && FStatement) {
        FRowsPending = false;
        FRowsAffected = fbc::Guard([&] { return qint64(FStatement->getAffectedRecords(FStatus.get())); });
    }
    return FRowsAffected;
}

// Each fetch overwrites FOutBuffer, so values of the previous row must have been read before.
// After the last row the cursor is closed, which commits an implicit transaction, and further
// calls return false.
bool TSQLStatement::Next()
{
    FHasRow = false;
    if (!FCursorOpen)
        return false;
    if (!FCursor) {
        // The single row of an EXECUTE PROCEDURE: the first call clears the flag and returns true,
        // the second falls through to CloseCursor.
        if (FSingletonPending) {
            FSingletonPending = false;
            FHasRow = true;
            return true;
        }
        CloseCursor();
        return false;
    }
    fbc::Status& st = *FStatus;
    int result;
    try {
        result = FCursor->fetchNext(&st, FOutBuffer.data());
    } catch (const FbException& e) {
        // After a failed fetch the cursor is given up and an implicit transaction rolled back,
        // where the normal end of the rows would commit it.
        FCursor->release();
        FCursor = nullptr;
        FCursorOpen = false;
        FCursorTra = nullptr;
        FinishImplicit(false);
        fbc::Raise(e);
    }
    if (result == IStatus::RESULT_OK) {
        FHasRow = true;
        return true;
    }
    CloseCursor();
    return false;
}

// May be called with nothing open. Errors from closing the cursor are dropped, but the commit at
// the end can raise.
void TSQLStatement::CloseCursor()
{
    if (FCursor) {
        fbc::Status& st = *FStatus;
        try {
            FCursor->close(&st);
        } catch (const FbException&) {
            FCursor->release();
        }
        FCursor = nullptr;
    }
    FCursorOpen = FHasRow = FSingletonPending = false;
    FCursorTra = nullptr;
    // Commits even if rows were left unread: a select for update or a procedure run in an implicit
    // transaction keeps its effects when the caller stops early.
    FinishImplicit(true);
}

// Common entry for the column readers: it checks that there is a row and that the index is in
// range, then returns the value's place in FOutBuffer. The pointer holds for the current row only,
// and its bytes mean nothing when isNull is set.
const unsigned char* TSQLStatement::Slot(int index, bool& isNull) const
{
    if (!FHasRow)
        throw EDatabaseError(QStringLiteral("No current row"));
    if (index < 0 || index >= int(FColumns.size()))
        throw EDatabaseError(QStringLiteral("Column index %1 out of range").arg(index));
    short ind;
    std::memcpy(&ind, FOutBuffer.data() + FOutNullOffsets[size_t(index)], sizeof ind);
    isNull = ind != 0;
    return FOutBuffer.data() + FOutOffsets[size_t(index)];
}

bool TSQLStatement::IsNull(int index) const
{
    bool isNull;
    Slot(index, isNull);
    return isNull;
}

QVariant TSQLStatement::Value(const QString& name) const
{
    int i = ColumnIndex(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Column '%1' not found").arg(name));
    return Value(i);
}

QVariant TSQLStatement::Value(int index) const
{
    bool isNull;
    const unsigned char* p = Slot(index, isNull);
    const TSQLColumn& c = FColumns[size_t(index)];
    if (isNull)
        return QVariant(NullType(c.DataType));
    switch (c.SQLType) {
    case SQL_TEXT: {
        // Gets the byte length back from Size: a UTF-8 CHAR(3) holds 12 bytes, so "abc" decodes to
        // 12 characters with its blanks and is cut to 3 below.
        const int bytes = c.Size * BytesPerChar(unsigned(c.CharSet));
        if (c.CharSet == int(kCharSetOctets))
            return QByteArray(reinterpret_cast<const char*>(p), bytes);
        QString s = QString::fromUtf8(reinterpret_cast<const char*>(p), bytes);
        // A multi-byte CHAR is padded to its byte length; the value is the declared characters.
        if (s.size() > c.Size)
            s.truncate(c.Size);
        return s;
    }
    case SQL_VARYING: {
        quint16 len;
        std::memcpy(&len, p, 2);
        if (c.CharSet == int(kCharSetOctets))
            return QByteArray(reinterpret_cast<const char*>(p + 2), len);
        return QString::fromUtf8(reinterpret_cast<const char*>(p + 2), len);
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        qint64 raw;
        int scale;
        // 12345 with scale -2 becomes the double 123.45. AsCurrency works on the integer itself
        // and avoids the double.
        ScaledValue(index, raw, scale);
        if (c.Scale < 0)
            return double(raw) / double(Pow10(-c.Scale));
        if (c.SQLType == SQL_INT64)
            return QVariant::fromValue<qlonglong>(raw);
        return int(raw);
    }
    case SQL_FLOAT: {
        float x;
        std::memcpy(&x, p, 4);
        return double(x);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double x;
        std::memcpy(&x, p, 8);
        return x;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE x;
        std::memcpy(&x, p, 4);
        return DecodeDate(x);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME x;
        std::memcpy(&x, p, 4);
        return DecodeTime(x);
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP x;
        std::memcpy(&x, p, 8);
        // Built as local time, the same wall clock that FillInput takes from a QDateTime
        // parameter, so a value read and sent back stays the same.
        return QDateTime(DecodeDate(x.timestamp_date), DecodeTime(x.timestamp_time));
    }
    case SQL_BOOLEAN:
        return *p != 0;
    case SQL_BLOB: {
        QVariant bytes = ReadBlob(p);
        // Text blobs are decoded as UTF-8; other subtypes and octets come back as the bytes read.
        if (c.SubType == 1 && c.CharSet != int(kCharSetOctets))
            return QString::fromUtf8(bytes.toByteArray());
        return bytes;
    }
    default:
        return QVariant();
    }
}

// Gives the stored integer and its scale without any rounding: 123.45 in a NUMERIC(9,2) yields
// 12345 and -2. A NULL yields 0 and returns before the type is checked, so the error for other
// types appears only on rows that hold a value.
void TSQLStatement::ScaledValue(int index, qint64& value, int& scale) const
{
    bool isNull;
    const unsigned char* p = Slot(index, isNull);
    const TSQLColumn& c = FColumns[size_t(index)];
    scale = c.Scale;
    value = 0;
    if (isNull)
        return;
    switch (c.SQLType) {
    case SQL_SHORT: {
        qint16 x;
        std::memcpy(&x, p, 2);
        value = x;
        break;
    }
    case SQL_LONG: {
        qint32 x;
        std::memcpy(&x, p, 4);
        value = x;
        break;
    }
    case SQL_INT64:
        std::memcpy(&value, p, 8);
        break;
    default:
        throw EDatabaseError(QStringLiteral("Column '%1' is not an exact number").arg(c.Name));
    }
}

// Exact integer types are rescaled in integer arithmetic; other types go through a double. A NULL
// number comes out as 0, so a caller that cares has to ask IsNull.
Currency TSQLStatement::AsCurrency(int index) const
{
    const TSQLColumn& c = FColumns.at(size_t(index));
    if (c.SQLType == SQL_SHORT || c.SQLType == SQL_LONG || c.SQLType == SQL_INT64) {
        qint64 raw;
        int scale;
        ScaledValue(index, raw, scale);
        // Up to four decimals nothing is lost: 12345 with scale -2 is multiplied by 100 to 1234500
        // ten-thousandths, which is 123.45.
        if (scale >= -4)
            return Currency::FromRaw(raw * Pow10(4 + scale));
        // More decimals than money keeps: the nearest ten-thousandth, ties to even.
        const qint64 div = Pow10(-scale - 4);
        // With scale -6, div is 100: 1234565 gives q = 12345 and r = 65, and twice = 130 is above
        // 100, so q becomes 12346. 1234450 is a tie with the even q = 12344, which stays.
        qint64 q = raw / div;
        const qint64 r = raw % div;
        const qint64 twice = 2 * (r < 0 ? -r : r);
        // The remainder has the sign of raw, so its size is compared and q moves away from zero on
        // either side.
        if (twice > div || (twice == div && (q % 2) != 0))
            q += raw < 0 ? -1 : 1;
        return Currency::FromRaw(q);
    }
    return Currency(Value(index).toDouble());
}

// Reads the stored day and time straight into a TDateTime, without building a QDateTime. The type
// is checked before NULL, so a wrong column raises on every row. A NULL gives a default TDateTime,
// which only IsNull can tell from a stored value.
TDateTime TSQLStatement::DateTimeValue(int index) const
{
    bool isNull;
    const unsigned char* p = Slot(index, isNull);
    const TSQLColumn& c = FColumns[size_t(index)];
    switch (c.SQLType) {
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP:
        break;
    default:
        throw EDatabaseError(QStringLiteral("Column '%1' is not a date or time").arg(c.Name));
    }
    if (isNull)
        return TDateTime();
    if (c.SQLType == SQL_TYPE_DATE) {
        ISC_DATE x;
        std::memcpy(&x, p, 4);
        return DiasGravados(x, 0);
    }
    if (c.SQLType == SQL_TYPE_TIME) {
        ISC_TIME x;
        std::memcpy(&x, p, 4);
        // Passing day zero leaves just the fraction: 18:00 gives 0.75.
        return DiasGravados(kDiaZeroTDateTime, x);
    }
    ISC_TIMESTAMP x;
    std::memcpy(&x, p, 8);
    return DiasGravados(x.timestamp_date, x.timestamp_time);
}

// Reads the whole blob into memory through the id stored in the row. The id is opened in the
// transaction that produced the row, so the value must be read before the cursor is closed.
QVariant TSQLStatement::ReadBlob(const unsigned char* idBytes) const
{
    ISC_QUAD id;
    std::memcpy(&id, idBytes, sizeof id);
    // Set to null when the cursor closes or its transaction ends, which is what the check below
    // detects.
    ITransaction* tra = FCursorTra;
    if (!tra)
        throw EDatabaseError(QStringLiteral("The transaction of the row has ended"));
    fbc::Status& st = *FStatus;
    QByteArray data;
    fbc::Guard([&] {
        IBlob* blob = FConnection->Attachment()->openBlob(&st, tra, &id, 0, nullptr);
        try {
            char buf[32768];
            for (;;) {
                unsigned got = 0;
                const int r = blob->getSegment(&st, sizeof buf, buf, &got);
                // RESULT_SEGMENT means the segment is longer than the buffer and goes on in the
                // next call, so both results add their bytes; anything else ends the reading.
                if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                    data.append(buf, got);
                else
                    break;
            }
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
    });
    return data;
}
