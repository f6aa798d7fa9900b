// The card session's sequences on a scripted link: what goes out, in which
// order against the acknowledgements, and what happens when they stay away,
// a send is lost, the link is busy or the firmware is too old.
#include "app/transfer_texts.h"
#include "common/errors.h"
#include "support/session_rig.h"
#include "transfer/card_session.h"
#include "transfer/source_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

const Bytes Listing = Protocol::CmdListing;

Bytes Header(const Bytes& deviceName, qsizetype size) {
    return Protocol::CutUploadHeader(deviceName, size);
}

// The operator's transfers by name, on the file at `path` and the first card file.
std::function<void()> Transfer(SessionRig& rig, const QString& name, const QString& path) {
    const std::map<QString, std::function<void()>> transfers = {
        {"upload all",
         [&rig] {
             rig.session.UploadAll(rig.CurrentFolder(), {true, true});
         }},
        {"upload one",
         [&rig] { rig.session.UploadListedFile(rig.folder, QStringLiteral("a.txt")); }},
        {"upload files",
         [&rig, path] {
             rig.session.UploadFiles({path}, {true, true});
         }},
        {"label", [&rig, path] { rig.session.UploadLabel(path); }},
        {"delete one", [&rig] { rig.session.DeleteListedFile(0); }},
        {"delete all", [&rig] { rig.session.DeleteAllFiles(); }},
        {"refresh", [&rig] { rig.session.RefreshCardList(); }}};
    return transfers.at(name);
}

} // namespace

class TestCardSession : public QObject {
    Q_OBJECT

