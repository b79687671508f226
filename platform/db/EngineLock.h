#pragma once
// Where the embedded engine keeps its shared memory, and a first contact with it that cannot hang.
//
// By default the engine keeps its lock tables and its user-mapping memory in one folder for the
// whole machine, guarded by process-shared mutexes that are not robust: a process killed while it
// holds one (a crash, an out-of-memory kill) leaves it locked, and while any other process keeps
// that memory mapped every later attachment on the machine waits for good. A shop's database gets
// a folder of its own instead, beside its file and the same for every process that opens it, so no
// other program, server or shop shares that memory.
//
// The engine reads its lock folder once, at its first use in the process: the folder must be
// chosen before anything opens or creates a database.

#include "platform/sys/Exceptions.h"

#include <QString>
#include <functional>

// A first contact cannot end: a lock of the engine's shared memory is held by a process that died.
class EEngineHung : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// The lock folder of a database file: "<its folder>/.<its name>-firebird".
QString EngineLockFolderOf(const QString& database);

// Makes the engine of this process keep its lock files in the lock folder of the local database
// (nothing for a database a server holds, or when the engine has already started here: it would
// not read it again). Throws Exception with the operator's message when the folder cannot be
// made or written, or when its disk has no room for the engine's files.
void UseEngineLockFolderOf(const QString& database);

// The room the engine's files take in the lock folder: its lock table, monitor and user-mapping
// memory (1 MB each by the engine's defaults) and its trace memory, all allocated whole, one growth
// of the lock table, and a margin.
constexpr qint64 kEngineLockFolderBytes = 5 * 1024 * 1024;

// The step the engine's lock table grows by (its initial size, by the engine's defaults).
constexpr qint64 kEngineLockTableGrowth = 1024 * 1024;

// The engine maps its files in the lock folder and makes them sparse: a page it touches later with
// no block behind it on a disk that filled meanwhile ends the process with a bus error, in no write
// that could fail. This gives every file of the folder this process's engine started with all its
// blocks, and the lock table the blocks of its next growth past its end; called after the first
// attachment (which makes the files) and before each sale, it leaves the engine nothing to take
// from the disk while a sale is written. 0, or ENOSPC (EDQUOT) when the disk has no room for them; a
// file system that cannot allocate ahead is left as it is. Nothing for the machine's default folder.
int BackEngineLockFiles();

// The operator's message for a disk with no room for the lock folder of a local database.
QString EngineLockFilesFullMessage(const QString& database);

// Whether the engine has been used in this process (its lock folder is then fixed).
bool EngineStarted();

// Runs fn, a first contact with the engine (an attachment, a creation), for as long as it takes: a
// slow machine is no stuck engine. While it runs, the threads of this process are looked at every
// second; one waiting on a lock of the engine's shared memory in the database's lock folder whose
// holder has died (the lock is then never let go) ends the wait: the contact is left behind and
// EEngineHung is thrown with the operator's message naming the lock folder. A process that received
// it must end without closing the engine (std::_Exit), which would wait on the same lock. While a
// live process holds that lock, aguardando (when given) is told which program is waited for, once
// per program.
void RunEngineContact(const QString& database, const std::function<void()>& fn,
    const std::function<void(const QString&)>& aguardando = {});
