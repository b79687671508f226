/*
 * Attaches to a Firebird database, keeps the list of transactions running on it, and keeps
 * prepared statement handles for reuse by SQL text. StartTransaction appends to FTransactions and
 * CurrentTransaction takes the back of that list, so the newest entry is the default target.
 * Statement objects register themselves in FStatements, which lets Close, EndTransaction and
 * PrepareForSchemaChange warn them before a transaction or the attachment goes away. Engine calls
 * run under fbc::Guard, or under a local catch where a handle must still be given up after a
 * failure.
 */
#include "platform/db/SQLConnection.h"

#include "platform/db/FbClient.h"
#include "platform/db/SQLStatement.h"
#include "platform/sys/Exceptions.h"

#include <QRegularExpression>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <ibase.h>
#include <sys/stat.h>

using namespace Firebird;

namespace {

// The embedded engine opens the database and its lock files without close-on-exec. A program
// started from here (the TEF manager, a simulator) would inherit them and hold the database
// locked after this process ends or crashes, so it could not be opened again until that program
// quits. No file of this process is meant for a child, so every regular file is marked.
void RegularFilesCloseOnExec()
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    const int own = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long fd = strtol(e->d_name, &end, 10);
        // Skips "." and ".." (no digits parsed), the three standard streams, and the descriptor
        // that this directory scan itself uses.
        if (end == e->d_name || *end || fd < 3 || fd == own)
            continue;
        struct stat st { };
        if (fstat(int(fd), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // The current flags are read first so that setting FD_CLOEXEC keeps any others;
        // descriptors already marked cost no second call.
        const int flags = fcntl(int(fd), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    closedir(dir);
}

// Read committed + record version + wait, read-write: the one kind of transaction the system uses.
const unsigned char kReadWriteTpb[]
    = { isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait };
// Reads and prepares: the engine starts a read-only read-committed transaction as committed
// already, so keeping it open for the whole connection holds back no garbage collection.
const unsigned char kReadOnlyTpb[]
    = { isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait };
// xilREPEATABLEREAD: a report's consistent read. Every statement sees the database as it stood
// when the transaction began; read-only, so a write that lands in it (a nested scope) raises
// instead of vanishing with its rollback.
const unsigned char kSnapshotReadTpb[] = { isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait };

// Holds the parameter block builder for one attach or create call, so it is disposed of even when
// filling it or the call itself throws.
struct Dpb {
    IXpbBuilder* xpb;
    explicit Dpb(fbc::Status& st)
        : xpb(fbc::Util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0))
    {
    }
    ~Dpb() { xpb->dispose(); }
};

void FillDpb(fbc::Status& st, IXpbBuilder* dpb, const QString& database, const QString& user, const QString& password,
    const QString& role)
{
    dpb->insertTag(&st, isc_dpb_utf8_filename);
    dpb->insertString(&st, isc_dpb_user_name, fbc::Bytes(user).constData());
    // An empty password or role is left out of the block altogether instead of being sent as an
    // empty string.
    if (!password.isEmpty())
        dpb->insertString(&st, isc_dpb_password, fbc::Bytes(password).constData());
    if (!role.isEmpty())
        dpb->insertString(&st, isc_dpb_sql_role_name, fbc::Bytes(role).constData());
    dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    // A plain path is a file for the embedded engine, never a silent detour through a server.
    if (!TSQLConnection::IsServerPath(database))
        dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");
}

} // namespace

// An unknown name gives an empty string, the same as a parameter that is not set; only SetValue
// raises for it.
QString TSQLConnectionParams::Value(const QString& name) const
{
    if (name.compare(QLatin1String("Database"), Qt::CaseInsensitive) == 0)
        return Database;
    if (name.compare(QLatin1String("User_Name"), Qt::CaseInsensitive) == 0)
        return User_Name;
    if (name.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
        return Password;
    if (name.compare(QLatin1String("RoleName"), Qt::CaseInsensitive) == 0)
        return RoleName;
    return QString();
}

// Changes only the stored text. Open reads it when it attaches, so a change made while connected
// counts from the next Open after a Close.
void TSQLConnectionParams::SetValue(const QString& name, const QString& value)
{
    if (name.compare(QLatin1String("Database"), Qt::CaseInsensitive) == 0)
        Database = value;
    else if (name.compare(QLatin1String("User_Name"), Qt::CaseInsensitive) == 0)
        User_Name = value;
    else if (name.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
        Password = value;
    else if (name.compare(QLatin1String("RoleName"), Qt::CaseInsensitive) == 0)
        RoleName = value;
    else
        throw EDatabaseError(QStringLiteral("Unknown connection parameter: %1").arg(name));
}

TSQLConnection::TSQLConnection() = default;

TSQLConnection::~TSQLConnection()
{
    // Close may raise, and an exception that leaves a destructor ends the program.
    try {
        Close();
    } catch (const Exception&) {
        // A lost server while closing: nothing left to release.
    }
    // Statements that outlive the connection are left with a null pointer instead of one to a
    // destroyed object.
    for (TSQLStatement* s : FStatements)
        s->FConnection = nullptr;
}

bool TSQLConnection::IsServerPath(const QString& database)
{
    // "host:path" or "host/port:path"; a drive letter ("C:") or a leading '/' is a local file.
    int colon = int(database.indexOf(QLatin1Char(':')));
    // Covers both no colon (-1) and a colon in first place (0).
    if (colon <= 0)
        return false;
    const QString host = database.left(colon);
    if (host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('.')))
        return false;
    // "C:/data/x.gdb" has its colon at 1 after a letter, so it is local; "srv:/data/x.gdb" has it
    // at 3 and goes to a server. A host name of a single letter is therefore read as a drive.
    if (colon == 1 && host[0].isLetter())
        return false;
    return true;
}

void TSQLConnection::Open()
{
    if (FAttachment)
        return;
    if (Params.Database.isEmpty())
        throw EDatabaseError(QStringLiteral("No database name given"));
    fbc::Status st;
    fbc::Guard([&] {
        Dpb dpb(st);
        FillDpb(st, dpb.xpb, Params.Database, Params.User_Name, Params.Password, Params.RoleName);
        // FAttachment is assigned only when the attach succeeds, so a failed Open leaves the
        // connection closed and it can be tried again.
        FAttachment = fbc::Provider()->attachDatabase(
            &st, fbc::Bytes(Params.Database).constData(), dpb.xpb->getBufferLength(&st), dpb.xpb->getBuffer(&st));
    });
    // Has to follow the attach, since the engine's files are not open before it.
    RegularFilesCloseOnExec();
}

void TSQLConnection::Close()
{
    if (!FAttachment)
        return;
    // Statements let go first, while the attachment and the transactions they used still exist.
    for (TSQLStatement* s : FStatements)
        s->ConnectionClosing();
    fbc::Status st;
    QString firstError;
    // Newest first. A rollback that fails is released and its message kept, and the loop goes on,
    // so one bad transaction does not stop the rest of the teardown.
    for (auto it = FTransactions.rbegin(); it != FTransactions.rend(); ++it) {
        try {
            it->tra->rollback(&st);
        } catch (const FbException& e) {
            it->tra->release();
            if (firstError.isEmpty())
                firstError = fbc::FormatStatus(e.getStatus());
        }
    }
    FTransactions.clear();
    FSavepointDepth = 0;
    // The kept handles belong to this attachment, so they are freed before it is detached.
    FlushStatementCache();
    if (FReadTra) {
        try {
            // This transaction only read, so a failed commit loses no data and is not reported.
            FReadTra->commit(&st);
            ++FCounters.TransactionsCommitted;
        } catch (const FbException&) {
            FReadTra->release();
        }
        FReadTra = nullptr;
    }
    IAttachment* att = FAttachment;
    // Cleared before the detach, so the object counts as closed even if the detach raises. A
    // detach error takes precedence over a rollback error kept from above.
    FAttachment = nullptr;
    try {
        att->detach(&st);
    } catch (const FbException& e) {
        att->release();
        fbc::Raise(e);
    }
    if (!firstError.isEmpty())
        throw EDatabaseError(firstError);
}

void TSQLConnection::CheckConnected() const
{
    if (!FAttachment)
        throw EDatabaseError(QStringLiteral("Database connection is closed"));
}

bool TSQLConnection::InTransaction(quint32 transactionID) const
{
    return Transaction(transactionID) != nullptr;
}

ITransaction* TSQLConnection::Transaction(quint32 transactionID) const
{
    for (const Active& a : FTransactions)
        if (a.id == transactionID)
            return a.tra;
    return nullptr;
}

ITransaction* TSQLConnection::CurrentTransaction() const
{
    return FTransactions.empty() ? nullptr : FTransactions.back().tra;
}

// Started at the first call and shared by later ones until Close or PrepareForSchemaChange ends
// it; the call after that starts a new one.
ITransaction* TSQLConnection::ReadTransaction()
{
    CheckConnected();
    if (!FReadTra) {
        fbc::Status st;
        FReadTra = fbc::Guard([&] { return FAttachment->startTransaction(&st, sizeof kReadOnlyTpb, kReadOnlyTpb); });
        ++FCounters.TransactionsStarted;
    }
    return FReadTra;
}

// The transaction is not entered in FTransactions here, so InTransaction and Close do not see it.
// StartTransaction adds it itself; any other caller has to end it and count its commit through
// NoteCommit.
ITransaction* TSQLConnection::StartImplicit()
{
    CheckConnected();
    fbc::Status st;
    ITransaction* tra
        = fbc::Guard([&] { return FAttachment->startTransaction(&st, sizeof kReadWriteTpb, kReadWriteTpb); });
    ++FCounters.TransactionsStarted;
    return tra;
}

// The pointer goes into a vector, so it must not be kept across a start or end of a transaction.
TSQLConnection::Active* TSQLConnection::Find(quint32 id)
{
    for (Active& a : FTransactions)
        if (a.id == id)
            return &a;
    return nullptr;
}

// 0 is also the default tag in TTransactionDesc, so InTransaction() is what tells "none" from a
// transaction tagged 0.
quint32 TSQLConnection::CurrentTransactionID() const
{
    return FTransactions.empty() ? 0 : FTransactions.back().id;
}

// A tag that is not active is ignored without an error.
void TSQLConnection::SetRollbackOnly(quint32 transactionID)
{
    if (Active* a = Find(transactionID))
        a->rollbackOnly = true;
}

bool TSQLConnection::RollbackOnly(quint32 transactionID) const
{
    for (const Active& a : FTransactions)
        if (a.id == transactionID)
            return a.rollbackOnly;
    return false;
}

// Names the transaction explicitly, because the most recently started one may be another.
void TSQLConnection::RunInTransaction(quint32 transactionID, const QString& sql)
{
    TSQLStatement st(this);
    st.SetParamCheck(false);
    st.SetTransaction(transactionID);
    st.Prepare(sql);
    st.Execute();
}

QString TSQLConnection::StartSavepoint(quint32 transactionID)
{
    if (!InTransaction(transactionID))
        throw EDatabaseError(QStringLiteral("Transaction %1 is not active").arg(transactionID));
    // The first savepoint is TIVENCO_SP1 and one nested in it TIVENCO_SP2. The depth goes up only
    // after the statement succeeds, so a failure leaves the numbering as it was.
    const QString name = QStringLiteral("TIVENCO_SP%1").arg(FSavepointDepth + 1);
    RunInTransaction(transactionID, QStringLiteral("SAVEPOINT ") + name);
    ++FSavepointDepth;
    return name;
}

// Scopes must end innermost first, since the depth is a plain counter and the next name is built
// from it. ONLY keeps Firebird from also releasing savepoints set after this one.
void TSQLConnection::ReleaseSavepoint(quint32 transactionID, const QString& name)
{
    --FSavepointDepth;
    RunInTransaction(transactionID, QStringLiteral("RELEASE SAVEPOINT ") + name + QStringLiteral(" ONLY"));
}

// Firebird keeps the savepoint itself after rolling back to it. The lowered depth makes the next
// StartSavepoint use the same name, which replaces the old one.
void TSQLConnection::RollbackToSavepoint(quint32 transactionID, const QString& name)
{
    --FSavepointDepth;
    RunInTransaction(transactionID, QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
}

// Also the trimming step of GiveStatement. A size of 0, or a negative one, empties the cache and
// turns it off.
void TSQLConnection::SetStatementCacheSize(int size)
{
    FCacheSize = qMax(0, size);
    while (int(FCache.size()) > FCacheSize) {
        // The index entry goes first: its key is read from the list node, and it holds an iterator
        // to the node that pop_back destroys.
        FCacheIndex.remove(FCache.back().text);
        FreeStatement(FCache.back().statement);
        FCache.pop_back();
    }
}

void TSQLConnection::PrepareForSchemaChange()
{
    FlushStatementCache();
    if (!FReadTra)
        return;
    // Cursors still reading in this transaction must be told before it ends.
    for (TSQLStatement* s : FStatements)
        s->TransactionEnding(FReadTra);
    fbc::Status st;
    try {
        FReadTra->commit(&st);
        ++FCounters.TransactionsCommitted;
    } catch (const FbException&) {
        FReadTra->release();
    }
    FReadTra = nullptr;
}

void TSQLConnection::FlushStatementCache()
{
    for (const Cached& c : FCache)
        FreeStatement(c.statement);
    FCache.clear();
    FCacheIndex.clear();
}

// In Firebird's interface a successful free also releases the handle; after a failed one the
// reference is still held and has to be released here. The rollback, commit and detach calls in
// this class follow the same pattern.
void TSQLConnection::FreeStatement(IStatement* statement)
{
    fbc::Status st;
    try {
        statement->free(&st);
    } catch (const FbException&) {
        statement->release();
    }
}

// The entry leaves the cache and the caller owns the handle, so two statement objects never share
// one.
IStatement* TSQLConnection::TakeStatement(const QByteArray& text)
{
    auto it = FCacheIndex.find(text);
    if (it == FCacheIndex.end())
        return nullptr;
    IStatement* statement = it.value()->statement;
    FCache.erase(it.value());
    FCacheIndex.erase(it);
    return statement;
}

// Takes ownership in every case. When two objects prepared the same text, the first handle given
// back is kept and the second is freed.
void TSQLConnection::GiveStatement(const QByteArray& text, IStatement* statement)
{
    if (!FAttachment || FCacheSize == 0 || FCacheIndex.contains(text)) {
        FreeStatement(statement);
        return;
    }
    FCache.push_front({ text, statement });
    FCacheIndex.insert(text, FCache.begin());
    // With the size at 256, a 257th entry pushes out the one at the back, the least recently used.
    SetStatementCacheSize(FCacheSize);
}

void TSQLConnection::StartTransaction(const TTransactionDesc& desc)
{
    CheckConnected();
    if (InTransaction(desc.TransactionID))
        throw EDatabaseError(QStringLiteral("Transaction %1 is already active").arg(desc.TransactionID));
    ITransaction* tra = nullptr;
    // LockTimeout has no effect here, as the snapshot is read-only and does not wait.
    if (desc.IsolationLevel == xilREPEATABLEREAD) {
        fbc::Status st;
        tra = fbc::Guard([&] { return FAttachment->startTransaction(&st, sizeof kSnapshotReadTpb, kSnapshotReadTpb); });
        ++FCounters.TransactionsStarted;
    } else if (desc.LockTimeout > 0) {
        // The 1 is the length of the timeout value, which therefore has to fit in one byte: 300
        // seconds become 255.
        const unsigned char tpb[] = { isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
            isc_tpb_wait, isc_tpb_lock_timeout, 1, static_cast<unsigned char>(qMin(desc.LockTimeout, 255)) };
        fbc::Status st;
        tra = fbc::Guard([&] { return FAttachment->startTransaction(&st, sizeof tpb, tpb); });
        ++FCounters.TransactionsStarted;
    } else {
        tra = StartImplicit();
    }
    // Reached only when the start succeeded, so a failure leaves the list untouched. Being last
    // makes this the current transaction.
    FTransactions.push_back({ desc.TransactionID, tra, false });
}

void TSQLConnection::Commit(const TTransactionDesc& desc)
{
    EndTransaction(desc.TransactionID, true);
}

void TSQLConnection::Rollback(const TTransactionDesc& desc)
{
    EndTransaction(desc.TransactionID, false);
}

void TSQLConnection::EndTransaction(quint32 id, bool commit)
{
    CheckConnected();
    auto it = std::find_if(FTransactions.begin(), FTransactions.end(), [id](const Active& a) { return a.id == id; });
    if (it == FTransactions.end())
        throw EDatabaseError(QStringLiteral("Transaction %1 is not active").arg(id));
    ITransaction* tra = it->tra;
    // For a commit of a doomed transaction the flag turns the call into a rollback, the entry is
    // removed, and EAbort is raised last, when the tag is already free again.
    const bool doomed = commit && it->rollbackOnly;
    if (doomed)
        commit = false;
    // Cursors reading in the transaction end with it.
    for (TSQLStatement* s : FStatements)
        s->TransactionEnding(tra);
    fbc::Status st;
    if (commit) {
        // A failed commit (a deferred constraint, a lost server) leaves the transaction active,
        // so the caller can still roll it back.
        fbc::Guard([&] { tra->commit(&st); });
        ++FCounters.TransactionsCommitted;
    } else {
        // Unlike a failed commit, a failed rollback is final: the handle is released and the tag
        // forgotten before the error is raised.
        try {
            tra->rollback(&st);
        } catch (const FbException& e) {
            tra->release();
            FTransactions.erase(it);
            fbc::Raise(e);
        }
    }
    FTransactions.erase(it);
    // Savepoints end with their transaction, so numbering starts at 1 again once none is active.
    if (FTransactions.empty())
        FSavepointDepth = 0;
    if (doomed)
        throw EAbort();
}

qint64 TSQLConnection::ExecuteDirect(const QString& sql)
{
    TSQLStatement st(this);
    st.SetParamCheck(false);
    st.Prepare(sql);
    st.Execute();
    st.CloseCursor();
    return st.RowsAffected();
}

qint64 TSQLConnection::GenId(const QString& generator, qint64 increment)
{
    // GEN_ID takes the generator as a name, not as a parameter, so it must go into the SQL text;
    // this pattern is what keeps anything but a plain identifier out. Quoted names are refused.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!name.match(generator).hasMatch())
        throw EDatabaseError(QStringLiteral("Invalid generator name: %1").arg(generator));
    TSQLStatement st(this);
    // RDB$DATABASE holds exactly one row, so the generator moves once per call. Generators stand
    // outside transaction control: a rollback does not give the value back, so gaps are normal.
    st.Prepare(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(generator).arg(increment));
    st.Execute();
    st.Next();
    qint64 value = st.Value(0).toLongLong();
    st.CloseCursor();
    return value;
}

void TSQLConnection::CreateDatabase(const QString& database, const QString& user, const QString& password)
{
    fbc::Status st;
    fbc::Guard([&] {
        Dpb dpb(st);
        FillDpb(st, dpb.xpb, database, user, password, QString());
        dpb.xpb->insertInt(&st, isc_dpb_page_size, 8192);
        dpb.xpb->insertString(&st, isc_dpb_set_db_charset, "UTF8");
        dpb.xpb->insertInt(&st, isc_dpb_set_db_sql_dialect, 3);
        IAttachment* att = fbc::Provider()->createDatabase(
            &st, fbc::Bytes(database).constData(), dpb.xpb->getBufferLength(&st), dpb.xpb->getBuffer(&st));
        // Creating also attaches, and this attachment is dropped at once; a caller who wants to
        // use the database opens it separately.
        att->detach(&st);
    });
    RegularFilesCloseOnExec();
}

void TSQLConnection::DropDatabase(const QString& database, const QString& user, const QString& password)
{
    fbc::Status st;
    fbc::Guard([&] {
        Dpb dpb(st);
        FillDpb(st, dpb.xpb, database, user, password, QString());
        // Firebird drops a database through an attachment to it, so the login must succeed first.
        IAttachment* att = fbc::Provider()->attachDatabase(
            &st, fbc::Bytes(database).constData(), dpb.xpb->getBufferLength(&st), dpb.xpb->getBuffer(&st));
        try {
            att->dropDatabase(&st);
        } catch (...) {
            // A failed drop leaves the attachment open, so it is detached here. The second status
            // keeps a failure of that detach away from the first error, which is the one rethrown.
            fbc::Status st2;
            try {
                att->detach(&st2);
            } catch (const FbException&) {
                att->release();
            }
            throw;
        }
    });
}

// The list does not own the statements; it only lets the connection reach them.
void TSQLConnection::Register(TSQLStatement* s)
{
    FStatements.push_back(s);
}

// Must run before a statement is destroyed, or the loops over FStatements would call into freed
// memory. A pointer that is not listed changes nothing.
void TSQLConnection::Unregister(TSQLStatement* s)
{
    FStatements.erase(std::remove(FStatements.begin(), FStatements.end(), s), FStatements.end());
}