  private slots:
    // From firmware 80 on each line waits for the acknowledgement of the one
    // before, and the upload ends with the last one; below 80 nothing waits.
    void uploadPacedByAcknowledgements_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QList<Bytes>>("log");
        const Bytes header = "send " + Header("CUT", 10);
        const Bytes listing = "send " + Listing; // the card list asked for after the upload
        // The header is not acknowledged: the first line goes out at once.
        QTest::newRow("80: slow controller")
            << 80 << QList<Bytes>{header, "send 1 a\r\n", "ack", "send 2 b\r\n", "ack", listing};
        QTest::newRow("79: back to back")
            << 79 << QList<Bytes>{header, "send 1 a\r\n", "send 2 b\r\n", listing};
    }
    void uploadPacedByAcknowledgements() {
        QFETCH(int, firmware);
        QFETCH(QList<Bytes>, log);
        SessionRig rig(firmware);
        // The controller acknowledges lines only, and takes its time.
        rig.link.ackFor = [](const Bytes& bytes) {
            return bytes.endsWith("\r\n") ? AckTiming::WhileWaiting : AckTiming::Never;
        };
        const QString path = rig.Write("cut.txt", "1 a\r\n2 b\r\n");

        QVERIFY(rig.session.UploadFiles({path}, {}).first().Sent());
        QCOMPARE(rig.link.log, log);
        QCOMPARE(rig.window.progress, (QStringList{"cut.txt 5/10", "cut.txt 10/10", ""}));
    }

    // An acknowledgement that stays away, or a line that never left, ends
    // the upload with the error at the next wait; nothing more is sent.
    void missingAcknowledgementEndsTheUpload_data() {
        QTest::addColumn<int>("failSendAt");
        QTest::addColumn<Bytes>("unacknowledged");
        QTest::addColumn<Bytes>("wire");
        const Bytes header = Header("CUT", 15);
        QTest::newRow("second line never acknowledged")
            << -1 << Bytes("2 b\r\n") << header + "1 a\r\n2 b\r\n";
    }
    void missingAcknowledgementEndsTheUpload() {
        QFETCH(int, failSendAt);
        QFETCH(Bytes, unacknowledged);
        QFETCH(Bytes, wire);
        SessionRig rig(80);
        rig.link.failSendAt = failSendAt;
        rig.link.ackFor = [&](const Bytes& bytes) {
            return bytes == unacknowledged ? AckTiming::Never : AckTiming::AtOnce;
        };
        rig.Write("cut.txt", "1 a\r\n2 b\r\n3 c\r\n");

        QCOMPARE(rig.Run([&] {
            rig.session.UploadAll(rig.CurrentFolder(), {.deleteAfterUpload = true});
        }),
                 LinkFaultResult(LinkFaultKind::NoAcknowledgement));
        QCOMPARE(rig.link.Wire(), wire);
        QVERIFY(rig.Exists("cut.txt")); // no local deletion, no refresh
        QCOMPARE(rig.window.sourceListings, 0);
    }

    // The free-space gate: the body against the controller's last figure.
    void freeSpaceGate_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("free equals body") << 80 << qint64(11) << false;
        QTest::newRow("one byte more free") << 80 << qint64(12) << true;
        QTest::newRow("no figure") << 80 << qint64(-1) << true;
        QTest::newRow("below 80 no gate") << 79 << qint64(5) << true;
    }
    void freeSpaceGate() {
        QFETCH(int, firmware);
        QFETCH(qint64, freeBytes);
        QFETCH(bool, uploaded);
        SessionRig rig(firmware);
        rig.link.freeBytes = freeBytes == -1 ? std::nullopt : std::optional<int64_t>(freeBytes);
        const QString path = rig.Write("gate.txt", "1 a\r\n22 b\r\n");

        QCOMPARE(rig.session.UploadFiles({path}, {}).first().Sent(), uploaded);
        QCOMPARE(rig.link.Wire().startsWith(Header("GATE", 11)), uploaded);
        QCOMPARE(rig.window.progress.last(), QString());
    }

    // A link that is not ready (a listing arriving) sends nothing for any
    // transfer; the uploads and delete all still ask for the card list.
    void busyLinkSendsNothing() {
        SessionRig rig(80, {"ABC     "});
        rig.link.ready = false;
        const QString cutList = rig.Write("a.txt", "1 a\r\n");
        rig.Write("etik.eti", "L\r\n");

        rig.link.listingArrives = false; // the one arriving does not end meanwhile
        rig.session.DeleteListedFile(0);
        QCOMPARE(rig.link.Wire(), Listing);
        rig.session.UploadLabel(JoinSourcePath(rig.source.path(), "etik.eti"));
        QCOMPARE(rig.link.Wire(), Listing);

        QVERIFY(!rig.session.UploadFiles({cutList}, {}).first().Sent());
        QCOMPARE(rig.link.Wire(), Listing + Listing);

        // "Delete before" sends no delete, and reads the card afresh for nothing.
        rig.session.UploadAll(rig.CurrentFolder(),
                              {.deleteBeforeUpload = true, .deleteAfterUpload = true});
        QCOMPARE(rig.link.Wire(), Listing + Listing + Listing + Listing);
        QVERIFY(rig.Exists("a.txt"));
    }

    // The label upload goes out unpaced above firmware 75 and not at all below.
    void labelUploadFirmwareGate_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<Bytes>("wire");
        QTest::addColumn<bool>("refused");
        QTest::newRow("75: nothing, refused") << 75 << Bytes() << true;
        QTest::newRow("76: header and lines") << 76 << Bytes("{E8\\}L1\r\nL2\r\n") << false;
        QTest::newRow("80: still unpaced") << 80 << Bytes("{E8\\}L1\r\nL2\r\n") << false;
    }
    void labelUploadFirmwareGate() {
        QFETCH(int, firmware);
        QFETCH(Bytes, wire);
        QFETCH(bool, refused);
        SessionRig rig(firmware);
        rig.link.ackFor = [](const Bytes&) { return AckTiming::Never; };
        const QString path = rig.Write("etik.eti", "L1\r\nL2\r\n");

        bool refusedLabel = false;
        try {
            rig.session.UploadLabel(path);
        } catch (const FirmwareRefusal& refusal) {
            refusedLabel = refusal.Feature() == FirmwareFeature::Label && refusal.Lowest() == 76;
        }
        QCOMPARE(refusedLabel, refused);
        QCOMPARE(rig.link.Wire(), wire);
    }

    // Delete all: each delete after the acknowledgement of the one before,
    // the listing only after the last one's; trimmed names.
    void deleteAllPacedThenRefreshes() {
        SessionRig rig(80, {"ABC     ", " DEF\t"});
        rig.link.ackFor = [](const Bytes&) { return AckTiming::WhileWaiting; };

        QCOMPARE(rig.Run([&] { rig.session.DeleteAllFiles(); }), QString());
        QCOMPARE(rig.link.log,
                 (QList<Bytes>{"send {/ABC\\}", "ack", "send {/DEF\\}", "ack", "send " + Listing}));
        QCOMPARE(rig.link.listingRequests, 1);
        QVERIFY(!rig.link.ready);
    }

    // A delete that is never acknowledged ends the command before the next
    // delete and before any refresh.
    void unacknowledgedDeleteEndsDeleteAll() {
        SessionRig rig(80, {"ABC", "DEF"});
        rig.link.ackFor = [](const Bytes&) { return AckTiming::Never; };

        QCOMPARE(rig.Run([&] { rig.session.DeleteAllFiles(); }),
                 LinkFaultResult(LinkFaultKind::NoAcknowledgement));
        QCOMPARE(rig.link.Wire(), Bytes("{/ABC\\}"));
        QCOMPARE(rig.link.listingRequests, 0);
    }

    // Deleting one line: its stored name, then the listing after its
    // acknowledgement; a line past the list sends nothing.
    void deleteListedFile() {
        SessionRig rig(80, {"ABC     ", "DEF     "});
        rig.link.ackFor = [](const Bytes&) { return AckTiming::WhileWaiting; };
        rig.session.DeleteListedFile(2);
        QCOMPARE(rig.link.Wire(), Bytes());

        rig.session.DeleteListedFile(1);
        QCOMPARE(rig.link.log, (QList<Bytes>{"send {/DEF\\}", "ack", "send " + Listing}));
    }

    // Upload all: the card emptied first, then each cut list; only what
    // reached the card leaves the disk.
    void uploadAllDeletesOnlyWhatReachedTheCard() {
        SessionRig rig(80, {"OLD"});
        rig.link.freeBytes = 50;
        rig.Write("good.txt", "1 a\r\n");
        rig.Write("big.txt", "1 " + QByteArray(60, 'x') + "\r\n");
        rig.Write("bad.txt", "1x b\r\n");

        QCOMPARE(rig.Run([&] {
            rig.session.UploadAll(rig.CurrentFolder(),
                                  {.deleteBeforeUpload = true, .deleteAfterUpload = true});
        }),
                 QString());
        // The emptied card is read afresh: what is left on it, and its room.
        QCOMPARE(rig.link.Wire(), "{/OLD\\}" + Listing + Header("GOOD", 5) + "1 a\r\n" + Listing);
        QVERIFY(!rig.Exists("good.txt"));
        QVERIFY(rig.Exists("big.txt"));
        QVERIFY(rig.Exists("bad.txt"));
        // Before the card is emptied: which files will not go, told once; the
        // pass does not tell bad.txt again. The card's room is no reason not
        // to empty it: big.txt is passed over by the pass, without a box.
        QCOMPARE(rig.window.messages.size(), 1);
        QVERIFY(rig.window.messages[0].startsWith("Эти файлы не будут загружены:"));
        QVERIFY(rig.window.messages[0].contains("bad.txt"));
        QVERIFY(!rig.window.messages[0].contains("big.txt"));
        QCOMPARE(rig.window.sourceListings, 1);
    }

    // Cut lists named one by one, from several folders, in one pass as upload
    // all does a folder's: each under its card name, the paths of those that
    // went out whole returned as given, and only they removed from disk. An
    // empty list empties no card.
    void uploadFilesFromSeveralFolders() {
        SessionRig rig(80, {"OLD"});
        QTemporaryDir other;
        const QString good = rig.Write("good.txt", "1 a\r\n");
        const QString bad = JoinSourcePath(other.path(), "bad.txt");
        const QString late = JoinSourcePath(other.path(), "late.txt");
        for (const auto& [path, content] :
             {std::pair{bad, QByteArray("1x b\r\n")}, {late, QByteArray("3 c\r\n")}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }
        const UploadAllOptions both{.deleteBeforeUpload = true, .deleteAfterUpload = true};

        QVERIFY(rig.session.UploadFiles({}, both).isEmpty());
        QCOMPARE(rig.link.Wire(), Bytes());

        QStringList sent;
        for (const FileOutcome& result : rig.session.UploadFiles({good, bad, late}, both))
            if (result.Sent() && result.OnCard())
                sent.append(result.path);
        QCOMPARE(sent, (QStringList{good, late}));
        QCOMPARE(rig.link.Wire(), "{/OLD\\}" + Listing + Header("GOOD", 5) + "1 a\r\n" +
                                      Header("LATE", 5) + "3 c\r\n" + Listing);
        QVERIFY(!QFileInfo::exists(good));
        QVERIFY(QFileInfo::exists(bad));
        QVERIFY(!QFileInfo::exists(late));
    }

    // While a transfer runs, the operator's other transfer commands do nothing.
    void secondTransferRefused() {
        SessionRig rig(79, {"ABC"});
        rig.Write("a.txt", "1 a\r\n2 b\r\n");
        int passes = 0;
        rig.window.duringEvents = [&] {
            ++passes;
            QVERIFY(rig.session.Busy());
            rig.session.RefreshCardList();
            rig.session.DeleteAllFiles();
            rig.session.UploadAll(rig.CurrentFolder(), {});
        };

        rig.session.UploadListedFile(rig.folder, QStringLiteral("a.txt"));
        QVERIFY(passes > 0);
        QCOMPARE(rig.link.Wire(), Header("A", 10) + "1 a\r\n2 b\r\n" + Listing);
        QVERIFY(!rig.session.Busy());
    }

    // On a link that is down every transfer is refused at once with the
    // error, before anything is sent, waited for or deleted.
    void downLinkRefusesTransfers_data() {
        QTest::addColumn<QString>("command");
        for (const char* command : {"upload all", "upload one", "upload files", "label",
                                    "delete one", "delete all", "refresh"})
            QTest::newRow(command) << command;
    }
    void downLinkRefusesTransfers() {
        QFETCH(QString, command);
        SessionRig rig(79, {"ABC"});
        rig.link.up = false;
        const QString path = rig.Write("a.txt", "1 a\r\n");

        QCOMPARE(rig.Run(Transfer(rig, command, path)), LinkFaultResult(LinkFaultKind::LinkLost));
        QCOMPARE(rig.link.log, QList<Bytes>());
        QVERIFY(rig.Exists("a.txt"));
        QCOMPARE(rig.link.listingRequests, 0);
    }

    // Below firmware 72 the session itself refuses uploads and deletions,
    // whatever front end asks, before anything is sent or deleted; the
    // listing still goes out.
    void firmwareWithoutUploadsRefusesThem_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("error");
        QTest::addColumn<Bytes>("wire");
        const QString refused = FirmwareTakesNoUploadsText();
        for (const char* command :
             {"upload all", "upload one", "upload files", "delete one", "delete all"})
            QTest::newRow(qPrintable(QStringLiteral("71: ") + command))
                << 71 << command << refused << Bytes();
        QTest::newRow("71: refresh") << 71 << "refresh" << QString() << Listing;
        QTest::newRow("72: upload one")
            << 72 << "upload one" << QString() << Bytes(Header("A", 5) + "1 a\r\n" + Listing);
        QTest::newRow("72: delete one")
            << 72 << "delete one" << QString() << Bytes("{/ABC\\}" + Listing);
    }
    void firmwareWithoutUploadsRefusesThem() {
        QFETCH(int, firmware);
        QFETCH(QString, command);
        QFETCH(QString, error);
        QFETCH(Bytes, wire);
        SessionRig rig(firmware, {"ABC"});
        const QString path = rig.Write("a.txt", "1 a\r\n");

        QCOMPARE(rig.Run(Transfer(rig, command, path)), error);
        QCOMPARE(rig.link.Wire(), wire);
        QVERIFY(rig.Exists("a.txt"));
    }

    // A transfer the link fails in the middle of stops at once and keeps the
    // file on disk. A connection still up is opened afresh so that the
    // controller does not read the next command as the rest of the file; one
    // that went down is left to the reconnect schedule.
    void linkFailureAbandonsTheTransfer_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<int>("failSendAt");
        QTest::addColumn<int>("dropAfterSend");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("reconnected");
        QTest::newRow("80: no acknowledgement")
            << 80 << -1 << -1 << LinkFaultResult(LinkFaultKind::NoAcknowledgement) << true;
        QTest::newRow("80: dropped while waiting for an acknowledgement")
            << 80 << -1 << 2 << LinkFaultResult(LinkFaultKind::LinkLost) << false;
        QTest::newRow("80: send fails")
            << 80 << 2 << -1 << LinkFaultResult(LinkFaultKind::SendIncomplete) << false;
        QTest::newRow("79: send fails")
            << 79 << 2 << -1 << LinkFaultResult(LinkFaultKind::SendIncomplete) << false;
    }
    void linkFailureAbandonsTheTransfer() {
        QFETCH(int, firmware);
        QFETCH(int, failSendAt);
        QFETCH(int, dropAfterSend);
        QFETCH(QString, error);
        QFETCH(bool, reconnected);
        SessionRig rig(firmware);
        rig.link.failSendAt = failSendAt;
        rig.link.dropAfterSend = dropAfterSend;
        rig.link.ackFor = [](const Bytes& bytes) {
            return bytes == "2 b\r\n" ? AckTiming::Never : AckTiming::AtOnce;
        };
        rig.Write("cut.txt", "1 a\r\n2 b\r\n3 c\r\n");

        QCOMPARE(rig.Run([&] {
            rig.session.UploadAll(rig.CurrentFolder(), {.deleteAfterUpload = true});
        }),
                 error);
        QCOMPARE(rig.link.log.contains("reconnect"), reconnected);
        QVERIFY(!rig.link.Wire().contains("3 c"));
        QVERIFY(rig.Exists("cut.txt"));
        QCOMPARE(rig.window.progress.last(), QString());
    }

    // With the card emptied first, the first header waits for the
    // acknowledgement of the last delete: a late one must not release a line.
    void uploadAllWaitsForTheLastDelete() {
        SessionRig rig(80, {"OLD"});
        rig.link.ackFor = [](const Bytes& bytes) {
            return bytes.startsWith("{<") ? AckTiming::Never : AckTiming::WhileWaiting;
        };
        rig.Write("a.txt", "1 a\r\n2 b\r\n");

        QCOMPARE(rig.Run([&] {
            rig.session.UploadAll(rig.CurrentFolder(), {.deleteBeforeUpload = true});
        }),
                 QString());
        QCOMPARE(rig.link.log, (QList<Bytes>{"send {/OLD\\}", "ack", "send " + Listing, "listing",
                                             "send " + Header("A", 10), "send 1 a\r\n", "ack",
                                             "send 2 b\r\n", "ack", "send " + Listing}));
    }

    // The card is emptied only for a folder that is there and holds a cut list.
    void uploadAllNeverEmptiesTheCardForNothing_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << "gone"
                                 << "Исходный каталог не найден: ";
        QTest::newRow("only a folder named like a cut list")
            << "sub"
            << "В исходном каталоге нет файлов для загрузки: ";
        QTest::newRow("no cut list") << "empty"
                                     << "В исходном каталоге нет файлов для загрузки: ";
    }
    void uploadAllNeverEmptiesTheCardForNothing() {
        QFETCH(QString, folder);
        QFETCH(QString, error);
        SessionRig rig(80, {"OLD"});
        const QString path = rig.source.filePath(folder);
        if (folder != "gone")
            QVERIFY(QDir().mkdir(path));
        if (folder == "sub")
            QVERIFY(QDir().mkdir(path + "/x.txt"));
        rig.folder = path;

        QCOMPARE(rig.Run([&] {
            rig.session.UploadAll(rig.CurrentFolder(), {true, true});
        }),
                 error + path);
        QCOMPARE(rig.link.log, QList<Bytes>());
    }

    // A file whose name gives no card name is not sent: the operator is told
    // which, and it stays on disk. Upper-case extensions count as ".txt".
    void emptyCardNameNotUploaded_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<Bytes>("deviceName");
        QTest::newRow("outside the code page") << "日本.txt" << Bytes();
        QTest::newRow("only dropped characters") << "#!.txt" << Bytes();
        QTest::newRow("upper-case extension") << "CUT.TXT" << Bytes("CUT");
    }
    void emptyCardNameNotUploaded() {
        QFETCH(QString, fileName);
        QFETCH(Bytes, deviceName);
        SessionRig rig(80);
        rig.Write(fileName, "1 a\r\n");

        QCOMPARE(rig.Run([&] {
            rig.session.UploadAll(rig.CurrentFolder(), {.deleteAfterUpload = true});
        }),
                 QString());
        QCOMPARE(rig.link.Wire().contains("{<"), !deviceName.isEmpty());
        QCOMPARE(rig.Exists(fileName), deviceName.isEmpty());
        if (deviceName.isEmpty())
            QCOMPARE(rig.window.messages,
                     QStringList{"Файл " + fileName +
                                 " не загружен: в его имени нет символов, допустимых на карте "
                                 "памяти"});
        else
            QVERIFY(rig.link.Wire().startsWith(Header(deviceName, 5)));
    }

    // Below firmware 80 a file leaves the disk only when the link held to its
    // last byte and the listing after the pass names it.
    void deleteAfterUploadBelow80_data() {
        QTest::addColumn<int>("dropAfterSend");
        QTest::addColumn<bool>("listingArrives");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("listed") << -1 << true << true << true;
        QTest::newRow("not listed") << -1 << true << false << false;
        QTest::newRow("no listing") << -1 << false << true << false;
        QTest::newRow("link dropped after the last byte") << 2 << true << true << false;
    }
    void deleteAfterUploadBelow80() {
        QFETCH(int, dropAfterSend);
        QFETCH(bool, listingArrives);
        QFETCH(bool, listed);
        QFETCH(bool, deleted);
        SessionRig rig(79);
        rig.link.dropAfterSend = dropAfterSend;
        rig.link.listingArrives = listingArrives;
        rig.Write("cut.txt", "1 a\r\n2 b\r\n");
        if (!listed) // the controller lost it
            rig.window.duringEvents = [&] { rig.link.card.clear(); };

        rig.Run([&] { rig.session.UploadAll(rig.CurrentFolder(), {.deleteAfterUpload = true}); });
        QVERIFY(rig.link.Wire().startsWith(Header("CUT", 10) + "1 a\r\n2 b\r\n"));
        QCOMPARE(rig.Exists("cut.txt"), !deleted);
    }

    // Closing the window between two lines ends the transfer there: nothing
    // more is sent, nothing is deleted and the link is left to the closing.
    // A cut list bigger than what a snapshot keeps in memory goes out from
    // its private temporary copy, byte for byte, and leaves the disk after;
    // the copy goes with the upload. (Also where the system keeps a file
    // open by one program from being read by another.)
    void bigFileSentFromItsCopy() {
        SessionRig rig(80);
        const QByteArray line = "1 " + QByteArray(8000, 'x') + "\r\n";
        const QByteArray body = line.repeated(BodyBytes::BodyInMemoryLimit / line.size() + 3);
        const QString path = rig.Write("big.txt", body);
        const QStringList copiesBefore =
            QDir::temp().entryList({QStringLiteral("katrel-body-*")}, QDir::Files);

        const QList<FileOutcome> results =
            rig.session.UploadFiles({path}, {.deleteAfterUpload = true});

        QVERIFY(results.first().OnCard());
        const Bytes header = "{<BIG\\" + Bytes::number(body.size()) + "\\}";
        QVERIFY(rig.link.Wire().startsWith(header + body + "{>}"));
        QVERIFY(!rig.Exists("big.txt"));
        QCOMPARE(QDir::temp().entryList({QStringLiteral("katrel-body-*")}, QDir::Files),
                 copiesBefore);
    }

    void closingTheWindowEndsTheTransfer() {
        SessionRig rig(80);
        // The operator closes the window once the upload has begun.
        rig.window.duringEvents = [&] { rig.window.closeRequested = !rig.link.sent.isEmpty(); };
        rig.Write("a.txt", "1 a\r\n" + QByteArray(300, 'x') + "\r\n");

        QVERIFY_THROWS_EXCEPTION(
            TransferCancelled,
            rig.session.UploadAll(rig.CurrentFolder(), {.deleteAfterUpload = true}));
        QCOMPARE(rig.link.Wire(), Header("A", 307) + "1 a\r\n");
        QVERIFY(!rig.link.log.contains("reconnect"));
        QVERIFY(rig.Exists("a.txt"));
        QVERIFY(!rig.session.Busy());
    }
};

QTEST_GUILESS_MAIN(TestCardSession)
#include "test_card_session.moc"
