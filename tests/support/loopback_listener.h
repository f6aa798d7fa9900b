#pragma once
// A TCP socket bound to 127.0.0.1 at a port the system picks, never another
// address: where every controller of the tests waits for the program, and
// what stands for a controller switched off, one that never answers and one
// the program must not reach. Linux only.
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

struct LoopbackListenerOptions {
    // Bound only: the port is held, but every connect is refused until Listen().
    bool listening = true;
    // Connections the system completes before they are accepted.
    int backlog = 4;
    // The receive buffer every accepted connection inherits, in bytes; 0 keeps the system's.
    int receiveBuffer = 0;
};

class LoopbackListener {
  public:
    explicit LoopbackListener(LoopbackListenerOptions options = {}) : backlog_(options.backlog) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (options.receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer,
                         sizeof options.receiveBuffer);
        sockaddr_in address = Address(0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (options.listening)
            Listen();
    }
    ~LoopbackListener() { ::close(fd_); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t Port() const { return port_; }
    // For a serving thread's poll: readable when a connection waits.
    int Descriptor() const { return fd_; }
    void Listen() { ::listen(fd_, backlog_); }

    // Whether a connection waits to be accepted within `bound`.
    bool ConnectionPending(std::chrono::milliseconds bound) const {
        pollfd entry{fd_, POLLIN, 0};
        return ::poll(&entry, 1, int(bound.count())) == 1;
    }
    // The next connection, waited for up to `bound`; -1 when none came.
    int Accept(std::chrono::milliseconds bound) const {
        return ConnectionPending(bound) ? ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }
    // A connection of the test's own to the port, for filling its backlog; -1 when refused.
    int Connect() const {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Address(port_);
        if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return client;
        ::close(client);
        return -1;
    }

  private:
    static sockaddr_in Address(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    int fd_ = -1;
    int backlog_;
    uint16_t port_ = 0;
};
