#include "common/errors.h"
#include "link/ack_wait.h"

#include <QTest>

#include <thread>

using std::chrono::milliseconds;

class TestAckWait : public QObject {
    Q_OBJECT

  private slots:
    void waits_data();
    void waits();
};

// What arrives on the reader thread while the command waits: the
// acknowledgement (RaiseAck), a bare wake-up without it, or nothing.
enum class Arrival { Ack, WakeOnly, Nothing };
Q_DECLARE_METATYPE(Arrival)

void TestAckWait::waits_data() {
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("flagBefore");
    QTest::addColumn<Arrival>("arrival");
    QTest::addColumn<bool>("acknowledged"); // false: the wait ends in the error

    QTest::newRow("acknowledgement arrives later") << 80 << 0 << Arrival::Ack << true;
    QTest::newRow("acknowledged before the wait") << 80 << 1 << Arrival::Nothing << true;
    QTest::newRow("below 80 nothing is waited for") << 79 << 0 << Arrival::Nothing << true;
    QTest::newRow("a wake-up alone is no acknowledgement") << 80 << 0 << Arrival::WakeOnly << false;
    QTest::newRow("nothing arrives") << 80 << 0 << Arrival::Nothing << false;
}

void TestAckWait::waits() {
    QFETCH(int, firmware);
    QFETCH(int, flagBefore);
    QFETCH(Arrival, arrival);
    QFETCH(bool, acknowledged);

    StateRecord state;
    state.FirmwareNo = firmware;
    state.AckFlag = uint8_t(flagBefore);
    // Acknowledged waits get a long bound, so that only a wait that wrongly
    // ignores the acknowledgement reaches it; the others a short one.
    const milliseconds bound(acknowledged ? 5000 : 100);

    std::thread reader([&] {
        std::this_thread::sleep_for(milliseconds(30));
        if (arrival == Arrival::Ack) {
            RaiseAck(state);
        } else if (arrival == Arrival::WakeOnly) {
            std::lock_guard lock(state.AckMutex);
            state.AckChanged.notify_all();
        }
    });

    QString error;
    try {
        WaitForAck(state, bound);
    } catch (const CommandError& e) {
        error = e.text();
    }
    // Read at once: a wait that returned before the acknowledgement was
    // raised still sees the flag clear.
    const int flagAtReturn = state.AckFlag;
    reader.join();

    if (acknowledged) {
        QCOMPARE(error, QString());
        QCOMPARE(flagAtReturn, firmware >= 80 ? 1 : 0);
    } else {
        QCOMPARE(error, QStringLiteral("Нет подтверждения от рольганга"));
        QCOMPARE(flagAtReturn, 0);
    }
}

QTEST_APPLESS_MAIN(TestAckWait)
#include "test_ack_wait.moc"
