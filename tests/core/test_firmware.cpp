// What each firmware number lets the program do, at and around the numbers
// where the controller's abilities change.
#include "link/firmware.h"

#include <QTest>

class TestFirmware : public QObject {
    Q_OBJECT

  private slots:
    // Uploads start at 72, the label at 76 and acknowledgements at 80. Each limit has a row on it
    // and one just below, so a comparison that is off by one fails.
    void gates_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("uploads");
        QTest::addColumn<bool>("label");
        QTest::addColumn<bool>("acknowledges");

        // Zero stands for a controller that reported no number, and it opens no gate.
        QTest::newRow("none reported") << 0 << false << false << false;
        QTest::newRow("71") << 71 << false << false << false;
        QTest::newRow("72") << 72 << true << false << false;
        QTest::newRow("75") << 75 << true << false << false;
        QTest::newRow("76") << 76 << true << true << false;
        QTest::newRow("79") << 79 << true << true << false;
        QTest::newRow("80") << 80 << true << true << true;
        // The same digits without the sign would open all three gates, so the sign must count.
        QTest::newRow("negative") << -80 << false << false << false;
    }
    void gates() {
        QFETCH(int, number);
        QFETCH(bool, uploads);
        QFETCH(bool, label);
        QFETCH(bool, acknowledges);
        const Firmware firmware(number);
        QCOMPARE(firmware.TakesUploads(), uploads);
        QCOMPARE(firmware.TakesLabel(), label);
        QCOMPARE(firmware.Acknowledges(), acknowledges);
    }
};

QTEST_APPLESS_MAIN(TestFirmware)
#include "test_firmware.moc"
