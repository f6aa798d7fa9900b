// Cut-list uploads end to end against a loopback controller: the exact bytes
// on the wire, the acknowledgement pacing, the free-space gate, the progress
// text, upload all with its local deletion, errors, and one transfer at a time.
#include "app/error_report.h"
#include "link/upload_body_pieces.h"
#include "support/card_listing.h"
#include "support/each_event_pass.h"
#include "support/form_fixture.h"
#include "support/odd_entries.h"
#include "support/scripted_peer.h"
#include "support/source_files.h"
#include "transfer/source_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <map>

using namespace std::chrono_literals;

namespace {

const QByteArray Ack = "E_\r\n";

QByteArray Header(const QByteArray& deviceName, qsizetype bodySize) {
    return "{<" + deviceName + "\\" + QByteArray::number(bodySize) + "\\}";
}

// The program started against a scripted controller, its source folder the
// test's own. Both tick boxes start cleared and acknowledgements are awaited
// 300 ms.
class UploadRig {
  public:
    explicit UploadRig(int firmware, const QByteArray& freeSpace = "-1",
                       const QByteArray& listing = CardListing({}))
        : fixture(peer.Port(), source.path()), firmware_(firmware) {
        peer.AnswerHandshake(firmware, listing, freeSpace);
    }

    // Starts the program, waits until the link is ready and forgets the
    // handshake bytes.
    bool Start() {
        MainWindow& form = fixture.Start();
        form.Controller().TestLink().SetAckBound(300ms);
        Find<QCheckBox>(form, "CheckBox1")->setChecked(false);
        Find<QCheckBox>(form, "CheckBox2")->setChecked(false);
        if (!fixture.WaitReady())
            return false;
        if (firmware_ >= 80 && !(peer.WaitFor("{GQ}") && QTest::qWaitFor([&] {
                                     return !Find<QLabel>(form, "Label4")->text().isEmpty();
                                 })))
            return false;
        peer.ClearReceived();
        return true;
    }

    MainWindow& Form() { return *fixture.form; }

    // What the controller has received once `expected` bytes have arrived,
    // and a little longer, so that bytes beyond them show too (bytes still
    // missing after the bound show in the caller's comparison).
    QByteArray ReceivedSettled(qsizetype expected) {
        static_cast<void>(
            QTest::qWaitFor([&] { return peer.Received().size() >= expected; }, 2000));
        QTest::qWait(100);
        return peer.Received();
    }
    RecordingDialogs& Dialogs() { return fixture.dialogs; }

    QString Write(const QString& name, const QByteArray& content) {
        return WriteSourceFile(source, name, content);
    }
    bool Exists(const QString& name) const { return SourceFileExists(source, name); }

    // One operator command; an error it raises reaches the recorded report.
    void Run(void (MainWindow::*command)()) {
        RunUnderErrorReport([&] { (Form().*command)(); });
    }
    // Uploads one file of the source folder; whether it went out whole and,
    // from firmware 80 on, its last acknowledgement came.
    bool Upload(const QString& name) {
        bool uploaded = false;
        RunUnderErrorReport([&] {
            const QList<FileOutcome> results =
                Form().Controller().UploadFiles({JoinSourcePath(source.path(), name)}, {});
            uploaded = !results.isEmpty() && results.first().Sent();
        });
        return uploaded;
    }
    // What the card-list refresh that ends an upload sends: the listing, and
    // from firmware 80 on the free-space query after it.
    QByteArray RefreshBytes() const { return firmware_ >= 80 ? "{>}{GQ}" : "{>}"; }
    void SelectSourceFile(const QString& name) {
        Form().FillSourceList();
        const auto found =
            Find<PopupListBox>(Form(), "ListBox1")->findItems(name, Qt::MatchExactly);
        if (found.size() != 1)
            qFatal("%s is not listed", qPrintable(name));
        found.first()->setSelected(true);
    }

    ScriptedPeer peer;
    QTemporaryDir source;
    FormFixture fixture;

