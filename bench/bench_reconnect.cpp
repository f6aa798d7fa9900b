// A controller that reboots: the emulator drops the link and refuses
// connections for a while. Measures the time from the controller being back
// to the program's ready link, next to what the reconnect schedule allows
// (the wait until the next try after the controller is back) plus a fresh
// handshake measured in the same run. Prints each and their ratio.
#include "bench_support.h"
#include "link/device_link.h"
#include "support/emulator_process.h"

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr int kBoundMs = 30000;

// Waits, handling the window's events, until the program's link is ready.
bool WaitReady(const ShownProgram& program, const QElapsedTimer& clock, qint64 untilMs) {
    while (!program.IsReady()) {
        if (clock.elapsed() > untilMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Milliseconds after the drop at which the reader tries to connect again.
std::vector<double> TryTimes() {
    std::vector<double> times;
    double at = 0, pause = double(DeviceLink::FirstRetryPause.count());
    for (int i = 0; i < 8; ++i) {
        at += pause;
        times.push_back(at);
        pause = std::min(pause * 2, double(DeviceLink::LongestRetryPause.count()));
    }
    return times;
}

// The schedule's own wait: from the controller being back to the next try.
double ScheduleWaitMs(double downMs) {
    for (double at : TryTimes())
        if (at >= downMs)
            return at - downMs;
    return -1;
}

struct Recovery {
    double backToReadyMs = -1;
    double handshakeMs = -1;
};

Recovery Measure(int downMs) {
    EmulatorProcess emulator(
        {"--quiet", "--firmware", "80", "--down-for", QString::number(downMs)});
    if (!emulator.isRunning())
        throw std::runtime_error(emulator.errorText().toStdString());
    const LoopbackSettingsFolder settings(emulator.port());
    Recovery recovery;
    QElapsedTimer clock;
    clock.start();
    const ShownProgram program(settings.Path());
    if (!WaitReady(program, clock, kBoundMs))
        return recovery;
    recovery.handshakeMs = clock.nsecsElapsed() / 1e6;

    if (!emulator.reboot())
        return recovery;
    QElapsedTimer sinceDrop;
    sinceDrop.start();
    // The link goes down first; then wait for it to be ready again.
    while (program.Main().Link().Up() && sinceDrop.elapsed() < kBoundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (!WaitReady(program, sinceDrop, kBoundMs))
        return recovery;
    recovery.backToReadyMs = sinceDrop.nsecsElapsed() / 1e6 - downMs;
    return recovery;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        std::printf("controller back to ready link, median of %d runs\n", kRuns);
        std::printf("  down for   back->ready   schedule wait + fresh start   ratio\n");
        for (int downMs : {300, 1500, 4000}) {
            std::vector<double> back, expected;
            for (int run = 0; run < kRuns; ++run) {
                const Recovery recovery = Measure(downMs);
                if (recovery.backToReadyMs < 0) {
                    std::fprintf(stderr, "bench_reconnect: no ready link after %d ms down\n",
                                 downMs);
                    return 1;
                }
                back.push_back(recovery.backToReadyMs);
                expected.push_back(ScheduleWaitMs(downMs) + recovery.handshakeMs);
            }
            const double measured = Median(back), baseline = Median(expected);
            std::printf("  %5d ms   %8.1f ms   %8.1f ms                 %6.2f\n", downMs, measured,
                        baseline, measured / baseline);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_reconnect: %s\n", error.what());
        return 1;
    }
}
