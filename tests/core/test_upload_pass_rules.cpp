// The upload pass's rules on the scripted link: when the card is emptied
// first, what a file is held against for room, and that a close stops the
// pass before anything more goes out, deletes included.
#include "support/session_rig.h"
#include "transfer/card_session.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const Bytes Listing = Protocol::CmdListing;

// Headers on the wire, by device name.
QList<Bytes> HeaderNames(const Bytes& wire) {
    QList<Bytes> names;
    for (qsizetype at = wire.indexOf("{<"); at >= 0; at = wire.indexOf("{<", at + 2))
        names.append(wire.mid(at + 2, wire.indexOf('\\', at) - at - 2));
    return names;
}

// A cut list of `bytes` bytes with one line.
QByteArray CutOf(qsizetype bytes) {
    return "1 " + QByteArray(bytes - 4, 'x') + "\r\n";
}

} // namespace

class TestUploadPassRules : public QObject {
    Q_OBJECT

  private slots:
    // What each file is held against: the card's figure less what the pass
    // sent before it; with the card emptied first, the figure the emptied
    // card reports. A full card is emptied for a file that will go, since
    // emptying it is what makes the room.
    void roomOnTheCard_data() {
        QTest::addColumn<qint64>("freeBytes");       // as the pass begins; -1: no figure
        QTest::addColumn<bool>("deleteBefore");      // "delete before", with OLD on the card
        QTest::addColumn<qint64>("freeWhenEmptied"); // -1: no new figure
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QList<Bytes>>("sent");
        QTest::addColumn<QList<qint64>>("heldAgainst"); // per file refused for room

        QTest::newRow("two files that each fit but not together")
            << 1000LL << false << -1LL << QList<int>{600, 600} << QList<Bytes>{"A"}
            << QList<qint64>{400};
        QTest::newRow("three that fit together")
            << 1000LL << false << -1LL << QList<int>{300, 300, 300} << QList<Bytes>{"A", "B", "C"}
            << QList<qint64>{};
        QTest::newRow("a small one after a refused one")
            << 1000LL << false << -1LL << QList<int>{600, 600, 100} << QList<Bytes>{"A", "C"}
            << QList<qint64>{400};
        QTest::newRow("no figure: every file goes") << -1LL << false << -1LL << QList<int>{600, 600}
                                                    << QList<Bytes>{"A", "B"} << QList<qint64>{};
        QTest::newRow("a full card emptied and refilled")
            << 0LL << true << 1000LL << QList<int>{600, 300} << QList<Bytes>{"A", "B"}
            << QList<qint64>{};
        QTest::newRow("the emptied card's figure, less the pass's files")
            << 0LL << true << 1000LL << QList<int>{600, 600} << QList<Bytes>{"A"}
            << QList<qint64>{400};
        QTest::newRow("emptied, still too small")
            << 0LL << true << 100LL << QList<int>{600} << QList<Bytes>{} << QList<qint64>{100};
    }
    void roomOnTheCard() {
        QFETCH(qint64, freeBytes);
        QFETCH(bool, deleteBefore);
        QFETCH(qint64, freeWhenEmptied);
        QFETCH(QList<int>, sizes);
        QFETCH(QList<Bytes>, sent);
        QFETCH(QList<qint64>, heldAgainst);
        SessionRig rig(80, deleteBefore ? QList<Bytes>{"OLD"} : QList<Bytes>{});
        if (freeBytes >= 0)
            rig.link.freeBytes = freeBytes;
        if (freeWhenEmptied >= 0)
            rig.link.freeAfterListing = freeWhenEmptied;
        QStringList paths;
        for (qsizetype i = 0; i < sizes.size(); ++i)
            paths.append(rig.Write(QString(QChar(char16_t(u'a' + i))) + ".txt", CutOf(sizes[i])));

        const QList<FileOutcome> outcomes =
            rig.session.UploadFiles(paths, {.deleteBeforeUpload = deleteBefore});

        QCOMPARE(HeaderNames(rig.link.Wire()), sent);
        QCOMPARE(rig.link.Wire().contains("{/OLD\\}"), deleteBefore);
        QList<qint64> figures;
        for (const FileOutcome& outcome : outcomes)
            if (outcome.check.refusal == RefusalKind::NoSpace)
                figures.append(outcome.check.tooLargeFor.value_or(-1));
        QCOMPARE(figures, heldAgainst);
        // Too large is passed over without a box.
        QVERIFY(rig.window.messages.isEmpty());
    }

