#pragma once
// A PostgreSQL server of the test's own for the shop-wide delivery journal, made by
// scripts/postgres-server in a temporary folder and removed with the object. It listens on
// 127.0.0.1 only, with TLS, and lets the role katrel in with the password in PgpassFile().
// Header-only; needs Qt Core.
//
//     PostgresServer server;
//     QVERIFY2(server.Failure().isEmpty(), qPrintable(server.Failure()));
//     qputenv("PGPASSFILE", server.PgpassFile().toLocal8Bit());
//     const QString connection = server.ConnectionFor(server.NewDatabase());
//
// Connection strings carry no password: libpq reads it from the pgpass file.
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#ifndef KATREL_POSTGRES_SERVER_SCRIPT
#define KATREL_POSTGRES_SERVER_SCRIPT ""
#endif

class PostgresServer {
  public:
    explicit PostgresServer(const QStringList& startOptions = {})
        : startOptions_(startOptions), folder_(temporary_.filePath(QStringLiteral("server"))) {
        if (!temporary_.isValid()) {
            failure_ = QStringLiteral("no temporary folder: ") + temporary_.errorString();
            return;
        }
        if (!Start())
            return;
        static const QRegularExpression lastLine(
            QStringLiteral("host=127\\.0\\.0\\.1 port=(\\d+) user=katrel\\s*$"));
        const auto match = lastLine.match(lastOutput_);
        if (!match.hasMatch()) {
            failure_ =
                QStringLiteral("the server script printed no connection line: ") + lastOutput_;
            return;
        }
        port_ = match.captured(1).toInt();
    }

    ~PostgresServer() {
        if (temporary_.isValid())
            Run({QStringLiteral("remove"), folder_});
    }

    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Empty while the server is usable; else why not, with what the script said.
    QString Failure() const { return failure_; }
    int Port() const { return port_; }
    QString PgpassFile() const { return folder_ + QStringLiteral("/pgpass"); }
    // The throwaway CA that signed the server's certificate, for sslmode=verify-full.
    QString RootCertificate() const { return folder_ + QStringLiteral("/root.crt"); }

    QString ConnectionFor(const QString& database) const {
        return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=katrel")
            .arg(port_)
            .arg(database);
    }

    // A database of its own for each case, owned by katrel; empty if it could not be made.
    QString NewDatabase() {
        const QString name = QStringLiteral("katrel_test_%1").arg(++databases_);
        return Run({QStringLiteral("createdb"), folder_, name}) ? name : QString();
    }

    // Stops the server as an administrator would; Start() brings it back on the same port with
    // the same data.
    bool Stop() { return Run({QStringLiteral("stop"), folder_}); }
    bool Start() {
        if (!Run(QStringList{QStringLiteral("start"), folder_} + startOptions_))
            return false;
        failure_.clear();
        return true;
    }
    // Stops it at once, as a server that dies: the next Start() recovers. Without --durable the
    // commits of its last moments are lost with it (synchronous_commit is off).
    bool KillHard() { return Run({QStringLiteral("kill"), folder_}); }

    // Runs SQL as the superuser; the rows unaligned, trimmed.
    QString Psql(const QString& database, const QString& sql) const {
        return Run({QStringLiteral("psql"), folder_, database, QStringLiteral("-c"), sql})
                   ? lastOutput_.trimmed()
                   : QString();
    }

  private:
    // Runs the script, bounded; on failure keeps the reason in failure_ (and says it: a test's
    // log shows why a later check failed).
    bool Run(const QStringList& arguments) const {
        const QString script = QStringLiteral(KATREL_POSTGRES_SERVER_SCRIPT);
        if (script.isEmpty()) {
            failure_ = QStringLiteral("the build names no scripts/postgres-server");
            return false;
        }
        QProcess process;
        process.start(QStringLiteral("bash"), QStringList{script} + arguments);
        const bool finished = process.waitForFinished(60000);
        if (!finished) {
            process.kill();
            process.waitForFinished(3000);
        }
        lastOutput_ = QString::fromUtf8(process.readAllStandardOutput());
        if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return true;
        failure_ = QStringLiteral("postgres-server %1 %2: %3")
                       .arg(arguments.value(0),
                            finished ? QStringLiteral("failed") : QStringLiteral("did not finish"),
                            QString::fromUtf8(process.readAllStandardError()).trimmed());
        qWarning().noquote() << failure_;
        return false;
    }

    QStringList startOptions_;
    QTemporaryDir temporary_;
    QString folder_;
    int port_ = 0;
    int databases_ = 0;
    mutable QString failure_;
    mutable QString lastOutput_;
};
