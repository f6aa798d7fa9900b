#pragma once

#include <cstdint>

// The emulator's listening socket on 127.0.0.1. It can be closed and opened again on the same
// port, as a controller that reboots refuses connections for a while and then answers where it
// did before.
class LoopbackListener {
  public:
    // Listens at once on `port` (0: a free one); throws std::system_error when it cannot be had.
    // With `smallReceiveWindow`, connections take in little before the program has to wait; see
    // the .cpp.
    LoopbackListener(std::uint16_t port, bool smallReceiveWindow);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int fd() const { return fd_; } // -1 while closed
    std::uint16_t port() const { return port_; }
    void close();
    // On the port it had before; throws std::system_error when that is taken meanwhile.
    void reopen();

  private:
    void open(std::uint16_t port);

    int fd_ = -1;
    std::uint16_t port_ = 0;
    bool smallReceiveWindow_;
};
