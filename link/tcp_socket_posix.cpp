#include "link/platform.h"
#include "link/tcp_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace std::chrono;

// The wake-up is a pipe: one byte written makes it readable for good.
struct TcpSocket::Native {
    explicit Native(int socket) : fd(socket) {
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
            wake[0] = wake[1] = -1;
    }
    ~Native() {
        for (int d : {fd, wake[0], wake[1]})
            if (d >= 0)
                ::close(d);
    }

    // Waits for `events` on the socket or for the wake-up.
    Wait WaitFor(short events, std::optional<milliseconds> bound) const {
        const auto deadline = steady_clock::now() + bound.value_or(milliseconds(0));
        for (;;) {
            int timeout = -1;
            if (bound) {
                const auto left = ceil<milliseconds>(deadline - steady_clock::now());
                timeout = int(std::max<milliseconds::rep>(left.count(), 0));
            }
            pollfd fds[2] = {{wake[0], POLLIN, 0}, {fd, events, 0}};
            const int rc = ::poll(fds, 2, timeout);
            if (rc < 0 && errno == EINTR)
                continue;
            if (rc < 0)
                return Wait::Failed;
            if (fds[0].revents)
                return Wait::Woken;
            return rc == 0 ? Wait::TimedOut : Wait::Ready;
        }
    }

    int fd = -1;
    int wake[2] = {-1, -1};
};

namespace {

TcpSocket::Io Outcome(ssize_t rc) {
    if (rc > 0)
        return {TcpSocket::Io::Done, size_t(rc)};
    if (rc == 0)
        return {TcpSocket::Io::Ended};
    switch (errno) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
        return {TcpSocket::Io::WouldBlock};
    case ECONNRESET:
    case EPIPE:
        return {TcpSocket::Io::Failed, 0, TcpSocket::Io::Reset};
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
        return {TcpSocket::Io::Failed, 0, TcpSocket::Io::Dead};
    default:
        return {TcpSocket::Io::Failed};
    }
}

sockaddr_in Ipv4(uint32_t address, uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    return peer;
}

} // namespace

TcpSocket::TcpSocket()
    : native_(std::make_unique<Native>(
          ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))) {}

TcpSocket::TcpSocket(std::unique_ptr<Native> native) : native_(std::move(native)) {}

TcpSocket::~TcpSocket() = default;

bool TcpSocket::Valid() const {
    return native_->fd >= 0 && native_->wake[0] >= 0;
}

ConnectResult TcpSocket::Connect(uint32_t address, uint16_t port, milliseconds bound) {
    if (!Valid())
        return ConnectResult::Refused;
    const sockaddr_in peer = Ipv4(address, port);
    if (::connect(native_->fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS)
            return ConnectResult::Refused;
        const Wait wait = native_->WaitFor(POLLOUT, bound);
        if (wait != Wait::Ready)
            return wait == Wait::TimedOut ? ConnectResult::NoAnswer : ConnectResult::Refused;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(native_->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return ConnectResult::Refused;
        if (error != 0)
            return error == ETIMEDOUT ? ConnectResult::NoAnswer : ConnectResult::Refused;
    }
    const int one = 1;
    ::setsockopt(native_->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int idle = int(ControllerKeepAlive.idle.count());
    const int interval = int(ControllerKeepAlive.interval.count());
    const int probes = ControllerKeepAlive.probes;
    ::setsockopt(native_->fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    ::setsockopt(native_->fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(native_->fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(native_->fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    return ConnectResult::Connected;
}

TcpSocket::KeepAliveState TcpSocket::KeepAliveNow() const {
    const auto option = [this](int level, int name) -> std::optional<int> {
        int value = 0;
        socklen_t length = sizeof value;
        if (::getsockopt(native_->fd, level, name, &value, &length) != 0)
            return std::nullopt;
        return value;
    };
    KeepAliveState state;
    state.on = option(SOL_SOCKET, SO_KEEPALIVE).value_or(0) != 0;
    const auto idle = option(IPPROTO_TCP, TCP_KEEPIDLE);
    const auto interval = option(IPPROTO_TCP, TCP_KEEPINTVL);
    const auto probes = option(IPPROTO_TCP, TCP_KEEPCNT);
    if (idle && interval && probes)
        state.timing = KeepAlive{seconds(*idle), seconds(*interval), *probes};
    return state;
}

bool TcpSocket::BindLoopback(uint16_t port) {
    const int one = 1;
    ::setsockopt(native_->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in local = Ipv4(INADDR_LOOPBACK, port);
    return ::bind(native_->fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool TcpSocket::Listen(int backlog) {
    return ::listen(native_->fd, backlog) == 0;
}

uint16_t TcpSocket::LocalPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(native_->fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

std::unique_ptr<TcpSocket> TcpSocket::Accept(milliseconds bound) {
    if (native_->WaitFor(POLLIN, bound) != Wait::Ready)
        return nullptr;
    const int accepted = ::accept4(native_->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0)
        return nullptr;
    auto socket = std::unique_ptr<TcpSocket>(new TcpSocket(std::make_unique<Native>(accepted)));
    return socket->Valid() ? std::move(socket) : nullptr;
}

void TcpSocket::SetReceiveBuffer(int bytes) {
    ::setsockopt(native_->fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void TcpSocket::ResetOnClose() {
    const linger abort{1, 0};
    ::setsockopt(native_->fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

TcpSocket::Wait TcpSocket::WaitReadable(std::optional<milliseconds> bound) {
    return native_->WaitFor(POLLIN, bound);
}

TcpSocket::Wait TcpSocket::WaitWritable(milliseconds bound) {
    return native_->WaitFor(POLLOUT, bound);
}

TcpSocket::Io TcpSocket::Receive(char* buffer, size_t size) {
    return Outcome(::recv(native_->fd, buffer, size, 0));
}

TcpSocket::Io TcpSocket::Send(const char* bytes, size_t size) {
    // No SIGPIPE when the controller has gone: it would end the program.
    return Outcome(::send(native_->fd, bytes, size, MSG_NOSIGNAL));
}

void TcpSocket::ShutdownBoth() {
    ::shutdown(native_->fd, SHUT_RDWR);
}

void TcpSocket::Wake() {
    const char byte = 0;
    [[maybe_unused]] auto ignored = ::write(native_->wake[1], &byte, 1);
}

std::optional<uint32_t> LookUpIpv4(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    const uint32_t address =
        ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

// A nice value of its own for the calling thread: Linux keeps one per thread, and the process's
// other threads keep theirs.
void LowerThreadPriorityOneStep() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, tid, current + 1);
}

bool StandardErrorIsTerminal() {
    return ::isatty(::fileno(stderr)) != 0;
}

bool WriteToConsole(StandardStream, std::u16string_view) {
    return false;
}
