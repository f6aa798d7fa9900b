#pragma once
// The user's delivery journal: an SQLite database beside the user's data
// (JournalFolder()), which the window, katrel-cli and the watch write at
// once. Entries are numbered in the order they were committed, and that
// number, never a clock or a file name, orders them; each outcome is one
// transaction, written through to the disk. Beside the entries it keeps
// each cut list's body as it was sent, once per SHA-256, for a while, so
// that a cut list gone from the disk and the card can still be had back.
//
// Open() makes the journal, migrates an older one, sets aside a damaged one
// and begins anew, and takes in the monthly JSON files of the journal's
// first form once. Every other call throws JournalFault when the database
// fails (locked past the wait, the disk full, made read-only, damaged).
#include "journal/journal_entry.h"
#include "journal/journal_fault.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class SqliteDatabase;
struct SqliteError;

// Which entries a reading hands on, and in which order.
struct JournalQuery {
    QDateTime since;    // invalid: from the first entry
    Bytes cardName;     // empty: any
    int64_t before = 0; // only entries numbered below this; 0: no bound
    int64_t after = 0;  // only entries numbered above this
    bool newestFirst = false;
    int64_t limit = -1; // at most this many entries handed on; -1: all
    // A further test of each entry, for what the database does not hold as
    // such (a file name in a path, what the window shows in a cell).
    std::function<bool(const JournalEntry&)> matches;
};

// How long the bodies are kept: the oldest go once they are older than
// `days`, or once all of them together pass `bytes`.
struct BodyKeeping {
    int days = 365;
    int64_t bytes = 256 * 1024 * 1024;
};

// How soon a commit is on the disk. Every commit outlives its program at
// once (a program killed leaves what it committed); one that must also
// outlive a power cut waits for the disk, and takes every commit before it
// along: the proof that the card has a cut list, before its source leaves
// the disk.
enum class Durability { OutlivesProgram, OutlivesPowerCut };

// One entry to append, with the body it sent (empty: none kept).
struct EntryToStore {
    JournalEntry entry;
    QByteArray body;
};

class JournalStore {
  public:
    // The journal in `folder`: journal.db.
    explicit JournalStore(QString folder);
    ~JournalStore();

    std::optional<JournalFault> Open();
    bool IsOpen() const { return database_ != nullptr; }
    QString Path() const;
    // The old monthly files' entries taken in by the last Open.
    int ImportedEntries() const { return imported_; }

    // Appends the entries in one transaction; their numbers, in order.
    QList<int64_t> Append(const QList<EntryToStore>& entries,
                          Durability durability = Durability::OutlivesProgram);
    // An attempt's outcome completes it.
    void Complete(int64_t sequence, JournalOutcome outcome, const QString& detail,
                  Durability durability = Durability::OutlivesProgram);

    // The last delivery of `cardName` to the controller (an attempt, sent,
    // proven or broken off), unless a deletion of that card file followed it.
    std::optional<JournalEntry> Standing(const JournalController& controller,
                                         const Bytes& cardName);
    // The last entry of the cut list at `source` (as the journal keeps the
    // path) on the controller, whatever its outcome.
    std::optional<JournalEntry> LastOfSource(const JournalController& controller,
                                             const QString& source);
    // The entries the query asks for, each handed to `take` as it is read.
    void Read(const JournalQuery& query, const std::function<void(const JournalEntry&)>& take);
    std::optional<JournalEntry> Entry(int64_t sequence);
    // The body kept under `sha256` (hex); none once it is no longer kept.
    std::optional<QByteArray> Body(const QByteArray& sha256);

    BodyKeeping Keeping();
    void SetKeeping(const BodyKeeping& keeping);

    // Changes whenever this or another program commits: to know when to read again.
    int64_t Version();

  private:
    void OpenDatabase();
    void Migrate();
    // The journal's schema version (0: none yet); throws for a newer one.
    int64_t StoredVersion();
    void ImportMonthlyFiles();
    void SetAside(JournalFault& fault);
    void StoreBody(const QByteArray& sha256, const QByteArray& body, int64_t usedMs,
                   int64_t usedSeq);
    void DropOldBodies(const BodyKeeping& keeping, int64_t now);
    int64_t Setting(const char* key, int64_t fallback);
    void SetSetting(const char* key, int64_t value);
    // The fault a database error means for this journal.
    JournalFault FaultOf(const SqliteError& error) const;
    template <class Work> auto Guarded(Work&& work);

    QString folder_;
    std::unique_ptr<SqliteDatabase> database_;
    int imported_ = 0;
};
