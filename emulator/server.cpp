/*
 * Runs the connection between the program and the emulated controller: each pass of run() does the
 * work that is due, sleeps in ppoll() and handles whatever woke it. accept() gives a connection a
 * fresh controller, receive() feeds it the bytes read, and its answers come back through the
 * listener callbacks. replyReady() applies the requested faults and only queues segments;
 * sendDue() writes them when their time has come. clientFd_ and controller_ are set together in
 * accept() and cleared together in closeClient(), and the other methods rely on that.
 */
#include "server.h"

#include "card.h"
#include "control_signals.h"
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
#include <utility>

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
    // The first byte is the count plus 1, modulo 256. Adding 255 takes the 1 off again without
    // going negative: 3 gives 2, and 0 gives 255, the fullest listing.
    const auto count = (static_cast<unsigned char>(bytes[0]) + 255) % 256;
    std::string text = "listing " + std::to_string(count) + ":";
    for (std::size_t at = 1; at + 9 <= bytes.size(); at += 9) {
        std::string_view name = bytes.substr(at + 1, 8);
        // For a name of 8 spaces find_last_not_of() returns npos, and npos + 1 wraps to 0, which
        // leaves an empty name.
        name = name.substr(0, name.find_last_not_of(' ') + 1);
        const int status = static_cast<unsigned char>(bytes[at]) - 1;
        text += (at == 1 ? " " : ", ") + printable(name) + '=' + std::to_string(status);
    }
    return text;
}

// ppoll() wants the time left and refuses a negative one, so a deadline already past becomes 0.
// With 1.25 s left the result is {1, 250000000}.
timespec until(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    const auto left = std::max(nanoseconds(0), deadline - steady_clock::now());
    return {static_cast<time_t>(duration_cast<seconds>(left).count()),
            static_cast<long>((left % seconds(1)).count())};
}

// send() may take only part of the bytes, so the loop goes on with the rest. On false errno still
// holds the reason, and some bytes may already be out. A send timeout ends here as EAGAIN.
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
    : options_(options), card_(card), trace_(trace),
      listener_(options.port, options.faults.stopReadingAfter.has_value()) {}

Server::~Server() {
    if (clientFd_ >= 0)
        ::close(clientFd_);
}

