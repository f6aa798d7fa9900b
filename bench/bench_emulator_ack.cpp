// How fast the controller emulator acknowledges cut-list lines, next to a bare server that does
// nothing but acknowledge: the emulator must never be what slows the program or a test down.
//
// A blocking client announces one upload, then 20,000 times sends a 40-byte line with CR LF and
// waits for "E_" CR LF. Each server gets five runs, taken in turns; the median counts.
// Exits non-zero when a run fails; the ratios are reported, not judged.

#include "bench_support.h"
#include "support/emulator_process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLines = 20000;
constexpr int kRuns = 5;
constexpr std::string_view kAck = "E_\r\n";
constexpr timeval kIoTimeout{5, 0}; // a stuck server fails the run instead of hanging it

// Round trips per second for one upload of kLines lines.
double uploadRate(quint16 port) {
    const Socket client;
    client.Connect(port, kIoTimeout);
    std::string line = "250,8 x 2";
    line.resize(40, ' ');
    line += "\r\n";
    client.SendAll("{<BENCH\\" + std::to_string(kLines * line.size()) + "\\}");

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i) {
        client.SendAll(line);
        char reply[kAck.size()];
        for (std::size_t got = 0; got < kAck.size();) {
            const ssize_t n = ::recv(client.Fd(), reply + got, kAck.size() - got, 0);
            if (n <= 0)
                throw std::runtime_error("no acknowledgement for line " + std::to_string(i + 1) +
                                         " from 127.0.0.1:" + std::to_string(port) + ": " +
                                         (n == 0 ? "connection closed" : std::strerror(errno)));
            got += static_cast<std::size_t>(n);
        }
        if (std::string_view(reply, kAck.size()) != kAck)
            throw std::runtime_error("line " + std::to_string(i + 1) + " got no E_");
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return kLines / took.count();
}

// The yardstick: acknowledges every CR LF and does nothing else, for kRuns connections. As a
// thread of this process it is the rate asked of the emulator; in a child process it shows what
// any server pays on this machine for living in a process of its own, as the emulator does.
class BareAckServer {
  public:
    enum class Where { Thread, ChildProcess };

    explicit BareAckServer(Where where) {
        listener_.SetIoTimeout(kIoTimeout);
        port_ = listener_.Listen("bare server");
        if (where == Where::Thread) {
            thread_ = std::thread([this] { serve(); });
            return;
        }
        child_ = ::fork();
        if (child_ < 0)
            throw std::runtime_error("fork failed");
        if (child_ == 0) {
            serve();
            ::_exit(0);
        }
    }
    ~BareAckServer() {
        if (thread_.joinable())
            thread_.join();
        if (child_ > 0)
            ::waitpid(child_, nullptr, 0);
    }
    quint16 port() const { return port_; }

  private:
    void serve() const {
        for (int run = 0; run < kRuns; ++run) {
            const int fd = ::accept(listener_.Fd(), nullptr, nullptr);
            if (fd < 0)
                return; // the client never came (SO_RCVTIMEO)
            const Socket connection(fd);
            connection.SetIoTimeout(kIoTimeout);
            char buffer[4096];
            bool lastWasCr = false;
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
                std::string acks;
                for (ssize_t i = 0; i < n; ++i) {
                    if (buffer[i] == '\n' && lastWasCr)
                        acks += kAck;
                    lastWasCr = buffer[i] == '\r';
                }
                if (!acks.empty() && ::send(fd, acks.data(), acks.size(), MSG_NOSIGNAL) <= 0)
                    break;
            }
        }
    }

    Socket listener_;
    quint16 port_ = 0;
    std::thread thread_;
    pid_t child_ = -1;
};

} // namespace

int main(int argc, char** argv) {
    try {
        // Forked first, while this process has no other thread.
        BareAckServer bareProcess(BareAckServer::Where::ChildProcess);
        QCoreApplication app(argc, argv);
        BareAckServer bareThread(BareAckServer::Where::Thread);
        QTemporaryDir quietCard;
        QTemporaryDir tracedCard;
        EmulatorProcess quiet({"--quiet", "--firmware", "80", "--card", quietCard.path()});
        EmulatorProcess traced({"--firmware", "80", "--card", tracedCard.path()});
        if (!quiet.isRunning() || !traced.isRunning())
            throw std::runtime_error("emulator: " +
                                     (quiet.errorText() + traced.errorText()).toStdString());
        const auto checkStored = [](const QTemporaryDir& card) {
            if (QFileInfo(card.filePath("BENCH")).size() != kLines * 42)
                throw std::runtime_error("the emulator did not store the whole upload");
        };

        std::vector<double> threadRates, processRates, quietRates, tracedRates;
        for (int run = 0; run < kRuns; ++run) {
            threadRates.push_back(uploadRate(bareThread.port()));
            processRates.push_back(uploadRate(bareProcess.port()));
            quietRates.push_back(uploadRate(quiet.port()));
            checkStored(quietCard);
            // The trace must be read while it is written, as the program's log viewer would.
            double rate = 0;
            std::string failure;
            std::thread client([&] {
                try {
                    rate = uploadRate(traced.port());
                } catch (const std::exception& error) {
                    failure = error.what();
                }
            });
            const bool stored = traced.waitForTrace("store \"BENCH\"", 60000, run + 1);
            client.join();
            if (!failure.empty() || !stored)
                throw std::runtime_error(failure.empty() ? "traced run stored nothing" : failure);
            tracedRates.push_back(rate);
            checkStored(tracedCard);
        }

        const double thread = Median(threadRates);
        const double process = Median(processRates);
        std::printf("acknowledged lines per second, %d lines of 42 bytes, median of %d runs\n",
                    kLines, kRuns);
        std::printf("  bare server, thread      %8.0f\n", thread);
        std::printf("  bare server, process     %8.0f\n", process);
        for (const auto& [what, rates] : {std::pair{"emulator --quiet", &quietRates},
                                          std::pair{"emulator, trace read", &tracedRates}}) {
            const double rate = Median(*rates);
            std::printf("  %-24s %8.0f   %.2f of bare thread, %.2f of bare process\n", what, rate,
                        rate / thread, rate / process);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_emulator_ack: %s\n", error.what());
        return 1;
    }
}
