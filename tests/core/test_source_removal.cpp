// "Delete after" takes a source file from the disk only as the very version
// the card got: a file changed in any way, or a new version saved over it
// before or while it is looked at, stays on disk byte for byte, and nothing
// of the program's own is left in the folder.
#include "support/racing_save.h"
#include "transfer/source_removal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include "support/immutable_file.h"
#endif

Q_DECLARE_METATYPE(SourceRemoval)

namespace {

const QByteArray Sent = "1 a\r\n2 b\r\n";

void Write(const QString& path, const QByteArray& content, QIODevice::OpenMode mode) {
    QFile file(path);
    if (!file.open(mode) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Everything in the folder, hidden entries too.
QStringList Entries(const QTemporaryDir& dir) {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// The version an upload sent: its identity and its body's hash.
CutFileSurvey Surveyed(const QString& path) {
    return SurveyCutFile(path, {.checkLines = false, .hashBody = true});
}

// A new version written aside and renamed over the file.
void SaveOver(const QString& path, const QByteArray& content) {
    const QString aside = path + QStringLiteral(".saving");
    Write(aside, content, QIODevice::WriteOnly);
    if (!RenameOver(aside, path))
        qFatal("cannot save over %s", qPrintable(path));
}

// Some 4 MB: long enough to read and hash that a save lands while it is looked at.
QByteArray LongCutList(const QByteArray& tag) {
    return ("1 " + tag.repeated(4000 / tag.size()) + "\r\n").repeated(1000);
}

} // namespace

class TestSourceRemoval : public QObject {
    Q_OBJECT

  private slots:
    // Only the version read leaves: a file changed in any way since, or
    // another file put in its place, stays as it is.
    void removesOnlyTheVersionRead_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<SourceRemoval>("outcome");
        QTest::addColumn<QByteArray>("left");
        const QByteArray none = "(none)";
        QTest::newRow("unchanged") << "" << SourceRemoval::Removed << none;
        QTest::newRow("rewritten in place, as long")
            << "rewrite" << SourceRemoval::ChangedSinceRead << QByteArray("1 a\r\n2 c\r\n");
        QTest::newRow("cut short")
            << "shorten" << SourceRemoval::ChangedSinceRead << QByteArray("1 a");
        QTest::newRow("grown") << "grow" << SourceRemoval::ChangedSinceRead
                               << QByteArray("1 a\r\n2 b\r\n3 c\r\n");
        QTest::newRow("touched, its bytes the same")
            << "touch" << SourceRemoval::ChangedSinceRead << Sent;
        QTest::newRow("a new version renamed over it")
            << "save" << SourceRemoval::ChangedSinceRead << QByteArray("9 new\r\n");
        QTest::newRow("the same bytes renamed over it")
            << "same" << SourceRemoval::ChangedSinceRead << Sent;
        QTest::newRow("gone") << "remove" << SourceRemoval::Gone << none;
    }
    void removesOnlyTheVersionRead() {
        QFETCH(QString, change);
        QFETCH(SourceRemoval, outcome);
        QFETCH(QByteArray, left);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.txt"));
        Write(path, Sent, QIODevice::WriteOnly);
        const CutFileSurvey read = Surveyed(path);

        if (change == "rewrite")
            Write(path, "1 a\r\n2 c\r\n", QIODevice::ReadWrite);
        else if (change == "shorten")
            QVERIFY(QFile::resize(path, 3));
        else if (change == "grow")
            Write(path, "3 c\r\n", QIODevice::Append);
        else if (change == "touch") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
        } else if (change == "save")
            SaveOver(path, "9 new\r\n");
        else if (change == "same")
            SaveOver(path, Sent);
        else if (change == "remove")
            QVERIFY(QFile::remove(path));

        const SourceRemovalResult removal = RemoveSourceAsRead(path, read);
        QCOMPARE(removal.outcome, outcome);
        QCOMPARE(ReadAll(path), left);
        QCOMPARE(removal.keptAs, QString());
        QCOMPARE(Entries(dir), left == "(none)" ? QStringList() : QStringList{"cut.txt"});
    }

    // A new version saved over the file just as the removal looks at it (on
    // Windows at a moment that differs each round, tried again while it is
    // refused): the version read goes or the file stays, and the new
    // version is on disk byte for byte every round.
    void aSaveWhileTheFileIsLookedAtStays() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.txt"));
        std::map<SourceRemoval, int> outcomes;
        for (int round = 0; round < 20; ++round) {
            Write(path, LongCutList("sent"), QIODevice::WriteOnly);
            const CutFileSurvey read = Surveyed(path);
            const QByteArray newer = LongCutList("new" + QByteArray::number(round));
            RacingSave save(path, newer, std::chrono::microseconds(round * 500));

            const SourceRemovalResult removal = RemoveSourceAsRead(path, read);
            QVERIFY(save.Saved());
            QVERIFY2(ReadAll(path) == newer, qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY(removal.outcome == SourceRemoval::Removed ||
                    removal.outcome == SourceRemoval::ChangedSinceRead);
            QCOMPARE(Entries(dir), QStringList{"cut.txt"});
            ++outcomes[removal.outcome];
        }
        qInfo("removed %d, kept as changed %d", outcomes[SourceRemoval::Removed],
              outcomes[SourceRemoval::ChangedSinceRead]);
    }

    // A file changed in place that meets a newer save while it is looked at:
    // neither version is lost. Where the changed one was moved aside to be
    // looked at (Linux), the newer one has its name by then and the changed
    // one stays beside it under a name of its own; on Windows the save waits
    // for the look and then replaces the changed version, as it would have.
    void aChangedFileMeetingANewerSaveLosesNeither() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.txt"));
        Write(path, LongCutList("sent"), QIODevice::WriteOnly);
        const CutFileSurvey read = Surveyed(path);
        Write(path, "9", QIODevice::ReadWrite);
        const QByteArray changed = "9" + LongCutList("sent").mid(1);
        const QByteArray newer = "9 new\r\n";
        RacingSave save(path, newer, std::chrono::microseconds(0));

        const SourceRemovalResult removal = RemoveSourceAsRead(path, read);
        QVERIFY(save.Saved());
        QCOMPARE(removal.outcome, SourceRemoval::ChangedSinceRead);
        QCOMPARE(ReadAll(path), newer);
#ifdef _WIN32
        QCOMPARE(removal.keptAs, QString());
#else
        // On a busy machine the save may land only once the changed version
        // is back under its name: it then replaces it, as it would have
        // without us, and nothing of ours is left.
        if (removal.keptAs.isEmpty()) {
            QCOMPARE(Entries(dir), QStringList{"cut.txt"});
            return;
        }
        QVERIFY(QFileInfo(removal.keptAs).fileName().startsWith("cut.txt.unsent-"));
        QCOMPARE(QFileInfo(removal.keptAs).path(), dir.path());
        QCOMPARE(ReadAll(removal.keptAs), changed);
        QCOMPARE(Entries(dir), (QStringList{"cut.txt", QFileInfo(removal.keptAs).fileName()}));
#endif
    }