    // "Delete after": what becomes of the source, by what happened to it
    // while it went. Only the very version sent leaves the disk, and only
    // once the card is known to have it.
    void whereTheSourceGoes_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QString>("meanwhile"); // what the office does during the upload
        QTest::addColumn<SourceFate>("fate");
        QTest::addColumn<bool>("onDisk");
        QTest::newRow("acknowledged, left as it was") << 80 << "" << SourceFate::Removed << false;
        QTest::newRow("moved out of the folder") << 80 << "move" << SourceFate::LeftFolder << false;
        QTest::newRow("saved anew") << 80 << "save" << SourceFate::ChangedSinceRead << true;
        QTest::newRow("not acknowledged, not listed")
            << 79 << "unlisted" << SourceFate::Kept << true;
    }
    void whereTheSourceGoes() {
        QFETCH(int, firmware);
        QFETCH(QString, meanwhile);
        QFETCH(SourceFate, fate);
        QFETCH(bool, onDisk);
        SessionRig rig(firmware);
        const QString path = rig.Write("a.txt", "1 a\r\n" + QByteArray(300, 'x') + "\r\n");
        QTemporaryDir elsewhere;
        if (meanwhile == "unlisted")
            rig.link.keepsBodies = false; // the listing after the pass does not name it
        rig.window.duringEvents = [&] {
            if (rig.link.sent.isEmpty())
                return;
            if (meanwhile == "move")
                QFile::rename(path, elsewhere.filePath("a.txt"));
            if (meanwhile == "save")
                rig.Write("a.txt", "2 b\r\n");
        };

        const QList<FileOutcome> outcomes =
            rig.session.UploadFiles({path}, {.deleteAfterUpload = true});

        QVERIFY(outcomes.first().Sent());
        QCOMPARE(outcomes.first().source, fate);
        QCOMPARE(QFileInfo::exists(path), onDisk);
    }

    // The operator closes the window while "delete before" empties a card
    // whose controller takes its time over each acknowledgement: the pass
    // ends at the window's next turn, and nothing more goes out, neither a
    // delete nor a cut list; the file stays.
    void closeStopsThePass_data() {
        QTest::addColumn<int>("closeAfterSends"); // how many commands were out when it closed
        QTest::addColumn<Bytes>("wire");
        QTest::newRow("during the first delete") << 1 << Bytes("{/OLD1\\}");
        QTest::newRow("during the second delete") << 2 << Bytes("{/OLD1\\}{/OLD2\\}");
        QTest::newRow("after the deletes, before the file")
            << 4 << Bytes("{/OLD1\\}{/OLD2\\}{/OLD3\\}") + Listing;
    }
    void closeStopsThePass() {
        QFETCH(int, closeAfterSends);
        QFETCH(Bytes, wire);
        SessionRig rig(80, {"OLD1", "OLD2", "OLD3"});
        rig.link.ackFor = [](const Bytes&) { return AckTiming::WhileWaiting; };
        rig.window.duringEvents = [&] {
            rig.window.closeRequested = rig.link.sent.size() >= closeAfterSends;
        };
        rig.Write("a.txt", "1 a\r\n");

        QVERIFY_THROWS_EXCEPTION(
            TransferCancelled,
            rig.session.UploadAll(rig.CurrentFolder(),
                                  {.deleteBeforeUpload = true, .deleteAfterUpload = true}));
        QCOMPARE(rig.link.Wire(), wire);
        QVERIFY(rig.Exists("a.txt"));
        QVERIFY(!rig.session.Busy());
    }

    // Delete all stops at the operator's close too, before its next delete.
    void closeStopsDeleteAll() {
        SessionRig rig(80, {"OLD1", "OLD2"});
        rig.link.ackFor = [](const Bytes&) { return AckTiming::WhileWaiting; };
        rig.window.duringEvents = [&] { rig.window.closeRequested = !rig.link.sent.isEmpty(); };

        QVERIFY_THROWS_EXCEPTION(TransferCancelled, rig.session.DeleteAllFiles());
        QCOMPARE(rig.link.Wire(), Bytes("{/OLD1\\}"));
    }
};

QTEST_GUILESS_MAIN(TestUploadPassRules)
#include "test_upload_pass_rules.moc"
