// A cut list that the office changes while it is being uploaded: the
// controller still gets exactly the bytes the header announced, the version
// read, and nothing after them; "delete after" keeps the newer version on
// disk and says so. Entries that are no regular file are refused on their
// own, and the pass goes on with every other file.
#include "support/card_session_rig.h"
#include "support/odd_entries.h"
#include "transfer/card_session.h"

#include <QDir>
#include <QTest>

#include <cstdio>

namespace {

const QByteArray Version1 = "1 a\r\n2 b\r\n3 c\r\n4 d\r\n"; // 20 bytes

// What the controller read after the first header: the size it announced
// and the bytes that followed it up to the next command of the program's.
struct AfterHeader {
    int64_t announced = -1;
    Bytes body;
};

AfterHeader ReadAfterHeader(const Bytes& wire) {
    AfterHeader after;
    const qsizetype header = wire.indexOf("{<");
    if (header < 0)
        return after;
    const qsizetype size = wire.indexOf('\\', header) + 1;
    const qsizetype end = wire.indexOf("\\}", size);
    after.announced = wire.mid(size, end - size).toLongLong();
    const Bytes rest = wire.mid(end + 2);
    // The listing request is the program's next command after a pass.
    after.body = rest.left(rest.lastIndexOf("{>}"));
    return after;
}

// How many notices name the file: its refusal, and a "delete before" pass
// telling that it will not go.
int NoticesNaming(const RecordingOperator& window, const QString& shown) {
    int count = 0;
    for (const FileRefused& refused : window.Told<FileRefused>())
        count += refused.check.file.shown == shown;
    for (const FilesWillNotGo& notice : window.Told<FilesWillNotGo>())
        for (const FileRefused& refused : notice.files)
            count += refused.check.file.shown == shown;
    return count;
}

QByteArray ReadFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Change(const QString& path, const QString& how) {
    QFile file(path);
    if (how == "replaced") {
        const QString aside = path + QStringLiteral(".new");
        QFile newer(aside);
        if (!newer.open(QIODevice::WriteOnly) || newer.write("9 new\r\n") != 7)
            qFatal("cannot write %s", qPrintable(aside));
        newer.close();
        if (std::rename(QFile::encodeName(aside), QFile::encodeName(path)) != 0)
            qFatal("cannot rename over %s", qPrintable(path));
    } else if (how == "shortened") {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("1 a\r\n") != 5)
            qFatal("cannot shorten %s", qPrintable(path));
    } else if (how == "grown") {
        if (!file.open(QIODevice::Append) || file.write("{/OLD1\\}\r\n5 e\r\n") != 15)
            qFatal("cannot grow %s", qPrintable(path));
    } else if (how == "rewritten, same size") {
        if (!file.open(QIODevice::ReadWrite) || file.write("7") != 1)
            qFatal("cannot rewrite %s", qPrintable(path));
    }
}

} // namespace

class TestUploadSnapshot : public QObject {
    Q_OBJECT

  private slots:
    void fileChangedDuringItsUpload_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QString>("how"); // "unchanged": left alone
        for (const int firmware : {80, 79})
            for (const char* how :
                 {"unchanged", "replaced", "shortened", "grown", "rewritten, same size"})
                QTest::addRow("%d, %s", firmware, how) << firmware << QString(how);
    }
    void fileChangedDuringItsUpload() {
        QFETCH(int, firmware);
        QFETCH(QString, how);
        CardSessionRig rig(firmware, {"OLD1"});
        const QString path = rig.Write("job.txt", Version1);
        QFile(path).setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                QFileDevice::FileModificationTime);
        // The office saves as the second line goes out.
        rig.link.ackFor = [&](const Bytes& sent) {
            if (sent == "2 b\r\n")
                Change(path, how);
            return AckTiming::AtOnce;
        };

        const QList<FileOutcome> results =
            rig.session.UploadFiles({path}, {.deleteAfterUpload = true});

        const AfterHeader after = ReadAfterHeader(rig.link.Wire());
        QCOMPARE(after.announced, int64_t(Version1.size()));
        QCOMPARE(after.body, Version1);
        QVERIFY(!rig.link.Wire().contains("{/"));
        QCOMPARE(results.size(), 1);
        QVERIFY(results.first().Sent() && results.first().OnCard());
        const bool changed = how != "unchanged";
        QCOMPARE(QFileInfo::exists(path), changed);
        QCOMPARE((results.first().source == SourceFate::ChangedSinceRead), changed);
        if (changed) {
            QVERIFY(ReadFileBytes(path) != Version1);
            QCOMPARE(rig.window.notices.size(), 1);
            const QList<FileChangedDuringUpload> told = rig.window.Told<FileChangedDuringUpload>();
            QCOMPARE(told.size(), 1);
            QCOMPARE(told.first().shown, path);
            QCOMPARE(told.first().readAt, results.first().check.read.ReadAt);
        } else {
            QVERIFY(rig.window.notices.isEmpty());
        }
    }

    // Entries named like cut lists that are no regular file, with "delete
    // before": each is refused with its reason, without being opened if it is
    // not a regular file; the card is emptied since files will go, and every
    // good file goes, before and after the bad ones.
    void entriesThatAreNoFile_data() {
        QTest::addColumn<OddEntry>("entry");
        for (const auto& [name, entry] : UnopenableEntries)
            QTest::newRow(name) << entry;
    }
    void entriesThatAreNoFile() {
        QFETCH(OddEntry, entry);
        CardSessionRig rig(80, {"OLD1"});
        const QString bad = rig.source.filePath("bad.txt");
        QVERIFY(MakeOddEntry(bad, entry));
        const QString reason = OddEntryReason(entry);
        const QStringList paths{rig.Write("a.txt", "1 a\r\n"), bad, rig.Write("b.txt", "2 b\r\n")};

        QList<FileOutcome> results;
        const QString error = rig.Run([&] {
            results = rig.session.UploadFiles(
                paths, {.deleteBeforeUpload = true, .deleteAfterUpload = true});
        });

        QCOMPARE(error, QString());
        QVERIFY(rig.link.Wire().contains("{/OLD1\\}"));
        QVERIFY(rig.link.Wire().contains("{<A\\5\\}1 a\r\n"));
        QVERIFY(rig.link.Wire().contains("{<B\\5\\}2 b\r\n"));
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[1].check.refusal, RefusalKind::Unreadable);
        QVERIFY2(results[1].check.unreadableReason.contains(reason),
                 qPrintable(results[1].check.unreadableReason));
        QVERIFY(results[1].check.unreadableFault);
        QCOMPARE(results[1].check.unreadableFault->kind, OddEntryFault(entry));
        QVERIFY(!rig.Exists("a.txt") && !rig.Exists("b.txt"));
        // Told before the card is emptied, and not again at its turn.
        QCOMPARE(NoticesNaming(rig.window, bad), 1);
    }

    // The label file is read once too: what its header announces is what
    // follows it, whatever happens to the file meanwhile.
    void labelSentAsRead() {
        CardSessionRig rig(80);
        const QString path = rig.Write("etik.eti", Version1);
        rig.link.ackFor = [&](const Bytes& sent) {
            if (sent == "2 b\r\n")
                Change(path, "grown");
            return AckTiming::AtOnce;
        };
        QCOMPARE(rig.Run([&] { rig.session.UploadLabel(path); }), QString());
        const Bytes wire = rig.link.Wire();
        QVERIFY(wire.startsWith("{E20\\}" + Version1));
        QVERIFY(!wire.contains("{/"));
    }
};

QTEST_GUILESS_MAIN(TestUploadSnapshot)
#include "test_upload_snapshot.moc"
