#pragma once
// Runs katrel-cli for a test, bounded, and keeps what it printed.
//
// Loopback only: the build folder's katrel-cli would read a nastr.dat in the
// build folder, or none and take the controller's real address, so it is
// only ever run with --host 127.0.0.1 or --settings naming a file the test
// wrote; a copy in a scratch folder reads the nastr.dat its test put beside it.
//
// KATREL_CLI, when set, names a program run in place of the built one with
// the same arguments, under the same rule: the Windows katrel-cli.exe under
// Wine meets the same cases this way. Windows ends its lines with CR LF.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>

struct CliOutcome {
    bool finished = false; // within the bound, by itself
    int exitCode = -1;
    QString out;
    QString err;
    qint64 elapsedMs = 0;
};

inline bool NamesLoopbackOrSettings(const QStringList& arguments) {
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if ((arguments[i] == "--host" && arguments[i + 1] == "127.0.0.1") ||
            arguments[i] == "--settings")
            return true;
    return false;
}

inline QString BuiltCli() {
    const QString replacement = qEnvironmentVariable("KATREL_CLI");
    return replacement.isEmpty() ? QStringLiteral(KATREL_CLI_PATH) : replacement;
}

// katrel-cli started and left to run, for a test that acts while it works;
// killed, bounded, if it still runs when the object goes.
class RunningCli {
  public:
    explicit RunningCli(const QStringList& arguments, const QString& program = BuiltCli())
        : program_(program) {
        if (program == BuiltCli() && !NamesLoopbackOrSettings(arguments))
            qFatal("katrel-cli run without --host 127.0.0.1 or --settings: %s",
                   qPrintable(arguments.join(' ')));
        timer_.start();
        process_.start(program, arguments);
    }

    ~RunningCli() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(3000);
    }

    RunningCli(const RunningCli&) = delete;
    RunningCli& operator=(const RunningCli&) = delete;

    qint64 Pid() const { return process_.processId(); }

    // Waits until standard error holds `text`, at most `timeoutMs`; false if
    // the time runs out or the program ends first.
    bool WaitForError(const QString& text, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        process_.setReadChannel(QProcess::StandardError);
        while (!QString::fromUtf8(err_).contains(text)) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                break;
            process_.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 100)));
            err_ += process_.readAllStandardError();
        }
        process_.setReadChannel(QProcess::StandardOutput);
        return QString::fromUtf8(err_).contains(text);
    }

    // Waits for its end, at most 30 s, and takes what it printed.
    CliOutcome Finish() {
        CliOutcome outcome;
        outcome.finished = process_.waitForFinished(30000);
        outcome.elapsedMs = timer_.elapsed();
        if (!outcome.finished) {
            process_.kill();
            process_.waitForFinished(3000);
        }
        outcome.finished = outcome.finished && process_.exitStatus() == QProcess::NormalExit;
        outcome.exitCode = process_.exitCode();
        outcome.out = QString::fromUtf8(process_.readAllStandardOutput());
        outcome.err = QString::fromUtf8(err_ + process_.readAllStandardError());
        if (program_ != QStringLiteral(KATREL_CLI_PATH)) {
            outcome.out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            outcome.err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        }
        return outcome;
    }

  private:
    QString program_;
    QProcess process_;
    QElapsedTimer timer_;
    QByteArray err_; // read while it ran
};

inline CliOutcome RunCli(const QStringList& arguments, const QString& program = BuiltCli()) {
    return RunningCli(arguments, program).Finish();
}
