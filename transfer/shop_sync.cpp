#include "transfer/shop_sync.h"

namespace {

// How many changes go to the shop in one transaction.
constexpr int SendBatch = 500;

} // namespace

ShopSync::ShopSync(ShopDatabase database, std::chrono::milliseconds retryAfter)
    : store_(std::move(database), retryAfter), retryAfter_(retryAfter) {}

bool ShopSync::Due() const {
    return up_ || !opened_ || std::chrono::steady_clock::now() - failedAt_ >= retryAfter_;
}

void ShopSync::Failed(const JournalFault& fault) {
    up_ = false;
    failedAt_ = std::chrono::steady_clock::now();
    if (!toldAway_) {
        toldAway_ = true;
        untold_ = ShopChange{fault};
    }
}

bool ShopSync::Send(LocalJournalStore& local) {
    if (!Due())
        return false;
    try {
        if (!up_) {
            opened_ = true;
            if (const auto fault = store_.Open()) {
                Failed(*fault);
                return false;
            }
        }
        const QString origin = local.Origin();
        for (;;) {
            const QList<ShopOutboxItem> items = local.ShopOutbox(SendBatch);
            if (items.isEmpty())
                break;
            store_.Take(origin, items);
            // Were the program to end here, the shop would be sent these
            // again and keep them once.
            local.ShopTook(items.last().id);
            if (items.size() < SendBatch)
                break;
        }
    } catch (const JournalFault& fault) {
        // The PC's own journal failing is told as its own; the shop is not away for it.
        if (fault.OfShop())
            Failed(fault);
        return false;
    }
    if (!up_ && toldAway_) {
        toldAway_ = false;
        // Away and back before anyone was told: nothing to tell.
        untold_ = untold_ ? std::nullopt : std::optional(ShopChange{std::nullopt});
    }
    up_ = true;
    return true;
}

std::optional<ShopChange> ShopSync::TakeChange() {
    return std::exchange(untold_, std::nullopt);
}
