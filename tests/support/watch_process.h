#pragma once
// katrel-cli watch for a test: started on a folder against a controller on
// 127.0.0.1, its standard output read line by line as the lines come. With
// --json each line is one event object; a line that is not one is kept apart,
// so that a test can say the output was clean. SIGTERM, bounded, when the
// object goes.
//
//     WatchProcess watch(rig.source.path(), rig.emulator->port(), {"--json"});
//     QVERIFY(watch.WaitFor("watching"));
//     QVERIFY(watch.WaitFor("confirmed", rig.Source("one.txt")));
#include "support/cli_process.h"
#include "support/output_lines.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <signal.h>

class WatchProcess {
  public:
    // `environment`: NAME=VALUE entries added to the test's own.
    WatchProcess(const QString& folder, quint16 port, const QStringList& options,
                 const QStringList& environment = {}) {
        process_.setEnvironment(QProcess::systemEnvironment() + environment);
        process_.start(BuiltCli(), QStringList{"watch", folder, "--host", "127.0.0.1", "--port",
                                               QString::number(port)} +
                                       options);
        process_.waitForStarted(10000);
    }

    ~WatchProcess() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    WatchProcess(const WatchProcess&) = delete;
    WatchProcess& operator=(const WatchProcess&) = delete;

    // Waits until `occurrences` events have this outcome, and this file when
    // one is named; false if the time runs out or the program ends first.
    bool WaitFor(const QString& outcome, const QString& file = {}, int occurrences = 1,
                 int timeoutMs = 20000) {
        return WaitUntil([&] { return Count(outcome, file) >= occurrences; }, timeoutMs);
    }

    // The same for a raw output line that matches `pattern` (text output).
    bool WaitForLine(const QRegularExpression& pattern, int timeoutMs = 20000) {
        return WaitUntil(
            [&] {
                return std::any_of(lines_.begin(), lines_.end(), [&](const QString& line) {
                    return pattern.match(line).hasMatch();
                });
            },
            timeoutMs);
    }

    int Count(const QString& outcome, const QString& file = {}) {
        ReadMore(QDeadlineTimer(0));
        int count = 0;
        for (const QJsonObject& event : events_)
            count += event["outcome"].toString() == outcome &&
                     (file.isEmpty() || event["file"].toString() == file);
        return count;
    }

    QList<QJsonObject> Events() {
        ReadMore(QDeadlineTimer(0));
        return events_;
    }

    // Every line so far, events or not, and those that were not one JSON object.
    QStringList Lines() {
        ReadMore(QDeadlineTimer(0));
        return lines_;
    }
    QStringList StrayLines() {
        ReadMore(QDeadlineTimer(0));
        return strayLines_;
    }

    // SIGTERM, or the signal given; true when the program then ended by
    // itself within the bound, its output read to the end.
    bool Stop(int timeoutMs, int signal = SIGTERM) {
        ::kill(static_cast<pid_t>(process_.processId()), signal);
        if (!process_.waitForFinished(timeoutMs))
            return false;
        ReadMore(QDeadlineTimer(0));
        return process_.exitStatus() == QProcess::NormalExit;
    }

    QProcess& process() { return process_; }
    QString ErrorOutput() {
        errors_ += QString::fromUtf8(process_.readAllStandardError());
        return errors_;
    }

    // Reads events until `done` holds; false if the time runs out or the
    // program ends first. `done` is asked again after each piece of output.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        ReadMore(QDeadlineTimer(0));
        while (!done()) {
            if (!ReadMore(deadline))
                return false;
        }
        return true;
    }

  private:
    // Takes in whatever output there is, waiting for some until the
    // deadline; false when none came and none can come any more.
    bool ReadMore(QDeadlineTimer deadline) {
        const qsizetype known = lines_.size();
        if (!output_.ReadMore(process_, deadline, lines_))
            return false;
        for (qsizetype i = known; i < lines_.size(); ++i)
            Take(lines_[i]);
        return true;
    }

    void Take(const QString& line) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            events_ << document.object();
        else
            strayLines_ << line;
    }

    QProcess process_;
    OutputLines output_;
    QStringList lines_;
    QStringList strayLines_;
    QList<QJsonObject> events_;
    QString errors_;
};
