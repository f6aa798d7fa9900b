/*
 * Checks the information window on its own, for its layout, flags, size and tab order, and
 * together with the main window, for where it opens and what its seven boxes show as replies come
 * in. The tests with a main window start a scripted peer first, then the form fixture on its port,
 * and open the window through the menu action or showInformation. Replies are held back or sent by
 * hand where the moment of a refresh matters.
 */
#include "info/real_format.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace {

// The order is that of the box numbers, and the layout, tab order and value tests rely on it:
// index 0 is box 1.
QList<QLineEdit*> Boxes(const InfoWindow& form2) {
    return {Find<QLineEdit>(form2, "LabeledEdit1"), Find<QLineEdit>(form2, "LabeledEdit2"),
            Find<QLineEdit>(form2, "LabeledEdit3"), Find<QLineEdit>(form2, "LabeledEdit4"),
            Find<QLineEdit>(form2, "LabeledEdit5"), Find<QLineEdit>(form2, "LabeledEdit6"),
            Find<QLineEdit>(form2, "LabeledEdit7")};
}

QStringList BoxTexts(const InfoWindow& form2) {
    QStringList texts;
    for (const QLineEdit* box : Boxes(form2))
        texts.append(box->text());
    return texts;
}

// Hidden windows are not counted, so a second window that was made but not shown would not raise
// the result.
int VisibleInfoWindows() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<InfoWindow*>(widget) && widget->isVisible();
    return count;
}

// The number as the operator's locale writes it.
QString Decimal(const char* text) {
    // Needed for numbers with a point: 6000.25 becomes 6000,25 where the separator is a comma, and
    // a text without a point comes back unchanged.
    return QString::fromLatin1(text).replace(QLatin1Char('.'), SystemDecimalSeparator());
}

} // namespace

class TestInfoWindow : public QObject {
    Q_OBJECT

  private slots:
    void boxLayout_data();
    void boxLayout();
    void window();
    void placement_data();
    void placement();
    void showsReportedValues();
    void emptyBeforeAnyReply();
    void maximumShownOnlyAfterAccuracy();
};

void TestInfoWindow::boxLayout_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("top");

    const char* captions[] = {"Серийный номер", "Минимум",  "Максимум",       "Режим",
                              "Состояние",      "Точность", "Версия прошивки"};
    // Boxes are numbered from 1 and stand 24 pixels apart: the first has its top at 32, the
    // seventh at 32 + 24 * 6 = 176.
    for (int i = 0; i < 7; ++i)
        QTest::newRow(captions[i]) << i + 1 << QString::fromUtf8(captions[i]) << 32 + 24 * i;
}

void TestInfoWindow::boxLayout() {
    QFETCH(int, box);
    QFETCH(QString, caption);
    QFETCH(int, top);
    InfoWindow form2;
    // The list counts from 0 while EditLabel takes the box number itself.
    const QLineEdit* edit = Boxes(form2)[box - 1];
    const QLabel* label = form2.EditLabel(box);

    QCOMPARE(edit->geometry(), QRect(120, top, 121, 21));
    QVERIFY(edit->isReadOnly());
    QCOMPARE(label->text(), caption);
    // Left of the box with a 3-pixel gap, the whole caption readable, centred
    // on the box's height.
    QCOMPARE(label->geometry().right() + 1, 120 - 3);
    QVERIFY2(label->width() >= label->sizeHint().width(),
             qPrintable(QString("%1 < %2").arg(label->width()).arg(label->sizeHint().width())));
    // Integer division rounds the offset down: a caption 16 pixels high in a box of 21 starts 2
    // pixels below the box's top.
    QCOMPARE(label->y(), top + (21 - label->height()) / 2);
}

void TestInfoWindow::window() {
    InfoWindow form2;
    QCOMPARE(form2.windowTitle(), QStringLiteral("Информация о подключении"));
    const Qt::WindowFlags flags = form2.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    QWidget owner;
    owner.show();
    form2.ShowOver(&owner);
    QVERIFY(QTest::qWaitForWindowExposed(&form2));
    QCOMPARE(form2.frameGeometry().size(), QSize(319, 246));
    QVERIFY(form2.minimumSize() != form2.maximumSize()); // the operator may resize it

    // Tab goes through the boxes in the order of their captions.
    QList<QWidget*> order;
    // The focus chain is a ring, so the walk begins at the first box and stops when it comes round
    // to it again.
    QWidget* widget = Find<QLineEdit>(form2, "LabeledEdit1");
    do {
        // The chain also holds widgets that Tab skips, such as the captions; they are left out
        // before comparing.
        if (widget->focusPolicy() & Qt::TabFocus)
            order.append(widget);
        widget = widget->nextInFocusChain();
    } while (widget != Find<QLineEdit>(form2, "LabeledEdit1"));
    QList<QWidget*> expected;
    for (QLineEdit* box : Boxes(form2))
        expected.append(box);
    QCOMPARE(order, expected);
}

void TestInfoWindow::placement_data() {
    QTest::addColumn<QPoint>("mainAt");
    QTest::newRow("over the main window") << QPoint(385, 189);
    // Far enough up and to the left that centring alone could put the window off the screen.
    QTest::newRow("kept on the screen") << QPoint(-400, -300);
}

