// Upload all with «удалить файлы после загрузки» ticked, against the
// emulator, while the operator saves a cut list again during its upload: the
// card gets exactly the version read before the header, no byte of the newer
// one reaches the controller, the newer one stays on disk and in the source
// list, and one message says when the card's version was read. Unchanged,
// the file leaves the disk.
#include "app/popup_list_box.h"
#include "support/cli_rig.h"
#include "support/controller_trace.h"
#include "support/form_fixture.h"
#include "support/resaved_cut_list.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

class TestUploadChangingFiles : public QObject {
    Q_OBJECT

  private slots:
    void uploadAllDeleteAfter_data() { AddResaveRows(); }
    void uploadAllDeleteAfter() {
        QFETCH(Resave, resave);
        // The rig's controller and folders serve the window as they serve katrel-cli.
        const CliRig rig({"--ack-delay", "40"}, {"OLD1"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        EmulatorProcess& emulator = *rig.emulator;
        const QByteArray sent = SlowCutList("old");
        const QString path = rig.Source("cut.txt");
        WriteFile(path, sent);
        FormFixture fixture(emulator.port(), rig.source.path());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        Find<QCheckBox>(form, "CheckBox1")->setChecked(true);
        Find<QCheckBox>(form, "CheckBox2")->setChecked(false);
        const QDateTime started = QDateTime::currentDateTime();

        // The window handles its messages between the lines it sends: the
        // file is saved again there once the controller has the first one.
        QByteArray newest;
        QDateTime saved;
        QTimer saver;
        saver.setInterval(5);
        connect(&saver, &QTimer::timeout, [&] {
            if (emulator.countTrace("recv line") == 0)
                return;
            saver.stop();
            newest = ResaveCutList(path, resave);
            saved = QDateTime::currentDateTime();
        });
        saver.start();
        Find<QPushButton>(form, "Button1")->click();
        QVERIFY2(saved.isValid(), "the upload ended before the file could be saved again");

        QCOMPARE(fixture.dialogs.errors, QStringList());
        const auto* sourceList = Find<PopupListBox>(form, "ListBox1");
        if (resave == Resave::Not) {
            QCOMPARE(fixture.dialogs.messages, QStringList());
            QVERIFY(!QFileInfo::exists(path));
            QCOMPARE(sourceList->count(), 0);
        } else {
            QCOMPARE(fixture.dialogs.messages.size(), 1);
            const QString told = fixture.dialogs.messages.first();
            const QRegularExpression text(
                QStringLiteral("^Файл cut\\.txt изменился во время загрузки: оставлен на диске; "
                               "на карте памяти версия, прочитанная в (\\d\\d:\\d\\d:\\d\\d)$"));
            const QRegularExpressionMatch match = text.match(told);
            QVERIFY2(match.hasMatch(), qPrintable(told));
            QVERIFY2(ClockSecondsBetween(started, saved).contains(match.captured(1)),
                     qPrintable(told));
            QCOMPARE(ReadFile(path), newest);
            QCOMPARE(sourceList->count(), 1);
            QCOMPARE(sourceList->item(0)->text(), QString("cut.txt"));
        }

        fixture.Close();
        QVERIFY(AllConnectionsClosed(emulator));
        QCOMPARE(CardTraffic(emulator.trace()), UploadedWhole("CUT", {sent}));
        QCOMPARE(rig.CardFiles(), (QStringList{"CUT", "OLD1"}));
        QCOMPARE(ReadFile(rig.card.filePath("CUT")), sent);
    }
};

QTEST_MAIN(TestUploadChangingFiles)
#include "test_upload_changing_files.moc"
