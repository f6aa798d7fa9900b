/*
 * Stores delivery entries, sent bodies, settings and a queue of changes for the shop in one SQLite
 * database. Open must come first: it connects, turns on the write-ahead log, migrates the schema
 * and takes in old monthly files. The public reads and writes then run their work through Guarded,
 * which turns a SqliteError into a JournalFault and drops the connection when the file is damaged.
 * Append and Complete write an entry's change and its queue row in one transaction, and ShopOutbox
 * later joins the queue to the entries as they stand. The private helpers use database_ directly
 * and count on their caller for the transaction and the error handling.
 */
#include "journal/local_journal_store.h"

#include "journal/journal_reader.h"
#include "journal/sqlite_database.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <utility>

namespace {

// Another program's write is a moment; one that holds the journal past
// this is stuck, and the transfer goes on without waiting for it.
constexpr int BusyWaitMs = 2000;

// The newest schema this code understands. A schema change raises it and adds one script to
// Migrations; StoredVersion refuses a journal with a higher number.
constexpr int64_t SchemaVersion = 2;

// Entries held in memory at once during an import: a file of 25,000 goes in as 10,000, 10,000 and
// 5,000.
constexpr qsizetype ImportBatch = 10000;

// Each migration takes the journal from the version before it to its own.
constexpr const char* Migrations[] = {
    // 1: the entries, the bodies as sent, and the journal's own settings.
    "CREATE TABLE entries ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " time_ms INTEGER NOT NULL,"     // UTC, since the epoch
    " time_offset INTEGER NOT NULL," // seconds east of UTC where it was written
    " program TEXT NOT NULL,"
    " host TEXT NOT NULL, port INTEGER NOT NULL, serial BLOB NOT NULL,"
    " source TEXT NOT NULL,"
    " card BLOB NOT NULL,"
    " bytes INTEGER NOT NULL,"
    " sha256 TEXT NOT NULL,"
    " modified_ms INTEGER, modified_offset INTEGER,"
    " outcome TEXT NOT NULL,"
    " detail TEXT NOT NULL);"
    "CREATE INDEX entries_by_card ON entries(card, seq);"
    "CREATE INDEX entries_by_source ON entries(source, seq);"
    "CREATE INDEX entries_by_time ON entries(time_ms);"
    // A body sent again only marks its use: its bytes, apart, are not written again.
    "CREATE TABLE bodies ("
    " sha256 TEXT PRIMARY KEY,"
    " size INTEGER NOT NULL,"
    " used_ms INTEGER NOT NULL," // the last time it was sent
    " used_seq INTEGER NOT NULL);"
    "CREATE TABLE body_contents (sha256 TEXT PRIMARY KEY, body BLOB NOT NULL);"
    "CREATE INDEX bodies_by_age ON bodies(used_ms);"
    "CREATE INDEX bodies_by_use ON bodies(used_seq);"
    "CREATE TABLE settings (name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE imported_files (name TEXT PRIMARY KEY);",
    // 2: the PC each entry was made on, and what waits to go to the shop's database.
    "ALTER TABLE entries ADD COLUMN pc TEXT NOT NULL DEFAULT '';"
    "CREATE TABLE shop_outbox ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " seq INTEGER NOT NULL,"
    " completes INTEGER NOT NULL);"
    "CREATE TABLE origin (id TEXT NOT NULL);"
    "INSERT INTO origin VALUES (lower(hex(randomblob(16))));",
};
// Migrate runs Migrations[v] to get from version v to v + 1, so with fewer scripts than versions
// it would read past the end of the array.
static_assert(std::size(Migrations) == SchemaVersion);

// The order is a contract with EntryOf, which reads these sixteen columns by position, 0 to 15. A
// new column goes at the end, and it also shifts the body that ShopOutbox reads after them.
constexpr const char* EntryColumns =
    "seq, time_ms, time_offset, program, host, port, serial, source, card, bytes, sha256, "
    "modified_ms, modified_offset, outcome, detail, pc";

// What stands on a card: every entry but those that leave the card as it was.
constexpr const char* CardOutcomes = "('attempt', 'sent', 'proven', 'failed', 'card-file-deleted')";

// EntryColumns, each of the table `table`.
QByteArray EntryColumnsOf(const char* table) {
    // The caller passes the dot along with the table's name: "e." gives "e.seq, e.time_ms, ..."
    // and so on.
    QByteArray columns;
    for (const QByteArray& column : QByteArray(EntryColumns).split(','))
        columns += (columns.isEmpty() ? "" : ", ") + QByteArray(table) + column.trimmed();
    return columns;
}

// 86,400,000, which still fits the int it is computed in; a product with a number of days may not.
constexpr int64_t DayMs = 24 * 60 * 60 * 1000;

// Gives back the wall clock of the place of writing, whatever zone this PC is in now: 0 ms with an
// offset of 7200 reads as 02:00 on 1 January 1970.
QDateTime TimeOf(int64_t msecs, int offset) {
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, offset);
}

