#pragma once
// One PC of a shop for a test: a home of its own (where its katrel-cli keeps
// the controllers' locks and its own delivery journal), a source folder, the
// shop's database, and a computer name of its own: each of its programs runs
// in a UTS namespace of its own with that host name (root only). Where no
// such namespace can be made the PCs share the machine's name, and
// WhyNoNamesOfTheirOwn() says why. Header-only; needs Qt Core and unshare
// (util-linux).
//
// Loopback only: every command that reaches the controller is given
// --host 127.0.0.1 and the emulator's port.
#include "support/cli_process.h"
#include "support/output_lines.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>
#include <signal.h>
#include <unistd.h>

// A katrel-cli of one PC left to run while the test acts; its standard output
// taken as lines (with --json each an event object), its standard error
// kept. Killed, bounded, if it still runs when the object goes.
class PcProgram {
  public:
    PcProgram(const QString& program, const QStringList& arguments,
              const QProcessEnvironment& environment) {
        process_.setProcessEnvironment(environment);
        timer_.start();
        process_.start(program, arguments);
        process_.waitForStarted(10000);
    }

    ~PcProgram() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(3000);
    }

    PcProgram(const PcProgram&) = delete;
    PcProgram& operator=(const PcProgram&) = delete;

    // The namespace is made by unshare and the name set by a shell, each
    // replacing itself with the next: the process id is katrel-cli's.
    qint64 Pid() const { return process_.processId(); }

    // Waits until `occurrences` events have this outcome, and this file when
    // one is named; false if the time runs out or the program ends first.
    bool WaitFor(const QString& outcome, const QString& file = {}, int occurrences = 1,
                 int timeoutMs = 20000) {
        QDeadlineTimer deadline(timeoutMs);
        ReadMore(QDeadlineTimer(0));
        while (Count(outcome, file) < occurrences)
            if (!ReadMore(deadline))
                return false;
        return true;
    }

    int Count(const QString& outcome, const QString& file = {}) {
        ReadMore(QDeadlineTimer(0));
        return int(std::count_if(events_.begin(), events_.end(), [&](const QJsonObject& event) {
            return event["outcome"].toString() == outcome &&
                   (file.isEmpty() || event["file"].toString() == file);
        }));
    }

    QList<QJsonObject> Events() {
        ReadMore(QDeadlineTimer(0));
        return events_;
    }

    // What it printed so far, standard output then standard error, for a
    // failure's message.
    QString Transcript() {
        ReadMore(QDeadlineTimer(0));
        return lines_.join('\n') + QStringLiteral("\n--- stderr:\n") + ErrorOutput();
    }

    QString ErrorOutput() {
        err_ += process_.readAllStandardError();
        return QString::fromUtf8(err_);
    }

    // Waits until standard error holds `text`; false if the time runs out or
    // the program ends first.
    bool WaitForError(const QString& text, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!ErrorOutput().contains(text)) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                return ErrorOutput().contains(text);
            process_.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 100)));
        }
        return true;
    }

    // SIGTERM, or the signal given; true when the program then ended within
    // the bound (by itself unless the signal was SIGKILL), its output read.
    bool Stop(int timeoutMs, int signal = SIGTERM) {
        ::kill(static_cast<pid_t>(process_.processId()), signal);
        if (!process_.waitForFinished(timeoutMs))
            return false;
        ReadMore(QDeadlineTimer(0));
        return signal == SIGKILL || process_.exitStatus() == QProcess::NormalExit;
    }

    // Waits for its end, bounded, and takes what it printed.
    CliOutcome Finish(int timeoutMs = 30000) {
        CliOutcome outcome;
        outcome.finished = process_.waitForFinished(timeoutMs);
        outcome.elapsedMs = timer_.elapsed();
        if (!outcome.finished) {
            process_.kill();
            process_.waitForFinished(3000);
        }
        outcome.finished = outcome.finished && process_.exitStatus() == QProcess::NormalExit;
        outcome.exitCode = process_.exitCode();
        ReadMore(QDeadlineTimer(0));
        for (const QString& line : lines_)
            outcome.out += line + '\n';
        outcome.err = ErrorOutput();
        return outcome;
    }

  private:
    bool ReadMore(QDeadlineTimer deadline) {
        const qsizetype known = lines_.size();
        if (!output_.ReadMore(process_, deadline, lines_))
            return false;
        for (qsizetype i = known; i < lines_.size(); ++i) {
            const QJsonDocument document = QJsonDocument::fromJson(lines_[i].toUtf8());
            if (document.isObject())
                events_ << document.object();
        }
        return true;
    }

    QProcess process_;
    QElapsedTimer timer_;
    OutputLines output_;
    QStringList lines_;
    QList<QJsonObject> events_;
    QByteArray err_;
};

