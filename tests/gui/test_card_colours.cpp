// The painted card list: every line filled with its card file's status
// colour, selected or not, with the list enabled or disabled; faded while the
// link is down, until the next handshake's listing replaces the lines.
#include "app/card_line_painter.h"
#include "support/card_listing.h"
#include "support/emulator_process.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <utility>

namespace {

// One line per status, among them the three coloured ones, their
// neighbours and the ends of the status byte.
const QList<int> Statuses = {-1, 0, 45, 100, 149, 150, 151, 170, 200, 201, 254};

QColor ExpectedFill(int status) {
    if (status == 150)
        return QColor(128, 128, 128);
    if (status == 170)
        return QColor(192, 192, 192);
    if (status == 200)
        return QColor(0, 255, 0);
    return QColor(255, 204, 0);
}

int Distance(QRgb a, QRgb b) {
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// Antialiasing leaves even the darkest glyph pixel a few steps off the pen.
constexpr int TextTolerance = 24;

// What the line shows besides its fill: the leftmost column that differs
// from the fill, and the pixel that differs most (nearly the text's own
// colour, where a glyph covers a pixel).
struct Ink {
    int leftmost = -1;
    QRgb strongest = 0;
};

Ink FindInk(const QImage& image, const QRect& line, QRgb fill) {
    Ink ink;
    int strongest = 0;
    for (int x = line.left(); x <= line.right(); ++x)
        for (int y = line.top(); y <= line.bottom(); ++y) {
            const QRgb pixel = image.pixel(x, y);
            const int distance = Distance(pixel, fill);
            if (distance == 0)
                continue;
            if (ink.leftmost < 0)
                ink.leftmost = x - line.left();
            if (distance > strongest) {
                strongest = distance;
                ink.strongest = pixel;
            }
        }
    return ink;
}

} // namespace

class TestCardColours : public QObject {
    Q_OBJECT
  private slots:
    void linesShowTheirStatusColour_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << 80 << true;
        QTest::newRow("disabled: firmware below uploads") << 71 << false;
    }
    void linesShowTheirStatusColour() {
        QFETCH(int, firmware);
        QFETCH(bool, enabled);
        QList<ListedCardFile> files;
        for (int i = 0; i < Statuses.size(); ++i)
            files.append({"H" + QByteArray::number(i), Statuses[i]});
        ScriptedPeer peer;
        peer.AnswerHandshake(firmware, CardListing(files));
        FormFixture fixture(peer.Port());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        QVERIFY(QTest::qWaitFor(
            [&] { return Find<PopupListBox>(form, "ListBox2")->count() == Statuses.size(); }));
        QCOMPARE(Find<PopupListBox>(form, "ListBox2")->isEnabled(), enabled);
        const int selected = Statuses.indexOf(150);
        Find<PopupListBox>(form, "ListBox2")->item(selected)->setSelected(true);

        const QImage image = Find<PopupListBox>(form, "ListBox2")->viewport()->grab().toImage();
        const QPalette palette = Find<PopupListBox>(form, "ListBox2")->palette();
        for (int i = 0; i < Statuses.size(); ++i) {
            const QString what = QString("status %1").arg(Statuses[i]);
            const QRect line = Find<PopupListBox>(form, "ListBox2")
                                   ->visualItemRect(Find<PopupListBox>(form, "ListBox2")->item(i));
            QCOMPARE(line.height(), 13);
            const QRgb fill = ExpectedFill(Statuses[i]).rgb();
            // The right end of the line, where no text reaches.
            QVERIFY2(image.pixel(line.right() - 2, line.center().y()) == fill, qPrintable(what));
            // The fill covers the whole height; the text starts 2 px in.
            for (int y = line.top(); y <= line.bottom(); ++y)
                for (int x = line.left(); x < line.left() + 2; ++x)
                    QVERIFY2(image.pixel(x, y) == fill, qPrintable(what));
            const Ink ink = FindInk(image, line, fill);
            QVERIFY2(ink.leftmost >= 2 && ink.leftmost <= 4, qPrintable(what));
            const QRgb text = palette
                                  .color(QPalette::Active, i == selected ? QPalette::HighlightedText
                                                                         : QPalette::WindowText)
                                  .rgb();
            QVERIFY2(Distance(ink.strongest, text) <= TextTolerance, qPrintable(what));
        }
    }

    // The controller reboots: its lines stay, fill and text faded, while the
    // link is down; the listing after the next handshake replaces
    // them in full colour.
    void linesFadedWhileTheLinkIsDown() {
        QTemporaryDir card;
        QVERIFY(QDir(card.path()).mkpath("."));
        QFile(card.filePath("CUT1")).open(QIODevice::WriteOnly);
        EmulatorProcess emulator({"--card", card.path(), "--down-for", "1500"});
        QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
        FormFixture fixture(emulator.port());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        auto* list = Find<PopupListBox>(form, "ListBox2");
        QVERIFY(QTest::qWaitFor([&] { return list->count() == 1; }));
        const QColor full = ExpectedFill(200);
        const QColor faded = StaleLineColour(full);
        QCOMPARE(faded, QColor(127, 255, 127));
        // The fill at the right end of the line, and the darkest ink on it.
        const auto painted = [&] {
            const QImage image = list->viewport()->grab().toImage();
            const QRect line = list->visualItemRect(list->item(0));
            const QRgb fill = image.pixel(line.right() - 2, line.center().y());
            return std::pair{QColor(fill), QColor(FindInk(image, line, fill).strongest)};
        };
        const QPalette palette = list->palette();
        QCOMPARE(painted().first, full);

        QVERIFY(emulator.reboot());
        QVERIFY(QTest::qWaitFor([&] { return !form.Link().Up(); }, 3000));
        QTest::qWait(50);
        QCOMPARE(list->count(), 1); // the last known content stays
        QCOMPARE(painted().first, faded);
        const QColor fadedText =
            StaleLineColour(palette.color(QPalette::Active, QPalette::WindowText));
        QVERIFY(Distance(painted().second.rgb(), fadedText.rgb()) <= TextTolerance);
        if (!qEnvironmentVariableIsEmpty("KATREL_SCREENSHOTS"))
            form.grab().save(qEnvironmentVariable("KATREL_SCREENSHOTS") + "/stale-card-list.png");

        QVERIFY(emulator.waitUntilUp(5000));
        QVERIFY(fixture.WaitReady(15000));
        QVERIFY(QTest::qWaitFor([&] { return list->count() == 1; }));
        QTest::qWait(50);
        QCOMPARE(painted().first, full);
    }
};

QTEST_MAIN(TestCardColours)
#include "test_card_colours.moc"
