// The operator closes the window while upload all waits on a slow
// controller: the pass stops at once, even while an acknowledgement is
// still a second away, nothing more goes to the controller, the cut list
// stays on disk and the window closes.
#include "support/card_listing.h"
#include "support/controls.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"
#include "support/source_files.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

const QByteArray Ack = "E_\r\n";

QList<ListedCardFile> CardFiles(int count) {
    QList<ListedCardFile> files;
    for (int i = 1; i <= count; ++i)
        files.append({"OLD" + QByteArray::number(i).rightJustified(2, '0'), 200});
    return files;
}

} // namespace

class TestCloseDuringTransfer : public QObject {
    Q_OBJECT

  private slots:
    // Firmware 80, "delete before" and "delete after" ticked. The operator
    // closes the window `closeAfterMs` into upload all; the time counts from
    // then, so a window deaf to the close meanwhile counts against it. Of
    // the pieces that were going out (`piece`: a delete, a line), at most
    // `inFlight` more than had reached the controller by the close may
    // follow: what was on its way then.
    void closeStopsTheUploadAll_data() {
        QTest::addColumn<int>("cardFiles");
        QTest::addColumn<int>("bodyLines");
        QTest::addColumn<int>("closeAfterMs");
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<int>("inFlight");
        // Each delete acknowledged 1 s late: the third waits at 2.5 s.
        QTest::newRow("during the deletes") << 20 << 1 << 2500 << QByteArray("{/") << 0;
        // Each line acknowledged 50 ms late: the body would take 20 s.
        QTest::newRow("during a slow body") << 0 << 400 << 500 << QByteArray("\r\n") << 1;
    }
    void closeStopsTheUploadAll() {
        QFETCH(int, cardFiles);
        QFETCH(int, bodyLines);
        QFETCH(int, closeAfterMs);
        QFETCH(QByteArray, piece);
        QFETCH(int, inFlight);
        ScriptedPeer peer;
        peer.AnswerHandshake(80, CardListing(CardFiles(cardFiles)), "100000000");
        peer.OnCommandDelayed("{/", Ack, 1000ms);
        peer.OnCommandDelayed("\r\n", Ack, 50ms);
        QTemporaryDir source;
        QByteArray body;
        for (int i = 0; i < bodyLines; ++i)
            body += "1 a\r\n";
        WriteSourceFile(source, "cut.txt", body);
        FormFixture fixture(peer.Port(), source.path());
        MainWindow& form = fixture.Start();
        Find<QCheckBox>(form, "CheckBox1")->setChecked(true);
        Find<QCheckBox>(form, "CheckBox2")->setChecked(true);
        QVERIFY(fixture.WaitReady());
        QVERIFY(peer.WaitFor("{GQ}"));
        QTest::qWait(100);
        peer.ClearReceived();

        QElapsedTimer clock;
        qint64 closedAtMs = -1;
        QByteArray receivedAtClose;
        QTimer::singleShot(closeAfterMs, Qt::PreciseTimer, &form, [&] {
            closedAtMs = clock.elapsed();
            receivedAtClose = peer.Received();
            form.close();
        });
        clock.start();
        Find<QPushButton>(form, "Button1")->click();
        const qint64 returnedAfterMs = clock.elapsed() - closeAfterMs;

        QVERIFY2(closedAtMs >= 0, "the pass ended before the window was closed");
        qInfo("the close came %lld ms late; upload all returned %lld ms after it was asked",
              closedAtMs - closeAfterMs, returnedAfterMs);
        QVERIFY2(returnedAfterMs < 1500, qPrintable(QString::number(returnedAfterMs)));
        QVERIFY(!form.isVisible());
        QCOMPARE(fixture.dialogs.errors, QStringList());
        QVERIFY(SourceFileExists(source, "cut.txt"));
        // Past the acknowledgement of what was in flight, which would have
        // let the next piece go.
        QTest::qWait(1200);
        const QByteArray received = peer.Received();
        QVERIFY2(received.count(piece) <= receivedAtClose.count(piece) + inFlight,
                 received.constData());
        if (cardFiles > 0) {
            QVERIFY(receivedAtClose.count(piece) < cardFiles);
            QVERIFY2(!received.contains("{<"), received.constData());
        } else {
            QVERIFY(receivedAtClose.contains("{<CUT\\"));
            QVERIFY(received.count("\r\n") < bodyLines);
        }
    }
};

QTEST_MAIN(TestCloseDuringTransfer)
#include "test_close_during_transfer.moc"