class ShopPc {
  public:
    ShopPc(const QString& name, const QString& shopDatabase, const QString& pgpassFile)
        : name_(NamesOfTheirOwn() ? name : QSysInfo::machineHostName()),
          shopDatabase_(shopDatabase), pgpassFile_(pgpassFile) {
        if (!home_.isValid() || !source_.isValid())
            qFatal("no temporary folder for a PC");
    }

    // None when each PC can have a computer name of its own; else why not.
    static std::optional<QString> WhyNoNamesOfTheirOwn() {
        static const std::optional<QString> why = ProbeNamespace();
        return why;
    }
    static bool NamesOfTheirOwn() { return !WhyNoNamesOfTheirOwn(); }

    // The computer name its journal entries carry.
    QString Name() const { return name_; }
    QString SourceFolder() const { return source_.path(); }
    QString Source(const QString& file) const { return source_.filePath(file); }
    QString Home() const { return home_.path(); }

    // Its programs' environment: its home, its journal's folder, the shop's
    // database (unless `withShop` is false) and the password file.
    QProcessEnvironment Environment(bool withShop = true) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home_.path());
        environment.insert("XDG_DATA_HOME", home_.filePath(".local/share"));
        environment.insert("XDG_CONFIG_HOME", home_.filePath(".config"));
        environment.insert("XDG_STATE_HOME", home_.filePath(".local/state"));
        environment.insert("PGPASSFILE", pgpassFile_);
        if (withShop)
            environment.insert("KATREL_SHOP_DATABASE", shopDatabase_);
        else
            environment.remove("KATREL_SHOP_DATABASE");
        return environment;
    }

    // Its katrel-cli against the controller on 127.0.0.1:`port`.
    std::unique_ptr<PcProgram> Start(const QStringList& arguments, quint16 port) const {
        return Launch(QStringList(arguments) << "--host"
                                             << "127.0.0.1"
                                             << "--port" << QString::number(port),
                      true);
    }
    CliOutcome Run(const QStringList& arguments, quint16 port) const {
        return Start(arguments, port)->Finish();
    }

    // `katrel-cli journal …`, which reaches no controller: the shop's
    // journal, or with `withShop` false this PC's own.
    CliOutcome Journal(const QStringList& arguments, bool withShop = true) const {
        return Launch(QStringList{"journal"} + arguments, withShop)->Finish();
    }

  private:
    std::unique_ptr<PcProgram> Launch(const QStringList& arguments, bool withShop) const {
        if (!NamesOfTheirOwn())
            return std::make_unique<PcProgram>(BuiltCli(), arguments, Environment(withShop));
        return std::make_unique<PcProgram>("unshare",
                                           QStringList{"--uts", "sh", "-c",
                                                       R"(hostname "$1" && shift && exec "$@")",
                                                       "sh", name_, BuiltCli()} +
                                               arguments,
                                           Environment(withShop));
    }

    // Whether a UTS namespace with a host name of its own can be made here.
    static std::optional<QString> ProbeNamespace() {
        if (::geteuid() != 0)
            return QStringLiteral("not root: a UTS namespace of its own needs root");
        QProcess probe;
        probe.start("unshare", {"--uts", "sh", "-c", R"(hostname "$1" && exec hostname)", "sh",
                                "katrel-probe"});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0)
            return QStringLiteral("unshare --uts failed: ") +
                   QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
        if (probe.readAllStandardOutput().trimmed() != "katrel-probe")
            return QStringLiteral("the host name did not change in its own UTS namespace");
        return std::nullopt;
    }

    QString name_;
    QString shopDatabase_;
    QString pgpassFile_;
    QTemporaryDir home_;
    QTemporaryDir source_;
};
