#pragma once
// A running program's standard output taken in as whole lines, as they come.
// Header-only; needs Qt Core.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

class OutputLines {
  public:
    // Takes in whatever output `process` has, waiting for some until the
    // deadline, and appends each whole line to `lines`; false when none came
    // and none can come any more.
    bool ReadMore(QProcess& process, QDeadlineTimer deadline, QStringList& lines) {
        const bool running = process.state() == QProcess::Running;
        if (process.bytesAvailable() == 0 && running)
            process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        const QByteArray output = process.readAllStandardOutput();
        if (output.isEmpty())
            return running && !deadline.hasExpired();
        partial_ += output;
        for (qsizetype end = partial_.indexOf('\n'); end >= 0; end = partial_.indexOf('\n')) {
            lines << QString::fromUtf8(partial_.left(end));
            partial_.remove(0, end + 1);
        }
        return true;
    }

  private:
    QByteArray partial_; // a line not yet ended
};