void Server::run(ControlSignals& signals) {
    while (!signals.stopRequested()) {
        if (signals.takeDropRequest())
            reboot();
        comeUpIfDue();
        pushIfDue();
        sendDue();
        // Waits until the queue is empty, so the last command's answer leaves first, even a
        // delayed one. If sendDue() closed the client itself, closeWhenSent_ is already false and
        // there is no second close.
        if (closeWhenSent_ && queue_.empty()) {
            goDown();
            closeClient("after " + std::to_string(commands_) + " commands");
        }

        // poll() passes over a descriptor of -1: no listener while down, no client when none.
        // A client no longer read is still watched for errors, so that a reset closes it.
        pollfd fds[2] = {{listener_.fd(), POLLIN, 0},
                         {clientFd_, static_cast<short>(readingStopped_ ? 0 : POLLIN), 0}};
        timespec timeout{};
        const auto deadline = nextDeadline();
        if (deadline)
            timeout = until(*deadline);
        trace_.flush();
        if (::ppoll(fds, 2, deadline ? &timeout : nullptr, &signals.waitMask()) < 0) {
            if (errno == EINTR)
                continue;
            fail("ppoll");
        }
        if (fds[1].revents != 0 && readingStopped_)
            closeClient("as the line broke");
        else if (fds[1].revents != 0)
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
    const int fd =
        ::accept4(listener_.fd(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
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
    // The cast is needed because ControllerListener is a private base: the conversion is allowed
    // here but not inside emplace(). acknowledgements_ is not among the resets below because its
    // limit spans the whole run.
    controller_.emplace(options_.controller, card_, static_cast<ControllerListener&>(*this));
    commands_ = 0;
    bytesRead_ = 0;
    readingStopped_ = false;
    closeWhenSent_ = false;
    if (options_.faults.pushAfter)
        pushAt_ = Clock::now() + *options_.faults.pushAfter;
    pushesAfterListing_ = options_.faults.pushesAfterListing;
    trace_.line("connect " + who);
    // With a limit of 0 reading must stop before the first receive(): recv() asked for 0 bytes
    // returns 0, which would pass for the program closing.
    stopReadingIfDue();
}

void Server::receive() {
    // Never more than --stop-reading-after leaves, so the controller hears exactly that many.
    auto wanted = static_cast<std::int64_t>(buffer_.size());
    // With a limit of 100 and 70 bytes read, at most 30 are asked for. The result stays above 0,
    // since reading stops once the limit is reached.
    if (options_.faults.stopReadingAfter)
        wanted = std::min(wanted, *options_.faults.stopReadingAfter - bytesRead_);
    const ssize_t received = ::recv(clientFd_, buffer_.data(), static_cast<std::size_t>(wanted), 0);
    if (received < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (received <= 0) {
        closeClient(received == 0 ? "by the program" : std::strerror(errno));
        return;
    }
    bytesRead_ += received;
    std::string_view bytes(buffer_.data(), static_cast<std::size_t>(received));
    // Once --close-after is reached the rest goes unheard; the connection is about to close.
    while (!bytes.empty() && !closeWhenSent_)
        bytes.remove_prefix(controller_->feed(bytes));
    stopReadingIfDue();
    // This may close the client and destroy controller_, so it runs only after feed() has
    // returned. For the same reason replyReady(), which can be called from within feed(), must
    // queue and not send.
    sendDue();
}

void Server::stopReadingIfDue() {
    const auto& limit = options_.faults.stopReadingAfter;
    if (!limit || bytesRead_ < *limit)
        return;
    // The socket stays open and unread: the program's sends stall as with a hung controller.
    readingStopped_ = true;
    trace_.line("stop reading after " + std::to_string(bytesRead_) + " bytes");
}

void Server::reboot() {
    trace_.line("reboot");
    goDown();
    if (clientFd_ >= 0)
        closeClient("as the controller reboots");
}

void Server::goDown() {
    const auto downFor = options_.faults.downFor;
    if (downFor.count() == 0)
        return;
    // Closing the listening socket makes the kernel refuse connects, as at a controller that
    // is off; it also resets any connect still waiting to be accepted. It goes before the
    // connection does, so that a program reconnecting the moment it sees the close is refused.
    listener_.close();
    upAt_ = Clock::now() + downFor;
    trace_.line("down " + std::to_string(downFor.count()) + " ms");
}

void Server::comeUpIfDue() {
    if (!upAt_ || Clock::now() < *upAt_)
        return;
    upAt_.reset();
    listener_.reopen();
    trace_.line("up port " + std::to_string(listener_.port()));
}

void Server::sendDue() {
    // Only the front is looked at, so a delayed reply holds back everything behind it and replies
    // keep their order.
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
    pushListing();
}

void Server::pushListing() {
    trace_.line("push");
    replyReady({'P', {}});
    replyReady(controller_->listing());
}

// Needs an open client. The controller is told of the end while it still exists, and unsent
// segments are dropped, so nothing queued for one connection can reach the next.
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

// With --split and --ack-delay 200, the first half of an acknowledgement is due 200 ms after it
// was made, the second 50 ms after the first was really sent, however late that was.
Server::Clock::time_point Server::dueTime(const Segment& segment) const {
    return std::max(segment.notBefore, lastSent_ + segment.gapAfterPrevious);
}

// Gives the earliest of the push, the listener's return and the front segment, or nothing, and
// then ppoll() waits without limit. Any new timed work in run() must be added here, or the loop
// may sleep through it.
std::optional<Server::Clock::time_point> Server::nextDeadline() const {
    std::optional<Clock::time_point> deadline = pushAt_;
    if (upAt_ && (!deadline || *upAt_ < *deadline))
        deadline = upAt_;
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
        // With a limit of 2 the first two acknowledgements pass; the third finds the count at 2
        // and is held. Held ones are not counted.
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
        if (faults.withheld.contains(reply.letter)) {
            trace_.line(std::string("hold ") + reply.letter + "_ (withheld)");
            return;
        }
        const auto bad = faults.badPayloads.find(reply.letter);
        std::string framed =
            reply.letter + (bad == faults.badPayloads.end() ? reply.payload : bad->second) + '_';
        if (faults.noCrlfPair)
            framed.insert(0, "#_");
        if (trace_.enabled())
            traceLine = "send " + printable(framed);
        bytes = std::move(framed) + "\r\n";
    }
    // "N1234_" with its CR LF is 8 bytes and goes out as "N123", then "4_" CR LF. The size test
    // keeps either half from being empty.
    if (faults.split && bytes.size() >= 2) {
        const auto half = bytes.size() / 2;
        queue_.push_back({bytes.substr(0, half), notBefore, {}, traceLine + " (split)"});
        queue_.push_back({bytes.substr(half), notBefore, kSplitPause, {}});
    } else {
        queue_.push_back({std::move(bytes), notBefore, {}, std::move(traceLine)});
    }
    // The counter is zeroed before the first push because pushListing() comes back into this
    // method with another listing; were it still set, the calls would nest without end. For 2 the
    // loop runs twice and the inner calls see 0.
    if (reply.isListing())
        for (int pushes = std::exchange(pushesAfterListing_, 0); pushes > 0; --pushes)
            pushListing();
}