// The entry in the row's columns from `first` on, as EntryColumns names them.
JournalEntry EntryOf(const SqliteStatement& row, int first = 0) {
    // `first` lets a query put columns of its own ahead of the entry's, as ShopOutbox does with
    // two.
    JournalEntry entry;
    entry.sequence = row.Integer(first + 0);
    entry.time = TimeOf(row.Integer(first + 1), int(row.Integer(first + 2)));
    entry.program = row.Text(first + 3);
    entry.controller = {.host = row.Text(first + 4),
                        .port = int32_t(row.Integer(first + 5)),
                        .serial = row.Blob(first + 6)};
    entry.source = row.Text(first + 7);
    entry.cardName = row.Blob(first + 8);
    entry.bytes = row.Integer(first + 9);
    entry.sha256 = row.Text(first + 10).toLatin1();
    // Append writes the time and its offset together or leaves both null, so testing one is
    // enough. Without them sourceModified stays an invalid QDateTime, which Append in turn stores
    // as null.
    if (!row.IsNull(first + 11))
        entry.sourceModified = TimeOf(row.Integer(first + 11), int(row.Integer(first + 12)));
    // An outcome of a newer Katrel reads as an attempt: it may have left a card file.
    entry.outcome = OutcomeNamed(row.Text(first + 13)).value_or(JournalOutcome::Attempt);
    entry.detail = row.Text(first + 14);
    entry.pc = row.Text(first + 15);
    return entry;
}

// keptAs starts out empty; SetAside fills it in once a damaged journal has been moved.
JournalFault FaultAt(JournalFaultKind kind, const QString& path, QString reason = {}) {
    return {.kind = kind,
            .path = QDir::toNativeSeparators(path),
            .reason = std::move(reason),
            .keptAs = {}};
}

// A commit made while it lives waits for the disk.
class WrittenThrough {
  public:
    // For the lesser durability the pointer stays null, and neither the constructor nor the
    // destructor touches the database. SQLite refuses to change this level inside a transaction,
    // so the object has to be made before the transaction begins.
    WrittenThrough(SqliteDatabase& database, Durability durability)
        : database_(durability == Durability::OutlivesPowerCut ? &database : nullptr) {
        if (database_)
            database_->Execute("PRAGMA synchronous=FULL");
    }
    // Declared ahead of the transaction, it is destroyed after it, so the level drops back once
    // the commit is through. An exception leaving a destructor would end the program, hence the
    // catch.
    ~WrittenThrough() {
        try {
            if (database_)
                database_->Execute("PRAGMA synchronous=NORMAL");
        } catch (const SqliteError&) {
            // Setting it needs no lock and touches no file.
        }
    }
    // A copy would set the level back to NORMAL while the first object still counts on FULL.
    WrittenThrough(const WrittenThrough&) = delete;
    WrittenThrough& operator=(const WrittenThrough&) = delete;

  private:
    // Borrowed, not owned; null when there is nothing to set back.
    SqliteDatabase* database_;
};

// Whether something other than a file (a pipe, a folder) stands at `path`.
bool NotAFile(const QString& path) {
    // A path where nothing stands is no obstacle: SQLite makes the file there.
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
}

} // namespace

// Touches no disk: the store stays closed, and IsOpen false, until Open.
LocalJournalStore::LocalJournalStore(QString folder) : folder_(std::move(folder)) {}

// Defined here because the header merely declares SqliteDatabase, and unique_ptr needs the whole
// type to delete it.
LocalJournalStore::~LocalJournalStore() = default;

QString LocalJournalStore::Path() const {
    return QDir(folder_).filePath(QStringLiteral("journal.db"));
}

