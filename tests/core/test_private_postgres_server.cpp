// The journal's tests get a PostgreSQL server of their own that no one else reaches: it listens
// on 127.0.0.1 alone, runs as no root, lets in katrel with the password of its pgpass file only
// (never the superuser over the network), speaks TLS under a CA of its own, keeps its data and
// port when stopped and started or killed, and leaves nothing behind when its object goes.
#include "support/postgres_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

struct ClientOutcome {
    bool connected = false;
    QString out;
    QString err;
};

// The psql client over TCP with the given pgpass file; it never asks for a password.
ClientOutcome RunClient(const QString& connection, const QString& pgpassFile, const QString& sql) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"PGPASSWORD", "PGSSLMODE", "PGHOST", "PGHOSTADDR", "PGSERVICE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("PGPASSFILE"), pgpassFile);
    environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    QProcess client;
    client.setProcessEnvironment(environment);
    client.start(
        QStandardPaths::findExecutable(QStringLiteral("psql")),
        {QStringLiteral("-X"), QStringLiteral("-w"), QStringLiteral("-Atc"), sql, connection});
    ClientOutcome outcome;
    if (!client.waitForFinished(30000)) {
        client.kill();
        client.waitForFinished(3000);
        outcome.err = QStringLiteral("psql did not finish");
        return outcome;
    }
    outcome.connected = client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    outcome.out = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    outcome.err = QString::fromUtf8(client.readAllStandardError()).trimmed();
    return outcome;
}

// Whether anything listens on the TCP port, and on which local addresses (as /proc/net/tcp
// and tcp6 write them: 0100007F is 127.0.0.1).
QStringList ListeningAddresses(int port) {
    QStringList addresses;
    const QString portField = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QString& table :
         {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QStringList fields =
                QString::fromLatin1(file.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const bool listening = fields.size() > 3 && fields[3] == QStringLiteral("0A");
            if (listening && fields[1].endsWith(portField))
                addresses << fields[1].chopped(portField.size());
        }
    }
    return addresses;
}

void WritePgpass(const QString& path, const QByteArray& line) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    file.write(line + '\n');
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

} // namespace

