#pragma once
// What the benchmarks share: the median of their runs, a blocking loopback
// socket for their minimal clients and servers, and the whole program started
// as the operator starts it, against a port of 127.0.0.1. Header-only.
#include "app/program_windows.h"
#include "settings/settings_file.h"

#include <QByteArrayView>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Which processor a loopback sender and its receiver land on changes a run's
// time by up to half on these machines (one raw client, 20,000 lines: 98 ms
// with both on one processor, 145 ms on two, 220 ms when the system moves
// them about), which hides what the program itself costs. So the benchmarks
// that compare uploads put every receiver (the controllers, the sinks) on
// the first processor and every sender (the program, with its reader, and
// the minimal clients) on the second, the same for both sides. The calling
// thread's place passes to the threads and processes it starts.
enum class Side { Receiver, Sender };
inline void PlaceOn(Side side) {
    // The processors the benchmark was given, before any placing.
    static const cpu_set_t processors = [] {
        cpu_set_t given;
        if (::sched_getaffinity(0, sizeof given, &given) != 0)
            CPU_ZERO(&given);
        return given;
    }();
    if (CPU_COUNT(&processors) < 2)
        return; // one processor: nothing to choose
    int wanted = side == Side::Receiver ? 0 : 1;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &processors) && wanted-- == 0) {
            CPU_SET(cpu, &one);
            break;
        }
    ::sched_setaffinity(0, sizeof one, &one);
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A measured rate next to its baseline, each the median of runs taken in
// turn, one of each a pair.
struct SettledRatio {
    double measured = 0;
    double baseline = 0;
    double ratio = 0; // the median of the pairs' ratios
    int pairs = 0;
    bool settled = false; // two medians in a row agreed within the agreement
};

// Runs `baseline` and `measured` (each returns a rate) in turn, pair after
// pair, until the median ratio of the pairs so far agrees within `agreement`
// with the median ratio one pair before, after at least `fewest` pairs and
// at most `most`: a shared, noisy machine gets more pairs, a quiet one few.
// A first pair warms both up uncounted (the first run after a pause is the
// fast one on these machines), and the pairs take turns at going first.
template <class Baseline, class Measured>
SettledRatio SettleRatio(Baseline&& baseline, Measured&& measured, int fewest = 3, int most = 15,
                         double agreement = 0.05) {
    baseline();
    measured();
    std::vector<double> baselines, measureds, ratios;
    SettledRatio result;
    double lastMedian = -1;
    while (int(ratios.size()) < most) {
        if (ratios.size() % 2 == 0) {
            baselines.push_back(baseline());
            measureds.push_back(measured());
        } else {
            measureds.push_back(measured());
            baselines.push_back(baseline());
        }
        ratios.push_back(measureds.back() / baselines.back());
        const double median = Median(ratios);
        result.settled = int(ratios.size()) >= fewest && lastMedian >= 0 &&
                         std::abs(median - lastMedian) <= agreement;
        lastMedian = median;
        if (result.settled)
            break;
    }
    result.measured = Median(measureds);
    result.baseline = Median(baselines);
    result.ratio = Median(ratios);
    result.pairs = int(ratios.size());
    return result;
}

// "met" or "not met" against a goal the measured rate must reach.
inline const char* GoalWord(double value, double goal) {
    return value >= goal ? "met" : "not met";
}

// One row of a table: what was measured, the baseline's and the measured
// rate, their ratio against the goal and how it settled.
inline void PrintSettledRow(const std::string& what, const SettledRatio& r, double goal) {
    std::printf("  %-26s %12.0f   %12.0f   %5.2f   %s%s (%d pairs)\n", what.c_str(), r.baseline,
                r.measured, r.ratio, GoalWord(r.ratio, goal), r.settled ? "" : ", not settled",
                r.pairs);
}

// User and system time of every thread of this process.
inline double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A blocking TCP socket without Nagle's delay, closed when it goes.
class Socket {
  public:
    Socket() : Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    explicit Socket(int fd) : fd_(fd) {
        if (fd_ < 0)
            throw std::runtime_error("socket");
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return fd_; }

    // A stuck peer fails the run instead of hanging it.
    void SetIoTimeout(timeval timeout) const {
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }

    void Connect(uint16_t port, timeval ioTimeout) const {
        SetIoTimeout(ioTimeout);
        const auto address = Loopback(port);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
            throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    }

    // Listens on a free port of 127.0.0.1 and returns it; `who` names the
    // server when it cannot.
    uint16_t Listen(const std::string& who) const {
        auto address = Loopback(0);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) < 0 ||
            ::listen(fd_, 1) < 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) < 0)
            throw std::runtime_error(who + " cannot listen");
        return ntohs(address.sin_port);
    }

    void SendAll(QByteArrayView bytes) const {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n =
                ::send(fd_, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("send failed");
            sent += n;
        }
    }

  private:
    int fd_;
};

// A settings folder of its own whose file points at 127.0.0.1:port (never
// the built-in controller address) and at `sourceFolder`.
class LoopbackSettingsFolder {
  public:
    explicit LoopbackSettingsFolder(uint16_t port, const QString& sourceFolder = QString()) {
        SettingsValues settings;
        settings.HostAddr = "127.0.0.1";
        settings.HostPort = port;
        settings.SourceFolder = FromUnicode(sourceFolder);
        if (!WriteSettingsFile(QDir(dir_.path()).filePath(SettingsFileName),
                               FormatSettings(settings)))
            throw std::runtime_error("cannot write the settings file");
    }
    QString Path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
};

// The four windows as the program starts them, reading the settings in
// `settingsFolder`; the main window is shown, so its reader runs.
class ShownProgram {
  public:
    explicit ShownProgram(const QString& settingsFolder)
        : windows_(CreateProgramWindows(settingsFolder)) {
        windows_.main->show();
    }
    ~ShownProgram() { windows_.main->close(); }

    MainWindow& Main() const { return *windows_.main; }
    bool IsReady() const { return windows_.main->Link().Ready(); }

  private:
    ProgramWindows windows_;
};

// The whole program with settings of its own; the folder is a base so that
// it is written before the windows read it and outlives them.
class Program : private LoopbackSettingsFolder, public ShownProgram {
  public:
    explicit Program(uint16_t port, const QString& sourceFolder = QString())
        : LoopbackSettingsFolder(port, sourceFolder), ShownProgram(Path()) {}
};
