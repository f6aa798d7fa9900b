// The program's cut-list upload (MainWindow with its reader thread, decoder,
// dispatcher, acknowledgement wait and one pass of the event loop per line)
// next to minimal clients doing only the wire work, in the same run:
//  (a) paced, firmware 80, against katrel-emulator: lines per second, next to
//      a blocking client that sends a line and waits for its "E_";
//  (b) unpaced, firmware 79, against a sink: bytes per second, next to a
//      client that sends the same lines to a sink of its own;
//  (c) the program's peak memory growth while it uploads a file of 200 MB
//      (firmware 79, the sink).
// Prints medians and ratios; exits non-zero only when a run fails. Arguments
// "memory", "paced" or "unpaced" run only those parts.
#include "bench_support.h"
#include "common/errors.h"
#include "support/emulator_process.h"
#include "transfer/source_folder.h"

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

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 3;
constexpr int kPacedLines = 20000;
constexpr int kUnpacedLines = 100000;
constexpr qint64 kLargeFileBytes = 200LL * 1024 * 1024;
constexpr qint64 kMemoryGoalBytes = 32LL * 1024 * 1024;
constexpr timeval kIoTimeout{10, 0};
const QByteArray kAck = "E_\r\n";

// A valid cut-list line: 40 bytes, then CR LF.
QByteArray CutLine() {
    return QByteArray("1234,5 ").leftJustified(40, 'x') + "\r\n";
}

void WriteCutFile(const QString& path, qint64 lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    const QByteArray block = CutLine().repeated(10000);
    for (qint64 left = lines; left > 0; left -= 10000) {
        const QByteArray chunk = left >= 10000 ? block : CutLine().repeated(left);
        if (file.write(chunk) != chunk.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    }
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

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
    // firmware 80 on, the last acknowledgement received.
    double Upload(const QString& name) {
        const auto start = Clock::now();
        try {
            if (!program_.Main().Session().UploadFiles({Path(name)}, {}).first().sent)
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

QByteArray Header(qint64 bodySize) {
    return "{<BENCH\\" + QByteArray::number(bodySize) + "\\}";
}

// Lines per second of a blocking client: a line, then its acknowledgement.
double PacedClientRate(uint16_t port, int lines) {
    const Socket client;
    client.Connect(port, kIoTimeout);
    const QByteArray line = CutLine();
    client.SendAll(Header(lines * line.size()));
    const auto start = Clock::now();
    for (int i = 0; i < lines; ++i) {
        client.SendAll(line);
        char reply[4];
        for (qsizetype got = 0; got < kAck.size();) {
            const ssize_t n = ::recv(client.Fd(), reply + got, size_t(kAck.size() - got), 0);
            if (n <= 0)
                throw std::runtime_error("the emulator did not acknowledge a line");
            got += n;
        }
        if (QByteArray(reply, 4) != kAck)
            throw std::runtime_error("the emulator answered a line with something else");
    }
    return lines / Seconds(Clock::now() - start);
}

// Bytes per second of a client that sends the lines, one send each, until
// the sink has them all.
double UnpacedClientRate(const Sink& sink, int lines) {
    const Socket client;
    client.Connect(sink.Port(), kIoTimeout);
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
    Sink sink;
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
                growth < kMemoryGoalBytes ? "met" : "MISSED");
}

void MeasurePaced() {
    QTemporaryDir programCard, clientCard;
    EmulatorProcess forProgram({"--quiet", "--firmware", "80", "--card", programCard.path()});
    EmulatorProcess forClient({"--quiet", "--firmware", "80", "--card", clientCard.path()});
    if (!forProgram.isRunning() || !forClient.isRunning())
        throw std::runtime_error("emulator: " +
                                 (forProgram.errorText() + forClient.errorText()).toStdString());
    UploadingProgram program(forProgram.port());
    WriteCutFile(program.Path("bench.txt"), kPacedLines);

    std::vector<double> programRates, clientRates;
    for (int run = 0; run < kRuns; ++run) {
        clientRates.push_back(PacedClientRate(forClient.port(), kPacedLines));
        programRates.push_back(kPacedLines / program.Upload("bench.txt"));
    }
    const double programRate = Median(programRates), clientRate = Median(clientRates);
    std::printf("(a) paced, firmware 80, katrel-emulator: %d lines of %lld bytes, median of %d\n",
                kPacedLines, qint64(CutLine().size()), kRuns);
    std::printf("  blocking client   %9.0f lines/s\n", clientRate);
    std::printf("  program           %9.0f lines/s   %.2f of the client (goal >= 0.5)\n",
                programRate, programRate / clientRate);
}

void MeasureUnpaced() {
    Sink forProgram, forClient;
    UploadingProgram program(forProgram.Port());
    WriteCutFile(program.Path("bench.txt"), kUnpacedLines);
    const qint64 body = qint64(kUnpacedLines) * CutLine().size();

    std::vector<double> programRates, clientRates;
    for (int run = 0; run < kRuns; ++run) {
        clientRates.push_back(UnpacedClientRate(forClient, kUnpacedLines));
        const qint64 before = forProgram.Received();
        const auto start = Clock::now();
        program.Upload("bench.txt");
        forProgram.WaitReceived(before + Header(body).size() + body);
        programRates.push_back(body / Seconds(Clock::now() - start));
    }
    const double programRate = Median(programRates), clientRate = Median(clientRates);
    std::printf("(b) unpaced, firmware 79, sink: %d lines of %lld bytes, median of %d\n",
                kUnpacedLines, qint64(CutLine().size()), kRuns);
    std::printf("  raw sending client %8.1f MB/s\n", clientRate / (1024 * 1024));
    std::printf("  program            %8.1f MB/s   %.2f of the client (goal >= 0.5)\n",
                programRate / (1024 * 1024), programRate / clientRate);
}

} // namespace

int main(int argc, char** argv) {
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
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_upload: %s\n", error.what());
        return 1;
    }
}
