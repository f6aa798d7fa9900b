#include "loopback_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

// Loopback lets a sender queue megabytes before it has to wait. A small receive buffer and an
// Ethernet-sized segment (which also keeps the sender's own buffer small) make a program that
// sends to a controller no longer reading stall within tens of KiB, as on the shop network. Set
// on the listening socket so that the connection starts with them and every accepted socket
// inherits them.
constexpr int kSmallReceiveBuffer = 4096;
constexpr int kEthernetSegment = 1460;

} // namespace

LoopbackListener::LoopbackListener(std::uint16_t port, bool smallReceiveWindow)
    : smallReceiveWindow_(smallReceiveWindow) {
    open(port);
}

LoopbackListener::~LoopbackListener() {
    close();
}

void LoopbackListener::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void LoopbackListener::reopen() {
    open(port_);
}

void LoopbackListener::open(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "socket");
    const int one = 1;
    // Reopening must not wait for the connections of before to leave TIME_WAIT.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (smallReceiveWindow_) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSmallReceiveBuffer, sizeof kSmallReceiveBuffer);
        ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &kEthernetSegment, sizeof kEthernetSegment);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(fd, 8) < 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(),
                                "cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    fd_ = fd;
    port_ = ntohs(address.sin_port);
}
