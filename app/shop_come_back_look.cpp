/*
 * Turns a repeating timer into checks on the shop's journal and passes each change of its state to
 * the window through `tell_`. Look chooses by `away_` between refreshing at once and first trying
 * a connection on another thread. That flag is set only by Told, so the code behind `tell_` must
 * call it.
 */
#include "app/shop_come_back_look.h"

#include "journal/postgres_connection.h"

#include <QThread>

#include <atomic>
#include <memory>

ShopComeBackLook::ShopComeBackLook(DeliveryJournal& journal, std::chrono::milliseconds beat,
                                   std::function<bool()> busy,
                                   std::function<void(const ShopChange&)> tell)
    : journal_(journal), busy_(std::move(busy)), tell_(std::move(tell)) {
    beat_.setInterval(beat);
    connect(&beat_, &QTimer::timeout, this, &ShopComeBackLook::Look);
}

ShopComeBackLook::~ShopComeBackLook() {
    if (look_)
        look_->wait();
}

void ShopComeBackLook::Start() {
    if (!journal_.Shop().IsSet())
        return;
    // Away since the journal was made: told as the window opens.
    TellChange();
    beat_.start();
}

void ShopComeBackLook::Look() {
    // A beat that finds a look still running is dropped, so only one connection is tried at a
    // time.
    if (look_ || busy_())
        return;
    if (!away_) {
        Refresh();
        return;
    }
    auto answered = std::make_shared<std::atomic_bool>(false);
    look_ = QThread::create([options = journal_.Shop().Options(), answered] {
        try {
            PostgresConnection connection(options);
            *answered = true;
        } catch (const PostgresError&) {
        }
    });
    connect(look_, &QThread::finished, this, [this, answered] {
        look_->deleteLater();
        look_ = nullptr;
        // A transfer may have begun while the thread was connecting, so `busy_` is asked a second
        // time.
        if (*answered && !busy_())
            Refresh();
    });
    look_->start();
}

void ShopComeBackLook::Refresh() {
    journal_.Refresh();
    TellChange();
}

void ShopComeBackLook::TellChange() {
    if (const auto change = journal_.TakeShopChange())
        tell_(*change);
}