    // What the system refuses to remove stays as it is, with the system's reason.
    void refusedRemovalLeavesTheFile_data() {
        QTest::addColumn<QString>("refusal");
#ifdef _WIN32
        QTest::newRow("read-only file") << "read-only";
        QTest::newRow("held open by another program") << "held";
#else
        QTest::newRow("immutable file") << "immutable";
        QTest::newRow("folder this user may not write") << "folder";
#endif
    }
    void refusedRemovalLeavesTheFile() {
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.txt"));
        Write(path, Sent, QIODevice::WriteOnly);
        const CutFileSurvey read = Surveyed(path);
#ifdef _WIN32
        const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
        HANDLE other = INVALID_HANDLE_VALUE;
        if (refusal == "read-only")
            QVERIFY(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
        else
            other = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const SourceRemovalResult removal = RemoveSourceAsRead(path, read);
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
        SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
        const QFile::Permissions writable = QFile::permissions(dir.path());
        if (refusal == "immutable" && !SetImmutable(path, true))
            QSKIP("the file system or this user cannot make a file immutable");
        if (refusal == "folder") {
            // Root may write any folder; the immutable row refuses root too.
            if (::geteuid() == 0)
                QSKIP("root may write any folder");
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        const SourceRemovalResult removal = RemoveSourceAsRead(path, read);
        QFile::setPermissions(dir.path(), writable);
        if (refusal == "immutable")
            SetImmutable(path, false);
#endif
        QCOMPARE(removal.outcome, SourceRemoval::NotRemoved);
        QVERIFY(!removal.reason.isEmpty());
        QCOMPARE(ReadAll(path), Sent);
        QCOMPARE(Entries(dir), QStringList{"cut.txt"});
    }
};

QTEST_GUILESS_MAIN(TestSourceRemoval)
#include "test_source_removal.moc"