class TestPrivatePostgresServer : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("psql")).isEmpty(),
                 "no psql client (scripts/test installs postgresql)");
        server_ = std::make_unique<PostgresServer>();
        QVERIFY2(server_->Failure().isEmpty(), qPrintable(server_->Failure()));
        database_ = server_->NewDatabase();
        QVERIFY2(!database_.isEmpty(), qPrintable(server_->Failure()));
    }

    // Over the network only katrel comes in, only with its own password, and not as a
    // superuser; the superuser has no way in but the server's socket.
    void letsInKatrelWithItsPasswordOnly_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pgpass"); // "own": the server's file; else a line's password
        QTest::addColumn<bool>("accepted");
        QTest::newRow("katrel, its pgpass file") << "katrel"
                                                 << "own" << true;
        QTest::newRow("katrel, no password") << "katrel"
                                             << "" << false;
        QTest::newRow("katrel, a wrong password") << "katrel"
                                                  << "not-the-password" << false;
        QTest::newRow("the superuser, katrel's password") << "postgres"
                                                          << "katrel's" << false;
    }
    void letsInKatrelWithItsPasswordOnly() {
        QFETCH(QString, user);
        QFETCH(QString, pgpass);
        QFETCH(bool, accepted);
        QString pgpassFile = server_->PgpassFile();
        if (pgpass != QStringLiteral("own")) {
            pgpassFile = scratch_.filePath(QStringLiteral("pgpass"));
            const QByteArray password =
                pgpass == QStringLiteral("katrel's") ? KatrelPassword() : pgpass.toUtf8();
            WritePgpass(pgpassFile, "127.0.0.1:" + QByteArray::number(server_->Port()) +
                                        ":*:" + user.toUtf8() + ":" + password);
        }
        const QString connection =
            QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 sslmode=require")
                .arg(server_->Port())
                .arg(database_, user);
        const ClientOutcome outcome =
            RunClient(connection, pgpassFile,
                      QStringLiteral("select current_user, current_setting('is_superuser')"));
        QVERIFY2(outcome.connected == accepted, qPrintable(outcome.err));
        if (accepted)
            QCOMPARE(outcome.out, QStringLiteral("katrel|off"));
        else
            QVERIFY2(outcome.err.contains(QStringLiteral("password")), qPrintable(outcome.err));
    }

    // The connection is encrypted, and the server's certificate holds up under verify-full
    // against the root certificate, by address and by name.
    void speaksTlsUnderItsRootCertificate_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("by address") << "127.0.0.1";
        QTest::newRow("by name") << "localhost";
    }
    void speaksTlsUnderItsRootCertificate() {
        QFETCH(QString, host);
        // libpq picks the pgpass line by the host's name, not by the address it connects to.
        const QString pgpassFile = scratch_.filePath(QStringLiteral("pgpass"));
        WritePgpass(pgpassFile, host.toUtf8() + ":" + QByteArray::number(server_->Port()) +
                                    ":*:katrel:" + KatrelPassword());
        const QString connection = QStringLiteral("host=%1 hostaddr=127.0.0.1 port=%2 dbname=%3 "
                                                  "user=katrel sslmode=verify-full sslrootcert=%4")
                                       .arg(host)
                                       .arg(server_->Port())
                                       .arg(database_, server_->RootCertificate());
        const ClientOutcome outcome =
            RunClient(connection, pgpassFile,
                      QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()"));
        QVERIFY2(outcome.connected, qPrintable(outcome.err));
        QCOMPARE(outcome.out, QStringLiteral("t"));
    }

    // Bound to 127.0.0.1 alone: no listener on the port at any other address, IPv6 either.
    void listensOnLoopbackOnly() {
        QCOMPARE(ListeningAddresses(server_->Port()), QStringList{QStringLiteral("0100007F")});
    }

    // The server runs as a user of no privilege, also when the tests run as root.
    void runsAsNoRoot() {
        const QString cluster = QFileInfo(server_->PgpassFile()).dir().filePath("cluster");
        const QByteArray postmaster =
            ReadFile(cluster + "/data/postmaster.pid").split('\n').value(0);
        QVERIFY2(!postmaster.isEmpty(), qPrintable(cluster));
        const QByteArray status = ReadFile(QStringLiteral("/proc/%1/status").arg(postmaster));
        const qsizetype uid = status.indexOf("\nUid:");
        QVERIFY2(uid >= 0, status.constData());
        const QList<QByteArray> ids =
            status.mid(uid + 5, status.indexOf('\n', uid + 1) - uid - 5).simplified().split(' ');
        QCOMPARE(ids.size(), 4); // real, effective, saved, file system
        for (const QByteArray& id : ids)
            QVERIFY2(id != "0", status.constData());
    }

    // A test that stops the server meets refused connections until it starts again, on the same
    // port with the data it had.
    void stopAndStartKeepPortAndData() {
        const QString connection = server_->ConnectionFor(database_);
        const int port = server_->Port();
        QVERIFY(RunClient(connection, server_->PgpassFile(),
                          QStringLiteral("create table kept (n int); insert into kept values (7)"))
                    .connected);
        QVERIFY2(server_->Stop(), qPrintable(server_->Failure()));
        QVERIFY(ListeningAddresses(port).isEmpty());
        QVERIFY(
            !RunClient(connection, server_->PgpassFile(), QStringLiteral("select 1")).connected);
        QVERIFY2(server_->Start(), qPrintable(server_->Failure()));
        QCOMPARE(server_->Port(), port);
        const ClientOutcome outcome =
            RunClient(connection, server_->PgpassFile(), QStringLiteral("select n from kept"));
        QVERIFY2(outcome.connected, qPrintable(outcome.err));
        QCOMPARE(outcome.out, QStringLiteral("7"));
    }

    // Killed, the server recovers on its next start; a --durable one (the benchmarks') keeps
    // every commit, where the tests' fast one loses those of its last moments.
    void comesBackAfterBeingKilled_data() {
        QTest::addColumn<bool>("durable");
        QTest::newRow("the tests' server") << false;
        QTest::newRow("a durable server") << true;
    }
    void comesBackAfterBeingKilled() {
        QFETCH(bool, durable);
        PostgresServer server(durable ? QStringList{QStringLiteral("--durable")} : QStringList{});
        QVERIFY2(server.Failure().isEmpty(), qPrintable(server.Failure()));
        const QString connection = server.ConnectionFor(server.NewDatabase());
        QVERIFY(RunClient(connection, server.PgpassFile(),
                          QStringLiteral("create table kept (n int); insert into kept values (7)"))
                    .connected);
        QVERIFY2(server.KillHard(), qPrintable(server.Failure()));
        QVERIFY2(server.Start(), qPrintable(server.Failure()));
        const QString check =
            durable ? QStringLiteral("select count(*) from kept") : QStringLiteral("select 1");
        const ClientOutcome outcome = RunClient(connection, server.PgpassFile(), check);
        QVERIFY2(outcome.connected, qPrintable(outcome.err));
        QCOMPARE(outcome.out, QStringLiteral("1"));
    }

    // Suites run side by side: each server has a port and a CA of its own, and goes with its
    // object, the server stopped and its folder removed.
    void eachServerIsItsOwnAndGoesWithItsObject() {
        int port = 0;
        QString cluster;
        {
            PostgresServer other;
            QVERIFY2(other.Failure().isEmpty(), qPrintable(other.Failure()));
            port = other.Port();
            QVERIFY(port != server_->Port());
            const ClientOutcome outcome = RunClient(
                server_->ConnectionFor(database_) +
                    QStringLiteral(" sslmode=verify-full sslrootcert=") + other.RootCertificate(),
                server_->PgpassFile(), QStringLiteral("select 1"));
            QVERIFY2(!outcome.connected, qPrintable(outcome.out));
            QVERIFY2(outcome.err.contains(QStringLiteral("certificate")), qPrintable(outcome.err));
            cluster =
                QFileInfo(QFileInfo(other.PgpassFile()).dir().filePath("cluster")).symLinkTarget();
            QVERIFY(QFileInfo::exists(cluster));
        }
        QVERIFY(ListeningAddresses(port).isEmpty());
        QVERIFY2(!QFileInfo::exists(cluster), qPrintable(cluster));
    }

    void cleanupTestCase() { server_.reset(); }

  private:
    QByteArray KatrelPassword() const {
        return ReadFile(QFileInfo(server_->PgpassFile()).dir().filePath("password"));
    }

    std::unique_ptr<PostgresServer> server_;
    QString database_;
    QTemporaryDir scratch_;
};

QTEST_GUILESS_MAIN(TestPrivatePostgresServer)
#include "test_private_postgres_server.moc"
