#pragma once
// Sends what this PC's journal recorded on to the shop's database, in the
// order it was recorded, and knows whether the shop is there. A shop away
// costs no transfer: the PC's own journal keeps its entries, which go on
// once the server answers again (tried anew after a while), none lost, none
// twice. Its going and its coming back are each told once.
#include "journal/local_journal_store.h"
#include "journal/shop_journal_store.h"

#include <chrono>
#include <optional>

// The shop's database went away (fault) or came back (none).
struct ShopChange {
    std::optional<JournalFault> away;
};

class ShopSync {
  public:
    ShopSync(ShopDatabase database, std::chrono::milliseconds retryAfter);

    // Sends what waits in `local`, if the shop is up or due to be tried
    // again; whether the shop took all of it.
    bool Send(LocalJournalStore& local);
    // The shop is up: what it says stands across the PCs.
    bool Up() const { return up_; }
    // A call on the store failed: the shop is away until tried again.
    void Failed(const JournalFault& fault);

    ShopJournalStore& Store() { return store_; }

    // Whether it went away or came back since last asked.
    std::optional<ShopChange> TakeChange();

  private:
    bool Due() const;

    ShopJournalStore store_;
    std::chrono::milliseconds retryAfter_;
    bool opened_ = false;
    bool up_ = false;
    bool toldAway_ = false;
    std::optional<ShopChange> untold_;
    std::chrono::steady_clock::time_point failedAt_{};
};
