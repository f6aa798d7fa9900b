#pragma once
// A front end's delivery journal: it records every transfer's outcome for
// the office, and tells the pass what the journal says stands on a card. The
// window holds one for its life, each katrel-cli command one, the watch one;
// a front end that gives the card session none records nothing.
//
// A journal that cannot be used (locked past the wait, the disk full, not a
// file, from a newer Katrel) costs no transfer: it is told once, and what
// this program records meanwhile is kept in memory, where the rule finds
// it, and written to the journal in its order once the journal takes it
// again (tried anew after a while).
//
// With a shop's database set, what it records goes on from here to the
// shop (ShopSync), and the rule decides on what the shop knows of every PC;
// while the shop is away, on what this PC's own journal knows.
#include "journal/journal_entry.h"
#include "journal/journal_fault.h"
#include "journal/journal_index.h"
#include "journal/local_journal_store.h"
#include "journal/shop_database.h"
#include "transfer/shop_sync.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// What a front end does with a cut list whose card name the card holds from
// a file the journal has no record of.
enum class UnknownCardFile {
    Replace, // the window, as it always has
    Keep,    // katrel-cli and the watch refuse the file, unless told to replace
};

// An upload's attempt as recorded, for its outcome to complete.
struct JournalAttempt {
    JournalEntry entry;      // sequence 0: not in the journal's database (yet)
    qsizetype inMemory = -1; // its place among the entries kept in memory, if it is one
};

class DeliveryJournal {
  public:
    static constexpr std::chrono::seconds RetryAfter{30};

    DeliveryJournal(const QString& folder, QString program,
                    std::chrono::milliseconds retryAfter = RetryAfter,
                    ShopDatabase shop = ShopDatabase());
    // What is still kept in memory goes to the journal if it takes it now.
    ~DeliveryJournal();
    DeliveryJournal(const DeliveryJournal&) = delete;
    DeliveryJournal& operator=(const DeliveryJournal&) = delete;

    // Before each decision: a journal that failed is tried again once
    // `retryAfter` has passed, and takes what was kept in memory meanwhile.
    void Refresh();

    // The last delivery of `cardName` to the controller, not deleted since.
    std::optional<JournalEntry> Standing(const JournalController& controller,
                                         const Bytes& cardName) const;

    // The last entry of the cut list at `path` on the controller, whatever its outcome.
    std::optional<JournalEntry> LastOfSource(const JournalController& controller,
                                             const QString& path) const;

    // Records the entry, stamped with the time and this program; `body`,
    // the cut list as sent, is kept to be had back.
    JournalAttempt Record(JournalEntry entry, const QByteArray& body = {},
                          Durability durability = Durability::OutlivesProgram);
    // The outcome of an attempt that Record made.
    void Complete(const JournalAttempt& attempt, JournalOutcome outcome, const QString& detail,
                  Durability durability = Durability::OutlivesProgram);

    // The first fault, once: the front end tells it.
    std::optional<JournalFault> TakeFault();
    // The shop's database went away or came back since last asked: the front end tells it.
    std::optional<ShopChange> TakeShopChange();

    // The computer's name this journal records its entries under, and the program's.
    const QString& Pc() const { return pc_; }
    const QString& Program() const { return program_; }
    // The shop's database it records in; not set: none.
    const ShopDatabase& Shop() const { return shopDatabase_; }
    // Whether the entry was made from the cut list at `path` of this PC: a
    // file of the same path on another PC is another cut list.
    bool FromSource(const JournalEntry& entry, const QString& path) const;
    // Where a reader finds every entry: the shop's database while it is up,
    // else this PC's own journal.
    JournalStore& ReadingStore();

    // How many entries wait in memory for the journal.
    qsizetype KeptInMemory() const { return inMemory_.size(); }

  private:
    void Failed(const JournalFault& fault);
    void WriteKeptEntries();
    bool StoreTakes() const { return storeUp_ && inMemory_.isEmpty(); }
    JournalAttempt KeepInMemory(const JournalEntry& entry, const QByteArray& body);

    void SendToShop();
    ShopQueue Queue() const { return shop_ ? ShopQueue::Queue : ShopQueue::None; }
    // Runs a reading on the shop while it is up, else (or once it fails) on this PC's journal.
    template <class Reading> auto Read(Reading&& reading) const;

    mutable LocalJournalStore store_;
    ShopDatabase shopDatabase_;
    std::unique_ptr<ShopSync> shop_;
    QString program_;
    QString pc_;
    std::chrono::milliseconds retryAfter_;
    bool storeUp_ = false;
    std::chrono::steady_clock::time_point failedAt_;
    QList<EntryToStore> inMemory_; // recorded while the journal could not take them, in order
    JournalIndex inMemoryIndex_;
    std::optional<JournalFault> untold_;
    bool told_ = false;
};
