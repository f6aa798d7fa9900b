// What an upload pass says of each file, as facts the front ends word: every
// way a file is refused, sent, proven on the card and taken off the disk,
// and the firmware that takes no upload at all, on the scripted link.
#include "support/odd_entries.h"
#include "support/session_rig.h"
#include "transfer/card_session.h"
#include "transfer/firmware_gate.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<RefusalKind>)

class TestPassResults : public QObject {
    Q_OBJECT

  private slots:
    // One file per row, after a good one that takes the card name CUT1; the
    // card reports 100 bytes free.
    void eachFileHasItsResult_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // empty: a folder of that name
        QTest::addColumn<std::optional<RefusalKind>>("refusal");
        QTest::addColumn<bool>("sent");

        QTest::newRow("sent and proven")
            << "cut2.txt" << QByteArray("1 a\r\n") << std::optional<RefusalKind>() << true;
        QTest::newRow("no card name") << "!!!.txt" << QByteArray("1 a\r\n")
                                      << std::optional(RefusalKind::NoCardName) << false;
        QTest::newRow("same card name") << "Cut1.TXT" << QByteArray("1 a\r\n")
                                        << std::optional(RefusalKind::SameCardName) << false;
        QTest::newRow("line check") << "bad.txt" << QByteArray("1x2 a\r\n")
                                    << std::optional(RefusalKind::LineCheck) << false;
        QTest::newRow("no space") << "big.txt" << QByteArray("1 a\r\n").repeated(30)
                                  << std::optional(RefusalKind::NoSpace) << false;
        QTest::newRow("unreadable")
            << "x.txt" << QByteArray() << std::optional(RefusalKind::Unreadable) << false;
    }
    void eachFileHasItsResult() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(std::optional<RefusalKind>, refusal);
        QFETCH(bool, sent);
        SessionRig rig(80);
        rig.link.freeBytes = 100;
        const QString good = rig.Write("cut1.txt", "1 good\r\n");
        QString path = rig.source.filePath(name);
        if (content.isEmpty())
            QVERIFY(MakeOddEntry(path, OddEntry::Folder));
        else
            path = rig.Write(name, content);

        const QList<FileOutcome> results =
            rig.session.UploadFiles({good, path}, {.deleteAfterUpload = true});

        QCOMPARE(results.size(), 2);
        QVERIFY(results[0].Sent() && results[0].OnCard() &&
                (results[0].source == SourceFate::Removed));
        const FileOutcome& result = results[1];
        QCOMPARE(result.path, path);
        QCOMPARE(result.check.refusal, refusal);
        QCOMPARE(result.Sent(), sent);
        QCOMPARE(result.OnCard(), sent);
        QCOMPARE((result.source == SourceFate::Removed), sent);
        QCOMPARE(QFileInfo::exists(path), !sent);
        if (refusal == RefusalKind::NoSpace) {
            // The card's figure less what the pass sent before it.
            QCOMPARE(result.check.tooLargeFor, std::optional<int64_t>(100 - 8));
            QCOMPARE(result.check.bodySize, int64_t(content.size()));
        }
        if (refusal == RefusalKind::Unreadable)
            QVERIFY2(result.check.unreadableReason.contains(OddEntryReason(OddEntry::Folder)),
                     qPrintable(result.check.unreadableReason));
        // What is refused never reaches the wire.
        QCOMPARE(rig.link.card.size(), sent ? 2 : 1);
    }

    // Firmware that takes no uploads refuses the whole pass, typed, before
    // anything goes out; the label has its own gate.
    void firmwareRefusesBeforeAnythingGoes_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<bool>("label");
        QTest::addColumn<int>("lowest");
        QTest::newRow("71: uploads") << 71 << false << 72;
        QTest::newRow("75: label") << 75 << true << 76;
    }
    void firmwareRefusesBeforeAnythingGoes() {
        QFETCH(int, firmware);
        QFETCH(bool, label);
        QFETCH(int, lowest);
        SessionRig rig(firmware);
        const QString path = rig.Write(label ? "etik.eti" : "cut1.txt", "1 a\r\n");
        try {
            if (label)
                rig.session.UploadLabel(path);
            else
                rig.session.UploadFiles({path}, {.deleteAfterUpload = true});
            QFAIL("not refused");
        } catch (const FirmwareRefusal& refusal) {
            QCOMPARE(refusal.ControllerFirmware().Number(), firmware);
            QCOMPARE(refusal.Feature(),
                     label ? FirmwareFeature::Label : FirmwareFeature::UploadsAndDeletions);
            QCOMPARE(refusal.Lowest(), lowest);
        }
        QCOMPARE(rig.link.sent, QList<Bytes>());
        QVERIFY(QFileInfo::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestPassResults)
#include "test_pass_results.moc"
