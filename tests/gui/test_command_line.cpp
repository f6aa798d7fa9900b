/*
 * Runs the built program once per data row with that row's command-line arguments and checks that
 * it ends by itself with the expected exit status, standard output and standard error.
 * initTestCase must come first, as it copies the program and writes the settings file; the rows
 * then share that folder and one listener. A row fails when the program hangs, crashes, prints
 * something else or opens a connection to the listener.
 */
#include "settings/settings_file.h"
#include "support/loopback_listener.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The built program copied into a scratch folder, where it reads the nastr.dat beside it: that
// file names a listening port of 127.0.0.1, so a program that went on past its command line to
// its window would connect there (and never to its default controller address).
class TestCommandLine : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QVERIFY(scratch_.isValid());
        program_ = scratch_.filePath("katrel");
        // QFile::copy carries the permissions over as well, so the copy can be executed.
        QVERIFY(QFile::copy(QStringLiteral(KATREL_PROGRAM_PATH), program_));
        SettingsValues settings;
        settings.HostAddr = "127.0.0.1";
        settings.HostPort = listener_.Port();
        settings.SourceFolder = FromUnicode(scratch_.path());
        QVERIFY(WriteSettingsFile(scratch_.filePath(SettingsFileName), FormatSettings(settings)));
    }

    // Exit status 0 goes with a request that is answered, 2 with arguments the program rejects.
    // Both output columns are regular expressions, and an empty errorOutput leaves standard error
    // unchecked.
    void endsBeforeTheWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errorOutput");

        // Escaped because a bare dot matches any character: a version 1.2 would otherwise accept
        // 1x2 too.
        const QString version =
            "^katrel " + QRegularExpression::escape(QStringLiteral(KATREL_VERSION)) + "\n$";
        // The .* parts reach across lines, which works because the match on standard output lets a
        // dot match line ends.
        const QString help = "^Usage: \\S*katrel \\[options\\]\nLoads cut lists onto the memory "
                             "card of a roller-table controller\\.\n.*-h, --help.*-v, --version";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << version << "";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << help << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << help << "";
        // The (^|\n) lets other lines, such as a warning from Qt, come before the message, which
        // must still be the last line.
        QTest::newRow("unknown option") << QStringList{"--card"} << 2 << "^$"
                                        << "(^|\n)katrel: Unknown option 'card'\\.\n$";
        // A bad option outweighs --help: status 2, and no help text on standard output.
        QTest::newRow("unknown option beside --help") << QStringList{"--help", "-x"} << 2 << "^$"
                                                      << "(^|\n)katrel: Unknown option 'x'\\.\n$";
        QTest::newRow("stray argument") << QStringList{"SHELF01"} << 2 << "^$"
                                        << "(^|\n)katrel: unexpected argument 'SHELF01'\n$";
        // Qt's own options are let through to the application object.
        QTest::newRow("Qt's option and its value")
            << QStringList{"-platform", "xcb", "--version"} << 0 << version << "";
        QTest::newRow("Qt's option with =")
            << QStringList{"-style=fusion", "-reverse", "-h"} << 0 << help << "";
        QTest::newRow("Qt's option without its value")
            << QStringList{"--version", "-platform"} << 2 << "^$"
            << "(^|\n)katrel: Missing value after '-platform'\\.\n$";
    }

    void endsBeforeTheWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitStatus);
        QFETCH(QString, output);
        QFETCH(QString, errorOutput);

        // No display and no offscreen platform: a program that started its window system
        // before reading the options would abort here.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(variable);
        environment.insert("XDG_CONFIG_HOME", scratch_.filePath("config"));
        environment.insert("XDG_RUNTIME_DIR", scratch_.path()); // private, as Qt wants it
        process.setProcessEnvironment(environment);
        process.start(program_, arguments);
        // After a timeout the process is killed and waited for before QFAIL leaves the function,
        // so the QProcess is not destroyed with its child still running.
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(3000);
            QFAIL("the program did not end: it went on to its window");
        }
        // Compared before the exit code, which has a meaning only after a normal exit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitStatus);
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(QRegularExpression(output, QRegularExpression::DotMatchesEverythingOption)
                     .match(out)
                     .hasMatch(),
                 qPrintable(out));
        if (!errorOutput.isEmpty())
            QVERIFY2(QRegularExpression(errorOutput).match(err).hasMatch(), qPrintable(err));
        // A wait of zero is enough: the program has ended, so a connection it made would be
        // pending already.
        QVERIFY2(!listener_.ConnectionPending(std::chrono::milliseconds(0)),
                 "the program connected to the controller");
    }

  private:
    QTemporaryDir scratch_;
    LoopbackListener listener_;
    QString program_;
};

// A QCoreApplication is enough for QProcess, so the test needs no display itself.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
