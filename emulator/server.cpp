#include "server.h"

#include "card.h"
#include "stop_signal.h"
#include "trace.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

// Long enough that the halves of a split reply reach the program in reads of their own.
constexpr auto kSplitPause = std::chrono::milliseconds(50);
// A program that stops reading must not freeze the emulator in send().
constexpr timeval kSendTimeout{5, 0};

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The listing as the trace shows it: "listing 2: CUT01=200, DOOR=45" (decoded from the wire
// bytes, so the trace shows what really went out).
std::string describeListing(std::string_view bytes) {
    const auto count = (static_cast<unsigned char>(bytes[0]) + 255) % 256;
    std::string text = "listing " + std::to_string(count) + ":";
    for (std::size_t at = 1; at + 9 <= bytes.size(); at += 9) {
        std::string_view name = bytes.substr(at + 1, 8);
        name = name.substr(0, name.find_last_not_of(' ') + 1);
        const int status = static_cast<unsigned char>(bytes[at]) - 1;
        text += (at == 1 ? " " : ", ") + printable(name) + '=' + std::to_string(status);
    }
    return text;
}

timespec until(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    const auto left = std::max(nanoseconds(0), deadline - steady_clock::now());
    return {static_cast<time_t>(duration_cast<seconds>(left).count()),
            static_cast<long>((left % seconds(1)).count())};
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

} // namespace

Server::Server(const Options& options, Card& card, Trace& trace)
    : options_(options), card_(card), trace_(trace) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0)
        fail("socket");
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(options.port);
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        const int error = errno;
        ::close(listenFd_);
        throw std::system_error(error, std::generic_category(),
                                "cannot listen on 127.0.0.1:" + std::to_string(options.port));
    }
    socklen_t length = sizeof address;
    if (::listen(listenFd_, 8) < 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        const int error = errno;
        ::close(listenFd_);
        throw std::system_error(error, std::generic_category(), "listen");
    }
    port_ = ntohs(address.sin_port);
}

Server::~Server() {
    if (clientFd_ >= 0)
        ::close(clientFd_);
    ::close(listenFd_);
}

void Server::run(const StopSignal& stop) {
    while (!stop.requested()) {
        pushIfDue();
        sendDue();
        if (closeWhenSent_ && queue_.empty())
            closeClient("after " + std::to_string(commands_) + " commands");

        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {clientFd_, POLLIN, 0}};
        const nfds_t count = clientFd_ >= 0 ? 2 : 1;
        timespec timeout{};
        const auto deadline = nextDeadline();
        if (deadline)
            timeout = until(*deadline);
        trace_.flush();
        if (::ppoll(fds, count, deadline ? &timeout : nullptr, &stop.waitMask()) < 0) {
            if (errno == EINTR)
                continue;
            fail("ppoll");
        }
        if (count == 2 && fds[1].revents != 0)
            receive();
        if (fds[0].revents & POLLIN)
            accept();
    }
    if (clientFd_ >= 0)
        closeClient("as the emulator stops");
    trace_.line("stop");
    trace_.flush();
}

void Server::accept() {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0)
        return; // the caller gave up before it was taken; nothing to serve
    const auto who =
        std::string(inet_ntoa(peer.sin_addr)) + ':' + std::to_string(ntohs(peer.sin_port));
    if (options_.faults.refuse) {
        ::close(fd);
        trace_.line("refuse " + who);
        return;
    }
    if (clientFd_ >= 0)
        closeClient("as a new connection replaces it");
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kSendTimeout, sizeof kSendTimeout);
    clientFd_ = fd;
    controller_.emplace(options_.controller, card_, static_cast<ControllerListener&>(*this));
    commands_ = 0;
    closeWhenSent_ = false;
    if (options_.faults.pushAfter)
        pushAt_ = Clock::now() + *options_.faults.pushAfter;
    trace_.line("connect " + who);
}