  private:
    int firmware_;
};

// Runs `once` at the window's next pass of its event loop.
void AtNextEventPass(QObject* context, std::function<void()> once) {
    QMetaObject::invokeMethod(context, std::move(once), Qt::QueuedConnection);
}

// Offsets in `bytes` right after each CR LF.
QList<qsizetype> LineEnds(const QByteArray& bytes) {
    QList<qsizetype> ends;
    for (qsizetype at = bytes.indexOf("\r\n"); at >= 0; at = bytes.indexOf("\r\n", at + 2))
        ends.append(at + 2);
    return ends;
}

QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

QStringList SourceListTexts(const MainWindow& form) {
    QStringList texts;
    for (int i = 0; i < Find<PopupListBox>(form, "ListBox1")->count(); ++i)
        texts.append(Find<PopupListBox>(form, "ListBox1")->item(i)->text());
    return texts;
}

} // namespace

class TestUpload : public QObject {
    Q_OBJECT

  private slots:
    // The header announces exactly the bytes that follow it.
    void bodyIsWhatTheHeaderAnnounces_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("body");

        const QByteArray twoLines = "1 a\r\n22 b\r\n";
        QTest::newRow("CR LF") << twoLines << twoLines;
        QTest::newRow("LF only") << QByteArray("1 a\n22 b\n") << twoLines;
        QTest::newRow("last line without end") << QByteArray("1 a\r\n22 b") << twoLines;
        QTest::newRow("stray CR") << QByteArray("1 a\r\r\n2\r2 b\r\n") << twoLines;
        QTest::newRow("0x1A") << QByteArray("1 a\r\n22 b\r\n\x1A"
                                            "3 c\r\n")
                              << twoLines;
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void bodyIsWhatTheHeaderAnnounces() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, body);
        UploadRig rig(80);
        rig.peer.OnCommand("\r\n", Ack);
        rig.peer.OnCommand(Header("CUT", 0), Ack); // the one acknowledgement of an empty file
        QVERIFY(rig.Start());
        rig.Write("cut.txt", content);

        QVERIFY(rig.Upload("cut.txt"));
        QCOMPARE(rig.Dialogs().errors, QStringList());
        const QByteArray expected = Header("CUT", body.size()) + body + rig.RefreshBytes();
        QCOMPARE(rig.ReceivedSettled(expected.size()), expected);
        QCOMPARE(Find<QLabel>(rig.Form(), "Label3")->text(), QString());
    }

    // From firmware 80 on, no line goes out before the previous one is
    // acknowledged, and the upload ends only with the last acknowledgement;
    // below 80 the lines go back to back and no free-space query follows.
    void linesPacedByAcknowledgements_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QByteArray>("refreshBytes"); // what the card-list refresh sends
        QTest::newRow("80: paced") << 80 << QByteArray("{>}{GQ}");
        QTest::newRow("79: back to back") << 79 << QByteArray("{>}");
    }
    void linesPacedByAcknowledgements() {
        QFETCH(int, firmware);
        QFETCH(QByteArray, refreshBytes);
        UploadRig rig(firmware);
        if (firmware >= 80)
            rig.peer.OnCommandDelayed("\r\n", Ack, 40ms);
        QVERIFY(rig.Start());
        const QByteArray body = "1 a\r\n22 bb\r\n333 ccc\r\n4 d\r\n";
        rig.Write("pace.txt", body);
        rig.SelectSourceFile("pace.txt");

        rig.Run(&MainWindow::uploadSelectedFile);
        const QByteArray upload = Header("PACE", body.size()) + body;
        QList<qsizetype> acks; // received byte counts as each acknowledgement went out
        for (const auto& [receivedBefore, reply] : rig.peer.Sent()) // as the command returns
            if (reply == Ack)
                acks.append(receivedBefore);
        QCOMPARE(rig.Dialogs().errors, QStringList());
        QCOMPARE(rig.ReceivedSettled(upload.size() + refreshBytes.size()), upload + refreshBytes);

        // Each acknowledgement went out when exactly its line had arrived, the
        // last one before the command returned.
        QCOMPARE(acks, firmware >= 80 ? LineEnds(upload) : QList<qsizetype>());
    }

    void freeSpaceGate_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QByteArray>("freeSpace");
        QTest::addColumn<bool>("uploaded");

        // The file's body is 11 bytes.
        QTest::newRow("free equals body: skipped") << 80 << QByteArray("11") << false;
        QTest::newRow("body one byte less") << 80 << QByteArray("12") << true;
        QTest::newRow("no figure") << 80 << QByteArray("-1") << true;
        QTest::newRow("figure beyond 32 bits") << 80 << QByteArray("4294967307") << true;
        QTest::newRow("below 80 no gate") << 79 << QByteArray("5") << true;
    }
    void freeSpaceGate() {
        QFETCH(int, firmware);
        QFETCH(QByteArray, freeSpace);
        QFETCH(bool, uploaded);
        UploadRig rig(firmware, freeSpace);
        rig.peer.OnCommand("\r\n", Ack);
        QVERIFY(rig.Start());
        if (firmware < 80) {
            // An older controller is never asked; a figure it volunteers still shows.
            rig.peer.Send("Q" + freeSpace + "_\r\n");
            QVERIFY(QTest::qWaitFor(
                [&] { return !Find<QLabel>(rig.Form(), "Label4")->text().isEmpty(); }));
        }
        const QByteArray body = "1 a\r\n22 b\r\n";
        rig.Write("g.h.txt", body); // the card name differs: a notice is due

        QCOMPARE(rig.Upload("g.h.txt"), uploaded);
        QCOMPARE(rig.Dialogs().errors, QStringList());
        const QByteArray expected =
            (uploaded ? Header("GH", body.size()) + body : QByteArray()) + rig.RefreshBytes();
        QCOMPARE(rig.ReceivedSettled(expected.size()), expected);
        // A skipped file shows nothing at all, not even the rename notice.
        QCOMPARE(rig.Dialogs().messages,
                 uploaded ? QStringList{"Имя файла G.H изменено на GH"} : QStringList());
        QCOMPARE(Find<QLabel>(rig.Form(), "Label3")->text(), QString());
    }

    void cardNameInHeader_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("deviceName");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("upper-case extension") << "CUT.TXT" << QByteArray("CUT") << QStringList();
        QTest::newRow("cyrillic spelled out")
            << "жук.txt" << QByteArray("ZHUK") << QStringList{"Имя файла ЖУК изменено на ZHUK"};
        QTest::newRow("outside the code page left out")
            << "a☺b.txt" << QByteArray("AB") << QStringList{"Имя файла A☺B изменено на AB"};
    }
    void cardNameInHeader() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, deviceName);
        QFETCH(QStringList, messages);
        UploadRig rig(79);
        QVERIFY(rig.Start());
        const QByteArray body = "1 a\r\n";
        rig.Write(fileName, body);

        QVERIFY(rig.Upload(fileName));
        const QByteArray expected = Header(deviceName, body.size()) + body + rig.RefreshBytes();
        QCOMPARE(rig.ReceivedSettled(expected.size()), expected);
        QCOMPARE(rig.Dialogs().messages, messages);
    }

    // The rename notice first, then one box per fault of the first bad line,
    // and nothing of the file goes out.
    void rejectedLineStopsTheFile() {
        UploadRig rig(79);
        QVERIFY(rig.Start());
        rig.Write("r.s.txt", "1 a\r\n1a.2.3 b\r\n1x c\r\n");
        MainWindow::SetLabelText(Find<QLabel>(rig.Form(), "Label3"), QStringLiteral("old"));

        QVERIFY(!rig.Upload("r.s.txt"));
        QCOMPARE(rig.Dialogs().messages,
                 (QStringList{"Имя файла R.S изменено на RS",
                              "Ошибка в файле: Неправильный размер, недопустимые символы - 1a.2.3",
                              "Ошибка в файле: Встретилась десятичная точка в размере более "
                              "одного раза - 1a.2.3"}));
        QCOMPARE(rig.ReceivedSettled(rig.RefreshBytes().size()), rig.RefreshBytes());
        QCOMPARE(Find<QLabel>(rig.Form(), "Label3")->text(), QString());
    }

    // The share sent shows at the window's next pass, halves rounded to the
    // even percent; a window that takes 15 ms over each pass is shown every
    // new share, and the last one at once. Short lines go out a run at a
    // time, one share for the run: these lines are each a run of their own.
    void progressShownAsItChanges_data() {
        QTest::addColumn<bool>("label");
        QTest::newRow("cut list: listed name") << false;
        QTest::newRow("label: full path") << true;
    }
    void progressShownAsItChanges() {
        QFETCH(bool, label);
        UploadRig rig(79);
        QVERIFY(rig.Start());
        // Eight lines of 4096 bytes: 12.5 % each.
        const QByteArray line = "1 " + QByteArray(BodyRunBytes - 4, 'x') + "\r\n";
        const QByteArray body = line.repeated(8);
        const QString path = rig.Write("p.txt", body);
        rig.Dialogs().fileAnswer = path;
        const QString shown = label ? path : QStringLiteral("p.txt");

        QStringList texts;
        EachEventPass sampler([&] {
            texts.append(Find<QLabel>(rig.Form(), "Label3")->text());
            QThread::msleep(15);
        });
        if (label)
            rig.Run(&MainWindow::uploadLabel);
        else
            rig.Upload("p.txt");
        sampler.Stop();

        // A cut list's pass gives the window its turn before the file's
        // header too, when nothing is shown yet.
        QStringList expected;
        if (!label)
            expected.append(QString());
        for (const int percent : {12, 25, 38, 50, 62, 75, 88, 100})
            expected.append(shown + QStringLiteral(" %1%    ").arg(percent));
        QCOMPARE(texts, expected);
        QCOMPARE(Find<QLabel>(rig.Form(), "Label3")->text(), QString());
    }

    // A slow controller: the share stays at 100 % over the last lines, yet the
    // window still handles its messages while it waits for each of them.
    void windowHandlesMessagesWhileProgressStands() {
        UploadRig rig(80);
        rig.peer.OnCommandDelayed("\r\n", Ack, 30ms);
        QVERIFY(rig.Start());
        rig.Write("s.txt", "1 " + QByteArray(7998, 'x') + "\r\n\r\n\r\n\r\n");

        QStringList texts;
        EachEventPass sampler([&] { texts.append(Find<QLabel>(rig.Form(), "Label3")->text()); });
        QVERIFY(rig.Upload("s.txt"));
        sampler.Stop();

        // The window's turn before the header shows nothing yet.
        QVERIFY2(texts.size() >= 5 && texts.takeFirst().isEmpty(), qPrintable(texts.join('|')));
        QCOMPARE(texts, QStringList(texts.size(), QStringLiteral("s.txt 100%    ")));
    }

    // Upload all with both boxes ticked: the card is emptied first, and only
    // the files that reached the card leave the disk.
    void uploadAllDeletesOnlyWhatReachedTheCard() {
        UploadRig rig(80, "50", CardListing({{"ABC", 200}, {"DEF", 200}}));
        rig.peer.OnCommand("\r\n", Ack);
        rig.peer.OnCommand("{/ABC\\}", Ack);
        rig.peer.OnCommand("{/DEF\\}", Ack);
        QVERIFY(rig.Start());
        Find<QCheckBox>(rig.Form(), "CheckBox1")->setChecked(true);
        Find<QCheckBox>(rig.Form(), "CheckBox2")->setChecked(true);
        rig.Write("good.txt", "1 a\r\n");
        rig.Write("big.txt", "1 " + QByteArray(60, 'x') + "\r\n"); // 64 bytes, 50 free
        rig.Write("bad.txt", "1x b\r\n");
        // A file that turns up while the operator reads the line check's message.
        rig.Dialogs().onMessage = [&](const QString&) { rig.Write("late.txt", "1 a\r\n"); };

        rig.Run(&MainWindow::uploadAll);
        QCOMPARE(rig.Dialogs().errors, QStringList());
        // Which files will not go, before the card is emptied, told once:
        // the pass does not tell bad.txt again, and big.txt is passed over
        // without a box (the emptied card's room is what counts for it).
        QCOMPARE(rig.Dialogs().messages.size(), 1);
        QVERIFY(rig.Dialogs().messages[0].startsWith("Эти файлы не будут загружены:\n"));
        QVERIFY(rig.Dialogs().messages[0].contains("bad.txt"));
        const QByteArray expected =
            "{/ABC\\}{/DEF\\}{>}{GQ}" + Header("GOOD", 5) + "1 a\r\n" + "{>}{GQ}";
        QCOMPARE(rig.ReceivedSettled(expected.size()), expected);
        QVERIFY(!rig.Exists("good.txt"));
        for (const char* kept : {"big.txt", "bad.txt", "late.txt"})
            QVERIFY2(rig.Exists(kept), qPrintable(kept));
        QCOMPARE(Sorted(SourceListTexts(rig.Form())),
                 (QStringList{"bad.txt", "big.txt", "late.txt"}));
    }

    // The operator chooses another folder during the pass: each file leaves
    // the folder it was uploaded from, and only that one.
    void uploadAllDeletesFromTheFolderUploadedFrom() {
        UploadRig rig(80);
        rig.peer.OnCommand("\r\n", Ack);
        QVERIFY(rig.Start());
        Find<QCheckBox>(rig.Form(), "CheckBox1")->setChecked(true);
        QTemporaryDir other;
        for (const char* name : {"a.txt", "b.txt"}) {
            rig.Write(name, "1 a\r\n");
            QFile file(other.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("2 b\r\n") == 5);
        }
        const QStringList order = FolderCutLists(rig.source.path());
        rig.Dialogs().folderAnswer = other.path();
        AtNextEventPass(&rig.Form(), [&] { rig.Run(&MainWindow::chooseSourceFolder); });

        rig.Run(&MainWindow::uploadAll);
        QCOMPARE(rig.Dialogs().errors, QStringList());
        const auto card = [](const QString& name) { return name.left(1).toUpper().toLatin1(); };
        const QByteArray expected = Header(card(order[0]), 5) + "1 a\r\n" +
                                    Header(card(order[1]), 5) + "2 b\r\n" + "{>}{GQ}";
        QCOMPARE(rig.ReceivedSettled(expected.size()), expected);
        QVERIFY(!rig.Exists(order[0]));
        QVERIFY(rig.Exists(order[1])); // never sent
        QVERIFY(QFileInfo::exists(other.filePath(order[0])));
        QVERIFY(!QFileInfo::exists(other.filePath(order[1])));
    }

    void uploadAllKeepsFilesWhenLinkNotReady() {
        UploadRig rig(80);
        QVERIFY(rig.Start());
        Find<QCheckBox>(rig.Form(), "CheckBox1")->setChecked(true);
        rig.Write("a.txt", "1 a\r\n");
        // An unrequested reply announces a listing: the link is busy until it ends.
        rig.peer.ClearRules();
        rig.peer.Send("P_\r\n");
        QVERIFY(QTest::qWaitFor([&] { return rig.Form().Link().Stage() == psListing; }));

        rig.Run(&MainWindow::uploadAll);
        QCOMPARE(rig.Dialogs().errors, QStringList());
        QCOMPARE(rig.ReceivedSettled(3), QByteArray("{>}"));
        QVERIFY(rig.Exists("a.txt"));
    }

    // A file that cannot be read, or is no file at all, is refused on its
    // own, with its path and the reason in Russian (none of the system's
    // words), without being opened if it is no regular file: every other
    // file goes, and with "delete after" leaves the disk; the lists are
    // refreshed as after any pass.
    void unreadableFileRefusedPassGoesOn_data() {
        QTest::addColumn<OddEntry>("entry");
        QTest::addColumn<QString>("reason");
        const QString notAFile = QStringLiteral("не удалось прочитать: это не обычный файл");
        QTest::newRow("read fails")
            << OddEntry::ReadFails << "не удалось прочитать: системная ошибка";
        QTest::newRow("a link to nothing")
            << OddEntry::DanglingLink << "не удалось прочитать: файл не найден";
        QTest::newRow("a folder") << OddEntry::Folder << notAFile;
        QTest::newRow("a pipe") << OddEntry::Pipe << notAFile;
        QTest::newRow("a link to a device") << OddEntry::DeviceLink << notAFile;
    }
    void unreadableFileRefusedPassGoesOn() {
        QFETCH(OddEntry, entry);
        QFETCH(QString, reason);
        UploadRig rig(80);
        rig.peer.OnCommand("\r\n", Ack);
        QVERIFY(rig.Start());
        Find<QCheckBox>(rig.Form(), "CheckBox1")->setChecked(true);
        Find<QCheckBox>(rig.Form(), "CheckBox2")->setChecked(true);
        const QStringList good = {"a.txt", "b.txt", "c.txt", "d.txt"};
        for (const QString& name : good)
            rig.Write(name, "1 a\r\n");
        const QString broken = JoinSourcePath(rig.source.path(), QStringLiteral("x.txt"));
        QVERIFY(MakeOddEntry(broken, entry));
        const QStringList order = FolderCutLists(rig.source.path());

        rig.Run(&MainWindow::uploadAll);
        QCOMPARE(rig.Dialogs().errors, QStringList());
        // Told before the card is emptied, and not again when its turn comes.
        const QStringList told = rig.Dialogs().messages.filter(QStringLiteral("x.txt"));
        QCOMPARE(told.size(), 1);
        for (const QString& message : told) {
            QVERIFY2(message.contains("x.txt: " + reason), qPrintable(message));
            static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
            QVERIFY2(!QString(message).remove(QStringLiteral("x.txt")).contains(latin),
                     qPrintable(message));
        }
        QByteArray sent;
        for (const QString& name : order)
            if (name != QStringLiteral("x.txt"))
                sent += Header(name.left(1).toUpper().toLatin1(), 5) + "1 a\r\n";
        QVERIFY(QTest::qWaitFor([&] { return rig.ReceivedSettled(0).contains(sent); }));
        for (const QString& name : good)
            QVERIFY2(!rig.Exists(name), qPrintable(name));
        QVERIFY(QFileInfo(broken).isSymLink() || QFileInfo::exists(broken));
        // Refilled: the entry that could not go is the one left.
        QCOMPARE(Find<PopupListBox>(rig.Form(), "ListBox1")->count(), 1);
    }

    void missingListedFileReported() {
        UploadRig rig(80);
        QVERIFY(rig.Start());
        const QString path = rig.Write("gone.txt", "1 a\r\n");
        rig.SelectSourceFile("gone.txt");
        QVERIFY(QFile::remove(path));

        rig.Run(&MainWindow::uploadSelectedFile);
        QCOMPARE(rig.Dialogs().errors, QStringList());
        QCOMPARE(rig.Dialogs().messages.size(), 1);
        const QString message = rig.Dialogs().messages.first();
        QCOMPARE(message, "Файл gone.txt не загружен: не удалось прочитать: файл не найден");
        QVERIFY(!rig.ReceivedSettled(0).contains("{<"));
    }

    // An acknowledgement that never comes ends upload all with the error;
    // nothing is deleted on disk, and the link is opened afresh: the new
    // connection's handshake follows instead of any further command.
    void missingAcknowledgementEndsUploadAll_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("second line")
            << QByteArray("1 a\r\n2 b\r\n3 c\r\n") << Header("A", 15) + "1 a\r\n2 b\r\n";
        QTest::newRow("empty file") << QByteArray() << Header("A", 0);
    }
    void missingAcknowledgementEndsUploadAll() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, sent);
        UploadRig rig(80);
        rig.peer.OnCommand("1 a\r\n", Ack); // only the first line is acknowledged
        QVERIFY(rig.Start());
        Find<QCheckBox>(rig.Form(), "CheckBox1")->setChecked(true);
        rig.Write("a.txt", content);

        rig.Run(&MainWindow::uploadAll);
        QCOMPARE(rig.Dialogs().errors, QStringList{"Нет подтверждения от рольганга."});
        const QByteArray handshake = "{GN}{GM}{GB}{GD}{GV}{GR}{>}{GQ}";
        QCOMPARE(rig.ReceivedSettled(sent.size() + handshake.size()), sent + handshake);
        QVERIFY(rig.Exists("a.txt"));
    }

    // While one transfer runs (the window handles input between its lines) a
    // second transfer command or the address dialog does nothing; once it has
    // ended the command works again.
    void secondTransferCommandRefused_data() {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("second");
        for (const char* running : {"N3", "N8"})
            for (const char* second : {"Button1", "Button2", "Button3", "N2", "N3", "N7", "N8"})
                QTest::newRow(qPrintable(QStringLiteral("%1 then %2").arg(running, second)))
                    << running << second;
    }
    void secondTransferCommandRefused() {
        QFETCH(QString, running);
        QFETCH(QString, second);
        const std::map<QString, void (MainWindow::*)()> commands = {
            {"Button1", &MainWindow::uploadAll},       {"Button2", &MainWindow::deleteAllCardFiles},
            {"Button3", &MainWindow::refreshCardList}, {"N2", &MainWindow::deleteSelectedCardFile},
            {"N3", &MainWindow::uploadSelectedFile},   {"N7", &MainWindow::editAddress},
            {"N8", &MainWindow::uploadLabel}};
        UploadRig rig(79, "-1", CardListing({{"ABC", 200}}));
        QVERIFY(rig.Start());
        MainWindow& form = rig.Form();
        const QByteArray body = "1 a\r\n2 b\r\n";
        rig.Dialogs().fileAnswer = rig.Write("run.txt", body);
        rig.SelectSourceFile("run.txt");
        Find<PopupListBox>(form, "ListBox2")->item(0)->setSelected(true);

        // What the second command leaves behind: bytes, a file dialog, a modal window.
        bool modalShown = false;
        const auto runSecond = [&] {
            QTimer::singleShot(200, &form, [&] {
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    modalShown = true;
                    modal->close();
                }
            });
            rig.Run(commands.at(second));
        };
        AtNextEventPass(&form, runSecond); // between the first and second line
        rig.Run(commands.at(running));
        const QByteArray expected = running == "N3"
                                        ? Header("RUN", body.size()) + body + "{>}"
                                        : "{E" + QByteArray::number(body.size()) + "\\}" + body;
        QCOMPARE(rig.ReceivedSettled(expected.size()), expected);
        QTest::qWait(200); // the modal window's watch has run out
        QCOMPARE(rig.Dialogs().errors, QStringList());
        QCOMPARE(rig.Dialogs().fileFilters.size(), running == "N8" ? 1 : 0);
        QVERIFY(!modalShown);

        // Usable again.
        QVERIFY(
            QTest::qWaitFor([&] { return Find<PopupListBox>(form, "ListBox2")->count() == 1; }));
        Find<PopupListBox>(form, "ListBox2")->item(0)->setSelected(true);
        rig.peer.ClearReceived();
        const qsizetype fileDialogs = rig.Dialogs().fileFilters.size();
        runSecond();
        QTest::qWait(300);
        QVERIFY(!rig.peer.Received().isEmpty() || rig.Dialogs().fileFilters.size() > fileDialogs ||
                modalShown);
    }
};

QTEST_MAIN(TestUpload)
#include "test_upload.moc"
