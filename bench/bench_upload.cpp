// The program's cut-list upload (MainWindow with its reader thread, decoder,
// dispatcher and the event passes it gives the window) next to minimal
// clients doing only the wire work, in the same run:
//  (a) paced, firmware 80, against katrel-emulator: lines per second, next to
//      a blocking client that sends a line and waits for its "E_";
//  (b) unpaced, firmware 79, against a sink: lines per second, next to a
//      client that sends the same lines, one send each, to a sink of its own;
//      both for files of 2,000, 20,000 and 200,000 lines, each ratio the
//      median of as many alternating pairs of runs as it takes to settle;
//  (c) the program's peak memory growth while it uploads a file of 200 MB
//      (firmware 79, the sink);
//  (d) the window's CPU while it waits for a controller that acknowledges
//      each line 5 ms late.
// Prints each goal and whether it was met; exits non-zero only when a run
// fails. Arguments "memory", "paced", "unpaced" or "slow" run only those parts.
#include "bench_support.h"
#include "common/errors.h"
#include "link/protocol.h"
#include "support/emulator_process.h"
#include "transfer/source_folder.h"
#include "upload_clients.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each upload within 15 % of a client that does nothing else.
constexpr double kRatioGoal = 0.85;
constexpr int kLineCounts[] = {2000, 20000, 200000};
constexpr qint64 kLargeFileBytes = 200LL * 1024 * 1024;
constexpr qint64 kMemoryGoalBytes = 32LL * 1024 * 1024;
constexpr int kSlowAckMs = 5;
constexpr int kSlowLines = 400;
constexpr double kSlowCpuGoalPercent = 5.0;

// The high-water mark of this process's resident memory.
qint64 PeakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read /proc/self/status");
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    throw std::runtime_error("no VmHWM in /proc/self/status");
}

// A controller of firmware 79 with an empty card that answers the opening
// handshake and throws everything else away, counting the bytes.
class Sink {
  public:
    Sink() : port_(listener_.Listen("sink")) {
        thread_ = std::thread([this] { Serve(); });
    }
    // The client has closed its connection by now.
    ~Sink() {
        ::shutdown(listener_.Fd(), SHUT_RDWR);
        thread_.join();
    }
    uint16_t Port() const { return port_; }
    qint64 Received() const { return received_; }

    void WaitReceived(qint64 bytes) const {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (received_ < bytes) {
            if (Clock::now() > deadline)
                throw std::runtime_error("the sink did not receive everything");
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

  private:
    void Serve() {
        for (int fd; (fd = ::accept(listener_.Fd(), nullptr, nullptr)) >= 0;) {
            Socket connection(fd);
            QByteArray command;
            bool inCommand = false;
            char buffer[64 * 1024];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
                for (ssize_t i = 0; i < n; ++i) {
                    const char c = buffer[i];
                    if (c == '{') {
                        inCommand = true;
                        command.clear();
                    } else if (inCommand && c == '}') {
                        inCommand = false;
                        Answer(connection, command);
                    } else if (inCommand && command.size() < 64) {
                        command += c;
                    }
                }
                received_ += n;
            }
        }
    }

    static void Answer(const Socket& connection, const QByteArray& command) {
        static const std::vector<std::pair<QByteArray, QByteArray>> replies = {
            {"GN", "N1234_\r\n"},        {"GM", "M0.5_\r\n"}, {"GB", "B6000_\r\n"},
            {"GD", "D1_\r\n"},           {"GV", "V79_\r\n"},  {"GR", "R1_\r\n"},
            {">", QByteArray(1, '\x01')}};
        for (const auto& [query, reply] : replies)
            if (command == query)
                connection.SendAll(reply);
    }

    Socket listener_;
    uint16_t port_ = 0;
    std::atomic<qint64> received_{0};
    std::thread thread_;
};

// The whole program, its settings pointing at 127.0.0.1:port and its source
// folder holding the files to upload; the link is ready when constructed.
class UploadingProgram {
  public:
    explicit UploadingProgram(uint16_t port) : program_(port, source_.path()) {
        if (!QTest::qWaitFor([this] { return program_.IsReady(); }, 10000))
            throw std::runtime_error("the program's link did not become ready");
        QTest::qWait(100); // the window updates handed over by the reader
    }

