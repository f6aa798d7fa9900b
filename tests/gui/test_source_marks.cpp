// The window's two lists at a glance, against the emulator on 127.0.0.1:
// each file of the source list marked with where it stands with the card
// (on it, changed since, refused and why, waiting for automatic upload, not
// on it) and each card file's tip naming the file it came from, both shown
// as written whatever the names hold; and a manual pass that tells the files
// it did not upload in one box at its end, the line check's box still its own.
#include "app/source_mark_painter.h"
#include "journal/journal_location.h"
#include "settings/window_options.h"
#include "support/cli_rig.h"
#include "support/each_event_pass.h"
#include "support/form_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTextDocument>

namespace {

constexpr int DeliveryMs = 10000;
const QString Time = QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d");

// What a tooltip shows the operator, and whether it shows its text as
// written: escaped into the window's one paragraph, so that nothing of a
// name is read as markup.
struct ShownTip {
    QString text;
    bool asWritten = false;
};

ShownTip ShownBy(const QString& tip) {
    QTextDocument shown;
    shown.setHtml(tip);
    const QString text = shown.toPlainText();
    return {text,
            tip == QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped())};
}

QListWidgetItem* Line(MainWindow& form, const char* list, const QString& start) {
    auto* box = Find<PopupListBox>(form, list);
    for (int i = 0; i < box->count(); ++i)
        if (box->item(i)->text().startsWith(start))
            return box->item(i);
    return nullptr;
}

int StateOfLine(MainWindow& form, const QString& name) {
    const QListWidgetItem* item = Line(form, "ListBox1", name);
    return item ? item->data(SourceStateRole).toInt() : -1;
}

QString TipOf(MainWindow& form, const char* list, const QString& start) {
    const QListWidgetItem* item = Line(form, list, start);
    return item ? item->toolTip() : QString();
}

// Upload all with neither tick box, and the listing after it.
bool UploadAll(FormFixture& fixture, bool deleteBefore = false) {
    MainWindow& form = *fixture.form;
    Find<QCheckBox>(form, "CheckBox1")->setChecked(false);
    Find<QCheckBox>(form, "CheckBox2")->setChecked(deleteBefore);
    Find<QPushButton>(form, "Button1")->click();
    return fixture.WaitReady();
}

// katrel-cli sends the cut list at `path` to the rig's controller, as from
// another office PC's folder: the card name is then that file's.
bool SendFromElsewhere(const CliRig& rig, const QString& path) {
    const CliOutcome sent = rig.Run({"upload", path});
    if (!sent.finished || sent.exitCode != 0)
        qWarning("%s", qPrintable(sent.err));
    return sent.finished && sent.exitCode == 0;
}

void WriteWindowOptions(const FormFixture& fixture, int settleMs) {
    QSettings file(WindowOptionsPath(fixture.Folder()), QSettings::IniFormat);
    file.setValue("AutoUpload/Enabled", true);
    file.setValue("AutoUpload/SettleMilliseconds", settleMs);
}

} // namespace

class TestSourceMarks : public QObject {
    Q_OBJECT

  private slots:
    // The emulators all report one serial number: each case starts from an empty journal.
    void init() { QDir(JournalFolder()).removeRecursively(); }

