// The link as the operator meets it, end to end against a loopback
// controller: a controller that goes away and comes back, one that drops the
// link before an upload, one that acknowledges slowly, one that stops reading,
// an upload abandoned half-way, and one whose reply never ends.
#include "app/error_report.h"
#include "link/protocol.h"
#include "support/card_listing.h"
#include "support/closed_port.h"
#include "support/emulator_process.h"
#include "support/endless_reply_peer.h"
#include "support/form_fixture.h"
#include "support/resident_memory.h"
#include "support/scripted_peer.h"
#include "support/source_files.h"
#include "transfer/source_folder.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <thread>

using namespace std::chrono_literals;

namespace {

const QByteArray Ack = "E_\r\n";
const QString NoLink = QStringLiteral("Нет связи с рольгангом");

QByteArray Header(const QByteArray& deviceName, qsizetype bodySize) {
    return "{<" + deviceName + "\\" + QByteArray::number(bodySize) + "\\}";
}

QString StatusText(MainWindow& form) {
    return Find<QLabel>(form, "Label2")->text();
}

// Starts the program against `port` with both tick boxes as given and a
// short acknowledgement bound; true once the link is ready.
bool StartProgram(FormFixture& fixture, bool deleteAfter, bool deleteBefore) {
    MainWindow& form = fixture.Start();
    form.Controller().TestLink().SetAckBound(500ms);
    Find<QCheckBox>(form, "CheckBox1")->setChecked(deleteAfter);
    Find<QCheckBox>(form, "CheckBox2")->setChecked(deleteBefore);
    return fixture.WaitReady();
}

} // namespace

class TestLinkTrust : public QObject {
    Q_OBJECT

  private slots:
    // The controller reboots: the window shows the link down, then the
    // program connects again by itself, runs the handshake and lists the card.
    void controllerRebootReconnects() {
        EmulatorProcess emulator({"--firmware", "80", "--down-for", "2000"});
        QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
        FormFixture fixture(emulator.port());
        QVERIFY(StartProgram(fixture, false, false));
        MainWindow& form = *fixture.form;
        QCOMPARE(StatusText(form), QString());

        QCOMPARE(::kill(pid_t(emulator.process().processId()), SIGUSR1), 0);
        QVERIFY(QTest::qWaitFor([&] { return StatusText(form) == NoLink; }, 3000));
        QCOMPARE(Find<QLabel>(form, "Label2")->palette().color(QPalette::WindowText),
                 QColor(Qt::red));
        QVERIFY(!form.Link().Up());
        QVERIFY(QTest::qWaitFor([&] { return emulator.countTrace("recv {GN}") == 2; }, 15000));
        QVERIFY(fixture.WaitReady());
        QVERIFY(emulator.waitForTrace("recv {GQ}", 5000, 2));
        QVERIFY(QTest::qWaitFor([&] { return StatusText(form).isEmpty(); }));
    }

    // Firmware 80, the controller reboots while an upload waits for an
    // acknowledgement that will not come: the upload ends with the link's
    // error within a second or so, not at the acknowledgement bound, the
    // file stays on disk and the program connects again by itself.
    void dropWhileWaitingForAnAcknowledgement() {
        EmulatorProcess emulator({"--firmware", "80", "--ack-limit", "2"});
        QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
        QTemporaryDir source;
        WriteSourceFile(source, "big.txt", "1 a\r\n2 b\r\n3 c\r\n4 d\r\n");
        FormFixture fixture(emulator.port(), source.path());
        MainWindow& form = fixture.Start();
        Find<QCheckBox>(form, "CheckBox1")->setChecked(true);
        QVERIFY(fixture.WaitReady());
        QCOMPARE(form.Link().AckBound(), 10000ms);

        // The window's thread waits inside the upload; the reboot comes from
        // beside it, once the wait has surely begun.
        std::atomic<std::chrono::steady_clock::time_point> droppedAt{};
        const auto emulatorPid = pid_t(emulator.process().processId());
        std::thread controller([&] {
            std::this_thread::sleep_for(700ms);
            droppedAt = std::chrono::steady_clock::now();
            ::kill(emulatorPid, SIGUSR1);
        });
        RunUnderErrorReport([&] { form.uploadAll(); });
        const auto endedAt = std::chrono::steady_clock::now();
        controller.join();
        const auto toldAfter =
            std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - droppedAt.load());
        qInfo("told %lld ms after the drop", static_cast<long long>(toldAfter.count()));

