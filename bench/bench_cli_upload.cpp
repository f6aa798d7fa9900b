// katrel-cli's upload next to a minimal client doing only the wire work, in
// the same run, each on a katrel-emulator of its own on 127.0.0.1:
//  (a) paced, firmware 80: a cut list of 20,000 lines, next to a blocking
//      client that sends a line and waits for its "E_";
//  (b) unpaced, firmware 79: the same file, next to a client that asks for
//      the serial number, sends the lines one send each, then asks for the
//      listing, whose answer says the controller has read them all.
// katrel-cli's upload alone is its whole run less a run of "katrel-cli
// info" (start, connect, handshake and end without an upload). Each ratio is
// the median of as many alternating pairs as it takes to settle. Prints the
// goals and whether they were met; exits non-zero only when a run fails.
#include "link/protocol.h"
#include "support/emulator_process.h"
#include "transfer/source_folder.h"
#include "upload_clients.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kLines = 20000;
constexpr int kCliBoundMs = 120000;
constexpr double kRatioGoal = 0.85;
// Each process run is a sample of its own: how the system happens to cut
// the lines into segments and acknowledge them changes a run's time by half
// (16,000 to 29,000 segments for the same 20,000 lines), so three pairs can
// agree by chance.
constexpr int kFewestPairs = 5;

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

// Lines per second of katrel-cli's upload alone.
double CliUploadRate(uint16_t port, const QString& file) {
    const double whole = CliRunSeconds(port, {"upload", "--replace", file});
    const double overhead = CliRunSeconds(port, {"info"});
    return kLines / (whole - overhead);
}

// Lines per second of a client that sends the lines back to back to a
// controller of firmware 79, until the controller has read them all.
double UnpacedClientRate(uint16_t port) {
    const Socket client;
    client.Connect(port, kIoTimeout);
    char reply[256];
    client.SendAll(Protocol::CmdSerial);
    if (::recv(client.Fd(), reply, sizeof reply, 0) <= 0)
        throw std::runtime_error("the emulator did not answer the serial-number query");
    const QByteArray line = CutLine();
    client.SendAll(Header(kLines * line.size()));
    const auto start = Clock::now();
    for (int i = 0; i < kLines; ++i)
        client.SendAll(line);
    client.SendAll(Protocol::CmdListing);
    if (::recv(client.Fd(), reply, sizeof reply, 0) <= 0)
        throw std::runtime_error("the emulator did not list its card");
    return kLines / Seconds(Clock::now() - start);
}

void Measure() {
    QTemporaryDir source, cards[4];
    const QString file = JoinSourcePath(source.path(), QStringLiteral("bench.txt"));
    WriteCutFile(file, kLines);
    std::printf("katrel-cli upload, %d lines of %lld bytes; goal: katrel-cli's upload >= %.2f of "
                "a client that does only the wire work\n",
                kLines, qint64(CutLine().size()), kRatioGoal);
    std::printf("  %-26s %12s   %12s   %5s   %s\n", "", "client/s", "katrel-cli/s", "ratio",
                "goal");
    {
        PlaceOn(Side::Receiver);
        EmulatorProcess forCli({"--quiet", "--firmware", "80", "--card", cards[0].path()});
        EmulatorProcess forClient({"--quiet", "--firmware", "80", "--card", cards[1].path()});
        PlaceOn(Side::Sender); // this thread's client, and katrel-cli
        RequireRunning(forCli);
        RequireRunning(forClient);
        PrintSettledRow("(a) paced, firmware 80",
                        SettleRatio([&] { return PacedClientRate(forClient.port(), kLines); },
                                    [&] { return CliUploadRate(forCli.port(), file); },
                                    kFewestPairs),
                        kRatioGoal);
    }
    PlaceOn(Side::Receiver);
    EmulatorProcess forCli({"--quiet", "--firmware", "79", "--card", cards[2].path()});
    EmulatorProcess forClient({"--quiet", "--firmware", "79", "--card", cards[3].path()});
    PlaceOn(Side::Sender);
    RequireRunning(forCli);
    RequireRunning(forClient);
    PrintSettledRow("(b) unpaced, firmware 79",
                    SettleRatio([&] { return UnpacedClientRate(forClient.port()); },
                                [&] { return CliUploadRate(forCli.port(), file); }, kFewestPairs),
                    kRatioGoal);
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it is measured
    QCoreApplication application(argc, argv);
    try {
        Measure();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_cli_upload: %s\n", error.what());
        return 1;
    }
}
