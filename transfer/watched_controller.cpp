#include "transfer/watched_controller.h"

#include <QScopeGuard>

#include <chrono>

using namespace std::chrono_literals;

ControllerSession& OwnedController::Take(OperatorPort& port) {
    if (!session_) {
        session_ = std::make_unique<ControllerSession>(port, options_);
        session_->SetAddress(host_, port_);
    }
    if (!session_->Held()) {
        session_->Take(0ms);
        session_->Open();
    }
    return *session_;
}

JournalController OwnedController::Address() const {
    return {.host = ToUnicode(host_), .port = port_, .serial = {}};
}

SharedController::SharedController(ControllerSession& session,
                                   std::function<JournalController()> address)
    : session_(session), address_(std::move(address)) {
    releaseTimer_.setSingleShot(true);
    releaseTimer_.setInterval(250ms);
    QObject::connect(&releaseTimer_, &QTimer::timeout, [this] { GiveUp(); });
}

ControllerSession& SharedController::Take(OperatorPort& port) {
    releaseTimer_.stop();
    port_ = &port;
    // A new address let the lock go: it is taken again, the new one's.
    if (!session_.Held()) {
        session_.Take(0ms);
        taken_ = true;
    }
    return session_;
}

void SharedController::GiveUp() {
    if (!taken_)
        return;
    if (session_.Busy()) {
        releaseTimer_.start();
        return;
    }
    session_.Release();
    taken_ = false;
}

void SharedController::RunRound(const std::function<void(ControllerSession&)>& round) {
    roundPort_ = port_;
    const auto roundEnds = qScopeGuard([this] { roundPort_ = nullptr; });
    session_.RunHeld([&] { round(session_); });
}
