#include "app/window_texts.h"
#include "support/closed_port.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"
#include "support/unanswered_port.h"
#include "transfer/card_session.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocalServer>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

bool WriteRaw(const QString& path, const Bytes& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

Bytes ReadRaw(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : Bytes();
}

QStringList Lines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines.append(list->item(i)->text());
    lines.sort();
    return lines;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

  private slots:
    void opensWithSerialRequestOnly();
    void controllerOffStillStartsAndSaves();
    void startDoesNotWaitForTheConnect();
    void defaultsWithoutSettingsFile();
    void loadAppliesTicks_data();
    void loadAppliesTicks();
    void loadAppliesAddress_data();
    void loadAppliesAddress();
    void loadFillsSourceList_data();
    void loadFillsSourceList();
    void loadsPastAMistypedPort_data();
    void loadsPastAMistypedPort();
    void unreadableFileKept();
    void badReplyStillClosesAndSaves();
    void closeWhileReaderBlockedEndsPromptly();
    void failedSaveReportsNothing();
};

void TestStartup::opensWithSerialRequestOnly() {
    ScriptedPeer peer; // answers nothing
    FormFixture fixture(peer.Port());
    fixture.Start();
    QVERIFY(peer.WaitFor("{GN}"));
    QTest::qWait(300);
    QCOMPARE(peer.Received(), Bytes("{GN}"));
    QCOMPARE(peer.Connections(), 1);
}

void TestStartup::controllerOffStillStartsAndSaves() {
    ClosedPort closed;
    FormFixture fixture(closed.Port());
    QElapsedTimer timer;
    timer.start();
    MainWindow& form = fixture.Start();
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString("%1 ms").arg(timer.elapsed())));
    QVERIFY(form.isVisible());
    QTest::qWait(300);
    QVERIFY(form.Link().Stage() == psSerial);

    Find<QCheckBox>(form, "CheckBox1")->setChecked(false); // the operator's change reaches the file
    QVERIFY(QFile::remove(fixture.SettingsPath()));
    fixture.Close();
    SettingsValues expected = LoopbackSettings(closed.Port());
    expected.DeleteAfterUpload = false;
    QCOMPARE(ReadRaw(fixture.SettingsPath()), FormatSettings(expected));
    QVERIFY(fixture.dialogs.errors.isEmpty());
}

// Without a file the program would address 192.168.000.106:23. The window is
// created against the loopback peer and only then loses its file, so the load
// is seen without any connection to that address.
// A controller that never answers the connect: the window is shown and
// handles its events at once, says it is connecting, and says the link is
// down once the connect has timed out.
void TestStartup::startDoesNotWaitForTheConnect() {
    UnansweredPort silent;
    QVERIFY(silent.Filled());
    FormFixture fixture(silent.Port());
    QElapsedTimer timer;
    timer.start();
    MainWindow& form = fixture.Create();
    form.Controller().TestLink().SetConnectTimeout(4000ms);
    form.show();
    bool handled = false;
    QTimer::singleShot(0, &form, [&] { handled = true; });
    QVERIFY(QTest::qWaitFor([&] { return handled; }, 3000));
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString("%1 ms").arg(timer.elapsed())));
    QVERIFY(form.isVisible());

    const QLabel* status = Find<QLabel>(form, "Label2");
    QCOMPARE(status->text(), QStringLiteral("Подключение…"));
    QTRY_COMPARE_WITH_TIMEOUT(
        status->text(), LinkFaultText({.kind = LinkFaultKind::NoAnswer, .bound = 4000ms}), 10000);
    QVERIFY2(timer.elapsed() >= 3900, qPrintable(QString("%1 ms").arg(timer.elapsed())));
    QCOMPARE(form.Link().LastFault().value_or(LinkFault{}).kind, LinkFaultKind::NoAnswer);
    QVERIFY(fixture.dialogs.errors.isEmpty());
}