// Sorts SQLite's codes into the kinds a caller can act on. The kind has consequences here too:
// Damaged makes Guarded drop the connection and Open move the file aside, so a code added to that
// case does both.
JournalFault LocalJournalStore::FaultOf(const SqliteError& error) const {
    JournalFault fault = FaultAt(JournalFaultKind::Unwritable, Path(), error.Reason());
    switch (error.code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        fault.kind = JournalFaultKind::Locked;
        break;
    case SQLITE_FULL:
        fault.kind = JournalFaultKind::Full;
        break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        fault.kind = JournalFaultKind::Damaged;
        break;
    default:
#ifdef ENOSPC
        // A full disk can also surface as a general I/O error, and then the system's own error
        // number is what tells it apart.
        if (error.systemError == ENOSPC) {
            fault.kind = JournalFaultKind::Full;
            break;
        }
#endif
        fault.kind = JournalFaultKind::Unwritable;
    }
    return fault;
}

// Runs `work` on the open database and hands back its result. The return type is deduced, so this
// definition has to stand above the methods that call it. After damage the connection is gone, and
// later calls end at the first check until Open is called again.
template <class Work> auto LocalJournalStore::Guarded(Work&& work) {
    // Not opened, or dropped after damage: there is no system reason to give, so the fault carries
    // just the path.
    if (!database_)
        throw FaultAt(JournalFaultKind::Unwritable, Path());
    try {
        return work(*database_);
    } catch (const SqliteError& error) {
        JournalFault fault = FaultOf(error);
        if (fault.kind == JournalFaultKind::Damaged)
            database_.reset(); // the next Open sets it aside
        throw fault;
    }
}

std::optional<JournalFault> LocalJournalStore::Open() {
    // Closes the connection of an earlier Open, so a store can be opened again, with the import
    // count starting from zero.
    database_.reset();
    imported_ = 0;
    if (!QDir().mkpath(folder_))
        return FaultAt(JournalFaultKind::Unwritable, folder_);
    // SQLite derives the names of its log and shared-memory files from the database's, as in
    // journal.db-wal, so these are checked as well before it opens them.
    for (const QString& part :
         {Path(), Path() + QStringLiteral("-wal"), Path() + QStringLiteral("-shm")})
        if (NotAFile(part))
            return FaultAt(JournalFaultKind::NotAFile, part);
    try {
        OpenDatabase();
        return std::nullopt;
    } catch (const SqliteError& error) {
        // The fault is worked out first, then the connection is closed: Windows does not let an
        // open file be renamed, and SetAside is about to rename this one.
        JournalFault fault = FaultOf(error);
        database_.reset();
        if (fault.kind != JournalFaultKind::Damaged)
            return fault;
        // A fault is returned even when a new journal was begun in place of the damaged one. The
        // store is then open and usable, so the caller must ask IsOpen as well as look at the
        // fault; keptAs tells where the old file went.
        SetAside(fault);
        return fault;
    } catch (const JournalFault& fault) {
        // Arrives here ready-made, for example from StoredVersion when the journal is of a newer
        // schema. That file is left where it is.
        database_.reset();
        return fault;
    }
}

