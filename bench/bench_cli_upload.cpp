// katrel-cli's upload next to the window's, in the same run: one cut list of
// 10,000 lines, paced by the acknowledgements of katrel-emulator at firmware
// 80 (each on an emulator of its own, on 127.0.0.1).
//  - window: the card session's upload in the running program, from the
//    command to the last acknowledgement;
//  - cli, whole run: katrel-cli started, connected, handshake, upload, the
//    listing after it, ended;
//  - cli, upload alone: the whole run less a run of "katrel-cli info" (start,
//    connect, handshake and end without an upload).
// Prints medians of lines per second and the ratios to the window; exits
// non-zero only when a run fails.
#include "bench_support.h"
#include "common/errors.h"
#include "support/emulator_process.h"
#include "transfer/source_folder.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;
constexpr int kLines = 10000;
constexpr int kCliBoundMs = 120000;

// A valid cut-list line of 40 bytes, then CR LF.
QByteArray CutLine() {
    return QByteArray("1 ").leftJustified(40, 'x') + "\r\n";
}

void WriteCutFile(const QString& path) {
    QFile file(path);
    const QByteArray body = CutLine().repeated(kLines);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void RequireRunning(EmulatorProcess& emulator) {
    if (!emulator.isRunning())
        throw std::runtime_error("emulator: " + emulator.errorText().toStdString());
}

// Seconds of one katrel-cli run against 127.0.0.1:port; a failed run ends
// the benchmark.
double CliRunSeconds(uint16_t port, const QStringList& command) {
    QProcess cli;
    const auto start = Clock::now();
    cli.start(QStringLiteral(KATREL_CLI_PATH), QStringList(command)
                                                   << "--host"
                                                   << "127.0.0.1"
                                                   << "--port" << QString::number(port));
    if (!cli.waitForFinished(kCliBoundMs)) {
        cli.kill();
        cli.waitForFinished(3000);
        throw std::runtime_error("katrel-cli did not end");
    }
    const double seconds = Seconds(Clock::now() - start);
    if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
        throw std::runtime_error("katrel-cli failed: " + cli.readAllStandardError().toStdString());
    return seconds;
}

// Seconds of the window's upload of `name` from its source folder.
double WindowUploadSeconds(Program& program, const QString& name) {
    const auto start = Clock::now();
    try {
        const QString path = JoinSourcePath(program.Main().SourceFolder(), name);
        if (!program.Main().Session().UploadFiles({path}, {}).first().sent)
            throw std::runtime_error("the window did not upload " + name.toStdString());
    } catch (const CommandError& error) {
        throw std::runtime_error(error.text().toStdString());
    }
    return Seconds(Clock::now() - start);
}

void Measure() {
    QTemporaryDir windowCard, cliCard, windowSource, cliSource;
    EmulatorProcess forWindow({"--quiet", "--firmware", "80", "--card", windowCard.path()});
    EmulatorProcess forCli({"--quiet", "--firmware", "80", "--card", cliCard.path()});
    RequireRunning(forWindow);
    RequireRunning(forCli);
    const QString cliFile = JoinSourcePath(cliSource.path(), QStringLiteral("bench.txt"));
    WriteCutFile(cliFile);
    WriteCutFile(JoinSourcePath(windowSource.path(), QStringLiteral("bench.txt")));

    Program program(forWindow.port(), windowSource.path());
    if (!QTest::qWaitFor([&] { return program.IsReady(); }, 10000))
        throw std::runtime_error("the window's link did not become ready");
    QTest::qWait(100); // the window updates handed over by the reader

    std::vector<double> window, cliWhole, cliAlone;
    for (int run = 0; run < kRuns; ++run) {
        window.push_back(kLines / WindowUploadSeconds(program, QStringLiteral("bench.txt")));
        const double whole = CliRunSeconds(forCli.port(), {"upload", cliFile});
        const double overhead = CliRunSeconds(forCli.port(), {"info"});
        cliWhole.push_back(kLines / whole);
        cliAlone.push_back(kLines / (whole - overhead));
    }
    const double windowRate = Median(window);
    std::printf(
        "paced upload, firmware 80, katrel-emulator: %d lines of %lld bytes, median of %d\n",
        kLines, qint64(CutLine().size()), kRuns);
    std::printf("  window                 %9.0f lines/s\n", windowRate);
    std::printf("  cli, whole run         %9.0f lines/s   %.2f of the window\n", Median(cliWhole),
                Median(cliWhole) / windowRate);
    std::printf("  cli, upload alone      %9.0f lines/s   %.2f of the window\n", Median(cliAlone),
                Median(cliAlone) / windowRate);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    try {
        Measure();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_cli_upload: %s\n", error.what());
        return 1;
    }
}