    // One folder with a file in each state, after one pass of upload all.
    void eachFileMarkedWithItsState_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("tip");
        QTest::newRow("on the card") << "on_card.txt" << int(SourceFileState::OnCard)
                                     << "^На карте памяти: загружен " + Time + "$";
        QTest::newRow("changed since")
            << "changed.txt" << int(SourceFileState::ChangedSince)
            << "^Изменён после загрузки " + Time + ": на карте памяти прежняя версия$";
        QTest::newRow("refused, naming the file its card name came from")
            << "held.txt" << int(SourceFileState::Refused)
            << "^Не загружен " + Time +
                   " \\(отказ: имя на карте занято другим файлом\\)\\n"
                   "Имя на карте памяти занято: Из файла .*/<b>x</b> & y/held\\.txt, " +
                   Time + "$";
        QTest::newRow("never sent")
            << "never.txt" << int(SourceFileState::NotOnCard) << "^Не загружался на этот рольганг$";
    }
    void eachFileMarkedWithItsState() {
        QFETCH(QString, name);
        QFETCH(int, state);
        QFETCH(QString, tip);
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        QTemporaryDir elsewhere;
        const QString hostile = elsewhere.filePath("<b>x</b> & y/held.txt");
        WriteFile(hostile, "500 100 1\r\n");
        QVERIFY(SendFromElsewhere(rig, hostile));
        for (const char* file : {"on_card.txt", "changed.txt", "held.txt"})
            WriteFile(rig.Source(file), "600 400 2\r\n");
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        QVERIFY(UploadAll(fixture));
        QCOMPARE(rig.CardFiles(), (QStringList{"CHANGED", "HELD", "ON_CARD"}));
        QFile changed(rig.Source("changed.txt"));
        QVERIFY(changed.open(QIODevice::Append));
        changed.write("700 300 1\r\n");
        changed.setFileTime(QDateTime::currentDateTime().addSecs(60),
                            QFileDevice::FileModificationTime);
        changed.close();
        WriteFile(rig.Source("never.txt"), "800 200 1\r\n");
        form.FillSourceList();

        QCOMPARE(StateOfLine(form, name), state);
        const ShownTip shown = ShownBy(TipOf(form, "ListBox1", name));
        QVERIFY2(shown.asWritten, qPrintable(TipOf(form, "ListBox1", name)));
        QVERIFY2(QRegularExpression(tip).match(shown.text).hasMatch(), qPrintable(shown.text));
    }

    // The card list's tips name the file each card file came from, where
    // the journal knows it; a card file it does not know has none.
    void cardFilesNameTheirSource() {
        const CliRig rig({}, {"UNKNOWN"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        QTemporaryDir elsewhere;
        const QString hostile = elsewhere.filePath("<i>a</i> &amp; b/kitchen.txt");
        WriteFile(hostile, "500 100 1\r\n");
        QVERIFY(SendFromElsewhere(rig, hostile));
        WriteFile(rig.Source("left.txt"), "600 400 2\r\n");
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        QVERIFY(UploadAll(fixture));

        const struct {
            QString cardName, source;
        } cases[] = {
            {"KITCHEN", QDir::toNativeSeparators(hostile)},
            {"LEFT", QDir::toNativeSeparators(rig.Source("left.txt"))},
        };
        for (const auto& [cardName, source] : cases) {
            QTRY_VERIFY(!TipOf(form, "ListBox2", cardName).isEmpty());
            const ShownTip shown = ShownBy(TipOf(form, "ListBox2", cardName));
            QVERIFY2(shown.asWritten, qPrintable(TipOf(form, "ListBox2", cardName)));
            QVERIFY2(QRegularExpression("^Из файла " + QRegularExpression::escape(source) + ", " +
                                        Time + "$")
                         .match(shown.text)
                         .hasMatch(),
                     qPrintable(shown.text));
        }
        QCOMPARE(TipOf(form, "ListBox2", "UNKNOWN"), QString());
    }

    // Automatic upload: a file still settling, or settled while the
    // controller is away, is marked as waiting; once it has gone, on the card.
    void waitingWhileAutomaticUploadHasIt_data() {
        QTest::addColumn<int>("settleMs");
        QTest::addColumn<QString>("tip");
        QTest::newRow("settling") << 4000 << "Автозагрузка: ждёт, пока файл перестанет меняться";
        QTest::newRow("for the controller")
            << 100 << "Автозагрузка: ждёт своей очереди или рольганга";
    }
    void waitingWhileAutomaticUploadHasIt() {
        QFETCH(int, settleMs);
        QFETCH(QString, tip);
        const CliRig rig({"--down-for", "2500"}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        WriteWindowOptions(fixture, settleMs);
        MainWindow& form = fixture.Start();
        Find<QCheckBox>(form, "CheckBox1")->setChecked(false); // kept on disk, to be seen
        QVERIFY(fixture.WaitReady());
        const bool controllerAway = settleMs < 2000;
        if (controllerAway) {
            QVERIFY(rig.emulator->reboot());
            QVERIFY(QTest::qWaitFor([&] { return !form.Link().Ready(); }, DeliveryMs));
        }
        WriteFile(rig.Source("waiting.txt"), "600 400 2\r\n");
        form.FillSourceList();
        QTRY_COMPARE_WITH_TIMEOUT(ShownBy(TipOf(form, "ListBox1", "waiting.txt")).text, tip, 2000);
        QCOMPARE(StateOfLine(form, "waiting.txt"), int(SourceFileState::Waiting));
        QTRY_COMPARE_WITH_TIMEOUT(StateOfLine(form, "waiting.txt"), int(SourceFileState::OnCard),
                                  DeliveryMs);
        QCOMPARE(fixture.dialogs.messages, QStringList());
    }

    // Two files whose card names are held, one that cannot be read and one
    // with a bad line: the line check's box, then one box naming the three.
    // A second click while the pass runs is refused, and costs its box nothing.
    void manualPassTellsItsRefusalsInOneBox() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        QTemporaryDir elsewhere;
        for (const char* name : {"left.txt", "right.txt"}) {
            WriteFile(elsewhere.filePath(name), "500 100 1\r\n");
            QVERIFY(SendFromElsewhere(rig, elsewhere.filePath(name)));
        }
        for (const char* name : {"left.txt", "right.txt", "good.txt"})
            WriteFile(rig.Source(name), "600 400 2\r\n");
        WriteFile(rig.Source("bad_line.txt"), "6x0 400 2\r\n");
        QVERIFY(QDir(rig.source.path()).mkdir("folder.txt")); // named like a cut list
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        fixture.Start();
        QVERIFY(fixture.WaitReady());
        bool clickedAgain = false;
        EachEventPass again([&] {
            if (!clickedAgain && fixture.form->Controller().Busy()) {
                clickedAgain = true;
                Find<QPushButton>(*fixture.form, "Button1")->click();
            }
        });
        QVERIFY(UploadAll(fixture));
        again.Stop();
        QVERIFY(clickedAgain);

        const QStringList& boxes = fixture.dialogs.messages;
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes[0].startsWith("Ошибка в файле: "), qPrintable(boxes[0]));
        QStringList lines = boxes[1].split('\n');
        lines.sort();
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[2].startsWith("Файл folder.txt не загружен: не удалось прочитать"),
                 qPrintable(lines[2]));
        for (qsizetype i : {0, 1}) {
            const QString name = i == 0 ? "left" : "right";
            QVERIFY2(QRegularExpression("^На карте уже есть " + name.toUpper() + " из файла .*/" +
                                        name + "\\.txt \\(" + Time + "\\)\\. Файл " + name +
                                        "\\.txt не загружен\\.$")
                         .match(lines[i])
                         .hasMatch(),
                     qPrintable(lines[i]));
        }
        QCOMPARE(rig.CardFiles(), (QStringList{"GOOD", "LEFT", "RIGHT"}));
    }

    // With «удалить файлы с карты памяти до загрузки» the files that will not
    // go are told before the card is emptied, and not again at their turn.
    void filesToldBeforeEmptyingNotToldAgain() {
        const CliRig rig({}, {"OLD"});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        WriteFile(rig.Source("good.txt"), "600 400 2\r\n");
        WriteFile(rig.Source("bad_line.txt"), "6x0 400 2\r\n");
        QVERIFY(QDir(rig.source.path()).mkdir("folder.txt"));
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        fixture.Start();
        QVERIFY(fixture.WaitReady());
        QVERIFY(UploadAll(fixture, true));

        const QStringList& boxes = fixture.dialogs.messages;
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].startsWith("Эти файлы не будут загружены:\n"), qPrintable(boxes[0]));
        QVERIFY2(boxes[0].contains("folder.txt: ") && boxes[0].contains("bad_line.txt: "),
                 qPrintable(boxes[0]));
        QCOMPARE(rig.CardFiles(), QStringList{"GOOD"});
    }
};

QTEST_MAIN(TestSourceMarks)
#include "test_source_marks.moc"
