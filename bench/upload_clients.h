#pragma once
// What the upload benchmarks share: the cut lists they upload and the
// minimal paced client that does only the wire work. Header-only.
#include "bench_support.h"

#include <QFile>

#include <chrono>
#include <stdexcept>

using Clock = std::chrono::steady_clock;

inline constexpr timeval kIoTimeout{10, 0};

// A valid cut-list line: 40 bytes, then CR LF.
inline QByteArray CutLine() {
    return QByteArray("1234,5 ").leftJustified(40, 'x') + "\r\n";
}

inline void WriteCutFile(const QString& path, qint64 lines) {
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

inline double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

inline QByteArray Header(qint64 bodySize) {
    return "{<BENCH\\" + QByteArray::number(bodySize) + "\\}";
}

// Lines per second of a blocking client: a line, then its acknowledgement.
inline double PacedClientRate(uint16_t port, int lines) {
    const Socket client;
    client.Connect(port, kIoTimeout);
    const QByteArray line = CutLine();
    const QByteArray kAck = "E_\r\n";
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
