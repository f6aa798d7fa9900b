// CPU time the program uses while the operator does nothing, as a share of
// one core, next to an idle event loop measured in the same run: (a) the
// controller is off, (b) it is connected but quiet. The figures cover the
// whole process (user-interface thread, reader, and in (b) the loopback
// peer's own thread). Goal: connected and quiet below 0.1 % of one core.
// Usage: bench_idle_cpu [seconds per case, default 10]
#include "bench_support.h"
#include "support/closed_port.h"
#include "support/scripted_peer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;

constexpr double kLimitPercent = 1.0;
// Connected and quiet, the window only waits: for the controller, the
// operator, and another program that takes the controller's lock.
constexpr double kQuietGoalPercent = 0.1;

void RunEventLoop(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// Process CPU time over `span` of the running event loop, in % of one core.
double IdlePercent(std::chrono::milliseconds span) {
    QElapsedTimer wall;
    const double cpuBefore = ProcessCpuSeconds();
    wall.start();
    RunEventLoop(span);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    return 100.0 * cpu / (double(wall.nsecsElapsed()) / 1e9);
}

bool Report(const char* name, double percent, double baseline) {
    const bool within = percent < kLimitPercent;
    std::printf("%-34s %7.3f %% of one core   %+7.3f %% over baseline   %s\n", name, percent,
                percent - baseline, within ? "ok" : "ABOVE LIMIT");
    return within;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The controllers' locks in a home of the bench's own, the user's state
    // untouched; the font cache stays the user's, so that it is not built
    // again during a measurement.
    if (qEnvironmentVariableIsEmpty("XDG_CACHE_HOME"))
        qputenv("XDG_CACHE_HOME", qgetenv("HOME") + "/.cache");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path())); // private, as Qt wants it
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::chrono::milliseconds span = std::chrono::seconds(seconds);
    constexpr auto settle = 500ms; // start-up work is not idle time

    RunEventLoop(settle);
    const double baseline = IdlePercent(span);

    double controllerOff;
    {
        ClosedPort closed;
        Program program(closed.Port());
        RunEventLoop(settle);
        controllerOff = IdlePercent(span);
    }

    double quietController;
    {
        ScriptedPeer peer; // answers nothing
        Program program(peer.Port());
        if (!peer.WaitFor("{GN}", 1, 5s)) {
            std::fprintf(stderr, "the program did not connect to the loopback peer\n");
            return 2;
        }
        RunEventLoop(settle);
        quietController = IdlePercent(span);
    }

    std::printf("idle CPU over %d s per case (limit %.1f %% of one core)\n", seconds,
                kLimitPercent);
    std::printf("%-34s %7.3f %% of one core\n", "baseline: idle event loop", baseline);
    const bool offWithin = Report("(a) controller off", controllerOff, baseline);
    const bool quietWithin = Report("(b) connected, quiet controller", quietController, baseline);
    std::printf("goal: connected and quiet < %.1f %% of a core: %s\n", kQuietGoalPercent,
                quietController < kQuietGoalPercent ? "met" : "not met");
    return offWithin && quietWithin ? 0 : 1;
}
