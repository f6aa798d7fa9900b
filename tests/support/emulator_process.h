#pragma once

// Runs katrel-emulator for a test or a benchmark: starts it on a free port of 127.0.0.1, keeps
// its trace and stops it when the object goes. Header-only; needs Qt Core.
//
//     EmulatorProcess emulator({"--firmware", "79"});
//     QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
//     socket.connectToHost(QHostAddress::LocalHost, emulator.port());
//     QVERIFY(emulator.waitForTrace("recv {GN}"));
//
// The emulator's first stdout line is "port N"; every later line is one trace event (see
// katrel-emulator --help).

#include "support/output_lines.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <signal.h>

#ifndef KATREL_EMULATOR_PATH
#define KATREL_EMULATOR_PATH ""
#endif

class EmulatorProcess {
  public:
    explicit EmulatorProcess(const QStringList& arguments = {}, int startTimeoutMs = 10000,
                             const QString& program = QStringLiteral(KATREL_EMULATOR_PATH)) {
        if (program.isEmpty()) {
            error_ = QStringLiteral("the build has no katrel-emulator");
            return;
        }
        process_.start(program, QStringList(arguments)
                                    << QStringLiteral("--port") << QStringLiteral("0"));
        if (!process_.waitForStarted(startTimeoutMs)) {
            error_ = QStringLiteral("cannot start %1: %2").arg(program, process_.errorString());
            return;
        }
        static const QRegularExpression portLine(QStringLiteral("^port (\\d+)$"));
        QDeadlineTimer deadline(startTimeoutMs);
        while (lines_.isEmpty() && readMore(deadline)) {
        }
        const auto match = lines_.isEmpty() ? QRegularExpressionMatch() : portLine.match(lines_[0]);
        if (!match.hasMatch()) {
            error_ = QStringLiteral("no port line from the emulator; stderr: ") +
                     QString::fromUtf8(process_.readAllStandardError());
            return;
        }
        port_ = match.captured(1).toUShort();
    }

    ~EmulatorProcess() {
        if (process_.state() == QProcess::NotRunning)
            return;
        // SIGTERM first, so that the emulator removes its temporary card folder.
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    bool isRunning() const { return port_ != 0 && process_.state() == QProcess::Running; }
    quint16 port() const { return port_; }
    QString errorText() const { return error_; }
    QProcess& process() { return process_; }

    // Every trace line so far, the port line first.
    QStringList trace() {
        readMore(QDeadlineTimer(0));
        return lines_;
    }

    int countTrace(const QString& text) {
        readMore(QDeadlineTimer(0));
        return countIn(text);
    }

    // Waits until `occurrences` trace lines contain `text`; false if the time runs out first.
    bool waitForTrace(const QString& text, int timeoutMs = 5000, int occurrences = 1) {
        QDeadlineTimer deadline(timeoutMs);
        readMore(QDeadlineTimer(0));
        while (countIn(text) < occurrences) {
            if (!readMore(deadline))
                return false;
        }
        return true;
    }

    // SIGUSR1: the emulator drops its connection at once, as a controller that reboots, and then
    // stays down for its --down-for time. False if the signal could not be sent.
    bool reboot() {
        return isRunning() && ::kill(static_cast<pid_t>(process_.processId()), SIGUSR1) == 0;
    }

    // Waits until the emulator has come up again `occurrences` times after being down; false if
    // the time runs out first or it came up on a port other than port().
    bool waitUntilUp(int timeoutMs = 5000, int occurrences = 1) {
        const QString upLine = QStringLiteral("up port ");
        if (!waitForTrace(upLine, timeoutMs, occurrences))
            return false;
        const QString samePort = upLine + QString::number(port_);
        return std::all_of(lines_.begin(), lines_.end(), [&](const QString& line) {
            return !line.startsWith(upLine) || line == samePort;
        });
    }

  private:
    int countIn(const QString& text) const {
        int count = 0;
        for (const auto& line : lines_)
            count += line.contains(text) ? 1 : 0;
        return count;
    }

    // Takes in whatever output there is, waiting for some until the deadline; false when none
    // came and none can come any more.
    bool readMore(QDeadlineTimer deadline) { return output_.ReadMore(process_, deadline, lines_); }

    QProcess process_;
    quint16 port_ = 0;
    QString error_;
    QStringList lines_;
    OutputLines output_;
};