    QString Path(const QString& name) const { return JoinSourcePath(source_.path(), name); }

    // Seconds from the command to its end: every line sent and, from
    // firmware 80 on, the last acknowledgement received. It starts once the
    // listing the upload before asked for has arrived: while a listing
    // arrives the link is not ready, and an upload sends nothing.
    double Upload(const QString& name) {
        if (!QTest::qWaitFor([this] { return program_.IsReady(); }, 10000))
            throw std::runtime_error("the program's link did not become ready");
        const auto start = Clock::now();
        try {
            if (!program_.Main().Controller().UploadFiles({Path(name)}, {}).first().Sent())
                throw std::runtime_error("the program did not upload " + name.toStdString());
        } catch (const CommandError& error) {
            throw std::runtime_error(error.text().toStdString());
        }
        return Seconds(Clock::now() - start);
    }

  private:
    QTemporaryDir source_;
    Program program_;
};

// Bytes per second of a client that sends the lines, one send each, until
// the sink has them all. It asks for the serial number first, as every
// client of the controller does before it uploads: the connection's TCP
// acknowledgements then run as they do for the program (a peer that has
// answered acknowledges late), which alone halves the rate of a connection
// that never got an answer.
double UnpacedClientRate(const Sink& sink, int lines) {
    const Socket client;
    client.Connect(sink.Port(), kIoTimeout);
    client.SendAll(Protocol::CmdSerial);
    char reply[16];
    if (::recv(client.Fd(), reply, sizeof reply, 0) <= 0)
        throw std::runtime_error("the sink did not answer the serial-number query");
    const QByteArray line = CutLine();
    const qint64 body = qint64(lines) * line.size();
    const qint64 before = sink.Received();
    client.SendAll(Header(body));
    const auto start = Clock::now();
    for (int i = 0; i < lines; ++i)
        client.SendAll(line);
    sink.WaitReceived(before + Header(body).size() + body);
    return body / Seconds(Clock::now() - start);
}

void MeasureMemory() {
    PlaceOn(Side::Receiver);
    Sink sink;
    PlaceOn(Side::Sender);
    UploadingProgram program(sink.Port());
    const qint64 lines = kLargeFileBytes / CutLine().size() + 1;
    const qint64 body = lines * CutLine().size();
    WriteCutFile(program.Path("bench.txt"), lines);
    const qint64 peakBefore = PeakResidentBytes();
    const qint64 before = sink.Received();
    const auto start = Clock::now();
    program.Upload("bench.txt");
    sink.WaitReceived(before + Header(body).size() + body);
    const double took = Seconds(Clock::now() - start);
    const qint64 growth = PeakResidentBytes() - peakBefore;
    std::printf("(c) memory, firmware 79: %lld MB file uploaded in %.1f s\n", body / (1024 * 1024),
                took);
    std::printf("  peak resident before   %8.1f MB\n", double(peakBefore) / (1024 * 1024));
    std::printf("  peak resident growth   %8.1f MB   (goal < %lld MB: %s)\n",
                double(growth) / (1024 * 1024), kMemoryGoalBytes / (1024 * 1024),
                growth < kMemoryGoalBytes ? "met" : "not met");
}

// A card name of its own for each size: "L2000", "L20000", "L200000".
QString BenchFile(int lines) {
    return QStringLiteral("l%1.txt").arg(lines);
}

// One table: for each file size, the client's and the program's rates (each
// given the number of lines), their settled ratio against the goal, and how
// flat the program's rate stays as the file grows.
template <class ClientRate, class ProgramRate>
void MeasureSizes(const char* title, UploadingProgram& program, ClientRate&& clientRate,
                  ProgramRate&& programRate) {
    std::printf("%s: lines of %lld bytes; goal: the program >= %.2f of the client\n", title,
                qint64(CutLine().size()), kRatioGoal);
    std::printf("  %-26s %12s   %12s   %5s   %s\n", "", "client/s", "program/s", "ratio", "goal");
    std::vector<double> programRates;
    for (const int lines : kLineCounts) {
        WriteCutFile(program.Path(BenchFile(lines)), lines);
        const SettledRatio r =
            SettleRatio([&] { return clientRate(lines); }, [&] { return programRate(lines); });
        PrintSettledRow(std::to_string(lines) + " lines", r, kRatioGoal);
        programRates.push_back(r.measured);
    }
    // A cost that grows with the work shows as less than 1.
    std::printf("  program on %d lines / on %d lines: %.2f (flat is 1.00)\n", kLineCounts[2],
                kLineCounts[0], programRates.back() / programRates.front());
}

void MeasurePaced() {
    QTemporaryDir programCard, clientCard;
    PlaceOn(Side::Receiver);
    EmulatorProcess forProgram({"--quiet", "--firmware", "80", "--card", programCard.path()});
    EmulatorProcess forClient({"--quiet", "--firmware", "80", "--card", clientCard.path()});
    PlaceOn(Side::Sender);
    if (!forProgram.isRunning() || !forClient.isRunning())
        throw std::runtime_error("emulator: " +
                                 (forProgram.errorText() + forClient.errorText()).toStdString());
    UploadingProgram program(forProgram.port());
    MeasureSizes(
        "(a) paced, firmware 80, katrel-emulator, next to a blocking client", program,
        [&](int lines) { return PacedClientRate(forClient.port(), lines); },
        [&](int lines) { return lines / program.Upload(BenchFile(lines)); });
}

void MeasureUnpaced() {
    PlaceOn(Side::Receiver);
    Sink forProgram, forClient;
    PlaceOn(Side::Sender);
    UploadingProgram program(forProgram.Port());
    MeasureSizes(
        "(b) unpaced, firmware 79, sink, next to a raw sending client", program,
        [&](int lines) { return UnpacedClientRate(forClient, lines) / CutLine().size(); },
        [&](int lines) {
            const qint64 body = qint64(lines) * CutLine().size();
            const qint64 before = forProgram.Received();
            const auto start = Clock::now();
            program.Upload(BenchFile(lines));
            forProgram.WaitReceived(before + Header(body).size() + body);
            return lines / Seconds(Clock::now() - start);
        });
}

// While the controller takes its time, the window waits: the process's CPU
// (the user-interface thread and the reader) over the upload's wall time.
void MeasureSlowController() {
    QTemporaryDir card;
    PlaceOn(Side::Receiver);
    EmulatorProcess emulator({"--quiet", "--firmware", "80", "--card", card.path(), "--ack-delay",
                              QString::number(kSlowAckMs)});
    PlaceOn(Side::Sender);
    if (!emulator.isRunning())
        throw std::runtime_error("emulator: " + emulator.errorText().toStdString());
    UploadingProgram program(emulator.port());
    WriteCutFile(program.Path(BenchFile(kSlowLines)), kSlowLines);
    const double cpuBefore = ProcessCpuSeconds();
    const double wall = program.Upload(BenchFile(kSlowLines));
    const double percent = 100.0 * (ProcessCpuSeconds() - cpuBefore) / wall;
    std::printf("(d) slow controller, each acknowledgement %d ms late: %d lines in %.2f s\n",
                kSlowAckMs, kSlowLines, wall);
    std::printf("  window's CPU while it waits %6.2f %% of a core   (goal < %.0f %%: %s)\n",
                percent, kSlowCpuGoalPercent, percent < kSlowCpuGoalPercent ? "met" : "not met");
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it is measured
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList chosen = application.arguments().mid(1);
    const auto wanted = [&](const char* part) { return chosen.isEmpty() || chosen.contains(part); };
    try {
        // Memory first: the high-water mark only grows, so nothing measured
        // before may have raised it.
        if (wanted("memory"))
            MeasureMemory();
        if (wanted("paced"))
            MeasurePaced();
        if (wanted("unpaced"))
            MeasureUnpaced();
        if (wanted("slow"))
            MeasureSlowController();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_upload: %s\n", error.what());
        return 1;
    }
}