void TestStartup::defaultsWithoutSettingsFile() {
    ScriptedPeer peer;
    FormFixture fixture(peer.Port());
    MainWindow& form = fixture.Create();
    QVERIFY(QFile::remove(fixture.SettingsPath()));
    form.Settings().HostAddr = "10.9.9.9";
    form.Settings().HostPort = 1;
    form.Settings().ComPortName = "COM9";
    form.LoadSettings();
    QCOMPARE(form.Settings().HostAddr, Bytes("192.168.000.106"));
    QCOMPARE(form.Settings().HostPort, 23);
    QCOMPARE(form.Settings().ComPortName, Bytes());
    QCOMPARE(form.Link().Status(), LinkStatus::Down); // loading never opens the link
}

void TestStartup::loadAppliesTicks_data() {
    QTest::addColumn<Bytes>("value");
    QTest::addColumn<bool>("ticked");

    QTest::newRow("0") << Bytes("0") << false;
    QTest::newRow("0 padded") << Bytes(" 0 ") << false;
    QTest::newRow("-1") << Bytes("-1") << true;
    QTest::newRow("1") << Bytes("1") << true;
    QTest::newRow("00") << Bytes("00") << true;
}

void TestStartup::loadAppliesTicks() {
    QFETCH(Bytes, value);
    QFETCH(bool, ticked);

    ScriptedPeer peer;
    FormFixture fixture(peer.Port());
    MainWindow& form = fixture.Create();
    QVERIFY(WriteRaw(fixture.SettingsPath(), "p=" + value + "\r\nd=" + value + "\r\n"));
    Find<QCheckBox>(form, "CheckBox1")->setChecked(!ticked);
    Find<QCheckBox>(form, "CheckBox2")->setChecked(!ticked);
    form.LoadSettings();
    QCOMPARE(Find<QCheckBox>(form, "CheckBox1")->isChecked(), ticked);
    QCOMPARE(Find<QCheckBox>(form, "CheckBox2")->isChecked(), ticked);
}

void TestStartup::loadAppliesAddress_data() {
    QTest::addColumn<Bytes>("content");
    QTest::addColumn<Bytes>("hostAddr");
    QTest::addColumn<int>("hostPort");
    QTest::addColumn<Bytes>("comPort");

    QTest::newRow("i, r and c") << Bytes("c=COM2\r\ni=127.0.0.5\r\nr=4000\r\n")
                                << Bytes("127.0.0.5") << 4000 << Bytes("COM2");
    QTest::newRow("r $17 accepted")
        << Bytes("r=80\r\nr=$17\r\nc=COM1\r\n") << Bytes("192.168.000.106") << 23 << Bytes("COM1");
    QTest::newRow("r 0x hexadecimal")
        << Bytes("r=0x1F\r\n") << Bytes("192.168.000.106") << 31 << Bytes();
    QTest::newRow("r negative skipped, the port unread")
        << Bytes("r=-5\r\n") << Bytes("192.168.000.106") << 23 << Bytes();
    QTest::newRow("r 23x skipped, later lines applied, the port unread")
        << Bytes("i=10.0.0.1\r\nr=80\r\nr=23x\r\nc=COM3\r\ni=10.0.0.2\r\n") << Bytes("10.0.0.2")
        << 23 << Bytes("COM3");
    QTest::newRow("r beyond 32 bits skipped")
        << Bytes("r=2147483648\r\nc=COM3\r\n") << Bytes("192.168.000.106") << 23 << Bytes("COM3");
    QTest::newRow("two i lines: the last counts")
        << Bytes("i=10.0.0.1\r\ni=10.0.0.2\r\n") << Bytes("10.0.0.2") << 23 << Bytes();
    QTest::newRow("other keys set nothing")
        << Bytes("b=10.0.0.1\r\ne=1\r\nh=COM4\r\nj=2\r\no=3\r\nq=4\r\nI=10.0.0.3\r\n")
        << Bytes("192.168.000.106") << 23 << Bytes();
}

