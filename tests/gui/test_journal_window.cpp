// The journal window: opened from the main window's menu, the journal's
// entries newest first in Russian, a filter that narrows the rows as the
// operator types, what was appended since read when it opens again, the
// damaged lines told under the table, and a window that fits a 1024 x 768
// screen. Each test reads a journal of its own, never the user's.
#include "app/journal_texts.h"
#include "app/journal_window_ui.h"
#include "journal/journal_line.h"
#include "journal/journal_location.h"
#include "journal/journal_writer.h"
#include "support/closed_port.h"
#include "support/form_fixture.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTimeZone>

namespace {

const QDateTime Start(QDate(2026, 12, 1), QTime(8, 0), QTimeZone(3 * 3600));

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

// Oldest first.
const QList<JournalEntry> Entries = {
    Entry(0, "/cuts/a.txt", "A", JournalOutcome::Sent),
    Entry(1, "/cuts/a.txt", "A", JournalOutcome::Proven, "acknowledged"),
    Entry(2, QStringLiteral("/cuts/Раскрой.txt"), "\xD0\xC0\xD1\xCA\xD0\xCE\xC9",
          JournalOutcome::Proven, "listing"),
    Entry(3, "/cuts/b.txt", "B", JournalOutcome::Refused, "no-space"),
    Entry(4, "/cuts/c.txt", "C", JournalOutcome::Failed, "no-acknowledgement"),
    Entry(5, "/cuts/a.txt", "A", JournalOutcome::SourceRemoved),
    Entry(6, {}, "A", JournalOutcome::CardFileDeleted, "one"),
};

// A journal of its own for each test.
class JournalFolderFixture {
  public:
    JournalFolderFixture() {
        qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
        qputenv("APPDATA", data_.path().toLocal8Bit());
    }
    bool Write(const QList<JournalEntry>& entries) const {
        JournalWriter writer(JournalFolder());
        for (const JournalEntry& entry : entries)
            if (writer.Append(entry))
                return false;
        return true;
    }

