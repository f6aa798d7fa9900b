// «Автозагрузка» against the emulator on 127.0.0.1: cut lists dropped into
// the source folder reach the card once settled, byte for byte; a file the
// card must not get is told once in the events window and never in a box, as
// is a controller that is away or another program's;
// the operator's upload all and delete work between automatic uploads, and a
// click during one is refused as during any transfer; the setting outlives a
// restart, which sends nothing the card has; turned off, nothing more goes.
#include "app/auto_upload.h"
#include "app/main_window.h"
#include "journal/journal_location.h"
#include "link/controller_lock.h"
#include "settings/window_options.h"
#include "support/cli_rig.h"
#include "support/form_fixture.h"
#include "support/lock_holding_program.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

namespace {

// Short, so that the tests wait little; the watch's rules are the same.
constexpr int SettleMs = 150;
// Long enough for a look at the folder, its settle time and an upload.
constexpr int DeliveryMs = 10000;

// katrel.ini beside the fixture's nastr.dat.
void WriteWindowOptions(const FormFixture& fixture, bool autoUpload) {
    QSettings file(WindowOptionsPath(fixture.Folder()), QSettings::IniFormat);
    file.setValue("AutoUpload/Enabled", autoUpload);
    file.setValue("AutoUpload/SettleMilliseconds", SettleMs);
}

// Written whole under a name that is no cut list's, then given its own.
void Drop(const QString& path, const QByteArray& content) {
    const QString part = path + ".part";
    WriteFile(part, content);
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0)
        qFatal("cannot rename %s", qPrintable(part));
}

QByteArray CutList(int lines) {
    QByteArray content;
    for (int i = 1; i <= lines; ++i)
        content += QByteArray::number(100 + i) + " 200 1\r\n";
    return content;
}

// The events window, whether the operator opened it or not.
QTreeWidget& EventsOf() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "EventsWindow")
            return *qobject_cast<QTreeWidget*>(window);
    qFatal("no events window");
}

// Each event as "file | card name | what | why".
QStringList EventLines() {
    QTreeWidget& events = EventsOf();
    QStringList lines;
    for (int row = 0; row < events.topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = events.topLevelItem(row);
        lines.append(QStringList{item->text(1), item->text(2), item->text(3), item->text(4)}.join(
            QStringLiteral(" | ")));
    }
    return lines;
}

qsizetype CountEvents(const QString& start) {
    const QStringList lines = EventLines();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const QString& line) { return line.startsWith(start); });
}

// The emulator has stored the body under `name` (with the window's event
// loop running meanwhile), and the card's copy is `content`.
bool CardHolds(const CliRig& rig, const QString& name, const QByteArray& content) {
    const QString stored = QStringLiteral("store \"%1\" %2 bytes").arg(name).arg(content.size());
    return QTest::qWaitFor([&] { return rig.emulator->countTrace(stored) > 0; }, DeliveryMs) &&
           ReadFile(rig.card.filePath(name)) == content;
}

int Stores(const CliRig& rig, const QString& name) {
    return rig.emulator->countTrace(QStringLiteral("store \"%1\"").arg(name));
}

bool NoBoxes(const FormFixture& fixture) {
    return fixture.dialogs.messages.isEmpty() && fixture.dialogs.errors.isEmpty();
}

} // namespace

class TestAutoUpload : public QObject {
    Q_OBJECT

  private slots:
    // The emulators all report one serial number: each case starts from an empty journal.
    void init() { QDir(JournalFolder()).removeRecursively(); }