// Shown centred over the main window (kept on the screen) the first time, later where the
// operator left it; never a second window.
void TestInfoWindow::placement() {
    QFETCH(QPoint, mainAt);
    ScriptedPeer peer;
    FormFixture fixture(peer.Port());
    MainWindow& form = fixture.Start();
    form.move(mainAt);
    QTest::qWait(20);
    // Read after the short wait, so that the move has been carried out and the position is the one
    // the window really has.
    const QRect main = form.frameGeometry();
    const QRect screen = form.screen()->availableGeometry(); // Qt's offscreen one: 800 x 600
    // right() and bottom() are the last pixels inside, hence the + 1. On the 800 x 600 screen the
    // left edge can be at most 799 + 1 - 319 = 481 and the top at most 599 + 1 - 246 = 354.
    const QPoint centred(
        std::clamp(main.left() + (main.width() - 319) / 2, screen.left(), screen.right() + 1 - 319),
        std::clamp(main.top() + (main.height() - 246) / 2, screen.top(),
                   screen.bottom() + 1 - 246));

    Find<QAction>(form, "N1")->trigger();
    // Triggered a second time while the window is shown: still one window, in the same place.
    Find<QAction>(form, "N1")->trigger();
    InfoWindow& form2 = *fixture.form2;
    QVERIFY(QTest::qWaitForWindowExposed(&form2));
    QCOMPARE(VisibleInfoWindows(), 1);
    QCOMPARE(form2.frameGeometry().topLeft(), centred);

    form2.move(10, 20);
    // Hidden after the move, so the next trigger has to show it again at the operator's place and
    // not centre it anew.
    form2.hide();
    Find<QAction>(form, "N1")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&form2));
    QCOMPARE(form2.frameGeometry().topLeft(), QPoint(10, 20));
    QCOMPARE(VisibleInfoWindows(), 1);
}

void TestInfoWindow::showsReportedValues() {
    ScriptedPeer peer;
    peer.OnCommand("{GN}", "N0042-x_\r\n");
    peer.OnCommand("{GM}", "M-5_\r\n");
    peer.OnCommand("{GB}", "B6000.25_\r\n");
    peer.OnCommand("{GD}", "D-1_\r\n");
    peer.OnCommand("{GV}", "V81_\r\n");
    peer.OnCommand("{GR}", "R0.000001_\r\n");
    peer.OnCommand("{>}", QByteArray(1, '\x01'));
    FormFixture fixture(peer.Port());
    MainWindow& form = fixture.Start();
    QVERIFY(fixture.WaitReady());
    form.showInformation();
    // In box order, which is not the order of the replies: D's -1 stands in box 6 and R's 0.000001
    // in box 4, written as 1E-6.
    const QStringList expected{"0042-x", "-5", Decimal("6000.25"), "1E-6", "0", "-1", "81"};
    QCOMPARE(BoxTexts(*fixture.form2), expected);
}

// The peer has no rules, so it takes {GN} and sends nothing back: the window is connected but has
// no values, and all seven boxes stay empty rather than showing zeros.
void TestInfoWindow::emptyBeforeAnyReply() {
    ScriptedPeer peer;
    FormFixture fixture(peer.Port());
    MainWindow& form = fixture.Start();
    QVERIFY(peer.WaitFor("{GN}"));
    form.showInformation();
    QTest::qWait(50);
    QCOMPARE(BoxTexts(*fixture.form2), QStringList(7, QString()));
}

// Reply B stores the maximum without refreshing the window; the refresh
// after reply D shows it.
void TestInfoWindow::maximumShownOnlyAfterAccuracy() {
    // Rules for N and M alone bring the handshake as far as {GB}, where it waits for the test.
    ScriptedPeer peer;
    peer.OnCommand("{GN}", "N1_\r\n");
    peer.OnCommand("{GM}", "M2_\r\n");
    FormFixture fixture(peer.Port());
    MainWindow& form = fixture.Start();
    form.showInformation();
    const InfoWindow& form2 = *fixture.form2;
    QVERIFY(peer.WaitFor("{GB}"));
    QTRY_COMPARE(Find<QLineEdit>(form2, "LabeledEdit2")->text(),
                 QStringLiteral("2")); // the last refresh has run

    peer.Send("B6000_\r\n");
    // The query for D shows that reply B has been taken in; the wait after it gives an unwanted
    // refresh time to appear.
    QVERIFY(peer.WaitFor("{GD}"));
    QTest::qWait(50);
    // The 0 was written by the refresh before reply B, when no maximum was known.
    QCOMPARE(Find<QLineEdit>(form2, "LabeledEdit3")->text(), QStringLiteral("0"));

    peer.Send("D3_\r\n");
    QTRY_COMPARE(Find<QLineEdit>(form2, "LabeledEdit6")->text(), QStringLiteral("3"));
    // Not polled: the refresh that put 3 into box 6 must have filled this box too.
    QCOMPARE(Find<QLineEdit>(form2, "LabeledEdit3")->text(), QStringLiteral("6000"));
}

QTEST_MAIN(TestInfoWindow)
#include "test_info_window.moc"
