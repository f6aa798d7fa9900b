#include "support/form_fixture.h"
#include "support/scripted_peer.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>

namespace {

// Runs `answer` once the modal box is open, while its exec() waits.
void WhenOpen(AboutBox& box, std::function<void()> answer) {
    QTimer::singleShot(0, &box, [&box, answer] {
        QVERIFY(QTest::qWaitFor([&box] { return box.isVisible(); }, 5000));
        answer();
    });
}

// The label shows its whole text on one line of 13 pixels.
void CheckLabel(const QLabel* label, const QString& text, QPoint topLeft) {
    QCOMPARE(label->text(), text);
    QCOMPARE(label->pos(), topLeft);
    QCOMPARE(label->height(), 13);
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
}

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT

  private slots:
    void layout() {
        AboutBox box;
        QVERIFY(box.windowTitle().isEmpty());
        QCOMPARE(box.minimumSize(), QSize(163, 111));
        QCOMPARE(box.maximumSize(), QSize(163, 111));
        QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                       Qt::WindowContextHelpButtonHint)));
        QCOMPARE(Find<QFrame>(box, "Panel1")->geometry(), QRect(8, 8, 145, 65));
        QCOMPARE(Find<QFrame>(box, "Panel1")->frameShadow(), QFrame::Sunken);
        QCOMPARE(Find<QFrame>(box, "Panel1")->focusPolicy(), Qt::NoFocus);
        CheckLabel(Find<QLabel>(box, "ProductName"), "Katrel", {8, 8});
        CheckLabel(Find<QLabel>(box, "Version"), "Версия 1.0", {64, 8});
        QCOMPARE(Find<QLabel>(box, "Comments")->parentWidget(), Find<QFrame>(box, "Panel1"));
        QVERIFY(Find<QLabel>(box, "Comments")->text().startsWith("Почта: "));
        QVERIFY(Find<QLabel>(box, "Comments")->text().size() > QString("Почта: ").size());
        QVERIFY(Find<QLabel>(box, "Comments")->wordWrap());
        QCOMPARE(Find<QLabel>(box, "Comments")->geometry(), QRect(8, 24, 109, 26));
        QCOMPARE(Find<QPushButton>(box, "OKButton")->text(), QString("0"));
        QCOMPARE(Find<QPushButton>(box, "OKButton")->geometry(), QRect(7, 76, 146, 25));
        QVERIFY(Find<QPushButton>(box, "OKButton")->isDefault());
    }

    // The button has the focus; Escape leaves the box open, Enter closes it.
    void keys() {
        AboutBox box;
        QWidget* focused = nullptr;
        bool openAfterEscape = false;
        WhenOpen(box, [&] {
            QVERIFY(QTest::qWaitForWindowActive(&box));
            focused = QApplication::focusWidget();
            QTest::keyClick(Find<QPushButton>(box, "OKButton"), Qt::Key_Escape);
            openAfterEscape = box.isVisible();
            QTest::keyClick(Find<QPushButton>(box, "OKButton"), Qt::Key_Return);
            if (box.isVisible())
                box.close(); // ends the test's exec when Enter failed
        });
        const int result = box.exec();
        QCOMPARE(focused, Find<QPushButton>(box, "OKButton"));
        QVERIFY(openAfterEscape);
        QCOMPARE(result, int(QDialog::Accepted));
    }

    void closeBoxCloses() {
        AboutBox box;
        WhenOpen(box, [&box] { box.close(); });
        QCOMPARE(box.exec(), int(QDialog::Rejected));
        QVERIFY(!box.isVisible());
    }

    // The first time centred over the main window and kept on the screen,
    // later wherever the operator left it.
    void placement_data() {
        QTest::addColumn<QPoint>("mainAt");
        QTest::newRow("over the main window") << QPoint(385, 189);
        QTest::newRow("main window off the top left") << QPoint(-700, -600);
    }

    void placement() {
        QFETCH(QPoint, mainAt);
        ScriptedPeer peer;
        peer.AnswerHandshake(80);
        FormFixture fixture(peer.Port());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        form.move(mainAt);
        QVERIFY(QTest::qWaitFor([&] { return form.frameGeometry().topLeft() == mainAt; }, 5000));
        AboutBox& box = *fixture.aboutBox;

        QRect first;
        WhenOpen(box, [&] {
            first = box.frameGeometry();
            box.move(20, 30); // the operator drags it away
            Find<QPushButton>(box, "OKButton")->click();
        });
        Find<QAction>(form, "N6")->trigger();
        const QRect main = form.frameGeometry();
        const QRect screen = form.screen()->availableGeometry(); // Qt's offscreen: 800 x 600
        QCOMPARE(first.topLeft(),
                 QPoint(std::clamp(main.left() + (main.width() - first.width()) / 2, screen.left(),
                                   screen.right() + 1 - first.width()),
                        std::clamp(main.top() + (main.height() - first.height()) / 2, screen.top(),
                                   screen.bottom() + 1 - first.height())));

        QPoint second;
        WhenOpen(box, [&] {
            second = box.frameGeometry().topLeft();
            Find<QPushButton>(box, "OKButton")->click();
        });
        Find<QAction>(form, "N6")->trigger();
        QCOMPARE(second, QPoint(20, 30));
        QVERIFY(fixture.dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(TestAboutBox)
#include "test_about_box.moc"
