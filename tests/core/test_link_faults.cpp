// The real link over loopback: why it went down, as StatusChanged's cause
// and LastFault() give it, and its copies while a send is stuck.
#include "link/device_link.h"
#include "link/tcp_socket.h"
#include "support/closed_port.h"
#include "support/loopback_listener.h"
#include "support/scripted_peer.h"
#include "support/unanswered_port.h"

#include <QElapsedTimer>
#include <QTest>

#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The first status change to Down and its cause.
class DownEvents : public LinkEvents {
  public:
    void StatusChanged(LinkStatus status, std::optional<LinkFault> cause) override {
        if (status != LinkStatus::Down || sawDown)
            return;
        sawDown = true;
        down = cause;
    }
    void ReportChanged() override {}
    void ListingCleared() override {}
    void EntryAdded(int, const CardEntry&) override {}
    void FreeSpaceChanged() override {}

    bool sawDown = false;
    std::optional<LinkFault> down;
};

// A controller that accepted the connection and then stops reading: what is
// sent to it fills the buffers on both sides, then waits.
class NonReadingPeer {
  public:
    NonReadingPeer() = default;
    ~NonReadingPeer() {
        if (connection_ >= 0)
            ::close(connection_);
    }
    NonReadingPeer(const NonReadingPeer&) = delete;
    NonReadingPeer& operator=(const NonReadingPeer&) = delete;

    uint16_t Port() const { return listener_.Port(); }
    bool Accept() {
        connection_ = listener_.Accept(std::chrono::seconds(5));
        return connection_ >= 0;
    }
    bool Send(const QByteArray& bytes) {
        return ::send(connection_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) ==
               bytes.size();
    }

  private:
    LoopbackListener listener_{{.backlog = 1, .receiveBuffer = 4096}}; // soon full
    int connection_ = -1;
};

} // namespace

class TestLinkFaults : public QObject {
    Q_OBJECT

  private slots:
    // Each way the link goes down has its cause: a refused connect, one that
    // got no answer within the connect timeout, a reply that did not convert
    // and the controller hanging up. The status change carries it, and the
    // link still names it until it connects again.
    void downLinkNamesItsCause_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("boundMs");
        QTest::newRow("refused") << "refused" << int(LinkFaultKind::ConnectionRefused) << 0;
        QTest::newRow("no answer") << "no answer" << int(LinkFaultKind::NoAnswer) << 300;
        QTest::newRow("bad reply") << "bad reply" << int(LinkFaultKind::BadReply) << 0;
        QTest::newRow("controller hangs up") << "hang up" << int(LinkFaultKind::LinkLost) << 0;
    }
    void downLinkNamesItsCause() {
        QFETCH(QString, situation);
        QFETCH(int, kind);
        QFETCH(int, boundMs);
        ClosedPort closed;
        UnansweredPort unanswered;
        ScriptedPeer peer;
        uint16_t port = peer.Port();
        if (situation == "refused")
            port = closed.Port();
        if (situation == "no answer") {
            QVERIFY(unanswered.Filled());
            port = unanswered.Port();
        }
        if (situation == "bad reply") {
            peer.OnCommand("{GN}", "N1234_\r\n");
            peer.OnCommand("{GM}", "Mabc_\r\n");
        }
        if (situation == "hang up")
            peer.AnswerHandshake(80);

        DownEvents events;
        DeviceLink link(&events);
        link.SetConnectTimeout(300ms);
        link.Open("127.0.0.1", port);
        if (situation == "hang up") {
            QTRY_VERIFY_WITH_TIMEOUT(link.Ready(), 5000);
            peer.CloseConnection();
        }
        QTRY_VERIFY_WITH_TIMEOUT(events.sawDown, 5000);
        const std::optional<LinkFault> last = link.LastFault();
        link.Shutdown();

        QVERIFY(events.down.has_value());
        QCOMPARE(int(events.down->kind), kind);
        QCOMPARE(events.down->bound, std::chrono::milliseconds(boundMs));
        QVERIFY(last.has_value());
        QCOMPARE(int(last->kind), kind);
        if (situation == "bad reply") {
            QCOMPARE(events.down->badReply.value_or(BadReply{}).reply, Bytes("Mabc"));
            QCOMPARE(link.LastFault().value_or(LinkFault{}).badReply.value_or(BadReply{}).reply,
                     Bytes("Mabc"));
        }
    }

    // How an established connection went: the controller closed it in
    // order, or reset it. The link tells them apart, also to a command that
    // the drop ends.
    void dropNamesHowTheConnectionWent_data() {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("drop");
        QTest::newRow("closed by the controller") << false << int(LinkDrop::Closed);
        QTest::newRow("reset") << true << int(LinkDrop::Reset);
    }
    void dropNamesHowTheConnectionWent() {
        QFETCH(bool, reset);
        QFETCH(int, drop);
        TcpSocket listener;
        QVERIFY(listener.BindLoopback(0) && listener.Listen(1));
        DownEvents events;
        DeviceLink link(&events);
        link.Open("127.0.0.1", listener.LocalPort());
        std::unique_ptr<TcpSocket> controller = listener.Accept(5000ms);
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(link.Up(), 5000);
        // The serial number query read: a close with bytes unread would reset.
        char query[16];
        QVERIFY(controller->WaitReadable(5000ms) == TcpSocket::Wait::Ready);
        QCOMPARE(controller->Receive(query, sizeof query).count, size_t(4));
        if (reset)
            controller->ResetOnClose();
        controller.reset();

        QTRY_VERIFY_WITH_TIMEOUT(events.sawDown, 5000);
        QVERIFY(events.down);
        QCOMPARE(int(events.down->kind), int(LinkFaultKind::LinkLost));
        QCOMPARE(int(events.down->drop), drop);
        QCOMPARE(int(link.LastFault().value_or(LinkFault{}).drop), drop);
        try {
            link.Send("{GN}");
            QFAIL("sent on a link that is down");
        } catch (const LinkFailure& failure) {
            QCOMPARE(int(failure.Fault().drop), drop);
        }
        link.Shutdown();
    }

    // A send of the handshake that waits on a controller that stopped
    // reading holds no lock the copies need: Report() answers at once and
    // shows the reply that asked for the send.
    void reportAnswersWhileAHandshakeSendIsStuck() {
        NonReadingPeer peer;
        DeviceLink link;
        link.SetAckBound(3000ms); // the bound of every send
        link.Open("127.0.0.1", peer.Port());
        QVERIFY(peer.Accept());
        QTRY_VERIFY_WITH_TIMEOUT(link.Up(), 5000);

        // Far more than the buffers of both sides hold: the send waits out
        // its bound, and the reader's next send waits for its turn meanwhile.
        std::thread filler([&] {
            try {
                link.Send(Bytes(32 * 1024 * 1024, 'x'));
            } catch (const LinkFailure&) {
            }
        });
        std::this_thread::sleep_for(300ms);
        QVERIFY(peer.Send("N1234_\r\n")); // asks the reader to send the next query
        std::this_thread::sleep_for(300ms);

        QElapsedTimer timer;
        timer.start();
        const ControllerReport report = link.Report();
        const qint64 took = timer.elapsed();
        const bool stillStuck = link.Up();
        filler.join();
        link.Shutdown();

        QVERIFY2(stillStuck, "the send ended before the copy was taken");
        QVERIFY2(took < 200, qPrintable(QStringLiteral("%1 ms").arg(took)));
        QCOMPARE(report.serial, Bytes("1234"));
    }
};

QTEST_GUILESS_MAIN(TestLinkFaults)
#include "test_link_faults.moc"