    void droppedFilesReachTheCard_data() {
        QTest::addColumn<bool>("deleteAfter");
        QTest::newRow("kept on disk") << false;
        QTest::newRow("removed once on the card") << true;
    }
    void droppedFilesReachTheCard() {
        QFETCH(bool, deleteAfter);
        const CliRig rig({}, {"OLD"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        WriteWindowOptions(fixture, true);
        MainWindow& form = fixture.Start();
        Find<QCheckBox>(form, "CheckBox1")->setChecked(deleteAfter);
        // Ticked, and not for automatic upload: the card is never emptied first.
        Find<QCheckBox>(form, "CheckBox2")->setChecked(true);
        QVERIFY(fixture.WaitReady());

        const QByteArray first = CutList(3), second = CutList(40);
        Drop(rig.Source("first.txt"), first);
        Drop(rig.Source("second.txt"), second);
        QVERIFY(CardHolds(rig, "FIRST", first));
        QVERIFY(CardHolds(rig, "SECOND", second));
        QVERIFY(
            QTest::qWaitFor([&] { return CountEvents("second.txt | SECOND |") == 1; }, DeliveryMs));
        Find<QAction>(form, "EventsEntry")->trigger();
        QVERIFY(EventsOf().isVisible());
        QCOMPARE(EventsOf().columnCount(), 5);
        QCOMPARE(QFile::exists(rig.Source("first.txt")), !deleteAfter);
        QCOMPARE(QFile::exists(rig.Source("second.txt")), !deleteAfter);
        // Nothing ready: the controller is given back, to other programs too.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !QFile::exists(ControllerLock::PathFor("127.0.0.1", rig.emulator->port()));
            },
            DeliveryMs));
        QTest::qWait(SettleMs * 4);
        QCOMPARE(Stores(rig, "FIRST"), 1);
        QCOMPARE(Stores(rig, "SECOND"), 1);
        QCOMPARE(rig.CardFiles(), (QStringList{"FIRST", "OLD", "SECOND"}));
        QVERIFY(NoBoxes(fixture));
    }

    // A Cyrillic name spelled in Latin on the card is told by the file's name,
    // as its other events are.
    void renamedFileToldByItsName() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        WriteWindowOptions(fixture, true);
        fixture.Start();
        QVERIFY(fixture.WaitReady());
        const QByteArray content = "800 560 2\r\n";
        Drop(rig.Source(QStringLiteral("шкаф.txt")), content);
        QVERIFY(CardHolds(rig, "SHKAF", content));
        const QString renamed = QStringLiteral("шкаф.txt | SHKAF | имя изменено | ");
        QVERIFY2(QTest::qWaitFor([&] { return CountEvents(renamed) == 1; }, DeliveryMs),
                 qPrintable(EventLines().join('\n')));
        QVERIFY(NoBoxes(fixture));
    }

    // Each refusal is one line of the events, never a box, and the watch
    // goes on with the next file.
    void refusedFileToldOnceInTheEvents_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("deleteAfter");
        QTest::addColumn<QString>("told");
        QTest::newRow("a line the check rejects") << "bad.txt" << QByteArray("1x b\r\n") << false
                                                  << "bad.txt | BAD | не загружен | строка 1: ";
        // KITCHEN_ came from kitchen_cabinet_left.txt, which left the folder for the card.
        QTest::newRow("the card name held")
            << "kitchen_cabinet_right.txt" << QByteArray("720 300 4\r\n") << true
            << "kitchen_cabinet_right.txt | KITCHEN_ | не загружен | на карте памяти уже есть "
               "KITCHEN_ из файла ";
    }
    void refusedFileToldOnceInTheEvents() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, deleteAfter);
        QFETCH(QString, told);
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        WriteWindowOptions(fixture, true);
        MainWindow& form = fixture.Start();
        Find<QCheckBox>(form, "CheckBox1")->setChecked(deleteAfter);
        QVERIFY(fixture.WaitReady());
        const QByteArray left = "600 400 2\r\n";
        Drop(rig.Source("kitchen_cabinet_left.txt"), left);
        QVERIFY(CardHolds(rig, "KITCHEN_", left));

        Drop(rig.Source(name), content);
        QVERIFY2(QTest::qWaitFor([&] { return CountEvents(told) == 1; }, DeliveryMs),
                 qPrintable(EventLines().join('\n')));
        // Later files and looks at the folder do not tell it again.
        const QByteArray later = CutList(2);
        Drop(rig.Source("later.txt"), later);
        QVERIFY(CardHolds(rig, "LATER", later));
        QTest::qWait(SettleMs * 4);
        QCOMPARE(CountEvents(told), 1);
        QVERIFY(QFile::exists(rig.Source(name)));
        QCOMPARE(ReadFile(rig.card.filePath("KITCHEN_")), left);
        QVERIFY2(NoBoxes(fixture), qPrintable(fixture.dialogs.messages.join('\n')));
    }

    // A file ready while the controller cannot be had waits, the reason
    // told once, and goes once the controller is back.
    void waitsForTheControllerTellingItOnce_data() {
        QTest::addColumn<bool>("otherProgram");
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("backTold");
        QTest::newRow("another program has it")
            << true << " |  | автозагрузка ждёт рольганг | Рольганг занят другой программой (" << 0;
        QTest::newRow("the controller reboots")
            << false << " |  | автозагрузка ждёт рольганг | Нет связи с рольгангом" << 1;
    }
    void waitsForTheControllerTellingItOnce() {
        QFETCH(bool, otherProgram);
        QFETCH(QString, told);
        QFETCH(int, backTold);
        const CliRig rig({"--down-for", "2500"}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        WriteWindowOptions(fixture, true);
        fixture.Start();
        QVERIFY(fixture.WaitReady());

        std::optional<LockHoldingProgram> other;
        if (otherProgram) {
            other.emplace(rig.emulator->port());
            QVERIFY(other->Held());
        } else {
            QVERIFY(rig.emulator->reboot());
            QVERIFY(QTest::qWaitFor([&] { return !fixture.form->Link().Ready(); }, DeliveryMs));
        }
        const QByteArray content = CutList(2);
        Drop(rig.Source("waiting.txt"), content);
        QVERIFY2(QTest::qWaitFor([&] { return CountEvents(told) == 1; }, DeliveryMs),
                 qPrintable(EventLines().join('\n')));
        QTest::qWait(1500); // looks again at the link and the lock meanwhile
        QCOMPARE(Stores(rig, "WAITING"), 0);
        if (other)
            QVERIFY(other->Release());
        QVERIFY(CardHolds(rig, "WAITING", content));
        QCOMPARE(CountEvents(told), 1);
        QCOMPARE(CountEvents(" |  | связь с рольгангом восстановлена"), backTold);
        QVERIFY2(NoBoxes(fixture), qPrintable(fixture.dialogs.messages.join('\n')));
    }

    void manualCommandsBetweenAutomaticUploads() {
        // Slow acknowledgements: an automatic upload lasts long enough to click during it.
        const CliRig rig({"--ack-delay", "20"}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        WriteWindowOptions(fixture, true);
        MainWindow& form = fixture.Start();
        Find<QCheckBox>(form, "CheckBox1")->setChecked(true);
        Find<QCheckBox>(form, "CheckBox2")->setChecked(false);
        QVERIFY(fixture.WaitReady());

        // A click on «загрузить все файлы» while the automatic upload shows its progress.
        QLabel* progress = Find<QLabel>(form, "Label3");
        QStringList progressSeen;
        QTimer clicker;
        connect(&clicker, &QTimer::timeout, [&] {
            if (progress->text().isEmpty() || !progressSeen.isEmpty())
                return;
            progressSeen.append(progress->text());
            Find<QPushButton>(form, "Button1")->click();
        });
        clicker.start(5);
        const QByteArray slow = CutList(30);
        Drop(rig.Source("slow.txt"), slow);
        QVERIFY(CardHolds(rig, "SLOW", slow));
        clicker.stop();
        QCOMPARE(progressSeen.size(), 1);
        QVERIFY2(progressSeen.first().startsWith("slow.txt "), qPrintable(progressSeen.first()));
        QVERIFY(
            QTest::qWaitFor([&] { return !QFile::exists(rig.Source("slow.txt")); }, DeliveryMs));
        QCOMPARE(Stores(rig, "SLOW"), 1);

        // Between automatic uploads: the operator's upload all, before the file settles
        // for the watch, and a delete of everything on the card.
        WriteFile(rig.Source("manual.txt"), CutList(2));
        Find<QPushButton>(form, "Button1")->click();
        QVERIFY(fixture.WaitReady());
        QCOMPARE(ReadFile(rig.card.filePath("MANUAL")), CutList(2));
        QVERIFY(!QFile::exists(rig.Source("manual.txt")));
        Find<QPushButton>(form, "Button2")->click();
        QVERIFY(fixture.WaitReady());
        QCOMPARE(rig.CardFiles(), QStringList());

        const QByteArray after = CutList(1);
        Drop(rig.Source("after.txt"), after);
        QVERIFY(CardHolds(rig, "AFTER", after));
        QCOMPARE(Stores(rig, "MANUAL"), 1);
        QVERIFY2(NoBoxes(fixture), qPrintable(fixture.dialogs.messages.join('\n')));
    }

    // The window closed during an automatic upload closes once that upload
    // has stopped at its next line; the file it did not finish stays on disk.
    void closedDuringAnAutomaticUpload() {
        const CliRig rig({"--ack-delay", "20"}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        WriteWindowOptions(fixture, true);
        MainWindow& form = fixture.Start();
        Find<QCheckBox>(form, "CheckBox1")->setChecked(true);
        QVERIFY(fixture.WaitReady());
        QLabel* progress = Find<QLabel>(form, "Label3");
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (!progress->text().isEmpty())
                form.close();
        });
        closer.start(5);
        Drop(rig.Source("long.txt"), CutList(200));
        QVERIFY(QTest::qWaitFor([&] { return !form.isVisible(); }, DeliveryMs));
        closer.stop();
        QVERIFY(QFile::exists(rig.Source("long.txt")));
        QVERIFY2(NoBoxes(fixture), qPrintable(fixture.dialogs.errors.join('\n')));
    }

    void restartSendsNothingOnTheCard() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        WriteWindowOptions(fixture, false);
        MainWindow* form = &fixture.Start();
        Find<QCheckBox>(*form, "CheckBox1")->setChecked(false);
        QVERIFY(fixture.WaitReady());
        QAction* entry = Find<QAction>(*form, "AutoUploadEntry");
        QVERIFY(entry->isCheckable());
        QCOMPARE(entry->text(), QStringLiteral("Автозагрузка"));
        QVERIFY(!entry->isChecked());
        entry->trigger();
        QVERIFY(LoadWindowOptions(WindowOptionsPath(fixture.Folder())).autoUpload);
        const QByteArray one = CutList(2), two = CutList(3);
        Drop(rig.Source("one.txt"), one);
        Drop(rig.Source("two.txt"), two);
        QVERIFY(CardHolds(rig, "ONE", one));
        QVERIFY(CardHolds(rig, "TWO", two));
        fixture.Close();
        // The setting is katrel.ini's: nastr.dat keeps its twelve lines.
        QCOMPARE(ReadFile(fixture.SettingsPath()).count("\r\n"), 12);

        form = &fixture.Start();
        QVERIFY(Find<QAction>(*form, "AutoUploadEntry")->isChecked());
        QVERIFY(fixture.WaitReady());
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return CountEvents("one.txt | ONE | уже на карте памяти") == 1 &&
                                CountEvents("two.txt | TWO | уже на карте памяти") == 1;
                     },
                     DeliveryMs),
                 qPrintable(EventLines().join('\n')));
        QCOMPARE(Stores(rig, "ONE"), 1);
        QCOMPARE(Stores(rig, "TWO"), 1);
        QVERIFY(NoBoxes(fixture));
    }

    void turningItOffStopsWatching() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        WriteWindowOptions(fixture, true);
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        const QByteArray before = CutList(2);
        Drop(rig.Source("before.txt"), before);
        QVERIFY(CardHolds(rig, "BEFORE", before));
        // On shows on the bar, where Qt draws no check mark: framed, and only then.
        QAction* entry = Find<QAction>(form, "AutoUploadEntry");
        QWidget* mark = Find<QWidget>(form, "AutoUploadMark");
        QTRY_VERIFY(mark->isVisible());
        QCOMPARE(mark->geometry(), form.menuBar()->actionGeometry(entry));

        entry->trigger();
        QVERIFY(!mark->isVisible());
        QVERIFY(!LoadWindowOptions(WindowOptionsPath(fixture.Folder())).autoUpload);
        QVERIFY(EventLines().last().contains("автозагрузка остановлена"));
        Drop(rig.Source("after.txt"), CutList(3));
        QTest::qWait(SettleMs * 2 + 3500); // past the settle time and a rescan
        QCOMPARE(Stores(rig, "AFTER"), 0);
        QVERIFY(QFile::exists(rig.Source("after.txt")));
        QVERIFY(NoBoxes(fixture));
    }
};

int main(int argc, char* argv[]) {
    if (const int held = HoldLockIfAsked(argc, argv); held >= 0)
        return held;
    QApplication application(argc, argv);
    TestAutoUpload test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_auto_upload.moc"
