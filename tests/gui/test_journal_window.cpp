// The journal window: opened from the main window's menu, the journal's
// entries newest first in Russian, a page at a time however long the
// journal, a filter that reads the journal newest first and stops at a page,
// attempts shown with the outcome that completed them, a journal that cannot
// be opened told under the table, each sent cut list to be saved from its
// row's menu byte for byte and never over a file, and a window that fits a
// 1024 x 768 screen. Each test reads a journal of its own, never the user's.
#include "app/journal_texts.h"
#include "app/journal_window_ui.h"
#include "app/new_file.h"
#include "journal/journal_location.h"
#include "support/closed_port.h"
#include "support/form_fixture.h"
#include "support/stored_journal.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTimeZone>

namespace {

const QDateTime Start(QDate(2026, 12, 1), QTime(8, 0), QTimeZone(3 * 3600));
const Bytes Raskroy = "\xD0\xC0\xD1\xCA\xD0\xCE\xC9"; // РАСКРОЙ in Windows-1251

// The minute number sets both the time and the size: 3 gives 08:03 and 1003 bytes. That makes each
// entry of the list distinct and its place in time easy to tell.
JournalEntry Entry(int minutes, const QString& source, const Bytes& card, JournalOutcome outcome,
                   const QString& detail = {}) {
    JournalEntry entry;
    entry.time = Start.addSecs(minutes * 60);
    entry.program = QStringLiteral("katrel");
    entry.controller = {QStringLiteral("127.0.0.1"), 5000, "S1"};
    entry.source = source;
    entry.cardName = card;
    entry.bytes = 1000 + minutes;
    entry.outcome = outcome;
    entry.detail = detail;
    return entry;
}

QList<int64_t> Append(const QString& folder, const QList<EntryToStore>& entries) {
    LocalJournalStore store(folder);
    const auto fault = store.Open();
    if (fault && !store.IsOpen())
        qFatal("journal %s not opened", qPrintable(fault->path));
    return store.Append(entries);
}

void Complete(const QString& folder, int64_t sequence, JournalOutcome outcome,
              const QString& detail) {
    LocalJournalStore store(folder);
    store.Open();
    store.Complete(sequence, outcome, detail);
}

// The window as the operator opens it, over a window of its own.
class ShownJournal {
  public:
    explicit ShownJournal(const QString& folder) : window(folder) { window.ShowOver(&owner); }
    QWidget owner;
    JournalWindow window;
};

// There is no waiting here: the window must be showing by the time trigger() returns. Windows that
// are closed but still exist are passed over, and null means that none is visible. The caller does
// not own the result.
JournalWindow* OpenFromMenu(MainWindow& form) {
    Find<QAction>(form, "JournalEntry")->trigger();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<JournalWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Types each character as a key press: Cyrillic too, which QTest::keyClicks does not take.
void Type(QWidget* box, const QString& text) {
    // One key event per character makes the filter run on every intermediate text. The characters
    // are added to what the box already holds, so tests clear it between searches.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QString Cell(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

QString Cell(const JournalWindow& window, int row, int column) {
    return Cell(*window.Table()->model(), row, column);
}

QStringList Column(const QAbstractItemModel& model, int column) {
    QStringList cells;
    for (int row = 0; row < model.rowCount(); ++row)
        cells.append(Cell(model, row, column));
    return cells;
}

QStringList Column(const JournalWindow& window, int column) {
    return Column(*window.Table()->model(), column);
}

// The card name and the outcome of each row, as "B: отправлен".
QStringList CardsAndOutcomes(const QAbstractItemModel& model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows.append(Cell(model, row, JournalTableModel::CardName) + QStringLiteral(": ") +
                    Cell(model, row, JournalTableModel::Outcome));
    return rows;
}

// The row's menu as a right click opens it; none when it does not open.
QMenu* RightClick(JournalWindow& window, int row) {
    QTableView* table = window.Table();
    const QPoint at = table->visualRect(table->model()->index(row, 2)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &event);
    auto* menu = Find<QMenu>(window, "JournalRowMenu");
    return menu->isVisible() ? menu : nullptr;
}

QByteArray Sha256(const QByteArray& body) {
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

// A cut list as the card takes it: Windows-1251 beyond ASCII, lines ended CR LF.
QByteArray CutListBody() {
    QByteArray body;
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        body.append(char(byte));
    return body + "\r\n1200;450;2\r\n\r\n";
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

constexpr int LongJournal = 5000;
// The long journal's entry far below the first page that the filter finds.
constexpr int OldEntry = 3;

} // namespace

class TestJournalWindow : public QObject {
    Q_OBJECT

    // A journal of years in small: every 50th file name again, every 100th
    // entry refused, one Cyrillic cut list far down.
    QTemporaryDir longJournal_;

  private slots:
    void initTestCase() {
        QList<JournalEntry> entries;
        for (int minute = 0; minute < LongJournal; ++minute)
            entries.append(minute == OldEntry
                               ? Entry(minute, QStringLiteral("/cuts/Раскрой.txt"), Raskroy,
                                       JournalOutcome::Failed, "no-acknowledgement")
                           : minute % 100 == 0
                               ? Entry(minute, QStringLiteral("/cuts/part%1.txt").arg(minute % 50),
                                       "P", JournalOutcome::Refused, "no-space")
                               : Entry(minute, QStringLiteral("/cuts/part%1.txt").arg(minute % 50),
                                       "P", JournalOutcome::Proven, "acknowledged"));
        StoreEntries(longJournal_.path(), entries);
    }

    // The time column is made without QDateTime's formatting, for speed: it
    // reads as QDateTime writes it, in the offset the line was written with.
    void timeTextInItsOwnOffset_data() {
        QTest::addColumn<QDateTime>("time");
        // The milliseconds must be dropped, not rounded: the text ends in 56, not 57.
        const QTime noon(12, 34, 56, 789);
        QTest::newRow("Moscow") << QDateTime(QDate(2026, 12, 17), noon, QTimeZone(3 * 3600));
        // In UTC this is 05:00:01, so a text that ignored the negative offset would show the wrong
        // hour.
        QTest::newRow("behind UTC")
            << QDateTime(QDate(2026, 1, 1), QTime(0, 0, 1), QTimeZone(-5 * 3600));
        // A leap day, one millisecond before midnight: rounding up would turn it into 1 March. The
        // offset is not a whole number of hours, so the minutes shift too.
        QTest::newRow("half hour")
            << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), QTimeZone(5 * 3600 + 1800));
        // This is -500 ms since the epoch. Division that truncates toward zero would give second 0
        // and so 01.01.1970 00:00:00; it has to round down to the second before.
        QTest::newRow("before 1970")
            << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), QTimeZone(0));
        // 2100 is not a leap year, so the day before this one is 28 February; a plain
        // every-fourth-year rule would be a day off.
        QTest::newRow("next century") << QDateTime(QDate(2100, 3, 1), noon, QTimeZone(-3600));
    }
    void timeTextInItsOwnOffset() {
        QFETCH(QDateTime, time);
        QCOMPARE(JournalTimeText(time.toMSecsSinceEpoch(), time.offsetFromUtc()),
                 time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    }

    // The last entry of the menu bar opens the window on the user's journal:
    // the entries newest first, every outcome worded in Russian.
    void opensFromTheMenuNewestFirst() {
        StoreEntries(
            JournalFolder(),
            {Entry(0, "/cuts/a.txt", "A", JournalOutcome::Sent),
             Entry(1, "/cuts/a.txt", "A", JournalOutcome::Proven, "acknowledged"),
             Entry(2, QStringLiteral("/cuts/Раскрой.txt"), Raskroy, JournalOutcome::Proven,
                   "listing"),
             Entry(3, "/cuts/b.txt", "B", JournalOutcome::Refused, "no-space"),
             Entry(4, "/cuts/c.txt", "C", JournalOutcome::Failed, "no-acknowledgement"),
             Entry(5, "/cuts/a.txt", "A", JournalOutcome::SourceRemoved),
             Entry(6, "/cuts/d.txt", "D", JournalOutcome::SourceKept, "Operation not permitted"),
             Entry(7, "/cuts/e.txt", "E", JournalOutcome::Attempt),
             Entry(8, {}, "A", JournalOutcome::CardFileDeleted, "one")});
        ClosedPort controller;
        FormFixture fixture(controller.Port());
        MainWindow& form = fixture.Start();
        QVERIFY(form.menuBar()->actions().contains(Find<QAction>(form, "JournalEntry")));

        JournalWindow* window = OpenFromMenu(form);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Журнал загрузок"));
        const QAbstractItemModel* model = window->Table()->model();
        QStringList titles;
        for (int column = 0; column < model->columnCount(); ++column)
            titles.append(model->headerData(column, Qt::Horizontal).toString());
        QCOMPARE(titles,
                 (QStringList{"Время", "Рольганг", "Файл", "Имя на карте", "Байт", "Итог"}));
        QCOMPARE(Column(*window, 5),
                 (QStringList{"удалён с карты (один файл)", "загрузка начата, не завершена",
                              "исходный файл не удалось удалить", "исходный файл удалён",
                              "сбой: нет подтверждения от рольганга", "отказ: нет места на карте",
                              "на карте (по списку)", "на карте (подтверждён)", "отправлен"}));
        QCOMPARE(Cell(*window, 8, 0), QStringLiteral("01.12.2026 08:00:00"));
        QCOMPARE(Cell(*window, 8, 1), QStringLiteral("127.0.0.1:5000, № S1"));
        QCOMPARE(Cell(*window, 8, 2), QStringLiteral("a.txt"));
        QCOMPARE(Cell(*window, 6, 2), QStringLiteral("Раскрой.txt"));
        QCOMPARE(Cell(*window, 6, 3), QStringLiteral("РАСКРОЙ"));
        QCOMPARE(Cell(*window, 8, 4), QStringLiteral("1000"));
        QVERIFY(window->Table()->editTriggers() == QAbstractItemView::NoEditTriggers);
        QVERIFY(!Find<QLabel>(*window, "JournalNote")->isVisible());
    }

    // Names from the disk and the controller show as text: a line break or a
    // control character as its picture, markup as the characters it is made
    // of, in the cells and in the file cell's tip.
    void hostileNamesShownAsText() {
        QTemporaryDir folder;
        JournalEntry entry =
            Entry(0, QStringLiteral("/cuts/<b>x\n.txt"), "<i>A</i>\r\n", JournalOutcome::Sent);
        entry.controller.serial = "S\x07";
        StoreEntries(folder.path(), {entry});
        ShownJournal shown(folder.path());
        QCOMPARE(Cell(shown.window, 0, 1), QStringLiteral("127.0.0.1:5000, № S␇"));
        QCOMPARE(Cell(shown.window, 0, 2), QStringLiteral("<b>x␊.txt"));
        QCOMPARE(Cell(shown.window, 0, 3), QStringLiteral("<i>A</i>␍␊"));
        const QAbstractItemModel* model = shown.window.Table()->model();
        const QString tip = model->data(model->index(0, 2), Qt::ToolTipRole).toString();
        QCOMPARE(QTextDocumentFragment::fromHtml(tip).toPlainText(),
                 QStringLiteral("/cuts/<b>x␊.txt"));
    }

    // However long the journal, one page is read, and the next as the view
    // scrolls down; read to its end, every entry once, newest first.
    void readsAPageAtATime() {
        JournalTableModel model(longJournal_.path());
        model.ReadNewest();
        QCOMPARE(model.rowCount(), JournalTableModel::PageRows);
        QCOMPARE(Cell(model, 0, JournalTableModel::Size), QString::number(1000 + LongJournal - 1));
        QVERIFY(model.canFetchMore({}));
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 2 * JournalTableModel::PageRows);
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(model.rowCount(), LongJournal);
        for (int row = 0; row < LongJournal; ++row)
            QCOMPARE(Cell(model, row, JournalTableModel::Size),
                     QString::number(1000 + LongJournal - 1 - row));
        // Read again, the newest page only: what was loaded is let go.
        model.ReadNewest();
        QCOMPARE(model.rowCount(), JournalTableModel::PageRows);
    }

