#pragma once
// The user's delivery journal on this PC: an SQLite database beside the user's data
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
#include "journal/journal_store.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class SqliteDatabase;
struct SqliteError;

// Whether an entry's change waits here to go to the shop's database.
enum class ShopQueue { None, Queue };

// One change waiting for the shop: an entry appended, or an attempt
// completed, with the entry as it stands now and, for an append, its body.
struct ShopOutboxItem {
    int64_t id = 0;
    bool completes = false;
    JournalEntry entry; // its sequence: its number here
    QByteArray body;    // empty: none kept
};

class LocalJournalStore final : public JournalStore {
  public:
    // The journal in `folder`: journal.db.
    explicit LocalJournalStore(QString folder);
    ~LocalJournalStore() override;

    std::optional<JournalFault> Open() override;
    bool IsOpen() const override { return database_ != nullptr; }
    QString Path() const override;
    // The old monthly files' entries taken in by the last Open.
    int ImportedEntries() const { return imported_; }

    // Appends the entries in one transaction; their numbers, in order. With
    // ShopQueue::Queue each also waits to go to the shop, in that order.
    QList<int64_t> Append(const QList<EntryToStore>& entries,
                          Durability durability = Durability::OutlivesProgram,
                          ShopQueue queue = ShopQueue::None);
    // An attempt's outcome completes it.
    void Complete(int64_t sequence, JournalOutcome outcome, const QString& detail,
                  Durability durability = Durability::OutlivesProgram,
                  ShopQueue queue = ShopQueue::None);

    std::optional<JournalEntry> Standing(const JournalController& controller,
                                         const Bytes& cardName) override;
    std::optional<JournalEntry> LastOfSource(const JournalController& controller,
                                             const QString& source, const QString& pc) override;
    void Read(const JournalQuery& query,
              const std::function<void(const JournalEntry&)>& take) override;
    std::optional<JournalEntry> Entry(int64_t sequence) override;
    std::optional<QByteArray> Body(const QByteArray& sha256) override;

    BodyKeeping Keeping() override;
    void SetKeeping(const BodyKeeping& keeping) override;

    int64_t Version() override;

    // This journal's own name in the shop, made once with it: the shop
    // knows each of its entries by it and the entry's number here, and
    // takes an entry sent twice once.
    QString Origin();
    // The first `limit` changes waiting for the shop, oldest first.
    QList<ShopOutboxItem> ShopOutbox(int limit);
    // The shop took the changes up to `id`.
    void ShopTook(int64_t id);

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
    void QueueForShop(int64_t sequence, bool completes);
    // The fault a database error means for this journal.
    JournalFault FaultOf(const SqliteError& error) const;
    template <class Work> auto Guarded(Work&& work);

    QString folder_;
    std::unique_ptr<SqliteDatabase> database_;
    int imported_ = 0;
};
