/*
 * Drives the main window through its connection handshake and checks what the replies do to its
 * caption, controls, labels, card list and information window. Most tests talk to a scripted peer
 * that records each command, so the exact order of queries can be compared; emulatorCard uses the
 * emulator process and its trace instead. The peer or emulator has to exist before the form
 * fixture, which takes its port, and the window is examined once the fixture reports ready or the
 * peer has seen a given query. Two tests cut the sequence short, one with a reply that does not
 * convert and one with a refresh before the last reply.
 */
#include "info/real_format.h"
#include "support/emulator_process.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

const QString kUploadCaption = QStringLiteral("Загрузка на карту  памяти рольганга");
const QString kNoUploadCaption =
    QStringLiteral("Рольганг подключен, но версия прошивки не поддерживает загрузку");
// The order matters: the tests compare the peer's whole record with this text, so a query that is
// missing, repeated or out of place fails them.
const QByteArray kHandshake = "{GN}{GM}{GB}{GD}{GV}{GR}";

// A listing of one card file with no status to show.
QByteArray OneFileListing(const QByteArray& name) {
    // The name field is exactly 8 bytes: a shorter name is filled with spaces, a longer one is
    // cut. CUT1 becomes four letters and four spaces, 10 bytes in all with the two in front.
    return QByteArray("\x02\xC9") + name.leftJustified(8, ' ', true);
}

// A file that cannot be opened reads as empty, so callers that need its contents check for that
// themselves.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The controls the firmware gate enables.
QList<bool> UploadControlsEnabled(const MainWindow& form) {
    // Five entries, the number firmwareDecides compares against; a control added here needs that
    // number raised as well.
    return {Find<QPushButton>(form, "Button1")->isEnabled(),
            Find<QPushButton>(form, "Button2")->isEnabled(),
            Find<QCheckBox>(form, "CheckBox2")->isEnabled(),
            Find<PopupListBox>(form, "ListBox2")->isEnabled(),
            Find<QAction>(form, "N3")->isEnabled()};
}

} // namespace

class TestHandshake : public QObject {
    Q_OBJECT

  private slots:
    void firmwareDecides_data();
    void firmwareDecides();
    void emulatorCard_data();
    void emulatorCard();
    void badMinimumTakesTheLinkDown();
    void refreshBeforeModeSkipsGate();
};

// The rows stand in pairs around each threshold: 71 and 72 for uploads, 75 and 76 for the action
// N8, 79 and 80 for the free space.
void TestHandshake::firmwareDecides_data() {
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QByteArray>("freeSpace"); // what reply Q would carry
    QTest::addColumn<QString>("label4");

    QTest::newRow("71") << 71 << QByteArray("-1") << QString();
    QTest::newRow("72") << 72 << QByteArray("-1") << QString();
    QTest::newRow("75") << 75 << QByteArray("-1") << QString();
    QTest::newRow("76") << 76 << QByteArray("-1") << QString();
    // The peer has a figure ready here, yet the label stays empty: below 80 the window does not
    // ask for it.
    QTest::newRow("79") << 79 << QByteArray("1048576") << QString();
    // A figure of -1 gives the general text instead of a number of bytes.
    QTest::newRow("80 without figure") << 80 << QByteArray("-1") << QStringLiteral("SD карта");
    QTest::newRow("80 with figure")
        << 80 << QByteArray("1048576") << QStringLiteral("1048576 байт свободно");
}

