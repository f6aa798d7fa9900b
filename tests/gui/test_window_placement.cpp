// The windows on screens smaller than the one they were laid out on: each
// window shows whole, at its designed place or centred over the main window
// when it fits there, otherwise moved the least needed. Each screen is its own
// run of this test program, started with that screen as the only one.
#include "app/window_placement.h"
#include "support/closed_port.h"
#include "support/controls.h"
#include "support/form_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace {

const char ReportArgument[] = "--report-windows";

// Start of a span `length` long wanted at `wanted` inside [start, start + room): where
// the operator should see it.
int ExpectedStart(int wanted, int length, int start, int room) {
    if (length >= room)
        return start;
    if (wanted < start)
        return start;
    if (wanted + length > start + room)
        return start + room - length;
    return wanted;
}

QPoint Expected(QPoint wanted, QSize outer, const QRect& area) {
    return {ExpectedStart(wanted.x(), outer.width(), area.x(), area.width()),
            ExpectedStart(wanted.y(), outer.height(), area.y(), area.height())};
}

QPoint CentreOver(const QRect& owner, QSize outer) {
    return {owner.x() + (owner.width() - outer.width()) / 2,
            owner.y() + (owner.height() - outer.height()) / 2};
}

// The child run: the program's four windows opened on the screen it was given, against a
// controller that is off, each window's outer frame written as "name x y width height".
int ReportWindows(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QTextStream out(stdout);
    const auto report = [&out](const char* name, const QRect& frame) {
        out << name << ' ' << frame.x() << ' ' << frame.y() << ' ' << frame.width() << ' '
            << frame.height() << Qt::endl;
    };
    report("screen", QGuiApplication::primaryScreen()->availableGeometry());

    ClosedPort controllerOff;
    FormFixture fixture(controllerOff.Port());
    MainWindow& form = fixture.Start();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    report("main", form.frameGeometry());

    Find<QAction>(form, "N1")->trigger();
    if (!QTest::qWaitForWindowExposed(fixture.form2))
        return 1;
    report("info", fixture.form2->frameGeometry());

    // The modal ones are read while open, then closed.
    const auto whenOpen = [&](QWidget* dialog, const char* name) {
        QTimer::singleShot(0, dialog, [=] {
            if (QTest::qWaitFor([dialog] { return dialog->isVisible(); }, 5000))
                report(name, dialog->frameGeometry());
            dialog->close();
        });
    };
    whenOpen(fixture.aboutBox, "about");
    Find<QAction>(form, "N6")->trigger();
    whenOpen(fixture.form3, "address");
    Find<QAction>(form, "N7")->trigger();
    return 0;
}

} // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT
  private slots:
    void keptInside_data() {
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("placed");

        const QRect screen(0, 0, 1024, 728); // a task bar at the bottom
        QTest::newRow("fits") << QPoint(385, 189) << QSize(600, 500) << screen << QPoint(385, 189);
        QTest::newRow("off the right")
            << QPoint(385, 189) << QSize(739, 500) << screen << QPoint(285, 189);
        QTest::newRow("off the right and bottom")
            << QPoint(385, 189) << QSize(739, 600) << screen << QPoint(285, 128);
        QTest::newRow("off the top left")
            << QPoint(-50, -10) << QSize(300, 200) << screen << QPoint(0, 0);
        QTest::newRow("exactly to the edges")
            << QPoint(285, 228) << QSize(739, 500) << screen << QPoint(285, 228);
        QTest::newRow("larger than the screen")
            << QPoint(385, 189) << QSize(1100, 800) << screen << QPoint(0, 0);
        QTest::newRow("task bar at the top, second screen to the left")
            << QPoint(-1500, 0) << QSize(739, 500) << QRect(-1280, 30, 1280, 994)
            << QPoint(-1280, 30);
    }

    void keptInside() {
        QFETCH(QPoint, wanted);
        QFETCH(QSize, outer);
        QFETCH(QRect, area);
        QFETCH(QPoint, placed);
        QCOMPARE(KeptInside(wanted, outer, area), placed);
    }

    void windowsOnTheScreen_data() {
        QTest::addColumn<QSize>("screen");    // in pixels
        QTest::addColumn<int>("dpi");         // 96 is 100 %
        QTest::addColumn<QSize>("available"); // the screen as the windows see it
        QTest::addColumn<bool>("mainAsDesigned");

        QTest::newRow("1280 x 1024") << QSize(1280, 1024) << 96 << QSize(1280, 1024) << true;
        QTest::newRow("1024 x 768") << QSize(1024, 768) << 96 << QSize(1024, 768) << false;
        QTest::newRow("1920 x 1080 at 150 %")
            << QSize(1920, 1080) << 144 << QSize(1280, 720) << true;
        QTest::newRow("1366 x 768 at 150 %") << QSize(1366, 768) << 144 << QSize(911, 512) << false;
        QTest::newRow("800 x 600") << QSize(800, 600) << 96 << QSize(800, 600) << false;
    }

    void windowsOnTheScreen() {
        QFETCH(QSize, screen);
        QFETCH(int, dpi);
        QFETCH(QSize, available);
        QFETCH(bool, mainAsDesigned);

        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString config = scratch.filePath("screen.json");
        QFile configFile(config);
        QVERIFY(configFile.open(QIODevice::WriteOnly));
        configFile.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "only",
            "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": %3, "logicalBaseDpi": 96,
            "dpr": 1}]})")
                             .arg(screen.width())
                             .arg(screen.height())
                             .arg(dpi)
                             .toUtf8());
        configFile.close();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {ReportArgument});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QMap<QString, QRect> frames;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 5)
                frames.insert(
                    QString::fromLatin1(words[0]),
                    QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt()));
        }
        QCOMPARE(frames.keys(), QStringList({"about", "address", "info", "main", "screen"}));

        const QRect area = frames["screen"];
        QCOMPARE(area.size(), available);
        const QRect main = frames["main"];
        QCOMPARE(main.topLeft() == QPoint(385, 189), mainAsDesigned);
        const QMap<QString, QPoint> wanted{{"main", QPoint(385, 189)},
                                           {"address", QPoint(617, 244)},
                                           {"info", CentreOver(main, frames["info"].size())},
                                           {"about", CentreOver(main, frames["about"].size())}};
        for (auto window = wanted.begin(); window != wanted.end(); ++window) {
            const QRect frame = frames[window.key()];
            QVERIFY2(area.contains(frame), qPrintable(window.key()));
            QCOMPARE(frame.topLeft(), Expected(*window, frame.size(), area));
        }
    }
};

int main(int argc, char* argv[]) {
    if (argc == 2 && QByteArray(argv[1]) == ReportArgument)
        return ReportWindows(argc, argv);
    QCoreApplication application(argc, argv);
    TestWindowPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_placement.moc"
