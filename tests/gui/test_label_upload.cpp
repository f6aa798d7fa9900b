// The label upload against a loopback controller: which firmware takes it,
// the exact bytes (no acknowledgements awaited), and what the operator's
// cancel, a busy link or a missing file leave behind.
#include "app/error_report.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"

#include <QLabel>


using namespace std::chrono_literals;

namespace {

// The program against a scripted controller of the given firmware, the
// label file offered in its source folder.
struct LabelRig {
    explicit LabelRig(int firmware) : fixture(peer.Port(), source.path()), firmware(firmware) {
        peer.AnswerHandshake(firmware);
    }

    bool Start() {
        MainWindow& form = fixture.Start();
        form.Controller().TestLink().SetAckBound(300ms);
        if (!fixture.WaitReady() || (firmware >= 80 && !peer.WaitFor("{GQ}")))
            return false;
        peer.ClearReceived();
        MainWindow::SetLabelText(Find<QLabel>(form, "Label3"), QStringLiteral("old"));
        return true;
    }

    QString LabelPath() const { return source.filePath(QStringLiteral("etik.eti")); }
    void WriteLabel(const QByteArray& content) {
        QFile file(LabelPath());
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(LabelPath()));
    }

    void UploadLabel() {
        RunUnderErrorReport([this] { fixture.form->uploadLabel(); });
    }

    // What the controller has received once `expected` bytes have arrived,
    // and a little longer, so that bytes beyond them show too.
    QByteArray ReceivedSettled(qsizetype expected) {
        static_cast<void>(
            QTest::qWaitFor([&] { return peer.Received().size() >= expected; }, 2000));
        QTest::qWait(100);
        return peer.Received();
    }

    ScriptedPeer peer;
    QTemporaryDir source;
    FormFixture fixture;
    int firmware;
};

} // namespace

class TestLabelUpload : public QObject {
    Q_OBJECT

  private slots:
    void labelSentAboveFirmware75_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("sent");

        const QByteArray mixed = "A\nB\r\r\nC\x1A"
                                 "tail";
        QTest::newRow("75: nothing") << 75 << mixed << QByteArray();
        QTest::newRow("76: header and lines") << 76 << mixed << QByteArray("{E9\\}A\r\nB\r\nC\r\n");
        // No acknowledgement comes, none is awaited.
        QTest::newRow("80: no waits") << 80 << mixed << QByteArray("{E9\\}A\r\nB\r\nC\r\n");
        QTest::newRow("76: empty file") << 76 << QByteArray() << QByteArray("{E0\\}");
    }
    void labelSentAboveFirmware75() {
        QFETCH(int, firmware);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, sent);
        LabelRig rig(firmware);
        QVERIFY(rig.Start());
        rig.WriteLabel(content);
        rig.fixture.dialogs.fileAnswer = rig.LabelPath();
        MainWindow& form = *rig.fixture.form;

        rig.UploadLabel();
        QCOMPARE(rig.fixture.dialogs.errors, QStringList());
        QCOMPARE(rig.fixture.dialogs.fileStartFolders, QStringList{rig.source.path()});
        QVERIFY(rig.fixture.dialogs.fileFilters.value(0).contains("etik.eti"));
        QCOMPARE(rig.ReceivedSettled(sent.size()), sent); // and no card-list refresh
        if (!sent.isEmpty()) {
            // The next paced command goes out at once: nothing of the label
            // is awaited.
            rig.peer.OnCommand("{/NEXT\\}", "E_\r\n");
            form.Controller().TestLink().SendAwaitingAck("{/NEXT\\}");
            const QByteArray next = sent + "{/NEXT\\}";
            QCOMPARE(rig.ReceivedSettled(next.size()), next);
            QCOMPARE(Find<QLabel>(form, "Label3")->text(), QString());
        }
    }

    // The file is read before the firmware is looked at.
    void missingLabelFileReported_data() {
        QTest::addColumn<int>("firmware");
        QTest::newRow("75") << 75;
        QTest::newRow("76") << 76;
    }
    void missingLabelFileReported() {
        QFETCH(int, firmware);
        LabelRig rig(firmware);
        QVERIFY(rig.Start());
        rig.fixture.dialogs.fileAnswer = rig.LabelPath();

        rig.UploadLabel();
        QCOMPARE(rig.fixture.dialogs.errors.size(), 1);
        const QString error = rig.fixture.dialogs.errors.first();
        QCOMPARE(error, "Не удалось открыть файл " + rig.LabelPath() + ": файл не найден.");
        QCOMPARE(rig.ReceivedSettled(0), QByteArray());
    }

    void nothingSentWithoutAFileOrLink_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("progress"); // Label3 afterwards
        QTest::newRow("operator cancels") << true << "old";
        QTest::newRow("link busy") << false << "";
    }
    void nothingSentWithoutAFileOrLink() {
        QFETCH(bool, cancel);
        QFETCH(QString, progress);
        LabelRig rig(80);
        QVERIFY(rig.Start());
        rig.WriteLabel("A\r\n");
        if (!cancel) {
            rig.fixture.dialogs.fileAnswer = rig.LabelPath();
            // An unrequested reply announces a listing: the link is busy until it ends.
            rig.peer.ClearRules();
            rig.peer.Send("P_\r\n");
            QVERIFY(QTest::qWaitFor([&] { return rig.fixture.form->Link().Stage() == psListing; }));
        }

        rig.UploadLabel();
        QCOMPARE(rig.fixture.dialogs.fileFilters.size(), 1);
        QCOMPARE(rig.fixture.dialogs.errors, QStringList());
        QCOMPARE(rig.ReceivedSettled(0), QByteArray());
        QCOMPARE(Find<QLabel>(*rig.fixture.form, "Label3")->text(), progress);
    }
};

QTEST_MAIN(TestLabelUpload)
#include "test_label_upload.moc"
