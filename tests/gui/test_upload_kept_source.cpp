// Upload all with «удалить файлы после загрузки» ticked, against the
// emulator, for a cut list the system will not remove: the window tells it
// in one box, the file stays in the source list, and the next upload all
// finds that very version on the card by the journal and does not send it
// again.
#include "app/popup_list_box.h"
#include "support/cli_rig.h"
#include "support/form_fixture.h"
#include "support/immutable_file.h"

#include <QCheckBox>
#include <QPushButton>

class TestUploadKeptSource : public QObject {
    Q_OBJECT

  private slots:
    void sourceThatCannotBeRemovedIsToldAndNotSentAgain() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        EmulatorProcess& emulator = *rig.emulator;
        const QString path = rig.Source("cut.txt");
        WriteFile(path, "600 400 2\r\n");
        const ImmutableWhileHeld kept(path);
        if (!kept.Set())
            QSKIP("the file system or this user cannot make a file immutable");
        FormFixture fixture(emulator.port(), rig.source.path());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        Find<QCheckBox>(form, "CheckBox1")->setChecked(true);
        Find<QCheckBox>(form, "CheckBox2")->setChecked(false);
        const QString told = QStringLiteral("Файл cut.txt записан на карту памяти, но не удалён с "
                                            "диска: он только для чтения или открыт другой "
                                            "программой");

        for (int pass = 1; pass <= 2; ++pass) {
            fixture.dialogs.messages.clear();
            Find<QPushButton>(form, "Button1")->click();
            QVERIFY(fixture.WaitReady());
            QCOMPARE(fixture.dialogs.errors, QStringList());
            QCOMPARE(fixture.dialogs.messages, QStringList{told});
            const auto* sourceList = Find<PopupListBox>(form, "ListBox1");
            QCOMPARE(sourceList->count(), 1);
            QVERIFY(emulator.waitForTrace("store \"CUT\"", 10000));
            QVERIFY(!emulator.waitForTrace("store \"CUT\"", 1000, 2));
        }
        QVERIFY(QFile::exists(path));
    }
};

QTEST_MAIN(TestUploadKeptSource)
#include "test_upload_kept_source.moc"
