// katrel-cli's command line and its way to the controller: the help, the
// version, the errors that end it before any connect, the link errors, and
// the address taken from nastr.dat, from --settings or from the options.
#include "settings/settings_file.h"
#include "support/cli_process.h"
#include "support/closed_port.h"
#include "support/emulator_process.h"
#include "support/loopback_listener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// A settings file naming 127.0.0.1 and the port text as given.
bool WriteLoopbackSettings(const QString& path, const Bytes& portText) {
    SettingsValues values;
    values.HostAddr = "127.0.0.1";
    values.HostPort = 0;
    return WriteSettingsFile(path, FormatSettings(values).replace("r=0", "r=" + portText));
}

bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestCliCommandLine : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(scratch_.isValid());
        QVERIFY(WriteFile(scratch_.filePath("cut.txt"), "1 a\r\n"));
        QVERIFY(WriteFile(scratch_.filePath("notes.dat"), "1 a\r\n"));
        QVERIFY(WriteLoopbackSettings(scratch_.filePath("untouched.dat"),
                                      Bytes::number(untouched_.Port())));
        QVERIFY(QDir(scratch_.path()).mkdir("folder.dat"));
        QVERIFY(WriteLoopbackSettings(scratch_.filePath("nastr.dat"),
                                      Bytes::number(untouched_.Port())));
        QVERIFY(QFile::copy(QStringLiteral(KATREL_CLI_PATH), scratch_.filePath("katrel-cli")));
        QVERIFY(QFile::link(scratch_.filePath("loop.dat"), scratch_.filePath("loop.dat")));
        QVERIFY(QFile::link(scratch_.filePath("gone.dat"), scratch_.filePath("dangling.dat")));
    }

    // Each ends within its bounds, with its status and one clear line.
    void endsWithoutTransfer_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");      // a pattern
        QTest::addColumn<QString>("errorOutput"); // a pattern

        const QStringList loopback = {"--host", "127.0.0.1", "--port",
                                      QString::number(untouched_.Port())};
        const QString buildTreeSettings =
            QFileInfo(QStringLiteral(KATREL_CLI_PATH)).absolutePath() + "/nastr.dat";
        const QString version =
            "^katrel-cli " + QRegularExpression::escape(QStringLiteral(KATREL_VERSION)) + "\n$";
        QTest::newRow("--version") << loopback + QStringList{"--version"} << 0 << version << "^$";
        QTest::newRow("--help")
            << loopback + QStringList{"info", "--help"} << 0
            << "^Usage: \\S*katrel-cli \\[options\\] command \\[arguments\\]\n"
               ".*--host.*--port.*--settings.*--timeout.*--json.*"
               "--delete-before.*--delete-after.*\n  info .*\n  list .*"
               "\n  upload FILE\\|FOLDER\\.\\.\\. .*\n  delete NAME .*"
               "\n  delete-all .*\n  label FILE .*\n  check .*\n  watch FOLDER .*"
               // the file this copy reads, beside it in the build tree
               "\nhere " +
                   QRegularExpression::escape(buildTreeSettings) +
                   ";\n.*Exit status:\n  0 .*\n  1 "
                   ".*\n  2 .*\n  3 .*"
            << "^$";
        const auto failure = [&](const char* name, const QStringList& arguments, int status,
                                 const QString& error) {
            QTest::newRow(name) << arguments << status << "^$"
                                << "^katrel-cli: " + error + "\n$";
        };
        failure("unknown command", loopback + QStringList{"upgrade"}, 2,
                "unknown command 'upgrade' \\(see --help\\)");
        failure("no command", loopback, 2, "no command given \\(see --help\\)");
        failure("unknown option", loopback + QStringList{"info", "--colour"}, 2,
                "Unknown option 'colour'\\.");
        failure("missing argument", loopback + QStringList{"upload"}, 2,
                "upload: missing argument \\(see --help\\)");
        failure("one argument too many", loopback + QStringList{"delete", "A", "B"}, 2,
                "delete: unexpected argument 'B'");
        failure("an address beside check",
                QStringList{"check", scratch_.filePath("cut.txt"), "--host", "127.0.0.1"}, 2,
                "--host is an option of the commands that reach the controller only");
        QTest::newRow("--json beside upload")
            << loopback + QStringList{"upload", scratch_.filePath("cut.txt"), "--json"} << 2
            << "^\\{\"error\":\"--json is an option of info, list, check, watch and journal "
               "only\",\"exit\":2\\}\n$"
            << "^katrel-cli: --json is an option of info, list, check, watch and journal only\n$";
        failure("--settle beside upload",
                loopback + QStringList{"upload", scratch_.filePath("cut.txt"), "--settle", "1"}, 2,
                "--settle is an option of watch only");
        failure("bad settle", loopback + QStringList{"watch", scratch_.path(), "--settle", "x"}, 2,
                "bad settle 'x': whole seconds from 0 to 3600");
        // A folder not there is waited for (a share not up yet); a file is a mistake.
        failure("watch of a file", loopback + QStringList{"watch", scratch_.filePath("cut.txt")}, 2,
                "no folder .*cut\\.txt");
        failure("missing file", loopback + QStringList{"upload", scratch_.filePath("nothere.txt")},
                2, ".*nothere\\.txt: no such file");
        failure("not a cut list", loopback + QStringList{"upload", scratch_.filePath("notes.dat")},
                2, ".*notes\\.dat: a cut list's name ends in \\.txt");
        failure("missing label file", loopback + QStringList{"label", scratch_.filePath("x.eti")},
                2, ".*x\\.eti: no such file");
        failure("missing settings file",
                loopback + QStringList{"info", "--settings", scratch_.filePath("none.dat")}, 2,
                "no settings file .*none\\.dat");
        // Anything else at the path is named with why it cannot be read, as the window names it.
        for (const auto& [name, error] : {std::pair{"folder", EISDIR}, std::pair{"loop", ELOOP},
                                          std::pair{"dangling", ENOENT}}) {
            const QString file = scratch_.filePath(QString(name) + ".dat");
            failure(qPrintable(QStringLiteral("settings file: %1").arg(name)),
                    loopback + QStringList{"info", "--settings", file}, 2,
                    "settings file not read: Cannot open file \"" +
                        QRegularExpression::escape(file) + "\"\\. " +
                        QRegularExpression::escape(QString::fromLocal8Bit(strerror(error))));
        }
        failure("bad port text", {"info", "--host", "127.0.0.1", "--port", "12ab"}, 2,
                "bad port '12ab': a number from 1 to 65535");
        failure("port out of range", {"info", "--host", "127.0.0.1", "--port", "65536"}, 2,
                "bad port '65536': a number from 1 to 65535");
        failure("bad timeout", loopback + QStringList{"info", "--timeout", "0"}, 2,
                "bad timeout '0': whole seconds from 1 to 3600");
        failure("bad wait", loopback + QStringList{"info", "--wait", "-1"}, 2,
                "bad wait '-1': whole seconds from 0 to 86400");
        // A first group above 255 is no address: told without a name lookup.
        failure("unknown host",
                {"info", "--settings", scratch_.filePath("untouched.dat"), "--host", "999.0.0.1"},
                3, "unknown host '999\\.0\\.0\\.1'");
        const QString refused = QString::number(refused_.Port());
        failure("connection refused", {"info", "--host", "127.0.0.1", "--port", refused}, 3,
                "cannot connect to 127\\.0\\.0\\.1:" + refused + ": refused or unreachable");
        const QString silent = QString::number(silent_.Port());
        failure("no handshake within --timeout",
                {"info", "--host", "127.0.0.1", "--port", silent, "--timeout", "1"}, 3,
                "127\\.0\\.0\\.1:" + silent + " did not complete its handshake within 1 s");
    }
    void endsWithoutTransfer() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, errorOutput);

        const CliOutcome outcome = RunCli(arguments);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, exitCode);
        QVERIFY2(QRegularExpression(output, QRegularExpression::DotMatchesEverythingOption)
                     .match(outcome.out)
                     .hasMatch(),
                 qPrintable(outcome.out));
        QVERIFY2(QRegularExpression(errorOutput).match(outcome.err).hasMatch(),
                 qPrintable(outcome.err));
        QVERIFY2(outcome.elapsedMs < 4000, qPrintable(QString::number(outcome.elapsedMs)));
        QVERIFY2(!untouched_.ConnectionPending(std::chrono::milliseconds(0)),
                 "the program connected");
    }

    // A command asked for JSON that fails prints one JSON object on standard
    // output, with the message of standard error and the exit status; standard
    // error and the status are those of the same command without --json.
    void failuresInJson_data() {
        QTest::addColumn<QStringList>("arguments"); // EMULATOR: the emulator's port
        QTest::addColumn<int>("exitCode");
        const QStringList loopback = {"--host", "127.0.0.1", "--port",
                                      QString::number(untouched_.Port())};
        QTest::newRow("info, a folder for a settings file")
            << QStringList{"info", "--json", "--settings", scratch_.filePath("folder.dat")} << 2;
        QTest::newRow("info, an unknown option")
            << loopback + QStringList{"info", "--json", "--x"} << 2;
        QTest::newRow("info, a handshake reply that is not a number")
            << QStringList{"info", "--json", "--host", "127.0.0.1", "--port", "EMULATOR"} << 3;
        QTest::newRow("list, connection refused")
            << QStringList{"list",      "--json", "--host",
                           "127.0.0.1", "--port", QString::number(refused_.Port())}
            << 3;
        QTest::newRow("check, a missing file")
            << QStringList{"check", "--json", scratch_.filePath("nothere.txt")} << 2;
        QTest::newRow("journal, bad days") << QStringList{"journal", "--json", "--days", "0"} << 2;
        QTest::newRow("watch, a file")
            << loopback + QStringList{"watch", "--json", scratch_.filePath("cut.txt")} << 2;
    }
    void failuresInJson() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        std::optional<EmulatorProcess> emulator;
        if (arguments.contains("EMULATOR")) {
            emulator.emplace(QStringList{"--bad", "M=abc"});
            QVERIFY2(emulator->isRunning(), qPrintable(emulator->errorText()));
            arguments.replaceInStrings("EMULATOR", QString::number(emulator->port()));
        }
        // check and journal take no address: a copy of the program runs them,
        // with the loopback nastr.dat beside it.
        const QString program = scratch_.filePath("katrel-cli");

        const CliOutcome json = RunCli(arguments, program);
        QVERIFY(json.finished);
        QCOMPARE(json.exitCode, exitCode);
        QVERIFY2(json.out.endsWith('\n') && json.out.count('\n') == 1, qPrintable(json.out));
        QJsonParseError error;
        const QJsonObject printed = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(json.out));
        QCOMPARE(printed.keys(), (QStringList{"error", "exit"}));
        QCOMPARE(printed["exit"].toInt(), exitCode);
        QVERIFY2(json.err.count('\n') == 1, qPrintable(json.err));
        QCOMPARE("katrel-cli: " + printed["error"].toString() + '\n', json.err);

        arguments.removeAll("--json");
        const CliOutcome text = RunCli(arguments, program);
        QCOMPARE(text.exitCode, exitCode);
        QCOMPARE(text.out, QString());
        QCOMPARE(text.err, json.err);
    }

    // The address as the window finds it: nastr.dat beside the program, or
    // the file --settings names; --host and --port override either.
    void findsTheAddress_data() {
        QTest::addColumn<bool>("besideProgram");    // else named by --settings
        QTest::addColumn<QByteArray>("portInFile"); // "emulator": the emulator's port
        QTest::addColumn<QStringList>("options");   // "emulator": the emulator's port
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("errorOutput");

        const QByteArray refused = QByteArray::number(refused_.Port());
        QTest::newRow("nastr.dat beside the program")
            << true << QByteArray("emulator") << QStringList() << 0 << "";
        QTest::newRow("--settings") << false << QByteArray("emulator") << QStringList() << 0 << "";
        QTest::newRow("--port over nastr.dat")
            << true << refused << QStringList{"--port", "emulator"} << 0 << "";
        QTest::newRow("--host and --port over --settings")
            << false << refused << QStringList{"--host", "127.0.0.1", "--port", "emulator"} << 0
            << "";
        QTest::newRow("bad port in nastr.dat") << true << QByteArray("12ab") << QStringList() << 2
                                               << "katrel-cli: .*nastr\\.dat: bad port '12ab'\n$";
    }
    void findsTheAddress() {
        QFETCH(bool, besideProgram);
        QFETCH(QByteArray, portInFile);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, errorOutput);
        EmulatorProcess emulator({"--serial", "777"});
        QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
        const QByteArray emulatorPort = QByteArray::number(emulator.port());
        options.replaceInStrings("emulator", emulatorPort);

        QTemporaryDir folder;
        const QString settings = folder.filePath(besideProgram ? "nastr.dat" : "named.dat");
        QVERIFY(
            WriteLoopbackSettings(settings, portInFile == "emulator" ? emulatorPort : portInFile));
        QString program = QStringLiteral(KATREL_CLI_PATH);
        if (besideProgram) {
            program = folder.filePath("katrel-cli");
            QVERIFY(QFile::copy(QStringLiteral(KATREL_CLI_PATH), program));
        } else {
            options << "--settings" << settings;
        }

        const CliOutcome outcome = RunCli(QStringList{"info"} + options, program);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, exitCode);
        QVERIFY2(QRegularExpression(errorOutput).match(outcome.err).hasMatch(),
                 qPrintable(outcome.err));
        QCOMPARE(outcome.out.startsWith("serial: 777\n"), exitCode == 0);
    }

    // A line of the settings file that does not convert is skipped with a warning and the
    // command goes on; a port it needs and cannot read is still an error, without a connect.
    void skipsLinesNotUnderstood_data() {
        QTest::addColumn<QByteArray>("content");  // EMULATOR: the emulator's port
        QTest::addColumn<QStringList>("options"); // EMULATOR: the emulator's port
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("errorOutput"); // FILE: the settings file

        const QStringList loopback = {"--host", "127.0.0.1"};
        const QString warning =
            "katrel-cli: warning: FILE: line 'r=35725x' not understood: skipped\n";
        QTest::newRow("mistyped port, --port given")
            << QByteArray("r=35725x\r\ni=127.0.0.1\r\n")
            << loopback + QStringList{"--port", "EMULATOR"} << 0 << warning;
        QTest::newRow("mistyped port, then the port")
            << QByteArray("r=35725x\r\ni=127.0.0.1\r\nr=EMULATOR\r\n") << loopback << 0 << warning;
        QTest::newRow("mistyped port, no --port")
            << QByteArray("r=35725x\r\ni=127.0.0.1\r\n") << loopback << 2
            << "katrel-cli: FILE: bad port '35725x'\n";
        QTest::newRow("without faults")
            << QByteArray("i=127.0.0.1\r\nr=EMULATOR\r\n") << loopback << 0 << "";
    }
    void skipsLinesNotUnderstood() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, errorOutput);
        EmulatorProcess emulator({"--serial", "777"});
        QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
        const QByteArray emulatorPort = QByteArray::number(emulator.port());
        options.replaceInStrings("EMULATOR", emulatorPort);

        QTemporaryDir folder;
        const QString settings = folder.filePath("nastr.dat");
        QVERIFY(WriteFile(settings, content.replace("EMULATOR", emulatorPort)));
        const CliOutcome outcome = RunCli(QStringList{"info", "--settings", settings} + options);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.err, errorOutput.replace("FILE", settings));
        QCOMPARE(outcome.out.startsWith("serial: 777\n"), exitCode == 0);
    }

  private:
    QTemporaryDir scratch_;
    // The port of the rows that must end before connecting: a connect would
    // show as a pending connection here.
    LoopbackListener untouched_;
    // A controller that takes the connection and never answers.
    LoopbackListener silent_;
    ClosedPort refused_;
};

QTEST_GUILESS_MAIN(TestCliCommandLine)
#include "test_cli_command_line.moc"