void Server::receive() {
    const ssize_t received = ::recv(clientFd_, buffer_.data(), buffer_.size(), 0);
    if (received < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (received <= 0) {
        closeClient(received == 0 ? "by the program" : std::strerror(errno));
        return;
    }
    std::string_view bytes(buffer_.data(), static_cast<std::size_t>(received));
    // Once --close-after is reached the rest goes unheard; the connection is about to close.
    while (!bytes.empty() && !closeWhenSent_)
        bytes.remove_prefix(controller_->feed(bytes));
    sendDue();
}

void Server::sendDue() {
    while (!queue_.empty() && Clock::now() >= dueTime(queue_.front())) {
        const Segment segment = std::move(queue_.front());
        queue_.pop_front();
        if (!segment.traceLine.empty())
            trace_.line(segment.traceLine);
        if (!sendAll(clientFd_, segment.bytes)) {
            closeClient(std::string("on a failed send: ") + std::strerror(errno));
            return;
        }
        lastSent_ = Clock::now();
    }
}

void Server::pushIfDue() {
    if (!pushAt_ || Clock::now() < *pushAt_)
        return;
    pushAt_.reset();
    trace_.line("push");
    replyReady({'P', {}});
    replyReady(controller_->listing());
}

void Server::closeClient(std::string_view reason) {
    controller_->disconnect();
    controller_.reset();
    ::close(clientFd_);
    clientFd_ = -1;
    queue_.clear();
    pushAt_.reset();
    closeWhenSent_ = false;
    trace_.line("close " + std::string(reason));
}

Server::Clock::time_point Server::dueTime(const Segment& segment) const {
    return std::max(segment.notBefore, lastSent_ + segment.gapAfterPrevious);
}

std::optional<Server::Clock::time_point> Server::nextDeadline() const {
    std::optional<Clock::time_point> deadline = pushAt_;
    if (!queue_.empty() && (!deadline || dueTime(queue_.front()) < *deadline))
        deadline = dueTime(queue_.front());
    return deadline;
}

void Server::commandReceived(std::string_view command) {
    if (trace_.enabled())
        trace_.line("recv " + printable(command));
    ++commands_;
    if (options_.faults.closeAfter && commands_ == *options_.faults.closeAfter)
        closeWhenSent_ = true;
}

void Server::bodyLineReceived(std::string_view line) {
    if (trace_.enabled())
        trace_.line("recv line " + printable(line));
}

void Server::note(std::string_view text) {
    trace_.line(text);
}

void Server::replyReady(Reply reply) {
    const Faults& faults = options_.faults;
    auto notBefore = Clock::now();
    if (reply.isAcknowledgement()) {
        if (faults.ackLimit && acknowledgements_ >= *faults.ackLimit) {
            trace_.line("hold E_ (ack limit " + std::to_string(*faults.ackLimit) + " reached)");
            return;
        }
        ++acknowledgements_;
        notBefore += faults.ackDelay;
    }
    std::string bytes;
    std::string traceLine;
    if (reply.isListing()) {
        bytes = std::move(reply.payload);
        if (trace_.enabled())
            traceLine = "send " + describeListing(bytes);
    } else {
        const auto bad = faults.badPayloads.find(reply.letter);
        std::string framed =
            reply.letter + (bad == faults.badPayloads.end() ? reply.payload : bad->second) + '_';
        if (faults.noCrlfPair)
            framed.insert(0, "#_");
        if (trace_.enabled())
            traceLine = "send " + printable(framed);
        bytes = std::move(framed) + "\r\n";
    }
    if (faults.split && bytes.size() >= 2) {
        const auto half = bytes.size() / 2;
        queue_.push_back({bytes.substr(0, half), notBefore, {}, traceLine + " (split)"});
        queue_.push_back({bytes.substr(half), notBefore, kSplitPause, {}});
        return;
    }
    queue_.push_back({std::move(bytes), notBefore, {}, std::move(traceLine)});
}
