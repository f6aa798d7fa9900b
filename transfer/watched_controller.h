#pragma once
// How a watch of a folder has the controller while files are ready, and how
// it gives it up between: katrel-cli watch with a session of its own, the
// window with its one session.
#include "journal/journal_entry.h"
#include "transfer/controller_session.h"
#include "transfer/operator_port.h"

#include <QTimer>

#include <functional>
#include <memory>

// How the watch has the controller: katrel-cli watch a session of its own,
// made for each time files are ready; the window its one session, whose link
// stays connected for the card list.
class WatchedController {
  public:
    virtual ~WatchedController() = default;
    // Whether a transfer of the front end's own runs: the watch waits for it.
    virtual bool Busy() const = 0;
    // Takes the controller for this program, its notices to `port`; throws
    // LinkFailure (InUse, naming the holder; LockUnavailable) while it cannot.
    virtual ControllerSession& Take(OperatorPort& port) = 0;
    // Nothing is ready: the controller goes back, to other programs too.
    virtual void GiveUp() = 0;
    // Runs one round of transfers on the controller taken.
    virtual void RunRound(const std::function<void(ControllerSession&)>& round) = 0;
    // The controller as the journal names it for a file refused without it.
    virtual JournalController Address() const = 0;
};

// katrel-cli watch's: a session made when files are ready, holding the lock
// and its own link, and let go with both when none is.
class OwnedController : public WatchedController {
  public:
    OwnedController(const Bytes& host, int32_t port, const ControllerSession::Options& options)
        : host_(host), port_(port), options_(options) {}

    bool Busy() const override { return false; }
    ControllerSession& Take(OperatorPort& port) override;
    void GiveUp() override { session_.reset(); }
    void RunRound(const std::function<void(ControllerSession&)>& round) override {
        round(*session_);
    }
    JournalController Address() const override;

  private:
    Bytes host_;
    int32_t port_;
    ControllerSession::Options options_;
    std::unique_ptr<ControllerSession> session_;
};

// The window's: its one session, its link open all along; the lock is taken
// while files are ready and each round runs as a transfer of the window.
class SharedController : public WatchedController {
  public:
    SharedController(ControllerSession& session, std::function<JournalController()> address);

    bool Busy() const override { return session_.Busy(); }
    ControllerSession& Take(OperatorPort& port) override;
    void GiveUp() override;
    void RunRound(const std::function<void(ControllerSession&)>& round) override;
    JournalController Address() const override { return address_(); }
    // The watch's port while its round runs; none between.
    OperatorPort* RoundPort() const { return roundPort_; }

  private:
    ControllerSession& session_;
    std::function<JournalController()> address_;
    OperatorPort* port_ = nullptr;
    OperatorPort* roundPort_ = nullptr;
    bool taken_ = false;
    // A transfer of the window's own that runs under the watch's hold keeps
    // it until it has ended.
    QTimer releaseTimer_;
};
