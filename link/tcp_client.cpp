#include "link/tcp_client.h"

#include "link/inet_address.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// One socket and a wake-up pipe: closing writes to the pipe so that a thread
// blocked in poll() on this socket returns at once. The descriptors are
// released only when the last user lets go of the object, so a blocked
// receive never meets a reused descriptor.
class TcpSocket {
  public:
    TcpSocket() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
            wake[0] = wake[1] = -1;
    }
    ~TcpSocket() {
        for (int d : {fd, wake[0], wake[1]})
            if (d >= 0)
                ::close(d);
    }

    bool Connect(uint32_t address, uint16_t port, std::chrono::milliseconds timeout) {
        if (fd < 0 || wake[0] < 0)
            return false;
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        peer.sin_addr.s_addr = htonl(address);
        int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {wake[0], POLLIN, 0}};
            do {
                rc = ::poll(fds, 2, int(timeout.count()));
            } while (rc < 0 && errno == EINTR);
            if (rc <= 0 || (fds[1].revents & POLLIN) || closed)
                return false;
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                return false;
        } else if (rc != 0) {
            return false;
        }
        ::fcntl(fd, F_SETFL, flags);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connected = true;
        return !closed;
    }

    void Close() {
        closed = true;
        if (connected)
            ::shutdown(fd, SHUT_RDWR);
        const char byte = 0;
        [[maybe_unused]] auto ignored = ::write(wake[1], &byte, 1);
    }

    // Waits for readable bytes; false when closed or the wait failed.
    bool WaitReadable() {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        int rc;
        do {
            rc = ::poll(fds, 2, -1);
        } while (rc < 0 && errno == EINTR);
        return rc > 0 && !(fds[1].revents & POLLIN) && !closed;
    }

    int fd = -1;
    int wake[2] = {-1, -1};
    std::atomic<bool> connected{false};
    std::atomic<bool> closed{false};
    std::mutex sendMutex;
};

TcpClient::TcpClient() = default;

TcpClient::~TcpClient() {
    SetActive(false);
}

void TcpClient::SetRemoteHost(const Bytes& host) {
    if (RemoteHost() == host)
        return;
    SetActive(false);
    std::lock_guard lock(mutex_);
    remoteHost_ = host;
}

void TcpClient::SetRemotePort(const Bytes& port) {
    if (RemotePort() == port)
        return;
    SetActive(false);
    std::lock_guard lock(mutex_);
    remotePort_ = port;
}

Bytes TcpClient::RemoteHost() const {
    std::lock_guard lock(mutex_);
    return remoteHost_;
}

Bytes TcpClient::RemotePort() const {
    std::lock_guard lock(mutex_);
    return remotePort_;
}

std::shared_ptr<TcpSocket> TcpClient::CurrentSocket() const {
    std::lock_guard lock(mutex_);
    return socket_;
}

void TcpClient::SetActive(bool active) {
    if (!active) {
        std::shared_ptr<TcpSocket> old;
        {
            std::lock_guard lock(mutex_);
            old.swap(socket_);
        }
        if (old)
            old->Close();
        return;
    }
    std::shared_ptr<TcpSocket> socket;
    Bytes host, port;
    {
        std::lock_guard lock(mutex_);
        if (socket_ || closedForGood_)
            return;
        socket_ = socket = std::make_shared<TcpSocket>();
        host = remoteHost_;
        port = remotePort_;
    }
    // The connect runs without the lock so that SetActive(false) can cut it short.
    const auto address = ResolveAddress(host);
    const auto portNumber = ParsePort(port);
    if (address && portNumber)
        socket->Connect(*address, *portNumber, ConnectTimeout);
}

void TcpClient::CloseForGood() {
    {
        std::lock_guard lock(mutex_);
        closedForGood_ = true;
    }
    SetActive(false);
}

bool TcpClient::Active() const {
    return CurrentSocket() != nullptr;
}

bool TcpClient::Connected() const {
    const auto socket = CurrentSocket();
    return socket && socket->connected && !socket->closed;
}

void TcpClient::SendText(const Bytes& text) {
    const auto socket = CurrentSocket();
    if (!socket || !socket->connected || socket->closed)
        return;
    std::lock_guard lock(socket->sendMutex);
    qsizetype sent = 0;
    while (sent < text.size()) {
        const ssize_t n =
            ::send(socket->fd, text.constData() + sent, size_t(text.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // broken: the rest is lost, as on a closed link
        sent += n;
    }
}

bool TcpClient::ReceiveLine() {
    const auto socket = CurrentSocket();
    if (!socket || !socket->connected)
        return false;
    bool delivered = false;
    char buffer[MaxPiece];
    for (;;) {
        if (!socket->WaitReadable())
            return delivered;
        const ssize_t looked = ::recv(socket->fd, buffer, sizeof buffer, MSG_PEEK);
        if (looked <= 0)
            return delivered; // failed, or closed by the controller
        qsizetype take = looked;
        bool lineEnd = false;
        for (ssize_t i = 0; i + 1 < looked && buffer[i] != 0; ++i) {
            if (buffer[i] == '\r' && buffer[i + 1] == '\n') {
                take = i + 2;
                lineEnd = true;
                break;
            }
        }
        ssize_t taken;
        do {
            taken = ::recv(socket->fd, buffer, size_t(take), 0);
        } while (taken < 0 && errno == EINTR);
        if (taken > 0) {
            delivered = true;
            if (OnReceive)
                OnReceive(buffer, int(taken));
        }
        if (taken <= 0 || lineEnd)
            return delivered;
    }
}
