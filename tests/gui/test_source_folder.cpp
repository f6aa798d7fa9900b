// The source folder of cut-list files: choosing it, listing it, deleting
// from it, and doing nothing at all while none is chosen.
#include "support/card_listing.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>

namespace {

// A cut list the controller would take, so that an upload would really go out.
void WriteCutFile(const QString& path) {
    // A failing QVERIFY marks the test as failed but returns only from this helper; the caller
    // goes on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1200 3\r\n");
}

// A set, so the order of the lines does not matter. It also merges equal names, so a test that
// cares about duplicates has to compare count() as well.
QSet<QString> ListedNames(const QListWidget* list) {
    QSet<QString> names;
    for (int i = 0; i < list->count(); ++i)
        names.insert(list->item(i)->text());
    return names;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder with cut lists in every letter case, a hidden one, a sub-folder
// named like one, and files that only look similar.
struct SourceFolder {
    // dir is a member, so the temporary folder already exists when the body starts filling it.
    SourceFolder() {
        for (const char* name :
             {"a.txt", "B.TXT", "c.Txt", ".hidden.txt", "d.dat", "e.txt.bak", "ftxt"})
            WriteCutFile(Path(name));
        QDir(dir.path()).mkdir("x.txt");
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // Removes the folder with all its contents when the struct is destroyed. The tests declare it
    // before the fixture, so it outlives the window that lists it.
    QTemporaryDir dir;
};

// Five of the eight entries. The sub-folder x.txt counts, as only the name decides; d.dat,
// e.txt.bak and ftxt, which has no dot, do not.
const QSet<QString> ListedInSourceFolder = {"a.txt", "B.TXT", "c.Txt", ".hidden.txt", "x.txt"};

// The process's current folder and home folder moved into a temporary tree
// for the length of a test.
class MovedCurrentAndHome {
  public:
    // The old values are read in the initializer list, before the body replaces them.
    MovedCurrentAndHome(const QString& current, const QString& home)
        : oldCurrent_(QDir::currentPath()), oldHome_(qgetenv("HOME")) {
        QDir::setCurrent(current);
        qputenv("HOME", home.toLocal8Bit());
    }
    ~MovedCurrentAndHome() {
        QDir::setCurrent(oldCurrent_);
        qputenv("HOME", oldHome_);
    }

  private:
    QString oldCurrent_;
    QByteArray oldHome_;
};

} // namespace

// Each test builds its own folder, peer and fixture. Tests that depend on the controller's replies
// use Start() and WaitReady(); the others get by with Create().
class TestSourceFolder : public QObject {
    Q_OBJECT
  private slots:
    void listsEveryTxtEntryInAnyLetterCase() {
        SourceFolder source;
        ScriptedPeer peer;
        FormFixture fixture(peer.Port(), source.dir.path());
        MainWindow& form = fixture.Create();
        QCOMPARE(ListedNames(Find<PopupListBox>(form, "ListBox1")), ListedInSourceFolder);
        // The set comparison alone would not notice a name listed twice.
        QCOMPARE(Find<PopupListBox>(form, "ListBox1")->count(), ListedInSourceFolder.size());
    }

    void deleteRemovesTheSelectedFileAndRefills_data() {
        QTest::addColumn<QString>("selected");
        QTest::newRow("selected file") << "a.txt";
        QTest::newRow("hidden file") << ".hidden.txt";
        QTest::newRow("no selection: refill only") << "";
    }
    void deleteRemovesTheSelectedFileAndRefills() {
        QFETCH(QString, selected);
        SourceFolder source;
        ScriptedPeer peer;
        FormFixture fixture(peer.Port(), source.dir.path());
        MainWindow& form = fixture.Create();
        // first() needs a hit, so the selected name must be one that the form has listed.
        if (!selected.isEmpty())
            Find<PopupListBox>(form, "ListBox1")
                ->findItems(selected, Qt::MatchExactly)
                .first()
                ->setSelected(true);
        // Written after the list was filled, so it can appear there only through a refill, even in
        // the row that deletes nothing.
        WriteCutFile(source.Path("late.txt"));

        Find<QAction>(form, "N5")->trigger();
        QSet<QString> expected = ListedInSourceFolder + QSet<QString>{"late.txt"};
        // Removing the empty name changes nothing, so without a selection all 5 + 1 = 6 names are
        // expected; otherwise five.
        expected.remove(selected);
        QCOMPARE(ListedNames(Find<PopupListBox>(form, "ListBox1")), expected);
        // Looks at the disk as well as the list: only the selected file may be gone.
        for (const QString& name : ListedInSourceFolder)
            QCOMPARE(QFileInfo::exists(source.Path(name)), name != selected);
        QVERIFY(fixture.dialogs.messages.isEmpty()); // no confirmation asked
    }

    void choosingTheFolder_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("another folder") << "other";
        QTest::newRow("the same folder again") << "same";
    }
    void choosingTheFolder() {
        QFETCH(QString, answer);
        SourceFolder first, other;
        ScriptedPeer peer;
        FormFixture fixture(peer.Port(), first.dir.path());
        MainWindow& form = fixture.Create();
        // Placeholder content that any save would replace, so the file shows whether the form
        // wrote its settings.
        const QByteArray oldSettings = "left as it was\r\n";
        QVERIFY(WriteSettingsFile(fixture.SettingsPath(), oldSettings));
        // Tells a refill from an unchanged list: it must stay unlisted after a cancel and appear
        // when the same folder is chosen again.
        WriteCutFile(first.Path("late.txt"));
        WriteCutFile(other.Path("other.txt"));
        // For "cancel" no answer is set at all, which is why folderAnswer may be dereferenced only
        // after the cancel branch below has returned.
        if (answer == "other")
            fixture.dialogs.folderAnswer = other.dir.path();
        else if (answer == "same")
            fixture.dialogs.folderAnswer = first.dir.path();

        Find<QPushButton>(form, "BitBtn1")->click();
        QCOMPARE(fixture.dialogs.folderTitles,
                 QStringList{"Выбор каталога файлов для конвертации"});
        QCOMPARE(fixture.dialogs.folderProposals, QStringList{first.dir.path()});
        const QByteArray settings = FileBytes(fixture.SettingsPath());
        if (answer == "cancel") {
            QCOMPARE(form.SourceFolder(), first.dir.path());
            QCOMPARE(settings, oldSettings);
            QCOMPARE(ListedNames(Find<PopupListBox>(form, "ListBox1")),
                     ListedInSourceFolder); // not refilled
            return;
        }
        const QString chosen = *fixture.dialogs.folderAnswer;
        QCOMPARE(form.SourceFolder(), chosen);
        // The line breaks on both sides make this match a whole line, not the tail of a longer key
        // or the start of a longer path.
        QVERIFY2(settings.contains("\r\na=" + FromUnicode(chosen) + "\r\n"), settings.constData());
        QCOMPARE(ListedNames(Find<PopupListBox>(form, "ListBox1")),
                 ListedInSourceFolder +
                     QSet<QString>{answer == "other" ? "other.txt" : "late.txt"});
    }

    void proposalIsTheCurrentFolderOnlyWhenItExists_data() {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("exists");
        QTest::newRow("existing folder") << true << true;
        QTest::newRow("folder gone") << true << false;
        QTest::newRow("none chosen") << false << false;
    }
    void proposalIsTheCurrentFolderOnlyWhenItExists() {
        QFETCH(bool, chosen);
        QFETCH(bool, exists);
        QTemporaryDir tree;
        const QString folder = tree.filePath("cut lists");
        // The folder exists while the form is created and is removed only afterwards, so whether
        // it still exists has to be found out at the click.
        QDir(tree.path()).mkdir("cut lists");
        ScriptedPeer peer;
        FormFixture fixture(peer.Port(), chosen ? folder : QString());
        MainWindow& form = fixture.Create();
        if (!exists)
            QDir(folder).removeRecursively();

        Find<QPushButton>(form, "BitBtn1")->click(); // cancelled
        // With no usable folder the dialog still opens once: the list holds one empty proposal and
        // is not itself empty.
        QCOMPARE(fixture.dialogs.folderProposals, QStringList{exists ? folder : QString()});
    }

    void doubleClickSetsTheCaptionAndRefills_data() {
        QTest::addColumn<bool>("onALine");
        QTest::newRow("on a line") << true;
        QTest::newRow("on the empty area") << false;
    }
    void doubleClickSetsTheCaptionAndRefills() {
        QFETCH(bool, onALine);
        SourceFolder source;
        ScriptedPeer peer;
        peer.AnswerHandshake(80);
        FormFixture fixture(peer.Port(), source.dir.path());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        WriteCutFile(source.Path("late.txt"));

        // The rectangle is in viewport coordinates, as are itemAt() and the click below, which
        // therefore goes to the viewport and not to the list. Sixty pixels under the centre of the
        // last line lies in the area below the lines.
        const QRect lastLine =
            Find<PopupListBox>(form, "ListBox1")
                ->visualItemRect(Find<PopupListBox>(form, "ListBox1")
                                     ->item(Find<PopupListBox>(form, "ListBox1")->count() - 1));
        const QPoint at = onALine ? lastLine.center() : lastLine.center() + QPoint(0, 60);
        QVERIFY(Find<PopupListBox>(form, "ListBox1")->itemAt(at) != nullptr || !onALine);
        QTest::mouseDClick(Find<PopupListBox>(form, "ListBox1")->viewport(), Qt::LeftButton, {},
                           at);
        // Title and refill are expected in both rows, so the double click need not hit a line.
        QCOMPARE(form.windowTitle(), QString("grgergerg"));
        QCOMPARE(ListedNames(Find<PopupListBox>(form, "ListBox1")),
                 ListedInSourceFolder + QSet<QString>{"late.txt"});
    }

    // With no folder chosen nothing falls back to the current folder, its
    // parent or the home folder: nothing is listed, uploaded or deleted, and
    // upload all does not empty the card for an upload that cannot happen.
    void withoutAFolderNothingIsTouched() {
        QTemporaryDir tree;
        QDir(tree.path()).mkpath("current");
        QDir(tree.path()).mkpath("home");
        // One file of the same name in each place a fallback could reach: the parent folder, the
        // current folder and the home folder.
        const QStringList decoys = {tree.filePath("x.txt"), tree.filePath("current/x.txt"),
                                    tree.filePath("home/x.txt")};
        for (const QString& path : decoys)
            WriteCutFile(path);
        // Declared after tree, so the old folders are restored before the tree is removed, and
        // before the fixture, so the form knows only the moved ones.
        MovedCurrentAndHome moved(tree.filePath("current"), tree.filePath("home"));

        ScriptedPeer peer;
        // The card holds one file, so emptying it would have something to delete.
        peer.AnswerHandshake(80, CardListing({{"CARD1", 200}}));
        // An upload command would get this reply, and it would show up in Received() for the check
        // below.
        peer.OnCommand("{<", "E_\r\n");
        FormFixture fixture(peer.Port());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        QCOMPARE(form.SourceFolder(), QString());

        form.FillSourceList();
        QCOMPARE(Find<PopupListBox>(form, "ListBox1")->count(), 0);
        Find<QPushButton>(form, "Button1")->click();
        QCOMPARE(Find<PopupListBox>(form, "ListBox1")->count(), 0);
        QVERIFY(fixture.WaitReady()); // the refresh after it has ended: uploads could go out
        // A line left in the list must not lead to a file either.
        for (QAction* command : {Find<QAction>(form, "N3"), Find<QAction>(form, "N5")}) {
            // The name is that of all the decoys, so a path built without a folder would lead to
            // one of them.
            Find<PopupListBox>(form, "ListBox1")->addItem("x.txt");
            Find<PopupListBox>(form, "ListBox1")->item(0)->setSelected(true);
            command->trigger();
        }
        // The line added by hand is gone: the refill after the last command lists nothing.
        QCOMPARE(Find<PopupListBox>(form, "ListBox1")->count(), 0);
        // Time for a command still on its way to reach the peer, as the checks below are about
        // what did not arrive.
        QTest::qWait(100);
        QVERIFY2(!peer.Received().contains("{<"), peer.Received().constData());
        // Deleting from the card before an upload was switched on throughout, so the absence of
        // "{/" is not merely due to the option being off.
        QVERIFY(Find<QCheckBox>(form, "CheckBox2")->isChecked());
        QVERIFY2(!peer.Received().contains("{/"), peer.Received().constData());
        for (const QString& path : decoys)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY(fixture.dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(TestSourceFolder)
#include "test_source_folder.moc"
