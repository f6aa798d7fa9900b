#pragma once
// A loopback port where the controller is off: the socket is bound, so no
// other program takes the port, but it refuses every connection until
// Listen() is called.
#include "support/loopback_listener.h"

#include <chrono>
#include <cstdint>

class ClosedPort {
  public:
    uint16_t Port() const { return socket_.Port(); }
    void Listen() { socket_.Listen(); }
    // Whether a connection waits to be accepted within `bound`.
    bool ConnectionPending(std::chrono::milliseconds bound) const {
        return socket_.ConnectionPending(bound);
    }

  private:
    LoopbackListener socket_{{.listening = false}};
};
