#pragma once

// How much a connection takes before the sender would have to wait: what the program meets at a
// controller that no longer reads.

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <string>
#include <sys/socket.h>

struct SendOutcome {
    qint64 sent = 0;
    bool stalled = false; // the line took nothing more for the whole stall time
};

// Sends filler on `fd` without ever blocking, in 64 KiB pieces, until nothing more goes out for
// `stall`; gives up unstalled after `limit` bytes, after `bound`, or on a send error.
inline SendOutcome sendUntilStalled(int fd, qint64 limit, std::chrono::milliseconds stall,
                                    std::chrono::milliseconds bound) {
    const std::string piece(64 * 1024, 'x');
    const auto deadline = std::chrono::steady_clock::now() + bound;
    SendOutcome outcome;
    while (outcome.sent < limit && std::chrono::steady_clock::now() < deadline) {
        const auto size = std::min<qint64>(qint64(piece.size()), limit - outcome.sent);
        const ssize_t sent = ::send(fd, piece.data(), size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            outcome.sent += sent;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return outcome;
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, int(stall.count())) == 0) {
            outcome.stalled = true;
            return outcome;
        }
    }
    return outcome;
}