    void viewScrolledDownReadsTheNextPage() {
        ShownJournal shown(longJournal_.path());
        QTableView* table = shown.window.Table();
        QCOMPARE(table->model()->rowCount(), JournalTableModel::PageRows);
        table->scrollToBottom();
        QTRY_COMPARE(table->model()->rowCount(), 2 * JournalTableModel::PageRows);
    }

    // The filter compares the cells as they are shown, whatever the case:
    // the worded outcome, not the journal's code for it. It reads newest
    // first and stops at a page.
    void filterReadsUntilAPage_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("newestMinute"); // the first row's
        QTest::addColumn<bool>("more");
        QTest::newRow("file and card name, far down")
            << QStringLiteral("раскрой") << 1 << OldEntry << false;
        QTest::newRow("outcome as worded")
            << QStringLiteral("НЕТ ПОДТВЕРЖДЕНИЯ") << 1 << OldEntry << false;
        QTest::newRow("outcome as coded")
            << QStringLiteral("no-acknowledgement") << 0 << 0 << false;
        QTest::newRow("refusals") << QStringLiteral("нет места") << LongJournal / 100 << 4900
                                  << false;
        QTest::newRow("time") << QStringLiteral("01.12.2026 08:0") << 10 << 9 << false;
        QTest::newRow("size") << QStringLiteral("4999") << 1 << 3999 << false;
        QTest::newRow("almost every entry")
            << QStringLiteral(" на КАРТЕ ") << JournalTableModel::PageRows << LongJournal - 1
            << true;
        QTest::newRow("every 50th file")
            << QStringLiteral("part7.txt") << LongJournal / 50 << LongJournal - 43 << false;
    }
    void filterReadsUntilAPage() {
        QFETCH(QString, text);
        QFETCH(int, rows);
        QFETCH(int, newestMinute);
        QFETCH(bool, more);
        JournalTableModel model(longJournal_.path());
        model.SetFilter(text);
        QCOMPARE(model.rowCount(), rows);
        if (rows > 0)
            QCOMPARE(Cell(model, 0, JournalTableModel::Size), QString::number(1000 + newestMinute));
        QCOMPARE(model.canFetchMore({}), more);
        if (more) {
            model.fetchMore({});
            QCOMPARE(model.rowCount(), 2 * rows);
        }
        model.SetFilter({});
        QCOMPARE(model.rowCount(), JournalTableModel::PageRows);
    }

    void filterTypedIntoTheWindow() {
        ShownJournal shown(longJournal_.path());
        Type(Find<QLineEdit>(shown.window, "JournalFilter"), QStringLiteral("Раскрой"));
        QTRY_COMPARE(Column(shown.window, 2), QStringList{"Раскрой.txt"});
        Find<QLineEdit>(shown.window, "JournalFilter")->clear();
        QTRY_COMPARE(shown.window.Table()->model()->rowCount(), JournalTableModel::PageRows);
    }

    // Read again after another program committed: the attempt with the
    // outcome that completed it, in or out of the filter, and what was added
    // on top; the rows taken in one by one, never the whole table anew.
    void completedAttemptReadAgain_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        const QString acknowledged = QStringLiteral("на карте (подтверждён)");
        const QString listed = QStringLiteral("на карте (по списку)");
        const QString begun = QStringLiteral("загрузка начата, не завершена");
        QTest::newRow("no filter")
            << QString() << QStringList{"C: " + listed, "B: " + begun, "A: " + acknowledged}
            << QStringList{"D: " + begun, "C: " + listed, "B: " + acknowledged,
                           "A: " + acknowledged};
        QTest::newRow("leaves the filter")
            << QStringLiteral("начата") << QStringList{"B: " + begun} << QStringList{"D: " + begun};
        QTest::newRow("comes into the filter")
            << QStringLiteral("подтверждён") << QStringList{"A: " + acknowledged}
            << QStringList{"B: " + acknowledged, "A: " + acknowledged};
        QTest::newRow("between the rows")
            << QStringLiteral("на карте") << QStringList{"C: " + listed, "A: " + acknowledged}
            << QStringList{"C: " + listed, "B: " + acknowledged, "A: " + acknowledged};
    }
    void completedAttemptReadAgain() {
        QFETCH(QString, filter);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QTemporaryDir folder;
        const QList<int64_t> numbers =
            Append(folder.path(),
                   {{Entry(0, "/cuts/a.txt", "A", JournalOutcome::Proven, "acknowledged"), {}},
                    {Entry(1, "/cuts/b.txt", "B", JournalOutcome::Attempt), {}},
                    {Entry(2, "/cuts/c.txt", "C", JournalOutcome::Proven, "listing"), {}}});
        JournalTableModel model(folder.path());
        model.SetFilter(filter);
        model.ReadIfChanged();
        QCOMPARE(CardsAndOutcomes(model), before);

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.ReadIfChanged();
        QCOMPARE(inserted.count(), 0); // nothing committed: nothing read
        Complete(folder.path(), numbers[1], JournalOutcome::Proven, "acknowledged");
        Append(folder.path(), {{Entry(3, "/cuts/d.txt", "D", JournalOutcome::Attempt), {}}});
        model.ReadIfChanged();
        QCOMPARE(CardsAndOutcomes(model), after);
        QCOMPARE(resets.count(), 0);
    }

    // While shown, the window looks on its beat: what another program
    // committed comes on top, and the operator's row stays selected.
    void shownWindowReadsWhatOthersCommit() {
        QTemporaryDir folder;
        const QList<int64_t> numbers =
            Append(folder.path(), {{Entry(0, "/cuts/a.txt", "A", JournalOutcome::Attempt), {}}});
        ShownJournal shown(folder.path());
        QTableView* table = shown.window.Table();
        table->selectRow(0);
        Complete(folder.path(), numbers[0], JournalOutcome::Failed, "link-lost");
        Append(folder.path(), {{Entry(1, "/cuts/b.txt", "B", JournalOutcome::Sent), {}}});
        QTRY_COMPARE(Column(shown.window, 3), (QStringList{"B", "A"}));
        QCOMPARE(Cell(shown.window, 1, 5), QStringLiteral("сбой: связь прервалась"));
        QCOMPARE(table->selectionModel()->selectedRows(),
                 QModelIndexList{table->model()->index(1, 0)});
    }

    // A journal that cannot be opened is told under the table, its path as
    // text; the window stays open, empty, and reads the journal once it can.
    void unopenableJournalTold() {
        QTemporaryDir data;
        const QString folder = data.filePath(QStringLiteral("<b>журнал</b>"));
        QVERIFY(QDir().mkpath(QDir(folder).filePath(QStringLiteral("journal.db"))));
        ShownJournal shown(folder);
        const QLabel* note = Find<QLabel>(shown.window, "JournalNote");
        QVERIFY(note->isVisible());
        QCOMPARE(note->textFormat(), Qt::PlainText);
        QCOMPARE(note->text(),
                 QStringLiteral("Журнал загрузок %1 — не файл.")
                     .arg(QDir::toNativeSeparators(QDir(folder).filePath("journal.db"))));
        QCOMPARE(shown.window.Table()->model()->rowCount(), 0);

        QVERIFY(QDir(QDir(folder).filePath("journal.db")).removeRecursively());
        StoreEntries(folder, {Entry(0, "/cuts/a.txt", "A", JournalOutcome::Sent)});
        QTRY_COMPARE(Column(shown.window, 3), QStringList{"A"});
        QVERIFY(!note->isVisible());
    }

    // A cut list is written as its bytes, where no file is; a file that is
    // there stays as it was.
    void newFileWrittenNeverOverAnother_data() {
        QTest::addColumn<QString>("there"); // what stands at the path: none, file, link
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("exists");
        QTest::newRow("no file") << "none" << true << false;
        QTest::newRow("a file") << "file" << false << true;
        QTest::newRow("a link to none") << "link" << false << true;
        QTest::newRow("no folder") << "no folder" << false << false;
    }
    void newFileWrittenNeverOverAnother() {
        QFETCH(QString, there);
        QFETCH(bool, written);
        QFETCH(bool, exists);
        QTemporaryDir folder;
        QString path = folder.filePath(QStringLiteral("Раскрой.txt"));
        if (there == "file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old\n");
        } else if (there == "link") {
            QVERIFY(QFile::link(folder.filePath("elsewhere.txt"), path));
        } else if (there == "no folder") {
            path = folder.filePath(QStringLiteral("gone/Раскрой.txt"));
        }
        const std::optional<NewFileFault> fault = WriteNewFile(path, CutListBody());
        QCOMPARE(!fault, written);
        if (written) {
            QCOMPARE(Contents(path), CutListBody());
            return;
        }
        QCOMPARE(fault->exists, exists);
        QVERIFY(!fault->reason.isEmpty());
        if (there == "file")
            QCOMPARE(Contents(path), QByteArray("old\n"));
        QVERIFY(!QFile::exists(folder.filePath("elsewhere.txt")));
    }

    // Each row's menu offers its cut list as it was sent: not for a row that
    // sent none, nor once the journal keeps its body no longer, and says why.
    void rowMenuSavesTheSentCutList() {
        QTemporaryDir folder;
        const QByteArray body = CutListBody();
        JournalEntry sent = Entry(0, "/cuts/a.txt", "A", JournalOutcome::Proven, "acknowledged");
        sent.sha256 = Sha256(body);
        sent.bytes = body.size();
        // A refusal read the same file, but sent nothing.
        JournalEntry refused = Entry(1, "/cuts/a.txt", "A", JournalOutcome::Refused, "no-space");
        refused.sha256 = sent.sha256;
        JournalEntry gone = Entry(3, "/cuts/c.txt", "C", JournalOutcome::Sent);
        gone.sha256 = Sha256("long ago");
        Append(folder.path(), {{sent, body},
                               {refused, {}},
                               {Entry(2, {}, "A", JournalOutcome::CardFileDeleted, "one"), {}},
                               {gone, {}}});
        RecordingDialogs dialogs;
        ShownJournal shown(folder.path());
        auto* save = Find<QAction>(shown.window, "JournalSaveFile");
        QCOMPARE(save->text(), QStringLiteral("Сохранить файл…"));

        const struct {
            int row;
            bool enabled;
            QString why;
        } rows[] = {{0, false, QStringLiteral("Файл больше не хранится в журнале")},
                    {1, false, QStringLiteral("Файл не отправлялся: сохранять нечего")},
                    {2, false, QStringLiteral("Файл не отправлялся: сохранять нечего")},
                    {3, true, QString()}};
        for (const auto& [row, enabled, why] : rows) {
            QMenu* menu = RightClick(shown.window, row);
            QVERIFY(menu);
            QVERIFY(menu->actions().contains(save));
            QCOMPARE(save->isEnabled(), enabled);
            // An action without a tip of its own has its text for one, which the menu does not
            // show.
            QCOMPARE(save->toolTip(), enabled ? save->text() : why);
            menu->hide();
        }

        // The row whose menu is open last is saved: where the operator chose, byte for byte.
        QTemporaryDir target;
        dialogs.saveAnswer = target.filePath(QStringLiteral("копия.txt"));
        save->trigger();
        QCOMPARE(dialogs.saveProposals.last(),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                     .filePath("a.txt"));
        QCOMPARE(Contents(*dialogs.saveAnswer), body);
        QVERIFY(dialogs.messages.isEmpty());

        // Saved again to the same name: told, the file as it was; the
        // dialog begins where the operator saved the last.
        QFile::resize(*dialogs.saveAnswer, 3);
        save->trigger();
        QCOMPARE(dialogs.saveProposals.last(), target.filePath("a.txt"));
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY2(dialogs.messages.last().contains(QStringLiteral("уже существует")),
                 qPrintable(dialogs.messages.last()));
        QCOMPARE(Contents(*dialogs.saveAnswer), body.left(3));

        // Not saved where the system will not have it: its reason told.
        dialogs.saveAnswer = target.filePath(QStringLiteral("нет/копия.txt"));
        save->trigger();
        QCOMPARE(dialogs.messages.size(), 2);
        QVERIFY2(dialogs.messages.last().startsWith(QStringLiteral("Не удалось сохранить файл ")),
                 qPrintable(dialogs.messages.last()));
    }

    // On a 1024 x 768 screen the window shows whole, its columns readable.
    void fitsASmallScreen() {
        ShownJournal shown(longJournal_.path());
        const JournalWindow& window = shown.window;
        const QRect frame = window.frameGeometry();
        QVERIFY2(frame.width() <= 1024 && frame.height() <= 768 - 40,
                 qPrintable(QString("%1 x %2").arg(frame.width()).arg(frame.height())));
        QVERIFY(window.minimumSizeHint().width() <= frame.width());
        const QTableView* table = window.Table();
        for (int column = 0; column + 1 < table->model()->columnCount(); ++column) {
            const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
            QVERIFY2(table->columnWidth(column) >= table->fontMetrics().horizontalAdvance(title),
                     qPrintable(title));
        }
        const QHeaderView* header = table->horizontalHeader();
        QVERIFY(header->sectionPosition(5) + header->sectionSize(5) <= table->viewport()->width());
        QVERIFY(table->columnWidth(0) >=
                table->fontMetrics().horizontalAdvance(Cell(window, 0, 0)));
    }
};

// Supplies main() with an application object and runs the private slots, each once per row where a
// matching _data slot exists. The moc include after it is needed because the Q_OBJECT class is
// defined in a source file.
QTEST_MAIN(TestJournalWindow)
#include "test_journal_window.moc"
