#pragma once
// The delivery journal as a front end reads it, wherever it is kept: the
// user's own database on this PC (LocalJournalStore) or the shop's on its
// server (ShopJournalStore). Entries are numbered in the order they were
// committed, and that number, never a clock or a file name, orders them.
// Beside the entries each cut list's body is kept as it was sent, once per
// SHA-256, for a while, so that a cut list gone from the disk and the card
// can still be had back. Every call but Open throws JournalFault when the
// database fails.
#include "journal/journal_entry.h"
#include "journal/journal_fault.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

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
    virtual ~JournalStore() = default;

    virtual std::optional<JournalFault> Open() = 0;
    virtual bool IsOpen() const = 0;
    // Where it is kept, for people: the file, or the shop's database.
    virtual QString Path() const = 0;

    // The last delivery of `cardName` to the controller (an attempt, sent,
    // proven or broken off), unless a deletion of that card file followed it.
    virtual std::optional<JournalEntry> Standing(const JournalController& controller,
                                                 const Bytes& cardName) = 0;
    // The last entry of the cut list at `source` (as the journal keeps the
    // path) on the controller made on the PC `pc` (or on a PC not named),
    // whatever its outcome.
    virtual std::optional<JournalEntry> LastOfSource(const JournalController& controller,
                                                     const QString& source, const QString& pc) = 0;
    // The entries the query asks for, each handed to `take` as it is read.
    virtual void Read(const JournalQuery& query,
                      const std::function<void(const JournalEntry&)>& take) = 0;
    virtual std::optional<JournalEntry> Entry(int64_t sequence) = 0;
    // The body kept under `sha256` (hex); none once it is no longer kept.
    virtual std::optional<QByteArray> Body(const QByteArray& sha256) = 0;

    virtual BodyKeeping Keeping() = 0;
    virtual void SetKeeping(const BodyKeeping& keeping) = 0;

    // Changes whenever this or another program commits: to know when to read again.
    virtual int64_t Version() = 0;
};
