// The window with a shop's database: what it uploads reaches the shop under
// this PC's name; the shop going away costs no upload and is told once on the
// status line, never in a box, and its coming back is told there too with
// nobody touching the window; the journal window reads the shop, entries of
// other PCs included, and saves their cut lists from the shop's bodies.
#include "app/journal_window_ui.h"
#include "app/shop_status_line.h"
#include "journal/journal_location.h"
#include "support/cli_rig.h"
#include "support/form_fixture.h"
#include "support/postgres_server.h"
#include "transfer/delivery_journal.h"
#include "transfer/journal_entries.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTextDocumentFragment>

namespace {

// Upload all, the files left on the disk, and the listing after it.
bool UploadAll(FormFixture& fixture) {
    MainWindow& form = *fixture.form;
    Find<QCheckBox>(form, "CheckBox1")->setChecked(false);
    Find<QCheckBox>(form, "CheckBox2")->setChecked(false);
    Find<QPushButton>(form, "Button1")->click();
    return fixture.WaitReady();
}

bool BoxOpen() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
            return true;
    return false;
}

JournalWindow* OpenJournal(MainWindow& form) {
    Find<QAction>(form, "JournalEntry")->trigger();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<JournalWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A server with a database of its own, which every journal of the test
// process (the window's included) records in.
class ShopRig {
  public:
    ShopRig() : database(server.NewDatabase()) {
        qputenv("PGPASSFILE", QFile::encodeName(server.PgpassFile()));
        qputenv("KATREL_SHOP_DATABASE", server.ConnectionFor(database).toUtf8());
    }
    ~ShopRig() {
        qunsetenv("KATREL_SHOP_DATABASE");
        qunsetenv("PGPASSFILE");
    }
    bool Running() const { return !database.isEmpty(); }

    PostgresServer server;
    QString database;
};

} // namespace

class TestShopWindow : public QObject {
    Q_OBJECT

  private slots:
    void init() { QDir(JournalFolder()).removeRecursively(); }

    void shopAwayAndBackOnTheStatusLine() {
        ShopRig shop;
        QVERIFY2(shop.Running(), qPrintable(shop.server.Failure()));
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        WriteFile(rig.Source("first.txt"), "600 400 2\r\n");
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        auto* line = Find<ShopStatusLine>(form, "ShopStatusLine");

        QVERIFY(UploadAll(fixture));
        QCOMPARE(shop.server.Psql(shop.database, "select source, pc from entries"),
                 rig.Source("first.txt") + '|' + ThisPcName());
        QVERIFY(line->text().isEmpty());

        // Away: the upload goes, and the line says so, in no box.
        QVERIFY(shop.server.Stop());
        WriteFile(rig.Source("second.txt"), "720 300 4\r\n");
        QVERIFY(UploadAll(fixture));
        QVERIFY(rig.CardFiles().contains("SECOND"));
        QVERIFY2(line->Said().startsWith(QStringLiteral("Общий журнал цеха ")) &&
                     line->Said().contains(QStringLiteral(" недоступен")),
                 qPrintable(line->Said()));
        QCOMPARE(line->toolTip(), line->Said());
        QVERIFY2(line->text().startsWith(QStringLiteral("Общий журнал цеха ")),
                 qPrintable(line->text()));
        QVERIFY2(fixture.dialogs.messages.isEmpty(),
                 qPrintable(fixture.dialogs.messages.join('\n')));
        QVERIFY(!BoxOpen());

        // Told once: a line wiped is not written again by the next upload.
        line->clear();
        WriteFile(rig.Source("third.txt"), "800 200 1\r\n");
        QVERIFY(UploadAll(fixture));
        QVERIFY(rig.CardFiles().contains("THIRD"));
        QVERIFY(line->text().isEmpty());
        QVERIFY(fixture.dialogs.messages.isEmpty());

        // Back, with nobody at the window: the look finds it once the journal may try again.
        QVERIFY(shop.server.Start());
        QTRY_VERIFY_WITH_TIMEOUT(
            line->Said().contains(QStringLiteral("снова доступен")),
            std::chrono::milliseconds(DeliveryJournal::RetryAfter * 2).count());
        QVERIFY(line->text().contains(QStringLiteral("снова доступен")));
        QCOMPARE(
            shop.server.Psql(shop.database,
                             "select count(distinct source) from entries where pc is not null"),
            QStringLiteral("3"));
        QVERIFY(fixture.dialogs.messages.isEmpty());
        QVERIFY(!BoxOpen());
    }

    void journalWindowShowsAnotherPcsEntry() {
        ShopRig shop;
        QVERIFY2(shop.Running(), qPrintable(shop.server.Failure()));
        // Another PC's program: a journal of its own, recording into the same shop.
        QByteArray body;
        for (int byte = 0x80; byte <= 0xFF; ++byte)
            body.append(char(byte));
        body += "\r\n1200;450;2\r\n\r\n";
        {
            QTemporaryDir otherPc;
            DeliveryJournal other(otherPc.path(), QStringLiteral("katrel-cli"),
                                  DeliveryJournal::RetryAfter,
                                  ShopDatabase(shop.server.ConnectionFor(shop.database)));
            JournalEntry entry;
            entry.controller = {QStringLiteral("127.0.0.1"), 5000, "S1"};
            entry.source = QStringLiteral("/cuts/other.txt");
            entry.cardName = "OTHER";
            entry.bytes = body.size();
            entry.sha256 = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
            entry.outcome = JournalOutcome::Sent;
            other.Record(entry, body);
            QVERIFY(!other.TakeShopChange());
        }
        // As another host names itself.
        shop.server.Psql(shop.database, "update entries set pc = 'shop-pc-2'");

        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        FormFixture fixture(rig.emulator->port(), rig.source.path());
        MainWindow& form = fixture.Start();
        JournalWindow* window = OpenJournal(form);
        QVERIFY(window);
        const QAbstractItemModel* model = window->Table()->model();
        QTRY_COMPARE(model->rowCount(), 1);
        QCOMPARE(model->data(model->index(0, JournalTableModel::File)).toString(),
                 QStringLiteral("other.txt"));
        const QString tip =
            QTextDocumentFragment::fromHtml(
                model->data(model->index(0, JournalTableModel::Outcome), Qt::ToolTipRole)
                    .toString())
                .toPlainText();
        QVERIFY2(tip.endsWith(QStringLiteral("Компьютер: shop-pc-2")), qPrintable(tip));

        // Its cut list from the shop's body, byte for byte.
        QTableView* table = window->Table();
        const QPoint at = table->visualRect(model->index(0, 2)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &click);
        auto* save = Find<QAction>(*window, "JournalSaveFile");
        QVERIFY(save->isEnabled());
        QTemporaryDir target;
        fixture.dialogs.saveAnswer = target.filePath(QStringLiteral("копия.txt"));
        save->trigger();
        QCOMPARE(Contents(*fixture.dialogs.saveAnswer), body);
        QVERIFY(fixture.dialogs.messages.isEmpty());
        Find<QMenu>(*window, "JournalRowMenu")->hide();
    }
};

QTEST_MAIN(TestShopWindow)
#include "test_shop_window.moc"
