// katrel-cli reads a settings file an editor saved in UTF-8 or UTF-16 as the window does.
#include "support/cli_process.h"
#include "support/emulator_process.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The QFile closes as the function returns, which flushes it, so the whole content is on disk
// before katrel-cli is started. A failed open or a short write gives false.
bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray Encoded(const QString& encoding, const QString& text) {
    // Any name but "UTF-8" selects UTF-16LE, so a misspelt encoding raises no error here. The byte
    // order mark goes first: EF BB BF or FF FE.
    QStringEncoder encoder(encoding == "UTF-8" ? QStringConverter::Utf8 : QStringConverter::Utf16LE,
                           QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

} // namespace

class TestCliSettingsEncodings : public QObject {
    Q_OBJECT

  private slots:
    // The port comes from the file; a port line Windows-1251 cannot hold ends the command before
    // a connect, another such line is skipped with a warning.
    void readsTheFile_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("content"); // EMULATOR: the emulator's port
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("errorOutput"); // a pattern; FILE: the settings file

        const QString settings = QStringLiteral(" IP адрес рольганга\r\ni=127.0.0.1\r\n"
                                                " IP порт рольганга\r\nr=EMULATOR\r\n");
        for (const char* encoding : {"UTF-16LE", "UTF-8"}) {
            QTest::addRow("%s", encoding) << encoding << settings << 0 << "^$";
            // replace() changes the string it is called on, so each row edits a copy and the
            // shared settings keep their placeholder. 99999 is above 65535, the highest port.
            QTest::addRow("%s, port out of range", encoding)
                << encoding << QString(settings).replace("EMULATOR", "99999") << 2
                << "^katrel-cli: FILE: bad port '99999'\n$";
            // These are Arabic-Indic digits: digits to Unicode, but without a byte in
            // Windows-1251.
            QTest::addRow("%s, a port Windows-1251 cannot hold", encoding)
                << encoding << QString(settings).replace("EMULATOR", "٤٠٠٠") << 2
                << "^katrel-cli: FILE: line 'r=.*' has characters Windows-1251 lacks\n$";
            // The port placeholder stays in this row, so the command still reaches the emulator
            // and ends with 0 despite the warning about Ω.
            QTest::addRow("%s, a folder Windows-1251 cannot hold", encoding)
                << encoding << settings + "a=D:\\Ωmega\r\n"
                << 0
                << "^katrel-cli: warning: FILE: line 'a=D:.*mega' has characters Windows-1251 "
                   "lacks: skipped\n$";
        }
    }
    void readsTheFile() {
        QFETCH(QString, encoding);
        QFETCH(QString, content);
        QFETCH(int, exitCode);
        QFETCH(QString, errorOutput);
        EmulatorProcess emulator({"--serial", "777"});
        QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));

        QTemporaryDir folder;
        const QString settings = folder.filePath("nastr.dat");
        // The port is known only once the emulator runs, and must be put in before encoding, while
        // the content is still text. Rows with a bad port have no placeholder left and pass
        // unchanged.
        QVERIFY(WriteFile(
            settings,
            Encoded(encoding, content.replace("EMULATOR", QString::number(emulator.port())))));
        const CliOutcome outcome = RunCli({"info", "--host", "127.0.0.1", "--settings", settings});
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, exitCode);
        // The path is escaped because its dot, as in nastr.dat, would otherwise match any
        // character.
        const QString pattern = errorOutput.replace("FILE", QRegularExpression::escape(settings));
        QVERIFY2(QRegularExpression(pattern).match(outcome.err).hasMatch(),
                 qPrintable(outcome.err));
        // Checked both ways: success must print the serial this emulator was given, and a refused
        // file must not.
        QCOMPARE(outcome.out.startsWith("serial: 777\n"), exitCode == 0);
    }
};

QTEST_GUILESS_MAIN(TestCliSettingsEncodings)
#include "test_cli_settings_encodings.moc"
