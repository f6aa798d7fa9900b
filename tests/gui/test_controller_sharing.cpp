// The window and katrel-cli against one controller on 127.0.0.1: the
// controller keeps only its newest connection, so the window gives it up for
// as long as katrel-cli has it, says so, refuses its own transfers meanwhile,
// and connects again once katrel-cli is done. It closes its connection as
// soon as another program takes the lock, before that one has reached the
// controller.
#include "app/popup_list_box.h"
#include "app/window_texts.h"
#include "support/emulator_process.h"
#include "support/form_fixture.h"
#include "support/lock_holding_program.h"
#include "support/source_files.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

class TestControllerSharing : public QObject {
    Q_OBJECT

  private slots:
    void windowGivesWayToTheCommandLine() {
        QTemporaryDir card;
        QVERIFY(QDir(card.path()).mkpath("."));
        EmulatorProcess emulator({"--ack-delay", "40", "--card", card.path()});
        QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
        QTemporaryDir source;
        const QString cutList =
            WriteSourceFile(source, "cli.txt", QByteArray("1 a\r\n").repeated(40));
        FormFixture fixture(emulator.port());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        auto* status = Find<QLabel>(form, "Label2");
        QCOMPARE(status->text(), QString());

        QProcess cli;
        cli.start(QStringLiteral(KATREL_CLI_PATH), {"upload", cutList, "--host", "127.0.0.1",
                                                    "--port", QString::number(emulator.port())});
        QVERIFY(cli.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&] { return status->text() == ControllerBusyText(); }, 10000));
        QVERIFY(!form.Link().Up());

        // The operator's transfer meanwhile is refused, the other program named.
        Find<QPushButton>(form, "Button2")->click();
        QCOMPARE(fixture.dialogs.errors.size(), 1);
        const QString refusal = fixture.dialogs.errors.first();
        QVERIFY2(refusal.startsWith(
                     QStringLiteral("Рольганг занят другой программой (katrel-cli, pid %1, с ")
                         .arg(cli.processId())),
                 qPrintable(refusal));
        QVERIFY2(refusal.endsWith(QStringLiteral("). Повторите, когда она закончит работу.")),
                 qPrintable(refusal));

        QVERIFY(QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        // The window stayed away: the controller took katrel-cli's upload whole.
        QCOMPARE(emulator.countTrace("recv line 1 a"), 40);

        QVERIFY(QTest::qWaitFor([&] { return status->text().isEmpty(); }, 10000));
        QVERIFY(fixture.WaitReady());
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto* list = Find<PopupListBox>(form, "ListBox2");
                return list->count() == 1 && list->item(0)->text().startsWith("CLI");
            },
            5000));
        QCOMPARE(emulator.countTrace("recv {GN}"), 3); // window, katrel-cli, window again
    }

    // Another program holds the lock and never connects: the window closes
    // its connection by itself as the lock is taken, and connects again as
    // it is released.
    void windowGivesWayAsTheLockIsTaken() {
        EmulatorProcess emulator;
        QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
        FormFixture fixture(emulator.port());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        auto* status = Find<QLabel>(form, "Label2");

        LockHoldingProgram other(emulator.port());
        QVERIFY(other.Held());
        QVERIFY(QTest::qWaitFor([&] { return emulator.countTrace("close by the program") == 1; },
                                5000));
        QVERIFY(!form.Link().Up());
        QVERIFY(QTest::qWaitFor([&] { return status->text() == ControllerBusyText(); }, 5000));

        QVERIFY(other.Release());
        QVERIFY(QTest::qWaitFor([&] { return status->text().isEmpty(); }, 10000));
        QVERIFY(fixture.WaitReady());
        QCOMPARE(emulator.countTrace("recv {GN}"), 2);
    }
};

int main(int argc, char* argv[]) {
    if (const int held = HoldLockIfAsked(argc, argv); held >= 0)
        return held;
    QApplication application(argc, argv);
    TestControllerSharing test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_controller_sharing.moc"
