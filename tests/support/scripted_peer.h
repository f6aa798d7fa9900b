#pragma once
// A loopback peer on its own thread that plays the controller byte for byte:
// it records everything it receives and sends exactly what a test gives it,
// either at once or when a trigger command arrives.
#include "support/loopback_listener.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

class ScriptedPeer {
  public:
    ScriptedPeer() {
        if (::pipe(wake_) != 0)
            std::abort(); // no way to wake the serving thread: the test cannot run
        thread_ = std::thread([this] { Serve(); });
    }

    ~ScriptedPeer() {
        stopping_ = true;
        const char byte = 0;
        [[maybe_unused]] auto ignored = ::write(wake_[1], &byte, 1);
        thread_.join();
        {
            std::lock_guard lock(mutex_);
            CloseLocked();
        }
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    uint16_t Port() const { return listener_.Port(); }

    // Sends when `trigger` arrives (each arrival, in order of arrival).
    void OnCommand(const QByteArray& trigger, const QByteArray& reply) {
        OnCommandDelayed(trigger, reply, std::chrono::milliseconds(0));
    }
    // As OnCommand, but the reply goes out `delay` after the trigger arrived:
    // a controller that takes its time to acknowledge.
    void OnCommandDelayed(const QByteArray& trigger, const QByteArray& reply,
                          std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        rules_.push_back({trigger, reply, delay});
    }
    void ClearRules() {
        std::lock_guard lock(mutex_);
        rules_.clear();
    }

    // The usual controller answers to the opening handshake and the listing.
    void AnswerHandshake(int firmware, const QByteArray& listing = QByteArray(1, '\x01'),
                         const QByteArray& freeSpace = "-1") {
        OnCommand("{GN}", "N1234_\r\n");
        OnCommand("{GM}", "M0.5_\r\n");
        OnCommand("{GB}", "B6000_\r\n");
        OnCommand("{GD}", "D1_\r\n");
        OnCommand("{GV}", "V" + QByteArray::number(firmware) + "_\r\n");
        OnCommand("{GR}", "R1_\r\n");
        OnCommand("{>}", listing);
        OnCommand("{GQ}", "Q" + freeSpace + "_\r\n");
    }

    void Send(const QByteArray& bytes) {
        std::lock_guard lock(mutex_);
        SendLocked(bytes);
    }

    QByteArray Received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    void ClearReceived() {
        std::lock_guard lock(mutex_);
        received_.clear();
        scanned_ = 0;
        sent_.clear();
    }
    // Everything sent since the last ClearReceived, each piece with the
    // number of bytes received by the moment it went out.
    std::vector<std::pair<qsizetype, QByteArray>> Sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    int Connections() const { return connections_; }

    // Waits until `needle` has arrived at least `count` times.
    bool WaitFor(const QByteArray& needle, int count = 1,
                 std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return received_.count(needle) >= count; });
    }

    // The controller hangs up: the program sees the end at once. Only the
    // serving thread closes the socket (it wakes on the shutdown), so the
    // descriptor cannot be reused while that thread still polls or reads it.
    void CloseConnection() {
        std::lock_guard lock(mutex_);
        if (connection_ >= 0) {
            ::shutdown(connection_, SHUT_RDWR);
            hangingUp_ = true;
        }
    }

  private:
    // Only where nothing else can be using the socket: on the serving
    // thread, or once it has ended.
    void CloseLocked() {
        if (connection_ < 0)
            return;
        ::shutdown(connection_, SHUT_RDWR);
        ::close(connection_);
        connection_ = -1;
        hangingUp_ = false;
    }

    void SendLocked(const QByteArray& bytes) {
        if (connection_ < 0 || hangingUp_)
            return;
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(connection_, bytes.constData() + sent,
                                     size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
        sent_.emplace_back(received_.size(), bytes);
    }

    // Answers the triggers found in what arrived since the last scan.
    void ApplyRulesLocked() {
        for (;;) {
            qsizetype best = -1;
            size_t bestRule = 0;
            for (size_t i = 0; i < rules_.size(); ++i) {
                const qsizetype at = received_.indexOf(rules_[i].trigger, scanned_);
                if (at >= 0 && (best < 0 || at < best)) {
                    best = at;
                    bestRule = i;
                }
            }
            if (best < 0)
                return;
            const Rule& rule = rules_[bestRule];
            scanned_ = best + rule.trigger.size();
            if (rule.delay.count() == 0)
                SendLocked(rule.reply);
            else
                QueueDelayedLocked(std::chrono::steady_clock::now() + rule.delay, rule.reply);
        }
    }

    // Keeps the delayed replies in the order they fall due.
    void QueueDelayedLocked(std::chrono::steady_clock::time_point due, const QByteArray& reply) {
        const auto at =
            std::upper_bound(delayed_.begin(), delayed_.end(), due,
                             [](auto time, const auto& item) { return time < item.first; });
        delayed_.emplace(at, due, reply);
    }

    // Sends the delayed replies that are due, in order; returns how long the
    // serving loop may sleep before the next one is due: with none, until a
    // socket or the wake pipe stirs (a quiet peer costs the idle bench nothing).
    int SendDueLocked() {
        const auto now = std::chrono::steady_clock::now();
        while (!delayed_.empty() && delayed_.front().first <= now) {
            SendLocked(delayed_.front().second);
            delayed_.erase(delayed_.begin());
        }
        if (delayed_.empty())
            return -1;
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(delayed_.front().first - now);
        return int(std::min<std::chrono::milliseconds::rep>(wait.count(), 100));
    }

    void Serve() {
        while (!stopping_) {
            int connection;
            int pollTimeout;
            {
                std::lock_guard lock(mutex_);
                connection = connection_;
                pollTimeout = SendDueLocked();
            }
            pollfd fds[3] = {{wake_[0], POLLIN, 0},
                             {listener_.Descriptor(), POLLIN, 0},
                             {connection, POLLIN, 0}};
            if (::poll(fds, connection >= 0 ? 3 : 2, pollTimeout) <= 0)
                continue;
            if (fds[0].revents)
                return;
            if (fds[1].revents & POLLIN) {
                const int accepted = listener_.Accept(std::chrono::milliseconds(0));
                const int one = 1;
                ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                std::lock_guard lock(mutex_);
                CloseLocked(); // a new connection replaces the old one
                connection_ = accepted;
                ++connections_;
                continue;
            }
            if (connection >= 0 && fds[2].revents) {
                char buffer[4096];
                const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                std::lock_guard lock(mutex_);
                if (n <= 0 || hangingUp_) {
                    CloseLocked(); // what came after the hang-up goes unheard
                    continue;
                }
                received_.append(buffer, n);
                ApplyRulesLocked();
                changed_.notify_all();
            }
        }
    }

    LoopbackListener listener_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int connection_ = -1;
    bool hangingUp_ = false; // shut down, for the serving thread to close
    QByteArray received_;
    qsizetype scanned_ = 0;
    struct Rule {
        QByteArray trigger;
        QByteArray reply;
        std::chrono::milliseconds delay;
    };
    std::vector<Rule> rules_;
    // Replies waiting for their time, earliest first.
    std::vector<std::pair<std::chrono::steady_clock::time_point, QByteArray>> delayed_;
    std::vector<std::pair<qsizetype, QByteArray>> sent_;
    std::thread thread_;
};
