// A controller that reboots: the emulator drops the link and refuses
// connections for a while. Measures the time from the controller being back
// to the program's ready link, next to what the reconnect schedule allows
// (the wait until the next try after the controller is back) plus a fresh
// handshake measured in the same run. Prints each and their ratio.
// Then a drop while an upload waits for an acknowledgement: the time until
// the upload ends with the error, as a part of the acknowledgement bound.
// Last, a pulled cable on an idle link (in a network namespace of its own,
// root only): how long until the link is down, and ready again once the
// cable is back.
#include "bench_support.h"
#include "link/device_link.h"
#include "support/emulator_process.h"
#include "support/fake_link.h"
#include "support/pulled_cable.h"
#include "transfer/card_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>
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

// Polls `condition` for at most `boundMs`; the milliseconds it took, or -1.
template <class Condition> double MsUntil(Condition&& condition, qint64 boundMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > boundMs)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return clock.nsecsElapsed() / 1e6;
}

// Firmware 80: the third line's acknowledgement never comes, and the
// controller reboots while the upload waits for it. Milliseconds from the
// drop to the upload's error; -1 when it did not end with the link's error.
double DropWhileWaitingForAck() {
    EmulatorProcess emulator({"--quiet", "--firmware", "80", "--ack-limit", "2"});
    if (!emulator.isRunning())
        throw std::runtime_error(emulator.errorText().toStdString());
    QTemporaryDir source;
    const QString path = source.filePath("cut.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("1 a\r\n2 b\r\n3 c\r\n4 d\r\n") <= 0)
        throw std::runtime_error("cannot write the cut list");
    file.close();
    DeviceLink link;
    FakeOperator console;
    CardSession session(link, console);
    link.Open("127.0.0.1", emulator.port());
    if (MsUntil([&] { return link.Ready(); }, kBoundMs) < 0)
        return -1;
    std::atomic<std::chrono::steady_clock::time_point> droppedAt{};
    const auto pid = pid_t(emulator.process().processId());
    std::thread controller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        droppedAt = std::chrono::steady_clock::now();
        ::kill(pid, SIGUSR1);
    });
    std::optional<LinkFaultKind> fault;
    try {
        session.UploadFiles({path}, {});
    } catch (const LinkFailure& failure) {
        fault = failure.Kind();
    } catch (const CommandError&) {
    }
    const auto endedAt = std::chrono::steady_clock::now();
    controller.join();
    if (fault != LinkFaultKind::LinkLost && fault != LinkFaultKind::SendIncomplete)
        return -1;
    return std::chrono::duration<double, std::milli>(endedAt - droppedAt.load()).count();
}

void MeasureDropWhileWaitingForAck() {
    std::vector<double> told;
    for (int run = 0; run < kRuns; ++run) {
        const double ms = DropWhileWaitingForAck();
        if (ms < 0)
            throw std::runtime_error("the upload did not end with the link's error");
        told.push_back(ms);
    }
    const double bound = double(DefaultAckBound.count());
    std::printf("drop while waiting for an acknowledgement, median of %d runs\n", kRuns);
    std::printf("  error shown %.1f ms after the drop: %.3f of the %.0f ms bound\n", Median(told),
                Median(told) / bound, bound);
}

void MeasurePulledCable() {
    if (const auto reason = PulledCable::EnterOwnNamespace()) {
        std::printf("pulled cable: skipped, %s\n", qPrintable(*reason));
        return;
    }
    EmulatorProcess emulator({"--quiet", "--firmware", "80"});
    if (!emulator.isRunning())
        throw std::runtime_error(emulator.errorText().toStdString());
    DeviceLink link;
    link.Open("127.0.0.1", emulator.port());
    if (MsUntil([&] { return link.Ready(); }, kBoundMs) < 0 || !PulledCable::Pull(emulator.port()))
        throw std::runtime_error("no ready link to pull the cable of");
    const double downMs = MsUntil([&] { return !link.Up(); }, 60000);
    if (downMs < 0 || !PulledCable::PlugIn())
        throw std::runtime_error("the idle link stayed up without its cable");
    const double readyMs = MsUntil([&] { return link.Ready(); }, 60000);
    std::printf("pulled cable, idle link\n");
    std::printf("  down %.1f s after the cable was pulled; ready %.1f s after it was back\n",
                downMs / 1000, readyMs / 1000);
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
        MeasureDropWhileWaitingForAck();
        MeasurePulledCable(); // last: the process stays in its namespace
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_reconnect: %s\n", error.what());
        return 1;
    }
}