  private:
    QTemporaryDir data_;
};

JournalWindow* OpenFromMenu(MainWindow& form) {
    Find<QAction>(form, "JournalEntry")->trigger();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<JournalWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Types each character as a key press: Cyrillic too, which QTest::keyClicks does not take.
void Type(QWidget* box, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QString Cell(const JournalWindow& window, int row, int column) {
    const QAbstractItemModel* model = window.Table()->model();
    return model->data(model->index(row, column)).toString();
}

QStringList Column(const JournalWindow& window, int column) {
    QStringList cells;
    for (int row = 0; row < window.Table()->model()->rowCount(); ++row)
        cells.append(Cell(window, row, column));
    return cells;
}

} // namespace

class TestJournalWindow : public QObject {
    Q_OBJECT

  private slots:
    // The time column is made without QDateTime's formatting, for speed: it
    // reads as QDateTime writes it, in the offset the line was written with.
    void timeTextInItsOwnOffset_data() {
        QTest::addColumn<QDateTime>("time");
        const QTime noon(12, 34, 56, 789);
        QTest::newRow("Moscow") << QDateTime(QDate(2026, 12, 17), noon, QTimeZone(3 * 3600));
        QTest::newRow("behind UTC")
            << QDateTime(QDate(2026, 1, 1), QTime(0, 0, 1), QTimeZone(-5 * 3600));
        QTest::newRow("half hour")
            << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), QTimeZone(5 * 3600 + 1800));
        QTest::newRow("before 1970")
            << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), QTimeZone(0));
        QTest::newRow("next century") << QDateTime(QDate(2100, 3, 1), noon, QTimeZone(-3600));
    }
    void timeTextInItsOwnOffset() {
        QFETCH(QDateTime, time);
        QCOMPARE(JournalTimeText(time.toMSecsSinceEpoch(), time.offsetFromUtc()),
                 time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    }

    // The last entry of the menu bar opens the window: the entries newest first.
    void opensFromTheMenuNewestFirst() {
        JournalFolderFixture journal;
        QVERIFY(journal.Write(Entries));
        ClosedPort controller;
        FormFixture fixture(controller.Port());
        MainWindow& form = fixture.Start();
        QCOMPARE(form.menuBar()->actions().last(), Find<QAction>(form, "JournalEntry"));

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
                 (QStringList{"удалён с карты (один файл)", "исходный файл удалён",
                              "сбой: нет подтверждения от рольганга", "отказ: нет места на карте",
                              "на карте (по списку)", "на карте (подтверждён)", "отправлен"}));
        QCOMPARE(Cell(*window, 6, 0), QStringLiteral("01.12.2026 08:00:00"));
        QCOMPARE(Cell(*window, 6, 1), QStringLiteral("127.0.0.1:5000, № S1"));
        QCOMPARE(Cell(*window, 6, 2), QStringLiteral("a.txt"));
        QCOMPARE(Cell(*window, 4, 3), QStringLiteral("РАСКРОЙ"));
        QCOMPARE(Cell(*window, 6, 4), QStringLiteral("1000"));
        QVERIFY(window->Table()->editTriggers() == QAbstractItemView::NoEditTriggers);
        QVERIFY(!Find<QLabel>(*window, "JournalNote")->isVisible());
    }

    // A source the system would not remove shows as such, without the
    // system's words, beside the other outcomes.
    void sourceKeptShowsBesideTheOthers() {
        JournalFolderFixture journal;
        QVERIFY(journal.Write(
            {Entry(0, "/cuts/a.txt", "A", JournalOutcome::Proven, "acknowledged"),
             Entry(1, "/cuts/a.txt", "A", JournalOutcome::SourceKept, "Operation not permitted"),
             Entry(2, {}, "A", JournalOutcome::CardFileDeleted, "one")}));
        ClosedPort controller;
        FormFixture fixture(controller.Port());
        JournalWindow* window = OpenFromMenu(fixture.Start());
        QVERIFY(window);
        QCOMPARE(Column(*window, 5),
                 (QStringList{"удалён с карты (один файл)", "исходный файл не удалось удалить",
                              "на карте (подтверждён)"}));
        QVERIFY(!Find<QLabel>(*window, "JournalNote")->isVisible());
    }

    // The filter keeps the rows with the text in any cell, whatever its case.
    void filterNarrowsAsTheOperatorTypes() {
        JournalFolderFixture journal;
        QVERIFY(journal.Write(Entries));
        ClosedPort controller;
        FormFixture fixture(controller.Port());
        JournalWindow* window = OpenFromMenu(fixture.Start());
        QVERIFY(window);
        auto* filter = Find<QLineEdit>(*window, "JournalFilter");

        Type(filter, QStringLiteral("раскрой"));
        QCOMPARE(Column(*window, 2), QStringList{"Раскрой.txt"});
        filter->clear();
        Type(filter, QStringLiteral("на карте"));
        QCOMPARE(Column(*window, 5),
                 (QStringList{"отказ: нет места на карте", "на карте (по списку)",
                              "на карте (подтверждён)"}));
        filter->clear();
        Type(filter, QStringLiteral("a.txt"));
        QCOMPARE(window->Table()->model()->rowCount(), 3);
        Type(filter, QStringLiteral("x"));
        QCOMPARE(window->Table()->model()->rowCount(), 0);
        filter->clear();
        QCOMPARE(window->Table()->model()->rowCount(), Entries.size());
    }

    // Opened again, the window shows what other programs appended meanwhile, on top.
    void readsWhatWasAppended() {
        JournalFolderFixture journal;
        QVERIFY(journal.Write(Entries.mid(0, 2)));
        ClosedPort controller;
        FormFixture fixture(controller.Port());
        MainWindow& form = fixture.Start();
        JournalWindow* window = OpenFromMenu(form);
        QVERIFY(window);
        QCOMPARE(window->Table()->model()->rowCount(), 2);
        window->close();
        QVERIFY(journal.Write(Entries.mid(2, 1)));
        QCOMPARE(OpenFromMenu(form), window);
        QCOMPARE(Column(*window, 3), (QStringList{"РАСКРОЙ", "A", "A"}));
    }

    void damagedLinesToldUnderTheTable() {
        JournalFolderFixture journal;
        QVERIFY(journal.Write(Entries.mid(0, 1)));
        QFile file(JournalMonthFile(JournalFolder(), Start.date()));
        QVERIFY(file.open(QIODevice::Append));
        file.write(JournalLine(Entries[1]).left(30) + '\n');
        file.close();
        QVERIFY(journal.Write(Entries.mid(1, 1)));
        ClosedPort controller;
        FormFixture fixture(controller.Port());
        JournalWindow* window = OpenFromMenu(fixture.Start());
        QVERIFY(window);
        QCOMPARE(window->Table()->model()->rowCount(), 2);
        const QLabel* note = Find<QLabel>(*window, "JournalNote");
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("Пропущено повреждённых строк журнала: 1"));
    }

    // On a 1024 x 768 screen the window shows whole, its columns readable.
    void fitsASmallScreen() {
        JournalFolderFixture journal;
        QVERIFY(journal.Write(Entries));
        ClosedPort controller;
        FormFixture fixture(controller.Port());
        JournalWindow* window = OpenFromMenu(fixture.Start());
        QVERIFY(window);
        const QRect frame = window->frameGeometry();
        QVERIFY2(frame.width() <= 1024 && frame.height() <= 768 - 40,
                 qPrintable(QString("%1 x %2").arg(frame.width()).arg(frame.height())));
        QVERIFY(window->minimumSizeHint().width() <= frame.width());
        const QTableView* table = window->Table();
        for (int column = 0; column + 1 < table->model()->columnCount(); ++column) {
            const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
            QVERIFY2(table->columnWidth(column) >= table->fontMetrics().horizontalAdvance(title),
                     qPrintable(title));
        }
        const QHeaderView* header = table->horizontalHeader();
        QVERIFY(header->sectionPosition(5) + header->sectionSize(5) <= table->viewport()->width());
        QVERIFY(table->columnWidth(0) >=
                table->fontMetrics().horizontalAdvance(Cell(*window, 0, 0)));
    }
};

QTEST_MAIN(TestJournalWindow)
#include "test_journal_window.moc"
