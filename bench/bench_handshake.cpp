// From the program's start to a ready link, against the emulator (firmware
// 80, a card of a few files), next to a minimal blocking client doing the
// same conversation with the same emulator: {GN} .. {GR}, {>} and the
// listing, {GQ}. Prints the medians and their ratio.
#include "bench_support.h"
#include "support/emulator_process.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <vector>

namespace {

constexpr int kRuns = 20;
constexpr int kReadyBoundMs = 10000;

// The whole program, started as the operator starts it, until the link is ready.
double ProgramMs(const QString& settingsFolder) {
    QElapsedTimer timer;
    timer.start();
    const ShownProgram program(settingsFolder);
    while (!program.IsReady()) {
        if (timer.elapsed() > kReadyBoundMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return timer.nsecsElapsed() / 1e6; // closing is not part of the start
}

// Blocking reads of exactly what the conversation needs.
class BlockingClient {
  public:
    explicit BlockingClient(uint16_t port) { socket_.Connect(port, {kReadyBoundMs / 1000, 0}); }

    bool Send(const QByteArray& bytes) {
        return ok_ && ::send(socket_.Fd(), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) ==
                          bytes.size();
    }
    bool ReadUntil(const QByteArray& end) {
        QByteArray got;
        while (ok_ && !got.endsWith(end))
            got.append(ReadByte());
        return ok_;
    }
    bool ReadListing() {
        const int entries = (uint8_t(ReadByte()) + 255) % 256;
        for (int i = 0; ok_ && i < entries * 9; ++i)
            ReadByte();
        return ok_;
    }

  private:
    char ReadByte() {
        char byte = 0;
        ok_ = ok_ && ::recv(socket_.Fd(), &byte, 1, 0) == 1;
        return byte;
    }

    Socket socket_;
    bool ok_ = true; // until a send or a read fails
};

double BaselineMs(uint16_t port) {
    QElapsedTimer timer;
    timer.start();
    BlockingClient client(port);
    for (const char* command : {"{GN}", "{GM}", "{GB}", "{GD}", "{GV}", "{GR}"})
        if (!client.Send(command) || !client.ReadUntil("_\r\n"))
            return -1;
    if (!client.Send("{>}") || !client.ReadListing() || !client.Send("{GQ}"))
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir card;
    for (const char* name : {"A1.txt", "B2.txt", "C3.txt", "D4.txt"}) {
        QFile file(QDir(card.path()).filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write("100 2\r\n") < 0)
            return 1;
    }
    EmulatorProcess emulator({"--quiet", "--firmware", "80", "--card", card.path()});
    if (!emulator.isRunning()) {
        std::fprintf(stderr, "bench_handshake: %s\n", qPrintable(emulator.errorText()));
        return 1;
    }
    try {
        const LoopbackSettingsFolder settings(emulator.port());
        std::vector<double> program, baseline;
        for (int run = 0; run < kRuns; ++run) {
            // Interleaved, so that both see the same load on the machine.
            program.push_back(ProgramMs(settings.Path()));
            baseline.push_back(BaselineMs(emulator.port()));
            if (program.back() < 0 || baseline.back() < 0) {
                std::fprintf(stderr, "bench_handshake: run %d did not reach the ready link\n", run);
                return 1;
            }
        }
        const double programMedian = Median(program), baselineMedian = Median(baseline);
        std::printf("handshake to ready, median of %d runs\n", kRuns);
        std::printf("  program (start, show, handshake, listing): %8.3f ms\n", programMedian);
        std::printf("  minimal blocking client:                   %8.3f ms\n", baselineMedian);
        std::printf("  ratio program / client:                    %8.2f\n",
                    programMedian / baselineMedian);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_handshake: %s\n", error.what());
        return 1;
    }
}
