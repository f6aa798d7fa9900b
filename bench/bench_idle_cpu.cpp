// CPU time the program uses while the operator does nothing, as a share of
// one core, next to an idle event loop measured in the same run: (a) the
// controller is off, (b) it is connected but quiet. The figures cover the
// whole process (user-interface thread, reader, and in (b) the loopback
// peer's own thread). Usage: bench_idle_cpu [seconds per case, default 10]
#include "app/form1.h"
#include "info/about_box_ui.h"
#include "info/info_window_ui.h"
#include "settings/address_dialog_ui.h"
#include "settings/settings_file.h"
#include "support/closed_port.h"
#include "support/scripted_peer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;

constexpr double kLimitPercent = 1.0;

// User and system time of every thread of the process.
double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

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

// The four windows as the program starts them, with a settings file that
// points at `port` on the loopback.
class Program {
  public:
    explicit Program(uint16_t port) {
        SettingsValues settings;
        settings.HostAddr = "127.0.0.1";
        settings.HostPort = port;
        WriteSettingsFile(QDir(dir_.path()).filePath(SettingsFileName), FormatSettings(settings));
        form1_ = std::make_unique<TForm1>(dir_.path());
        form2_ = std::make_unique<TForm2>();
        aboutBox_ = std::make_unique<TAboutBox>();
        form3_ = std::make_unique<TForm3>();
        form1_->SetSecondaryWindows(form2_.get(), aboutBox_.get(), form3_.get());
        form1_->show();
    }
    ~Program() {
        form1_->close();
        form1_.reset();
    }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TAboutBox> aboutBox_;
    std::unique_ptr<TForm3> form3_;
};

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
    return offWithin && quietWithin ? 0 : 1;
}
