#pragma once
// A loopback port where the controller is off: the socket is bound, so no
// other program takes the port, but it refuses every connection until
// Listen() is called.
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class ClosedPort {
  public:
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~ClosedPort() { ::close(fd_); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    uint16_t Port() const { return port_; }
    void Listen() { ::listen(fd_, 4); }
    // Whether a connection waits to be accepted within `bound`.
    bool ConnectionPending(std::chrono::milliseconds bound) const {
        pollfd fds{fd_, POLLIN, 0};
        return ::poll(&fds, 1, int(bound.count())) == 1;
    }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};
