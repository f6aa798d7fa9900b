#pragma once

#include "controller.h"
#include "loopback_listener.h"
#include "options.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

class Card;
class ControlSignals;
class Trace;

// Serves one program at a time on 127.0.0.1 and puts the requested faults between the
// controller and the wire. One thread, one ppoll() loop; replies wait in a queue so that delays
// and split replies never hold up reading or accepting.
class Server : private ControllerListener {
  public:
    // Listens at once; throws std::system_error when the port cannot be had.
    Server(const Options& options, Card& card, Trace& trace);
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    void run(ControlSignals& signals);

  private:
    using Clock = std::chrono::steady_clock;

    struct Segment {
        std::string bytes;
        Clock::time_point notBefore;
        Clock::duration gapAfterPrevious{};
        std::string traceLine; // empty for the second half of a split reply
    };

    void commandReceived(std::string_view command) override;
    void bodyLineReceived(std::string_view line) override;
    void replyReady(Reply reply) override;
    void note(std::string_view text) override;

    void accept();
    void receive();
    void stopReadingIfDue();
    void reboot();
    void goDown();
    void comeUpIfDue();
    void sendDue();
    void pushIfDue();
    void pushListing();
    void closeClient(std::string_view reason);
    Clock::time_point dueTime(const Segment& segment) const;
    std::optional<Clock::time_point> nextDeadline() const;

    const Options& options_;
    Card& card_;
    Trace& trace_;
    LoopbackListener listener_;
    std::optional<Clock::time_point> upAt_; // set while down after closing a connection itself
    int clientFd_ = -1;
    std::optional<Controller> controller_;
    std::deque<Segment> queue_;
    Clock::time_point lastSent_;
    std::optional<Clock::time_point> pushAt_;
    int pushesAfterListing_ = 0; // still due after the next listing of this connection
    std::int64_t commands_ = 0;  // of this connection
    std::int64_t bytesRead_ = 0; // of this connection
    bool readingStopped_ = false;
    std::int64_t acknowledgements_ = 0; // of the whole run
    bool closeWhenSent_ = false;
    std::array<char, 64 * 1024> buffer_{};
};