void TestStartup::loadAppliesAddress() {
    QFETCH(Bytes, content);
    QFETCH(Bytes, hostAddr);
    QFETCH(int, hostPort);
    QFETCH(Bytes, comPort);

    ScriptedPeer peer;
    FormFixture fixture(peer.Port());
    MainWindow& form = fixture.Create();
    QVERIFY(WriteRaw(fixture.SettingsPath(), content));
    form.LoadSettings();
    QCOMPARE(form.Settings().HostAddr, hostAddr);
    QCOMPARE(form.Settings().HostPort, hostPort);
    QCOMPARE(form.Settings().ComPortName, comPort);
}

void TestStartup::loadFillsSourceList_data() {
    QTest::addColumn<QStringList>("folders"); // one a= line each
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("one folder") << QStringList{"раскрой"} << QStringList{"one.txt", "two.TXT"};
    QTest::newRow("second folder replaces the first")
        << QStringList{"раскрой", "second"} << QStringList{"three.txt"};
}

void TestStartup::loadFillsSourceList() {
    QFETCH(QStringList, folders);
    QFETCH(QStringList, listed);

    QTemporaryDir sources;
    QVERIFY(sources.isValid());
    const QDir root(sources.path());
    const QStringList files = {"раскрой/one.txt", "раскрой/two.TXT", "раскрой/skip.dat",
                               "second/three.txt"};
    for (const QString& file : files) {
        QVERIFY(root.mkpath(QFileInfo(root.filePath(file)).path()));
        QVERIFY(WriteRaw(root.filePath(file), "1\r\n"));
    }

    ScriptedPeer peer;
    FormFixture fixture(peer.Port());
    MainWindow& form = fixture.Create();
    Bytes content;
    for (const QString& folder : folders)
        content += "a=" + FromUnicode(root.filePath(folder)) + "\r\n";
    QVERIFY(WriteRaw(fixture.SettingsPath(), content));
    form.LoadSettings();
    QCOMPARE(form.SourceFolder(), root.filePath(folders.last()));
    QCOMPARE(Lines(Find<PopupListBox>(form, "ListBox1")), listed);
}

// A port line that does not convert, ahead of the others, no longer leaves the window with no
// source folder and both deletions ticked: the other lines are applied, the operator is told
// once, and the close saves the line back rather than the default port.
void TestStartup::loadsPastAMistypedPort_data() {
    QTest::addColumn<Bytes>("content");       // FOLDER and PORT stand for the test's own
    QTest::addColumn<QString>("message");     // FILE stands for the settings file
    QTest::addColumn<Bytes>("savedPortLine"); // line 12 of the saved file

    const QString told = QStringLiteral("Строка настроек не распознана и пропущена: r=35725x\n"
                                        "Файл настроек: FILE");
    const Bytes fields = "a=FOLDER\r\np=0\r\nd=0\r\ni=127.0.0.1\r\n";
    // The window connects to 127.0.0.1:23, the default port, meanwhile.
    QTest::newRow("mistyped port ahead of the others")
        << "r=35725x\r\n" + fields << told << Bytes("r=35725x");
    QTest::newRow("mistyped port, then the port") << "r=35725x\r\n" + fields + "r=PORT\r\n"
                                                  << told << Bytes("r=PORT");
    QTest::newRow("without faults") << fields + "r=PORT\r\n" << QString() << Bytes("r=PORT");
}

