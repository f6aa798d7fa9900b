#pragma once
// Whether the link is ready for a transfer, decided once for every front end:
// connected, the handshake done within its bound, the free-space figure in
// where the firmware reports one, nothing arriving. It
// only looks at what it is shown, with the time given: no clock, no link.
#include "link/link_events.h"
#include "link/link_fault.h"

#include <chrono>
#include <cstdint>
#include <optional>

// What the link shows at one look.
struct LinkObservation {
    LinkStatus status = LinkStatus::Down;
    uint64_t connections = 0;              // connections made so far
    bool ready = false;                    // handshake done, no listing arriving
    bool acknowledges = false;             // the firmware reports free space
    bool freeSpaceAnswered = false;        // this connection's figure is in
    std::optional<LinkFault> lastFault{};  // why the link is down
    std::chrono::milliseconds ackBound{0}; // how long the figure may take
};

enum class ReadinessState : uint8_t {
    Waiting, // connecting, or the handshake or the free-space figure is on its way
    Ready,
    Failed, // `fault` says why; a link left to itself may connect again later
};

struct Readiness {
    ReadinessState state = ReadinessState::Waiting;
    std::optional<LinkFault> fault{};
    // The handshake did not end within its bound on a live connection: only
    // a fresh connection can bring it.
    bool reconnect = false;
};

class LinkReadiness {
  public:
    using Clock = std::chrono::steady_clock;
    explicit LinkReadiness(std::chrono::milliseconds handshakeBound)
        : handshakeBound_(handshakeBound) {}

    Readiness Look(const LinkObservation& link, Clock::time_point now);
    // The link was reconnected or readdressed: the next connection starts
    // the bounds afresh.
    void StartOver();

    std::chrono::milliseconds HandshakeBound() const { return handshakeBound_; }

  private:
    std::chrono::milliseconds handshakeBound_;
    uint64_t connection_ = 0; // the connection the times below are of
    // Since when the link has not been ready, and since when it is ready
    // but for the free-space figure.
    std::optional<Clock::time_point> waitingSince_;
    std::optional<Clock::time_point> readySince_;
};
