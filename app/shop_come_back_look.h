#pragma once
// Looks on a beat whether the shop's journal is back, so that an operator
// who does nothing still sees it come back. While the shop is away, a
// connect may take its whole connect_timeout (a server's host that does not
// answer): that look runs on a thread of its own, and only once the server
// answered is the journal refreshed on the window's thread, where it sends
// what this PC recorded meanwhile. While the shop is up the beat only
// refreshes the journal, which asks the server nothing unless entries wait
// to go to it.
#include "transfer/delivery_journal.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QThread;

class ShopComeBackLook : public QObject {
  public:
    // `busy`: a transfer runs, which refreshes the journal itself;
    // `tell`: the shop went away or came back, which the window hands back to Told.
    ShopComeBackLook(DeliveryJournal& journal, std::chrono::milliseconds beat,
                     std::function<bool()> busy, std::function<void(const ShopChange&)> tell);
    // Waits for a look under way: bounded by the connect's timeout.
    ~ShopComeBackLook() override;

    // Tells what the journal has not told yet, then looks on the beat.
    void Start();
    // The shop was told away or back, by whoever took the change from the journal.
    void Told(const ShopChange& change) { away_ = change.away.has_value(); }

  private:
    void Look();
    void Refresh();
    void TellChange();

    DeliveryJournal& journal_;
    std::function<bool()> busy_;
    std::function<void(const ShopChange&)> tell_;
    QTimer beat_;
    bool away_ = false;
    QThread* look_ = nullptr; // the server asked whether it answers
};