void TestHandshake::firmwareDecides() {
    QFETCH(int, firmware);
    QFETCH(QByteArray, freeSpace);
    QFETCH(QString, label4);
    const bool uploads = firmware >= 72;

    ScriptedPeer peer;
    // Answers {GQ} too, so that a query below 80 would show.
    peer.AnswerHandshake(firmware, OneFileListing("CUT1"), freeSpace);
    FormFixture fixture(peer.Port());
    MainWindow& form = fixture.Start();
    QVERIFY(fixture.WaitReady());
    // Polled, as the answer to {GQ} comes after the listing.
    QTRY_COMPARE(Find<QLabel>(form, "Label4")->text(), label4);

    QCOMPARE(form.windowTitle(), uploads ? kUploadCaption : kNoUploadCaption);
    QCOMPARE(UploadControlsEnabled(form), QList<bool>(5, uploads));
    QCOMPARE(Find<QAction>(form, "N8")->isVisible(), firmware > 75);
    // The listing is shown even for firmware 71, where uploads stay disabled.
    QCOMPARE(Find<PopupListBox>(form, "ListBox2")->count(), 1);

    const InfoWindow& form2 = *fixture.form2;
    // The box shows the number with the system's decimal separator, so 0.5 may have to read 0,5.
    const QString half = QStringLiteral("0") + SystemDecimalSeparator() + QStringLiteral("5");
    const QStringList boxes{Find<QLineEdit>(form2, "LabeledEdit1")->text(),
                            Find<QLineEdit>(form2, "LabeledEdit2")->text(),
                            Find<QLineEdit>(form2, "LabeledEdit3")->text(),
                            Find<QLineEdit>(form2, "LabeledEdit4")->text(),
                            Find<QLineEdit>(form2, "LabeledEdit5")->text(),
                            Find<QLineEdit>(form2, "LabeledEdit6")->text(),
                            Find<QLineEdit>(form2, "LabeledEdit7")->text()};
    QCOMPARE(boxes, QStringList({"1234", half, "6000", "1", "0", "1", QString::number(firmware)}));

    // Leaves time for a surplus query to arrive, since the comparison below is meant to catch
    // those too.
    QTest::qWait(50);
    QCOMPARE(peer.Received(), kHandshake + "{>}" + (firmware >= 80 ? "{GQ}" : ""));
    QCOMPARE(fixture.dialogs.errors, QStringList());
}

// Both rows run the emulator with --free 2048, so the empty label at 79 comes from the firmware
// number and not from a missing figure.
void TestHandshake::emulatorCard_data() {
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QString>("label4");
    QTest::newRow("79") << 79 << QString();
    QTest::newRow("80") << 80 << QStringLiteral("2048 байт свободно");
}

