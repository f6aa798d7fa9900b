// The window's upload all against the emulator, with the delivery journal in
// the test's own folder: a second cut list of one card name, in a later pass
// with «удалить файлы после загрузки» ticked, is refused with both files named
// and stays on disk while the pass goes on; a card file the journal does not
// know is replaced as the window always has; a journal that cannot be
// written is told once and the uploads go on.
#include "journal/journal_location.h"
#include "support/stored_journal.h"
#include "support/cli_rig.h"
#include "support/form_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>

namespace {

const QString Left = QStringLiteral("kitchen_cabinet_left.txt");
const QString Right = QStringLiteral("kitchen_cabinet_right.txt");
const QByteArray LeftCuts = "600 400 2\r\n";
const QByteArray RightCuts = "720 300 4\r\n";

QStringList JournalOutcomes() {
    QStringList outcomes;
    for (const JournalEntry& e : StoredEntries(JournalFolder()))
        outcomes.append(e.program + ' ' + OutcomeName(e.outcome) + ' ' + e.cardName + ' ' +
                        e.detail);
    return outcomes;
}

// Upload all with only «удалить файлы после загрузки» ticked, and the listing after it.
bool UploadAll(FormFixture& fixture) {
    MainWindow& form = *fixture.form;
    Find<QCheckBox>(form, "CheckBox1")->setChecked(true);
    Find<QCheckBox>(form, "CheckBox2")->setChecked(false);
    Find<QPushButton>(form, "Button1")->click();
    return fixture.WaitReady();
}

} // namespace

class TestUploadJournal : public QObject {
    Q_OBJECT

  private slots:
    // Each case starts from an empty journal: the emulators all report one serial number.
    void init() { QDir(JournalFolder()).removeRecursively(); }

    void secondPassKeepsTheFirstCutList() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        WriteFile(rig.Source(Left), LeftCuts);
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        fixture.Start();
        QVERIFY(fixture.WaitReady());
        QVERIFY(UploadAll(fixture));
        QVERIFY(!QFile::exists(rig.Source(Left)));

        WriteFile(rig.Source(Right), RightCuts);
        WriteFile(rig.Source("other.txt"), RightCuts);
        QVERIFY(UploadAll(fixture));

        QCOMPARE(fixture.dialogs.errors, QStringList());
        QCOMPARE(fixture.dialogs.messages.size(), 1);
        const QRegularExpression told(
            "^На карте уже есть KITCHEN_ из файла .*/kitchen_cabinet_left\\.txt "
            "\\(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d\\)\\. Файл kitchen_cabinet_right\\.txt "
            "не загружен\\.$");
        QVERIFY2(told.match(fixture.dialogs.messages.first()).hasMatch(),
                 qPrintable(fixture.dialogs.messages.first()));
        QVERIFY(QFile::exists(rig.Source(Right)));
        QVERIFY(!QFile::exists(rig.Source("other.txt")));
        QCOMPARE(rig.CardFiles(), (QStringList{"KITCHEN_", "OTHER"}));
        QCOMPARE(ReadFile(rig.card.filePath("KITCHEN_")), LeftCuts);
        // The first pass's lines, then the second's in the folder's order.
        const QStringList lines = JournalOutcomes();
        QCOMPARE(lines.mid(0, 2), (QStringList{"katrel proven KITCHEN_ acknowledged",
                                               "katrel source-removed KITCHEN_ "}));
        QStringList secondPass = lines.mid(2);
        secondPass.sort();
        QCOMPARE(secondPass, (QStringList{"katrel proven OTHER acknowledged",
                                          "katrel refused KITCHEN_ card-name-held",
                                          "katrel source-removed OTHER "}));
    }

    void unknownCardFileReplaced() {
        const CliRig rig({}, {"KITCHEN_"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        WriteFile(rig.Source(Right), RightCuts);
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        fixture.Start();
        QVERIFY(fixture.WaitReady());
        QVERIFY(UploadAll(fixture));

        QCOMPARE(fixture.dialogs.messages, QStringList());
        QVERIFY(!QFile::exists(rig.Source(Right)));
        QCOMPARE(ReadFile(rig.card.filePath("KITCHEN_")), RightCuts);
    }

    void unwritableJournalToldOnce() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        QTemporaryDir scratch;
        const QString file = scratch.filePath("data");
        WriteFile(file, "not a folder");
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(file));
        WriteFile(rig.Source("one.txt"), LeftCuts);
        WriteFile(rig.Source("two.txt"), RightCuts);
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        fixture.Start();
        qputenv("XDG_DATA_HOME", saved); // the window took its journal's folder
        QVERIFY(fixture.WaitReady());
        QVERIFY(UploadAll(fixture));
        WriteFile(rig.Source("three.txt"), LeftCuts);
        QVERIFY(UploadAll(fixture));

        QCOMPARE(fixture.dialogs.messages.size(), 1);
        QVERIFY2(fixture.dialogs.messages.first().startsWith(
                     "Не удалось записать журнал загрузок " + QDir::toNativeSeparators(file)),
                 qPrintable(fixture.dialogs.messages.first()));
        QCOMPARE(rig.CardFiles(), (QStringList{"ONE", "THREE", "TWO"}));
    }
};

QTEST_MAIN(TestUploadJournal)
#include "test_upload_journal.moc"