void TestStartup::loadsPastAMistypedPort() {
    QFETCH(Bytes, content);
    QFETCH(QString, message);
    QFETCH(Bytes, savedPortLine);

    QTemporaryDir sources;
    QVERIFY(sources.isValid());
    QVERIFY(WriteRaw(QDir(sources.path()).filePath("cut.txt"), "1\r\n"));
    ScriptedPeer peer;
    FormFixture fixture(peer.Port());
    const Bytes port = Bytes::number(peer.Port());
    content.replace("FOLDER", FromUnicode(sources.path())).replace("PORT", port);
    savedPortLine.replace("PORT", port);
    QVERIFY(WriteRaw(fixture.SettingsPath(), content));

    MainWindow& form = fixture.Start();
    QCOMPARE(form.SourceFolder(), sources.path());
    QCOMPARE(Lines(Find<PopupListBox>(form, "ListBox1")), QStringList{"cut.txt"});
    QVERIFY(!Find<QCheckBox>(form, "CheckBox1")->isChecked());
    QVERIFY(!Find<QCheckBox>(form, "CheckBox2")->isChecked());
    QCOMPARE(form.Settings().HostAddr, Bytes("127.0.0.1"));
    QCOMPARE(form.Settings().HostPort, savedPortLine == "r=" + port ? int32_t(peer.Port()) : 23);
    QTest::qWait(100);
    form.hide();
    form.show();
    QTest::qWait(100);
    const QStringList told = message.isEmpty()
                                 ? QStringList()
                                 : QStringList{message.replace(
                                       "FILE", QDir::toNativeSeparators(fixture.SettingsPath()))};
    QCOMPARE(fixture.dialogs.messages, told);

    fixture.Close();
    SettingsValues others = LoopbackSettings(peer.Port(), sources.path());
    others.DeleteAfterUpload = false;
    others.DeleteBeforeUpload = false;
    const Bytes expected =
        FormatSettings(others).replace("r=" + port + "\r\n", savedPortLine + "\r\n");
    QCOMPARE(ReadRaw(fixture.SettingsPath()), expected);
    QVERIFY(fixture.dialogs.errors.isEmpty());
}

// A settings file the window cannot open (a socket in its place opens for nobody, not even for
// root) is not written over with the defaults when the window closes. The window is not shown:
// without the file it would connect to the default address.
void TestStartup::unreadableFileKept() {
    ScriptedPeer peer;
    FormFixture fixture(peer.Port());
    QVERIFY(QFile::remove(fixture.SettingsPath()));
    QLocalServer socket;
    QVERIFY(socket.listen(fixture.SettingsPath()));
    fixture.Create();
    Find<QCheckBox>(*fixture.form, "CheckBox1")->setChecked(false);
    fixture.Close();
    QVERIFY(QFileInfo(fixture.SettingsPath()).exists());
    QVERIFY(!QFileInfo(fixture.SettingsPath()).isFile());
}

// A reply that does not convert ends the connection; the operator can still
// close the window, and the settings are saved as always.
void TestStartup::badReplyStillClosesAndSaves() {
    ScriptedPeer peer;
    peer.OnCommand("{GN}", "N1234_\r\n");
    peer.OnCommand("{GM}", "Mabc_\r\n");
    peer.OnCommand("{GB}", "B6000_\r\n");
    FormFixture fixture(peer.Port());
    MainWindow& form = fixture.Start();
    QVERIFY(peer.WaitFor("{GM}"));
    QTest::qWait(300);
    QCOMPARE(peer.Received(), Bytes("{GN}{GM}")); // nothing more on that connection
    QVERIFY(!form.Link().Up());

    QVERIFY(QFile::remove(fixture.SettingsPath()));
    QElapsedTimer timer;
    timer.start();
    fixture.Close();
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString("%1 ms").arg(timer.elapsed())));
    QCOMPARE(ReadRaw(fixture.SettingsPath()), FormatSettings(LoopbackSettings(peer.Port())));
    QVERIFY(fixture.dialogs.errors.isEmpty());
}

void TestStartup::closeWhileReaderBlockedEndsPromptly() {
    ScriptedPeer peer; // answers nothing: the reader waits in its receive
    FormFixture fixture(peer.Port());
    fixture.Start();
    QVERIFY(peer.WaitFor("{GN}"));
    QTest::qWait(100);
    QElapsedTimer timer;
    timer.start();
    fixture.Close();
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString("%1 ms").arg(timer.elapsed())));
}

// The folder of the settings file is gone when the window closes: the save
// fails without a word to the operator.
void TestStartup::failedSaveReportsNothing() {
    ScriptedPeer peer;
    FormFixture fixture(peer.Port());
    fixture.Start();
    QVERIFY(peer.WaitFor("{GN}"));
    QVERIFY(fixture.dir.remove());
    fixture.Close();
    QVERIFY(!QFileInfo::exists(fixture.Folder()));
    QVERIFY(fixture.dialogs.errors.isEmpty());
    QVERIFY(fixture.dialogs.messages.isEmpty());
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