// End to end against the emulator: the card's files listed, free space from 80 on.
void TestHandshake::emulatorCard() {
    QFETCH(int, firmware);
    QFETCH(QString, label4);
    QTemporaryDir card;
    // Created in reverse order, while the list is expected to show A.txt first.
    for (const char* name : {"B.txt", "A.txt"}) {
        QFile file(QDir(card.path()).filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    EmulatorProcess emulator(
        {"--firmware", QString::number(firmware), "--card", card.path(), "--free", "2048"});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    FormFixture fixture(emulator.port());
    MainWindow& form = fixture.Start();
    QVERIFY(fixture.WaitReady());
    QTRY_COMPARE(Find<QLabel>(form, "Label4")->text(), label4);
    QCOMPARE(Find<PopupListBox>(form, "ListBox2")->count(), 2);
    // Card names keep their padding to 8 characters: five for A.txt and three spaces.
    QCOMPARE(Find<PopupListBox>(form, "ListBox2")->item(0)->text(), QStringLiteral("A.txt   "));
    QCOMPARE(Find<PopupListBox>(form, "ListBox2")->item(1)->text(), QStringLiteral("B.txt   "));
    QCOMPARE(Find<QLineEdit>(*fixture.form2, "LabeledEdit7")->text(), QString::number(firmware));
    QVERIFY(Find<QPushButton>(form, "Button1")->isEnabled());
    QTest::qWait(50);
    // The trace shows the query as received or, below 80, as ignored.
    QCOMPARE(emulator.countTrace("{GQ}"), firmware >= 80 ? 1 : 0);
}

// A minimum that does not convert ends the connection: the link is down with
// the reply as its cause, nothing more is asked on it, and no box interrupts
// the operator, who can still close the program, which writes its settings
// as usual.
void TestHandshake::badMinimumTakesTheLinkDown() {
    ScriptedPeer peer;
    peer.OnCommand("{GN}", "N1234_\r\n");
    peer.OnCommand("{GM}", "Mabc_\r\n");
    // This rule should stay unused: it is there so that a window which went on asking would get
    // its answer and show more than {GN}{GM} in the record.
    peer.OnCommand("{GB}", "B6000_\r\n");
    FormFixture fixture(peer.Port());
    // Read before the window starts, as the reference for what closing it must write.
    const QByteArray settings = ReadFile(fixture.SettingsPath());
    QVERIFY(!settings.isEmpty());
    MainWindow& form = fixture.Start();
    // The link may not be up yet right after the start, so waiting for it to be down makes sense
    // only once {GM} has shown that a connection was made.
    QVERIFY(peer.WaitFor("{GM}"));
    QVERIFY(QTest::qWaitFor([&] { return !form.Link().Up(); }, 3000));

    QTest::qWait(100);
    QCOMPARE(peer.Received(), QByteArray("{GN}{GM}"));
    QCOMPARE(form.Link().Stage(), psStart);
    // value_or turns a missing fault into a failed check; the lines below may then dereference
    // LastFault, because a failed QVERIFY returns from the test.
    QVERIFY(form.Link().LastFault().value_or(LinkFault{}).badReply.has_value());
    // The reply is kept with its letter but without the closing _ and line end, while the problem
    // text quotes just the part that should have been a number.
    QCOMPARE(form.Link().LastFault()->badReply->reply, Bytes("Mabc"));
    QCOMPARE(form.Link().LastFault()->badReply->problem,
             QStringLiteral("'abc' is not a valid integer value"));
    QTRY_COMPARE(Find<QLabel>(form, "Label2")->text(), QStringLiteral("Нет связи с рольгангом"));
    QVERIFY(!Find<QPushButton>(form, "Button1")->isEnabled());
    QCOMPARE(fixture.dialogs.errors, QStringList());

    // With the file removed, finding the same bytes again proves that closing wrote them.
    QVERIFY(QFile::remove(fixture.SettingsPath()));
    fixture.Close();
    QCOMPARE(ReadFile(fixture.SettingsPath()), settings);
}

// A refresh while reply R is still outstanding takes the link to the listing;
// the firmware gate, which only reply R runs, never runs.
void TestHandshake::refreshBeforeModeSkipsGate() {
    // {GR} gets no rule, so the handshake stops there with reply R outstanding until the test
    // sends it by hand.
    ScriptedPeer peer;
    peer.OnCommand("{GN}", "N1234_\r\n");
    peer.OnCommand("{GM}", "M0.5_\r\n");
    peer.OnCommand("{GB}", "B6000_\r\n");
    peer.OnCommand("{GD}", "D1_\r\n");
    peer.OnCommand("{GV}", "V80_\r\n");
    peer.OnCommand("{>}", OneFileListing("CUT1"));
    peer.OnCommand("{GQ}", "Q-1_\r\n");
    FormFixture fixture(peer.Port());
    MainWindow& form = fixture.Start();
    // The refresh must come after {GR} has gone out and before its reply, so the click waits for
    // the query to arrive.
    QVERIFY(peer.WaitFor("{GR}"));

    Find<QPushButton>(form, "Button3")->click();
    QVERIFY(fixture.WaitReady());
    QTRY_COMPARE(Find<QLabel>(form, "Label4")->text(), QStringLiteral("SD карта"));
    QCOMPARE(peer.Received(), kHandshake + "{>}{GQ}");
    QCOMPARE(Find<PopupListBox>(form, "ListBox2")->count(), 1);

    // The late reply R now only announces a listing.
    peer.ClearRules();
    peer.Send("R1_\r\n");
    peer.Send(OneFileListing("CUT2"));
    // The late listing adds CUT2 beside CUT1 instead of replacing it.
    QTRY_COMPARE(Find<PopupListBox>(form, "ListBox2")->count(), 2);
    QTest::qWait(50);
    // Firmware 80 would have enabled these controls had the gate run, so their staying disabled
    // shows that it did not.
    QVERIFY(!Find<QPushButton>(form, "Button1")->isEnabled());
    QVERIFY(!Find<QAction>(form, "N3")->isEnabled());
    QCOMPARE(form.windowTitle(), kUploadCaption);
}

QTEST_MAIN(TestHandshake)
#include "test_handshake.moc"
