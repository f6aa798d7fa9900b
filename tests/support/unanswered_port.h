#pragma once
// A loopback port where the controller never answers a connect: it listens
// with no room to queue, and one connection it never accepts fills that
// room, so the system drops every further connect request unanswered.
#include "support/loopback_listener.h"

#include <cstdint>
#include <unistd.h>

class UnansweredPort {
  public:
    UnansweredPort() : filler_(listener_.Connect()) {}
    ~UnansweredPort() {
        if (filler_ >= 0)
            ::close(filler_);
    }
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    uint16_t Port() const { return listener_.Port(); }
    // Whether the queue could be filled (else a connect would be answered).
    bool Filled() const { return filler_ >= 0; }

  private:
    LoopbackListener listener_{{.backlog = 0}};
    int filler_;
};
