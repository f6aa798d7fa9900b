#pragma once
// A loopback controller that answers the serial number query with a reply
// that never ends: "N" and then digits, sent as fast as the program reads
// them, until the program ends the connection, or the peer has sent its
// bound in bytes or in time. It waits `pause` after the query before it
// starts, so that a test can see where the program's memory stood.
// Linux only.
#include "support/loopback_listener.h"

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class EndlessReplyPeer {
  public:
    static constexpr int64_t ByteBound = int64_t(1) << 30;
    static constexpr std::chrono::seconds TimeBound{10};

    explicit EndlessReplyPeer(std::chrono::milliseconds pause) : pause_(pause) {
        thread_ = std::thread([this] { Serve(); });
    }
    ~EndlessReplyPeer() {
        stopping_ = true;
        thread_.join();
    }
    EndlessReplyPeer(const EndlessReplyPeer&) = delete;
    EndlessReplyPeer& operator=(const EndlessReplyPeer&) = delete;

    uint16_t Port() const { return listener_.Port(); }
    // The serial number query has arrived on the first connection.
    bool Asked() const { return asked_; }
    // The first endless reply is over: the program ended the connection
    // (true), or the peer reached a bound (false).
    bool Over() const { return over_; }
    bool EndedByProgram() const { return endedByProgram_; }
    int64_t BytesSent() const { return sent_; }

  private:
    // Waits for the socket, a tenth of a second at most, so that the peer
    // ends with its test.
    static bool Ready(int socket, short events) {
        pollfd entry{socket, events, 0};
        return ::poll(&entry, 1, 100) > 0;
    }

    void Serve() {
        while (!stopping_ && !over_) {
            const int connection = listener_.Accept(std::chrono::milliseconds(100));
            if (connection < 0)
                continue;
            if (AwaitQuery(connection)) {
                asked_ = true;
                std::this_thread::sleep_for(pause_);
                endedByProgram_ = SendUntilEnded(connection);
                over_ = true;
            }
            ::close(connection);
        }
    }

    bool AwaitQuery(int connection) {
        QByteArray received;
        char buffer[256];
        while (!stopping_ && !received.contains("{GN}")) {
            if (!Ready(connection, POLLIN))
                continue;
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            received.append(buffer, n);
        }
        return !stopping_;
    }

    // True when the program ended the connection before a bound was reached.
    bool SendUntilEnded(int connection) {
        const QByteArray digits = "N" + QByteArray(64 * 1024, '7');
        const auto end = std::chrono::steady_clock::now() + TimeBound;
        while (!stopping_ && sent_ < ByteBound && std::chrono::steady_clock::now() < end) {
            if (!Ready(connection, POLLOUT))
                continue;
            const ssize_t n = ::send(connection, digits.constData() + (sent_ == 0 ? 0 : 1),
                                     size_t(digits.size() - 1), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0)
                return true;
            sent_ += n;
        }
        return false;
    }

    std::chrono::milliseconds pause_;
    LoopbackListener listener_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> asked_{false};
    std::atomic<bool> over_{false};
    std::atomic<bool> endedByProgram_{false};
    std::atomic<int64_t> sent_{0};
};
