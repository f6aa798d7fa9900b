/*
 * Keeps the journal in two layers. Record and Complete write to this PC's journal first, and
 * whatever it fails to take goes to memory. While an entry waits in memory, StoreTakes is false,
 * so later records queue behind it and the order holds. Refresh and the destructor move that list
 * into the journal. The shop is fed from the journal, so kept entries have to reach it first.
 * Lookups ask memory before the shop, and this PC's journal when the shop is not up.
 */
#include "transfer/delivery_journal.h"

#include "transfer/journal_entries.h"

#include <QDateTime>

#include <utility>

DeliveryJournal::DeliveryJournal(const QString& folder, QString program,
                                 std::chrono::milliseconds retryAfter, ShopDatabase shop)
    : store_(folder), program_(std::move(program)), pc_(ThisPcName()), retryAfter_(retryAfter) {
    const auto fault = store_.Open();
    storeUp_ = store_.IsOpen();
    if (fault)
        Failed(*fault);
    storeUp_ = store_.IsOpen(); // a damaged journal set aside: the new one is up
    // Copied before the move below, so Shop() can still give it.
    shopDatabase_ = shop;
    if (shop.IsSet()) {
        shop_ = std::make_unique<ShopSync>(std::move(shop), retryAfter);
        SendToShop();
    }
}

void DeliveryJournal::SendToShop() {
    if (shop_ && storeUp_)
        shop_->Send(store_);
}

std::optional<ShopChange> DeliveryJournal::TakeShopChange() {
    return shop_ ? shop_->TakeChange() : std::nullopt;
}

bool DeliveryJournal::FromSource(const JournalEntry& entry, const QString& path) const {
    return !MadeElsewhere(entry) && SameSource(entry.source, path);
}

JournalStore& DeliveryJournal::ReadingStore() {
    if (shop_ && shop_->Up())
        return shop_->Store();
    return store_;
}

// A reading may run twice: when the shop fails partway, the same reading starts over on this PC's
// journal, so it must not build on its first run. A fault of this PC's journal goes to the caller.
template <class Reading> auto DeliveryJournal::Read(Reading&& reading) const {
    if (shop_ && shop_->Up()) {
        try {
            return reading(static_cast<JournalStore&>(shop_->Store()));
        } catch (const JournalFault& fault) {
            shop_->Failed(fault);
        }
    }
    return reading(static_cast<JournalStore&>(store_));
}

// Each failure restarts the wait for the next try, but only the first fault is kept to be told.
void DeliveryJournal::Failed(const JournalFault& fault) {
    storeUp_ = false;
    failedAt_ = std::chrono::steady_clock::now();
    if (!told_ && !untold_)
        untold_ = fault;
}

std::optional<JournalFault> DeliveryJournal::TakeFault() {
    if (told_ || !untold_)
        return std::nullopt;
    told_ = true;
    return std::exchange(untold_, std::nullopt);
}

// Does not wait for retryAfter_, since this is the last chance to write what is kept.
DeliveryJournal::~DeliveryJournal() {
    if (!StoreTakes())
        WriteKeptEntries();
    SendToShop();
}

// With 30 s, a failure at 0 s leaves a call at 29 s without a try; one at 30 s tries, and failing
// again moves the next try to 60 s.
void DeliveryJournal::Refresh() {
    if (!StoreTakes() && std::chrono::steady_clock::now() - failedAt_ >= retryAfter_)
        WriteKeptEntries();
    SendToShop();
}

void DeliveryJournal::WriteKeptEntries() {
    if (!store_.IsOpen()) {
        if (const auto fault = store_.Open(); fault && !store_.IsOpen()) {
            Failed(*fault);
            return;
        }
    }
    try {
        // The list is cleared only once the append has returned, so a fault leaves every kept
        // entry in place for the next try. With nothing kept, an empty append without a fault is
        // enough to bring the journal back up.
        store_.Append(inMemory_, Durability::OutlivesProgram, Queue());
        inMemory_.clear();
        inMemoryIndex_ = {};
        storeUp_ = true;
    } catch (const JournalFault& fault) {
        Failed(fault);
    }
}

// Once memory knows the card name, its answer is final even when it is none: reading on could
// bring back a delivery that a kept entry has since ended.
std::optional<JournalEntry> DeliveryJournal::Standing(const JournalController& controller,
                                                      const Bytes& cardName) const {
    // What is kept in memory is newer than anything this program wrote to the journal.
    if (inMemoryIndex_.Knows(controller, cardName))
        return inMemoryIndex_.StandingDelivery(controller, cardName);
    if (!store_.IsOpen() && !(shop_ && shop_->Up()))
        return std::nullopt;
    try {
        return Read([&](JournalStore& store) { return store.Standing(controller, cardName); });
    } catch (const JournalFault&) {
        return std::nullopt; // told when a record fails
    }
}

std::optional<JournalEntry> DeliveryJournal::LastOfSource(const JournalController& controller,
                                                          const QString& path) const {
    // Walked from the newest. The PC needs no check here, as Record stamps pc_ on what it keeps,
    // while the store is asked for pc_ explicitly.
    for (auto kept = inMemory_.crbegin(); kept != inMemory_.crend(); ++kept)
        if (SameSource(kept->entry.source, path) && kept->entry.controller.SameAs(controller))
            return kept->entry;
    if (!store_.IsOpen() && !(shop_ && shop_->Up()))
        return std::nullopt;
    try {
        return Read([&](JournalStore& store) {
            return store.LastOfSource(controller, JournalSourcePath(path), pc_);
        });
    } catch (const JournalFault&) {
        return std::nullopt; // told when a record fails
    }
}

JournalAttempt DeliveryJournal::KeepInMemory(const JournalEntry& entry, const QByteArray& body) {
    inMemory_.append({entry, body});
    inMemoryIndex_.Add(entry);
    return {.entry = entry, .inMemory = inMemory_.size() - 1};
}

JournalAttempt DeliveryJournal::Record(JournalEntry entry, const QByteArray& body,
                                       Durability durability) {
    entry.time = QDateTime::currentDateTime();
    entry.pc = pc_;
    entry.program = program_;
    if (StoreTakes()) {
        try {
            entry.sequence = store_.Append({{entry, body}}, durability, Queue()).first();
            SendToShop();
            return {.entry = entry, .inMemory = -1};
        } catch (const JournalFault& fault) {
            Failed(fault);
        }
    }
    return KeepInMemory(entry, body);
}

// An attempt still in memory is changed in place, one in the journal is completed by its sequence.
// If attempt 41 was stored and the journal then fails, its outcome becomes a new kept entry with
// sequence 0 and no body.
void DeliveryJournal::Complete(const JournalAttempt& attempt, JournalOutcome outcome,
                               const QString& detail, Durability durability) {
    JournalEntry completed = attempt.entry;
    completed.outcome = outcome;
    completed.detail = detail;
    if (attempt.inMemory >= 0 && attempt.inMemory < inMemory_.size()) {
        JournalEntry& kept = inMemory_[attempt.inMemory].entry;
        kept.outcome = outcome;
        kept.detail = detail;
        // Added again so that lookups by card name see the outcome too.
        inMemoryIndex_.Add(kept);
        return;
    }
    if (completed.sequence > 0 && StoreTakes()) {
        try {
            store_.Complete(completed.sequence, outcome, detail, durability, Queue());
            SendToShop();
            return;
        } catch (const JournalFault& fault) {
            Failed(fault);
        }
    }
    // The attempt is in the journal, its outcome not: an entry of its own, after it.
    completed.sequence = 0;
    KeepInMemory(completed, {});
}