void LocalJournalStore::OpenDatabase() {
    database_ = std::make_unique<SqliteDatabase>(Path());
    // Lets SQLite itself wait on ordinary locks; the loop below is for the one case it answers
    // without waiting.
    database_->SetBusyTimeout(BusyWaitMs);
    // A damaged file fails here, at its first page. Programs starting at
    // once on a new journal race to turn on its write-ahead log, and SQLite
    // answers the losers at once, without waiting: they ask again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyWaitMs);
    for (;;) {
        try {
            database_->Execute("PRAGMA journal_mode=WAL");
            break;
        } catch (const SqliteError& error) {
            // A code other than busy, such as a damaged file's, goes straight to Open, which
            // decides whether to set the file aside.
            if (error.code != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
                throw;
            QThread::msleep(5);
        }
    }
    // A commit outlives the program at once; one asked to outlive a power
    // cut waits for the disk (WrittenThrough).
    database_->Execute("PRAGMA synchronous=NORMAL");
    // The order matters: the import writes to imported_files and to the pc column, which exist
    // once the migrations have run.
    Migrate();
    ImportMonthlyFiles();
}

int64_t LocalJournalStore::StoredVersion() {
    // Asks the catalogue first, since preparing a query on a table that does not exist is an
    // error, and a new journal has no schema_version yet.
    SqliteStatement known = database_->Prepare(
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'");
    if (!known.Step() || known.Integer(0) == 0)
        return 0;
    SqliteStatement read = database_->Prepare("SELECT max(version) FROM schema_version");
    // max() over an empty table still returns a row, holding null; that too counts as version 0.
    const int64_t version = read.Step() && !read.IsNull(0) ? read.Integer(0) : 0;
    // Thrown before this program has changed a table, with both numbers as the reason, as in "3 >
    // 2".
    if (version > SchemaVersion)
        throw FaultAt(JournalFaultKind::Newer, Path(),
                      QStringLiteral("%1 > %2").arg(version).arg(SchemaVersion));
    return version;
}

void LocalJournalStore::Migrate() {
    // A journal of this version is only read: one another program holds
    // for writing still answers the card-name rule.
    if (StoredVersion() == SchemaVersion)
        return;
    SqliteTransaction transaction(*database_);
    // The first reading was taken outside the transaction, so it can't be trusted to choose the
    // scripts.
    const int64_t version = StoredVersion(); // another program may have migrated it meanwhile
    if (version == SchemaVersion)
        return;
    database_->Execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    // A new journal runs both scripts; one at version 1 runs Migrations[1] alone. The tables and
    // the new version number are committed together, so a journal never claims a version whose
    // tables it lacks.
    for (int64_t next = version; next < SchemaVersion; ++next)
        database_->Execute(Migrations[next]);
    // Clears the old number so that the table holds a single row.
    database_->Execute("DELETE FROM schema_version");
    database_->Prepare("INSERT INTO schema_version VALUES (?)").Bind(1, SchemaVersion).Run();
    transaction.Commit();
}

// Moves the damaged file to a name stamped with the local time and starts an empty journal at the
// old path. The connection must be closed by now. `fault` goes back to Open's caller, updated with
// what happened here.
void LocalJournalStore::SetAside(JournalFault& fault) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString aside = QStringLiteral("%1.damaged-%2").arg(Path(), stamp);
    // QFile::rename does not overwrite, so it also fails if that name is taken. The store then
    // stays closed and the damaged file stays in place.
    if (!QFile::rename(Path(), aside)) {
        fault.kind = JournalFaultKind::Unwritable;
        return;
    }
    // Its write-ahead log belongs to it, not to the new journal.
    for (const char* part : {"-wal", "-shm"}) {
        // The suffix goes after the new name, so the moved files still match as one database:
        // SQLite looks for the log under the database's name plus "-wal".
        const QString name = Path() + QLatin1String(part);
        if (QFile::exists(name))
            QFile::rename(name, aside + QLatin1String(part));
    }
    // Set before the new journal is tried, so the caller learns where the old one is even if the
    // new one cannot be made.
    fault.keptAs = QDir::toNativeSeparators(aside);
    try {
        OpenDatabase();
    } catch (const SqliteError& error) {
        database_.reset();
        // The new failure's kind and reason replace the damage's, since they say why the store is
        // closed; keptAs stays.
        const JournalFault again = FaultOf(error);
        fault.kind = again.kind;
        fault.reason = again.reason;
    }
}

void LocalJournalStore::ImportMonthlyFiles() {
    const QDir folder(folder_);
    // The month in the name orders the files as they were written.
    const QStringList names =
        folder.entryList({QStringLiteral("journal-*.jsonl")}, QDir::Files, QDir::Name);
    // Leaves before the transaction, so an ordinary start with no old files writes nothing here.
    if (names.isEmpty())
        return;
    // One transaction spans the files, so entries and their marks arrive together. If the program
    // ends before the commit, neither is there and the next start begins again; if it ends after,
    // the marks keep the files from being taken in twice.
    SqliteTransaction transaction(*database_);
    SqliteStatement known = database_->Prepare("SELECT 1 FROM imported_files WHERE name = ?");
    SqliteStatement mark = database_->Prepare("INSERT INTO imported_files VALUES (?)");
    QStringList taken;
    for (const QString& name : names) {
        known.Reset();
        // Marked by an earlier import but still under its old name, as when the rename did not
        // succeed.
        if (known.Bind(1, name).Step())
            continue;
        // Taken in a batch at a time: a month of a busy shop is no small list.
        QList<EntryToStore> batch;
        const JournalReading reading =
            ReadMonthlyFile(folder.filePath(name), [&](const JournalEntry& entry) {
                batch.append({entry, {}});
                if (batch.size() == ImportBatch) {
                    Append(batch);
                    batch.clear();
                }
            });
        if (!reading.unreadable.isEmpty())
            continue; // not opened: nothing taken, tried again at the next start
        // The remainder, fewer than ImportBatch entries; an empty list inserts nothing.
        Append(batch);
        imported_ += reading.entries;
        mark.Reset();
        mark.Bind(1, name).Run();
        taken.append(name);
    }
    // Must come before the renames. A file renamed first would no longer match the pattern above,
    // and if the commit then failed its entries would be in neither place.
    transaction.Commit();
    // Kept aside, no longer where the journal's first form looked for them.
    for (const QString& name : taken)
        QFile::rename(folder.filePath(name), folder.filePath(name + QStringLiteral(".imported")));
}

QList<int64_t> LocalJournalStore::Append(const QList<EntryToStore>& entries, Durability durability,
                                         ShopQueue queue) {
    return Guarded([&](SqliteDatabase& database) {
        // Stands before the transaction on purpose, so that it outlives the commit below.
        const WrittenThrough through(database, durability);
        // SQLite turns autocommit off between BEGIN and COMMIT and does not nest BEGIN. Inside a
        // caller's transaction, as during the import, this call therefore begins none and leaves
        // the commit to the caller.
        const bool inTransaction = !sqlite3_get_autocommit(database.Handle());
        std::optional<SqliteTransaction> transaction;
        if (!inTransaction)
            transaction.emplace(database);
        SqliteStatement insert = database.Prepare(
            "INSERT INTO entries (time_ms, time_offset, program, host, port, serial, source, "
            "card, bytes, sha256, modified_ms, modified_offset, outcome, detail, pc) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        QList<int64_t> numbers;
        for (const auto& [entry, body] : entries) {
            insert.Reset();
            insert.Bind(1, entry.time.toMSecsSinceEpoch())
                .Bind(2, entry.time.offsetFromUtc())
                .Bind(3, entry.program)
                .Bind(4, entry.controller.host)
                .Bind(5, entry.controller.port)
                .BindBlob(6, entry.controller.serial)
                .Bind(7, entry.source)
                .BindBlob(8, entry.cardName)
                .Bind(9, entry.bytes)
                .Bind(10, QString::fromLatin1(entry.sha256))
                .Bind(13, OutcomeName(entry.outcome))
                .Bind(14, entry.detail)
                .Bind(15, entry.pc);
            if (entry.sourceModified.isValid()) {
                insert.Bind(11, entry.sourceModified.toMSecsSinceEpoch());
                insert.Bind(12, entry.sourceModified.offsetFromUtc());
            } else {
                // Both branches bind: SQLite's reset keeps the values of a statement, so the entry
                // before could otherwise lend this one its time.
                insert.BindNull(11).BindNull(12);
            }
            insert.Run();
            // Read before StoreBody and QueueForShop, whose inserts into other tables change the
            // last inserted row.
            numbers.append(database.LastInsertedRow());
            // An empty body can mean none was given or that the file was empty. Zero bytes
            // together with a hash mean the latter, and that body is stored too.
            if (!body.isEmpty() || (entry.bytes == 0 && !entry.sha256.isEmpty()))
                StoreBody(entry.sha256, body, entry.time.toMSecsSinceEpoch(), numbers.last());
            if (queue == ShopQueue::Queue)
                QueueForShop(numbers.last(), false);
        }
        // Without a transaction of its own, the numbers returned hold only once the caller has
        // committed.
        if (transaction)
            transaction->Commit();
        return numbers;
    });
}

void LocalJournalStore::StoreBody(const QByteArray& sha256, const QByteArray& body, int64_t usedMs,
                                  int64_t usedSeq) {
    // Runs inside Append's transaction, so the body, the running total and the entry stand or fall
    // together.
    SqliteDatabase& database = *database_;
    const QString key = QString::fromLatin1(sha256);
    SqliteStatement used =
        database.Prepare("UPDATE bodies SET used_ms = ?, used_seq = ? WHERE sha256 = ?");
    used.Bind(1, usedMs).Bind(2, usedSeq).Bind(3, key).Run();
    // Reports on the UPDATE just run: zero rows means this hash is new. No other write may come
    // between the two.
    if (sqlite3_changes(database.Handle()) > 0)
        return; // kept already: cut lists are sent again and again
    database.Prepare("INSERT INTO bodies (sha256, size, used_ms, used_seq) VALUES (?, ?, ?, ?)")
        .Bind(1, key)
        .Bind(2, int64_t(body.size()))
        .Bind(3, usedMs)
        .Bind(4, usedSeq)
        .Run();
    database.Prepare("INSERT INTO body_contents (sha256, body) VALUES (?, ?)")
        .Bind(1, key)
        .BindBlob(2, body)
        .Run();
    // A running total spares summing the whole table for each new body. A body already kept
    // returned above and is not counted twice.
    SetSetting("bodies_bytes", Setting("bodies_bytes", 0) + body.size());
    const BodyKeeping keeping{.days = int(Setting("body_days", BodyKeeping{}.days)),
                              .bytes = Setting("body_bytes", BodyKeeping{}.bytes)};
    // The body just stored is not exempt: it goes at once if its entry's time is older than the
    // days allowed, or if it alone is larger than the byte limit.
    DropOldBodies(keeping, QDateTime::currentMSecsSinceEpoch());
}

// Applies two limits in turn: first age, by the time of last use, then total size, by the number
// of the entry that last used the body. The caller supplies the transaction, so both tables and
// the total change together.
void LocalJournalStore::DropOldBodies(const BodyKeeping& keeping, int64_t now) {
    SqliteDatabase& database = *database_;
    // Widened before multiplying: 30 days are 2,592,000,000 ms, more than a 32-bit int holds. A
    // body last used exactly at this moment is kept.
    const int64_t lastKept = now - int64_t(keeping.days) * DayMs;
    // Contents go first, because the subquery finds them through the rows in bodies that the next
    // statement deletes.
    database
        .Prepare("DELETE FROM body_contents WHERE sha256 IN "
                 "(SELECT sha256 FROM bodies WHERE used_ms < ?)")
        .Bind(1, lastKept)
        .Run();
    database.Prepare("DELETE FROM bodies WHERE used_ms < ?").Bind(1, lastKept).Run();
    int64_t total = Setting("bodies_bytes", 0);
    // Still speaks of the DELETE on bodies, as the SELECT inside Setting does not alter the count.
    // The sizes of the deleted rows are unknown, so the total is summed afresh.
    if (sqlite3_changes(database.Handle()) > 0) {
        SqliteStatement sum = database.Prepare("SELECT coalesce(sum(size), 0) FROM bodies");
        total = sum.Step() ? sum.Integer(0) : 0;
    }
    // The least recently sent go first.
    SqliteStatement oldest =
        database.Prepare("SELECT sha256, size FROM bodies ORDER BY used_seq LIMIT 64");
    SqliteStatement drop = database.Prepare("DELETE FROM bodies WHERE sha256 = ?");
    SqliteStatement dropContent = database.Prepare("DELETE FROM body_contents WHERE sha256 = ?");
    // With a limit of 100 and bodies of 60, 50 and 40, oldest first, the total of 150 falls to 90
    // after the first, and the other two stay.
    while (total > keeping.bytes) {
        // Runs the query again from the start, and since the previous batch is deleted by then, it
        // yields the next 64. The rows are gathered before the deletes, so the table is not
        // changed under a query still reading it.
        oldest.Reset();
        QList<std::pair<QString, int64_t>> batch;
        while (oldest.Step())
            batch.append({oldest.Text(0), oldest.Integer(1)});
        // No bodies are left although the total says otherwise; without this the loop would never
        // end.
        if (batch.isEmpty()) {
            total = 0;
            break;
        }
        for (const auto& [key, size] : batch) {
            // Checked before each body, so that the rest of a batch is kept once the total fits.
            if (total <= keeping.bytes)
                break;
            drop.Reset();
            drop.Bind(1, key).Run();
            dropContent.Reset();
            dropContent.Bind(1, key).Run();
            total -= size;
        }
    }
    // Saved even when nothing was dropped.
    SetSetting("bodies_bytes", total);
}

// The fallback is for a name never set; a stored zero is returned as zero.
int64_t LocalJournalStore::Setting(const char* key, int64_t fallback) {
    SqliteStatement read = database_->Prepare("SELECT value FROM settings WHERE name = ?");
    read.Bind(1, QString::fromLatin1(key));
    return read.Step() ? read.Integer(0) : fallback;
}

// Inserts the name the first time and overwrites its value after that, relying on name being the
// primary key.
void LocalJournalStore::SetSetting(const char* key, int64_t value) {
    database_
        ->Prepare("INSERT INTO settings VALUES (?, ?) "
                  "ON CONFLICT(name) DO UPDATE SET value = excluded.value")
        .Bind(1, QString::fromLatin1(key))
        .Bind(2, value)
        .Run();
}

// Changes the entry's row in place, so its number, time and position in the history stay as they
// were. It begins its own transaction and so must not be called inside another.
void LocalJournalStore::Complete(int64_t sequence, JournalOutcome outcome, const QString& detail,
                                 Durability durability, ShopQueue queue) {
    Guarded([&](SqliteDatabase& database) {
        const WrittenThrough through(database, durability);
        SqliteTransaction transaction(database);
        database.Prepare("UPDATE entries SET outcome = ?, detail = ? WHERE seq = ?")
            .Bind(1, OutcomeName(outcome))
            .Bind(2, detail)
            .Bind(3, sequence)
            .Run();
        // In the same transaction as the outcome, so the shop is not told of an outcome the
        // journal failed to keep, nor left without one it kept.
        if (queue == ShopQueue::Queue)
            QueueForShop(sequence, true);
        transaction.Commit();
    });
}

// Stores the entry's number, not a copy. If entry 7 is appended and completed before the shop is
// reached, both waiting changes read back with the final outcome.
void LocalJournalStore::QueueForShop(int64_t sequence, bool completes) {
    database_->Prepare("INSERT INTO shop_outbox (seq, completes) VALUES (?, ?)")
        .Bind(1, sequence)
        .Bind(2, int64_t(completes))
        .Run();
}

// The row was written by migration 2: 16 random bytes as 32 hex digits. A journal begun anew after
// damage gets another one, which keeps its entries apart from the old ones although its numbers
// start over.
QString LocalJournalStore::Origin() {
    return Guarded([&](SqliteDatabase& database) {
        SqliteStatement read = database.Prepare("SELECT id FROM origin");
        return read.Step() ? read.Text(0) : QString();
    });
}

QList<ShopOutboxItem> LocalJournalStore::ShopOutbox(int limit) {
    return Guarded([&](SqliteDatabase& database) {
        // Column 0 is the queue's id, 1 the completes flag, 2 to 17 the entry and 18 the body. The
        // left join keeps a change whose body was dropped or never stored, and a completion gets
        // null there by the join's condition.
        const QByteArray sql =
            QByteArrayLiteral("SELECT o.id, o.completes, ") + EntryColumnsOf("e.") +
            ", c.body FROM shop_outbox o JOIN entries e ON e.seq = o.seq"
            " LEFT JOIN body_contents c ON c.sha256 = e.sha256 AND o.completes = 0"
            " ORDER BY o.id LIMIT ?";
        SqliteStatement read = database.Prepare(sql.constData());
        read.Bind(1, int64_t(limit));
        QList<ShopOutboxItem> items;
        while (read.Step()) {
            ShopOutboxItem item;
            item.id = read.Integer(0);
            item.completes = read.Integer(1) != 0;
            item.entry = EntryOf(read, 2);
            if (!read.IsNull(18))
                item.body = read.Blob(18);
            items.append(std::move(item));
        }
        return items;
    });
}

void LocalJournalStore::ShopTook(int64_t id) {
    Guarded([&](SqliteDatabase& database) {
        // Deletes by range, so the caller must have delivered everything up to `id`. If 5 to 7
        // were read and 8 was queued meanwhile, ShopTook(7) leaves 8 waiting. AUTOINCREMENT does
        // not reuse ids even when the queue has run empty, so a late call cannot hit a newer
        // change.
        database.Prepare("DELETE FROM shop_outbox WHERE id <= ?").Bind(1, id).Run();
    });
}

std::optional<JournalEntry> LocalJournalStore::Standing(const JournalController& controller,
                                                        const Bytes& cardName) {
    return Guarded([&](SqliteDatabase& database) -> std::optional<JournalEntry> {
        // SQL narrows by card name and outcome; whether two controllers are the same is left to
        // SameAs, row by row.
        const QByteArray sql = QByteArrayLiteral("SELECT ") + EntryColumns +
                               " FROM entries WHERE card = ? AND outcome IN " + CardOutcomes +
                               " ORDER BY seq DESC";
        SqliteStatement read = database.Prepare(sql.constData());
        read.BindBlob(1, cardName);
        // The newest entry of this card name on this controller has the last word.
        while (read.Step()) {
            JournalEntry entry = EntryOf(read);
            if (!entry.controller.SameAs(controller))
                continue;
            // The search ends here instead of going on: an older 'sent' entry would otherwise
            // bring back a file that has since been deleted.
            if (entry.outcome == JournalOutcome::CardFileDeleted)
                return std::nullopt;
            return entry;
        }
        return std::nullopt;
    });
}

std::optional<JournalEntry> LocalJournalStore::LastOfSource(const JournalController& controller,
                                                            const QString& source,
                                                            const QString& pc) {
    return Guarded([&](SqliteDatabase& database) -> std::optional<JournalEntry> {
        // Entries from before version 2 have an empty pc, as nobody recorded it, and match
        // whichever PC is asked for. The outcome is not filtered, so a failed delivery counts as
        // the last one too.
        const QByteArray sql = QByteArrayLiteral("SELECT ") + EntryColumns +
                               " FROM entries WHERE source = ? AND pc IN (?, '') ORDER BY seq DESC";
        SqliteStatement read = database.Prepare(sql.constData());
        read.Bind(1, source).Bind(2, pc);
        while (read.Step()) {
            JournalEntry entry = EntryOf(read);
            if (entry.controller.SameAs(controller))
                return entry;
        }
        return std::nullopt;
    });
}

void LocalJournalStore::Read(const JournalQuery& query,
                             const std::function<void(const JournalEntry&)>& take) {
    Guarded([&](SqliteDatabase& database) {
        // The constant 1 lets each condition below begin with AND, whichever of them apply. Their
        // numbered parameters stay fixed as well: with just `before` set, the query holds ?3 and
        // the value is still bound at 3.
        QByteArray sql = QByteArrayLiteral("SELECT ") + EntryColumns + " FROM entries WHERE 1";
        if (query.since.isValid())
            sql += " AND time_ms >= ?1";
        if (!query.cardName.isEmpty())
            sql += " AND card = ?2";
        // Entry numbers start at 1, so 0 serves as no bound; both bounds leave out the number
        // itself.
        if (query.before > 0)
            sql += " AND seq < ?3";
        if (query.after > 0)
            sql += " AND seq > ?4";
        // With a time, the time's index finds the few entries and they are
        // sorted; ordering by the number itself would walk the whole history.
        const char* order =
            query.since.isValid() && query.cardName.isEmpty() ? " ORDER BY +seq" : " ORDER BY seq";
        sql += order;
        if (query.newestFirst)
            sql += " DESC";
        SqliteStatement read = database.Prepare(sql.constData());
        if (query.since.isValid())
            read.Bind(1, query.since.toMSecsSinceEpoch());
        if (!query.cardName.isEmpty())
            read.BindBlob(2, query.cardName);
        if (query.before > 0)
            read.Bind(3, query.before);
        if (query.after > 0)
            read.Bind(4, query.after);
        int64_t handed = 0;
        // The limit counts entries that passed `matches`, which SQL knows nothing of, so it cannot
        // be a LIMIT in the query. A negative limit means no end; zero hands over nothing and
        // never steps.
        while ((query.limit < 0 || handed < query.limit) && read.Step()) {
            const JournalEntry entry = EntryOf(read);
            if (query.matches && !query.matches(entry))
                continue;
            ++handed;
            take(entry);
        }
    });
}

std::optional<JournalEntry> LocalJournalStore::Entry(int64_t sequence) {
    return Guarded([&](SqliteDatabase& database) -> std::optional<JournalEntry> {
        const QByteArray sql =
            QByteArrayLiteral("SELECT ") + EntryColumns + " FROM entries WHERE seq = ?";
        SqliteStatement read = database.Prepare(sql.constData());
        read.Bind(1, sequence);
        if (!read.Step())
            return std::nullopt;
        return EntryOf(read);
    });
}

// No value means the body was dropped or never kept; an empty file's body comes back as a value
// that is empty.
std::optional<QByteArray> LocalJournalStore::Body(const QByteArray& sha256) {
    return Guarded([&](SqliteDatabase& database) -> std::optional<QByteArray> {
        SqliteStatement read = database.Prepare("SELECT body FROM body_contents WHERE sha256 = ?");
        read.Bind(1, QString::fromLatin1(sha256));
        if (!read.Step())
            return std::nullopt;
        return read.Blob(0);
    });
}

BodyKeeping LocalJournalStore::Keeping() {
    // Settings never saved fall back to the defaults of BodyKeeping, the same ones StoreBody
    // applies.
    return Guarded([&](SqliteDatabase&) {
        return BodyKeeping{.days = int(Setting("body_days", BodyKeeping{}.days)),
                           .bytes = Setting("body_bytes", BodyKeeping{}.bytes)};
    });
}

void LocalJournalStore::SetKeeping(const BodyKeeping& keeping) {
    Guarded([&](SqliteDatabase& database) {
        SqliteTransaction transaction(database);
        SetSetting("body_days", keeping.days);
        SetSetting("body_bytes", keeping.bytes);
        // The new limits take effect at once, not at the next send, and the drop is committed
        // together with them.
        DropOldBodies(keeping, QDateTime::currentMSecsSinceEpoch());
        transaction.Commit();
    });
}

int64_t LocalJournalStore::Version() {
    return Guarded([&](SqliteDatabase& database) {
        // The second term counts rows changed through this connection, so the store's own writes
        // move the number too. That count starts over with a new connection: values from before
        // and after an Open are not comparable.
        return database.DataVersion() + sqlite3_total_changes64(database.Handle());
    });
}