        QVERIFY(emulator.waitForTrace("hold E_"));
        QVERIFY2(toldAfter < 5000ms && toldAfter >= 0ms,
                 qPrintable(QString::number(toldAfter.count())));
        QCOMPARE(fixture.dialogs.errors, QStringList{NoLink + "."});
        QVERIFY(SourceFileExists(source, "big.txt"));
        QVERIFY(QTest::qWaitFor([&] { return emulator.countTrace("recv {GN}") == 2; }, 15000));
        QVERIFY(fixture.WaitReady());
        QVERIFY(QTest::qWaitFor([&] { return StatusText(form).isEmpty(); }));
    }

    // A firmware value that is not a number: the link goes down with the
    // status text, a transfer asked for meanwhile is refused at once, and the
    // controller is asked again only after the longest pause.
    void replyThatIsNotANumber() {
        EmulatorProcess emulator({"--firmware", "80", "--bad", "V=abc"});
        QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
        QTemporaryDir source;
        WriteSourceFile(source, "a.txt", "1 a\r\n");
        FormFixture fixture(emulator.port(), source.path());
        MainWindow& form = fixture.Start();

        QVERIFY(emulator.waitForTrace("send Vabc_"));
        QElapsedTimer sinceBadReply;
        sinceBadReply.start();
        QVERIFY(QTest::qWaitFor([&] { return StatusText(form) == NoLink; }, 3000));
        QCOMPARE(form.Link().LastFault().value_or(LinkFault{}).badReply.value_or(BadReply{}).reply,
                 Bytes("Vabc"));
        QElapsedTimer transfer;
        transfer.start();
        RunUnderErrorReport([&] { form.uploadAll(); });
        QVERIFY(transfer.elapsed() < 1000);
        QCOMPARE(fixture.dialogs.errors, QStringList{NoLink + "."});
        QVERIFY(SourceFileExists(source, "a.txt"));

        QVERIFY(QTest::qWaitFor([&] { return emulator.countTrace("recv {GN}") == 2; }, 20000));
        const qint64 retriedAfter = sinceBadReply.elapsed();
        qInfo("asked again %lld ms after the bad reply", retriedAfter);
        QVERIFY2(retriedAfter >= 9000, qPrintable(QString::number(retriedAfter)));
        QVERIFY(!emulator.trace().join('\n').contains("recv line"));
    }

    // A controller that closes every connection right after the handshake,
    // as one taken over by another PC does: the pauses before the next
    // connect grow 1, 2, 4 s ... instead of starting over at 1 s each time.
    void shortConnectionsDoNotStartThePausesOver() {
        EmulatorProcess emulator({"--firmware", "80", "--close-after", "8"});
        QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
        FormFixture fixture(emulator.port());
        fixture.Start();

        QVERIFY(emulator.waitForTrace("recv {GN}"));
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QVERIFY(emulator.waitForTrace("recv {GN}", 30000, 4));
        const qint64 fourthAfter = sinceFirst.elapsed();
        qInfo("fourth connect %lld ms after the first", fourthAfter);
        // 1 + 2 + 4 s of pauses; starting over each time would give 3 s.
        QVERIFY2(fourthAfter >= 6500, qPrintable(QString::number(fourthAfter)));
    }

    // Firmware 79, the controller drops the link after the handshake: upload
    // all is refused with the error, and every source file stays.
    void dropBeforeUploadAllKeepsTheFiles() {
        ScriptedPeer peer;
        peer.AnswerHandshake(79, CardListing({}));
        QTemporaryDir source;
        WriteSourceFile(source, "a.txt", "1 a\r\n");
        WriteSourceFile(source, "b.txt", "2 b\r\n");
        FormFixture fixture(peer.Port(), source.path());
        QVERIFY(StartProgram(fixture, true, false));
        MainWindow& form = *fixture.form;

        peer.CloseConnection();
        QVERIFY(QTest::qWaitFor([&] { return !form.Link().Up(); }, 3000));
        peer.ClearReceived();
        RunUnderErrorReport([&] { form.uploadAll(); });

        QCOMPARE(fixture.dialogs.errors, QStringList{NoLink + "."});
        QVERIFY(SourceFileExists(source, "a.txt") && SourceFileExists(source, "b.txt"));
        QVERIFY(!peer.Received().contains("{<"));
    }

    // A controller that takes 30 ms per acknowledgement, with the card
    // emptied first: every line leaves only after the acknowledgement of the
    // one before, and the pass ends with the listing and the free space.
    void slowAcknowledgementsWithDeleteBefore() {
        ScriptedPeer peer;
        peer.AnswerHandshake(80, CardListing({{"OLD1", 200}, {"OLD2", 200}}));
        for (const QByteArray& trigger :
             {QByteArray("\r\n"), QByteArray("{/OLD1\\}"), QByteArray("{/OLD2\\}")})
            peer.OnCommandDelayed(trigger, Ack, 30ms);
        QTemporaryDir source;
        const QByteArray body = "1 a\r\n22 b\r\n333 c\r\n";
        WriteSourceFile(source, "cut.txt", body);
        FormFixture fixture(peer.Port(), source.path());
        QVERIFY(StartProgram(fixture, true, true));
        QVERIFY(peer.WaitFor("{GQ}"));
        QTest::qWait(100);
        MainWindow& form = *fixture.form;
        peer.ClearReceived();

        RunUnderErrorReport([&] { form.uploadAll(); });
        QCOMPARE(fixture.dialogs.errors, QStringList());
        // The emptied card is read afresh before the upload.
        const QByteArray deletes = "{/OLD1\\}{/OLD2\\}{>}{GQ}";
        const QByteArray upload = Header("CUT", body.size()) + body;
        const qsizetype whole = deletes.size() + upload.size() + 7;
        QVERIFY2(QTest::qWaitFor([&] { return peer.Received().size() >= whole; }, 5000),
                 peer.Received().constData());
        QCOMPARE(peer.Received(), deletes + upload + "{>}{GQ}");

        // Each acknowledgement went out once exactly its command had arrived,
        // and no byte of a line arrived before the acknowledgement of the last.
        QList<qsizetype> acks;
        for (const auto& [receivedBefore, reply] : peer.Sent())
            if (reply == Ack)
                acks.append(receivedBefore);
        QList<qsizetype> expected = {qsizetype(8), qsizetype(16)};
        for (qsizetype at = body.indexOf("\r\n"); at >= 0; at = body.indexOf("\r\n", at + 2))
            expected.append(deletes.size() + Header("CUT", body.size()).size() + at + 2);
        QCOMPARE(acks, expected);
        QVERIFY(!SourceFileExists(source, "cut.txt"));
        QCOMPARE(form.SourceFolder(), source.path());
        QCOMPARE(form.Link().Stage(), psReady);
    }

    // The controller stops reading in the middle of a large file: the upload
    // ends with the error within the bound, the window stays usable and the
    // link is opened afresh.
    void controllerThatStopsReading() {
        EmulatorProcess emulator({"--firmware", "79", "--stop-reading-after", "20000"});
        QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
        QTemporaryDir source;
        QByteArray body;
        for (int i = 0; i < 100000; ++i)
            body += "1 " + QByteArray(60, 'x') + "\r\n";
        WriteSourceFile(source, "big.txt", body);
        FormFixture fixture(emulator.port(), source.path());
        QVERIFY(StartProgram(fixture, true, false));
        MainWindow& form = *fixture.form;

        QElapsedTimer timer;
        timer.start();
        RunUnderErrorReport([&] { form.uploadAll(); });
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(fixture.dialogs.errors, QStringList{NoLink + "."});
        QVERIFY(SourceFileExists(source, "big.txt"));
        QVERIFY(QTest::qWaitFor([&] { return emulator.countTrace("recv {GN}") == 2; }, 5000));
        QVERIFY(fixture.WaitReady());
    }

    // An upload abandoned for want of an acknowledgement: the link is opened
    // afresh, and a refresh afterwards gets its listing.
    void refreshAfterAnAbandonedUpload() {
        ScriptedPeer peer;
        peer.AnswerHandshake(80, CardListing({{"ABC", 200}}));
        peer.OnCommand("1 a\r\n", Ack); // the second line is never acknowledged
        QTemporaryDir source;
        WriteSourceFile(source, "cut.txt", "1 a\r\n2 b\r\n3 c\r\n");
        FormFixture fixture(peer.Port(), source.path());
        QVERIFY(StartProgram(fixture, true, false));
        MainWindow& form = *fixture.form;

        RunUnderErrorReport([&] { form.uploadAll(); });
        QCOMPARE(fixture.dialogs.errors, QStringList{"Нет подтверждения от рольганга."});
        QVERIFY(SourceFileExists(source, "cut.txt"));
        QVERIFY(QTest::qWaitFor([&] { return peer.Connections() == 2; }, 5000));
        QVERIFY(fixture.WaitReady());

        peer.ClearReceived();
        RunUnderErrorReport([&] { form.refreshCardList(); });
        QVERIFY(peer.WaitFor("{>}"));
        QVERIFY(fixture.WaitReady());
        auto* cardList = Find<PopupListBox>(form, "ListBox2");
        QVERIFY(QTest::qWaitFor([&] { return cardList->count() == 1; }));
        QCOMPARE(cardList->item(0)->text(), QString("ABC     "));
    }

    // A file whose name gives no card name is not sent; the operator is told
    // which, and it stays on disk.
    void emptyCardNameNotUploaded() {
        ScriptedPeer peer;
        peer.AnswerHandshake(79, CardListing({}));
        QTemporaryDir source;
        WriteSourceFile(source, "日本.txt", "1 a\r\n");
        FormFixture fixture(peer.Port(), source.path());
        QVERIFY(StartProgram(fixture, true, false));
        peer.ClearReceived();

        RunUnderErrorReport([&] { fixture.form->uploadAll(); });
        QCOMPARE(fixture.dialogs.messages,
                 QStringList{"Файл 日本.txt не загружен: в его имени нет символов, допустимых на "
                             "карте памяти"});
        QVERIFY(SourceFileExists(source, "日本.txt"));
        QVERIFY(peer.WaitFor("{>}"));
        QCOMPARE(peer.Received(), QByteArray("{>}"));
    }

    // With the controller off at start the window says so in red, and the
    // program keeps trying: once the controller listens, a connect arrives.
    void controllerOffAtStart() {
        ClosedPort controller;
        FormFixture fixture(controller.Port());
        MainWindow& form = fixture.Start();
        QVERIFY(QTest::qWaitFor([&] { return StatusText(form) == NoLink; }, 3000));
        QCOMPARE(Find<QLabel>(form, "Label2")->palette().color(QPalette::WindowText),
                 QColor(Qt::red));

        controller.Listen();
        QVERIFY(controller.ConnectionPending(5s));
    }

    // Closing the window in the middle of an upload ends the upload at its
    // next pass of the event loop, then the window closes: nothing more is
    // sent, nothing is reported, and the file stays on disk.
    void closingTheWindowEndsTheUpload() {
        ScriptedPeer peer;
        peer.AnswerHandshake(80, CardListing({}));
        peer.OnCommandDelayed("\r\n", Ack, 5ms);
        QTemporaryDir source;
        QByteArray body;
        for (int i = 0; i < 400; ++i)
            body += "1 a\r\n";
        WriteSourceFile(source, "cut.txt", body);
        FormFixture fixture(peer.Port(), source.path());
        QVERIFY(StartProgram(fixture, true, false));
        MainWindow& form = *fixture.form;
        peer.ClearReceived();

        QTimer::singleShot(100, &form, [&] { form.close(); });
        Find<QPushButton>(form, "Button1")->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(fixture.dialogs.errors, QStringList());
        QVERIFY(SourceFileExists(source, "cut.txt"));
        // The line sent last before the close may still be on its way to
        // the peer: what it received is taken once that has come.
        QByteArray sent = peer.Received();
        for (QDeadlineTimer settled(2000); !settled.hasExpired();) {
            QTest::qWait(100);
            if (peer.Received() == sent)
                break;
            sent = peer.Received();
        }
        QVERIFY(sent.startsWith(Header("CUT", body.size())));
        QVERIFY(sent.size() < Header("CUT", body.size()).size() + body.size());
        QTest::qWait(200);
        QCOMPARE(peer.Received(), sent);
    }

    // A folder whose path the settings file cannot hold is refused when it is
    // chosen; the source folder stays as it was.
    void folderOutsideTheCodePageRefused() {
        ScriptedPeer peer;
        peer.AnswerHandshake(80, CardListing({}));
        QTemporaryDir source;
        const QString chosen = source.filePath(QStringLiteral("日本"));
        QVERIFY(QDir().mkdir(chosen));
        FormFixture fixture(peer.Port(), source.path());
        QVERIFY(StartProgram(fixture, false, false));
        fixture.dialogs.folderAnswer = chosen;

        RunUnderErrorReport([&] { fixture.form->chooseSourceFolder(); });
        QCOMPARE(fixture.dialogs.errors,
                 QStringList{"Каталог не выбран: в его пути есть символы, которые нельзя "
                             "сохранить в настройках: " +
                             chosen + "."});
        QCOMPARE(fixture.form->SourceFolder(), source.path());
    }

    // A controller that answers the serial number query with a reply that
    // never ends: the link goes down with a bad reply, and the window holds
    // no more memory than before the reply began.
    void replyThatNeverEnds() {
        EndlessReplyPeer peer(300ms);
        FormFixture fixture(peer.Port());
        MainWindow& form = fixture.Start();
        QVERIFY(QTest::qWaitFor([&] { return peer.Asked(); }, 10000));
        const qint64 before = ResidentKiB();
        qint64 most = before;
        QElapsedTimer watching;
        watching.start();
        while (watching.elapsed() < 3000) {
            QTest::qWait(20);
            most = std::max(most, ResidentKiB());
        }
        qInfo("the window held %lld KiB before the reply, %lld KiB at most during it", before,
              most);
        // Unbounded, such a reply took hundreds of MB; AddressSanitizer's
        // quarantine of freed memory alone adds a few.
        constexpr qint64 GrowthBoundKiB = UnderAddressSanitizer ? 32 * 1024 : 4096;
        QVERIFY2(most - before < GrowthBoundKiB, qPrintable(QString::number(most - before)));
        QVERIFY(peer.Over());
        QVERIFY(peer.EndedByProgram());
        const auto fault = form.Link().LastFault();
        QVERIFY(fault);
        QCOMPARE(fault->kind, LinkFaultKind::BadReply);
        QVERIFY(fault->badReply->reply.startsWith("N777"));
        QVERIFY(fault->badReply->reply.size() <= Protocol::MaxReplySize);
        QCOMPARE(StatusText(form), NoLink);
    }
};

QTEST_MAIN(TestLinkTrust)
#include "test_link_trust.moc"
