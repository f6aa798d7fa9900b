// Where a cut list of the source folder stands with the card, decided from a
// journal of its own and a listing: on the card in this very version, a
// version the card no longer has, refused, waiting for automatic upload, or
// not on the card; another folder's file of the same name never counts as
// this one's.
#include "transfer/journal_entries.h"
#include "transfer/source_file_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// AsRead takes this as its default controller and stateOfTheFile passes it to StateOf, so an entry
// counts for the controller asked about unless a row names another one.
const JournalController Controller{QStringLiteral("127.0.0.1"), 5000, "S1"};
// Both files get these same bytes, so the two cut lists of one name differ by folder and not by
// content.
const QByteArray Cuts = "600 400 2\r\n";

// Ends the whole run on failure: a QVERIFY in a helper would just return from the helper, and the
// rows would then be built on a missing or short file.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// What a pass would record for the file at `path` as it is on disk now.
JournalEntry AsRead(const QString& path, JournalOutcome outcome, const QString& detail = {},
                    const JournalController& controller = Controller) {
    // The card name is given by hand and must match the one in Deleted() and in the listing. It is
    // the first eight characters of the file name in upper case.
    JournalEntry entry =
        CutListEntry(path, "KITCHEN_", SurveyCutFile(path, {.hashBody = true}), outcome, detail);
    entry.controller = controller;
    return entry;
}

// The same, for a version of the file other than the one on disk.
JournalEntry EarlierVersion(const QString& path, JournalOutcome outcome) {
    // The file on disk is left alone; the entry is made to differ from it instead, in its hash and
    // in a modification time ten minutes earlier.
    JournalEntry entry = AsRead(path, outcome);
    entry.sha256 = QByteArray(64, '0');
    entry.sourceModified = entry.sourceModified.addSecs(-600);
    return entry;
}

// Names no source file: it can be tied to an earlier upload by controller and card name, so it has
// to come after that upload in a row.
JournalEntry Deleted() {
    JournalEntry entry;
    entry.controller = Controller;
    entry.cardName = "KITCHEN_";
    entry.outcome = JournalOutcome::CardFileDeleted;
    entry.detail = QStringLiteral("one");
    return entry;
}

} // namespace

class SourceFileStateTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before the first data function, which the rows rely on: AsRead surveys the
    // files while the rows are being built. The subfolder comes first because opening a file for
    // writing does not create its folder.
    void initTestCase() {
        QVERIFY(QDir(folder_.path()).mkdir(QStringLiteral("other")));
        WriteFile(Path(), Cuts);
        WriteFile(OtherFolders(), Cuts);
    }

    // Each row: the journal's entries in order, whether the listing names
    // KITCHEN_, what automatic upload has the file wait for (-1: nothing);
    // the state, the outcome of the entry it came from (-1: none) and
    // whether another cut list's delivery holds the card name.
    void stateOfTheFile_data() {
        QTest::addColumn<QList<JournalEntry>>("entries");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("held");
        const int none = -1;
        const auto proven = int(JournalOutcome::Proven);
        const auto refused = int(JournalOutcome::Refused);
        const QString path = Path();
        const QString other = OtherFolders();
        QTest::newRow("never sent") << QList<JournalEntry>{} << true << none
                                    << int(SourceFileState::NotOnCard) << none << false;
        QTest::newRow("on the card as it is")
            << QList<JournalEntry>{AsRead(path, JournalOutcome::Proven, "acknowledged")} << true
            << none << int(SourceFileState::OnCard) << proven << false;
        QTest::newRow("sent unacknowledged, the listing names it")
            << QList<JournalEntry>{AsRead(path, JournalOutcome::Sent)} << true << none
            << int(SourceFileState::OnCard) << int(JournalOutcome::Sent) << false;
        // The removal is the newest entry, yet the standing still comes from the delivery before
        // it, since the file on disk is that version again.
        QTest::newRow("on the card, and then removed from disk and put back")
            << QList<JournalEntry>{AsRead(path, JournalOutcome::Proven),
                                   AsRead(path, JournalOutcome::SourceRemoved)}
            << true << none << int(SourceFileState::OnCard) << proven << false;
        QTest::newRow("changed since it was sent")
            << QList<JournalEntry>{EarlierVersion(path, JournalOutcome::Proven)} << true << none
            << int(SourceFileState::ChangedSince) << proven << false;
        // The entry has the very version on disk and the card lists the name, but a failed upload
        // does not count as delivery of that version.
        QTest::newRow("its upload broke off")
            << QList<JournalEntry>{AsRead(path, JournalOutcome::Failed, "link-lost")} << true
            << none << int(SourceFileState::ChangedSince) << int(JournalOutcome::Failed) << false;
        QTest::newRow("delivered, but the card no longer lists it")
            << QList<JournalEntry>{AsRead(path, JournalOutcome::Proven)} << false << none
            << int(SourceFileState::NotOnCard) << proven << false;
        // The listing still names the file here, so it is the later deletion entry that decides.
        QTest::newRow("deleted from the card since")
            << QList<JournalEntry>{AsRead(path, JournalOutcome::Proven), Deleted()} << true << none
            << int(SourceFileState::NotOnCard) << proven << false;
        QTest::newRow("refused after an earlier version went")
            << QList<JournalEntry>{EarlierVersion(path, JournalOutcome::Proven),
                                   AsRead(path, JournalOutcome::Refused, "line-check")}
            << true << none << int(SourceFileState::Refused) << refused << false;
        QTest::newRow("refused on another controller only")
            << QList<JournalEntry>{AsRead(path, JournalOutcome::Refused, "no-space",
                                          {QStringLiteral("127.0.0.2"), 5000, "S2"})}
            << true << none << int(SourceFileState::NotOnCard) << none << false;
        // Both entries have the same card name. The state comes from this file's own refusal,
        // while the other file's delivery is reported separately as the holder.
        QTest::newRow("its card name held by another folder's file")
            << QList<JournalEntry>{AsRead(other, JournalOutcome::Proven),
                                   AsRead(path, JournalOutcome::Refused, "card-name-held")}
            << true << none << int(SourceFileState::Refused) << refused << true;
        QTest::newRow("another folder's file of its name on the card")
            << QList<JournalEntry>{AsRead(other, JournalOutcome::Proven)} << true << none
            << int(SourceFileState::NotOnCard) << none << true;
        // Waiting wins over the refusal, and the refusal is not handed back as the entry either;
        // in the next row the earlier delivery is.
        QTest::newRow("settling for automatic upload after a refusal")
            << QList<JournalEntry>{AsRead(path, JournalOutcome::Refused, "unreadable")} << true
            << int(WaitingFor::Settling) << int(SourceFileState::Waiting) << none << false;
        QTest::newRow("changed, waiting for the controller")
            << QList<JournalEntry>{EarlierVersion(path, JournalOutcome::Proven)} << true
            << int(WaitingFor::Controller) << int(SourceFileState::Waiting) << proven << false;
        // A wait is passed in, but the version on disk is already delivered, so the result must
        // carry no wait.
        QTest::newRow("on the card: nothing to wait for")
            << QList<JournalEntry>{AsRead(path, JournalOutcome::Proven)} << true
            << int(WaitingFor::Controller) << int(SourceFileState::OnCard) << proven << false;
    }
    void stateOfTheFile() {
        QFETCH(QList<JournalEntry>, entries);
        QFETCH(bool, listed);
        QFETCH(int, waiting);
        QFETCH(int, state);
        QFETCH(int, from);
        QFETCH(bool, held);
        // A new journal per row keeps the entries of one row out of the next.
        QTemporaryDir journalFolder;
        DeliveryJournal journal(journalFolder.path(), QStringLiteral("test"));
        for (const JournalEntry& entry : entries)
            journal.Record(entry);
        // Card names are eight characters long, so OTHER is padded with three spaces. It keeps the
        // listing from being empty when KITCHEN_ is left out, so those rows test a missing name
        // and not an empty card.
        QList<CardEntry> listing{{.name = "OTHER   ", .status = 200}};
        if (listed)
            listing.append({.name = "KITCHEN_", .status = 200});
        const SourceFileStanding standing =
            StateOf(Path(), journal, listing, Controller,
                    waiting < 0 ? std::nullopt : std::optional(WaitingFor(waiting)));
        QCOMPARE(int(standing.state), state);
        QCOMPARE(standing.entry ? int(standing.entry->outcome) : -1, from);
        QCOMPARE(standing.cardNameHeldBy.has_value(), held);
        // A failed QCOMPARE leaves the function, so the holder is read here just when there is
        // one.
        if (held)
            QVERIFY(SameSource(standing.cardNameHeldBy->source, OtherFolders()));
        // A wait is expected back when one was given and it decided the state: Controller with
        // OnCard expects none, Controller with Waiting expects one.
        QCOMPARE(standing.waitingFor.has_value(),
                 waiting >= 0 && state == int(SourceFileState::Waiting));
    }

  private:
    QString Path() const { return folder_.filePath(QStringLiteral("kitchen_cabinet_left.txt")); }
    QString OtherFolders() const {
        return folder_.filePath(QStringLiteral("other/kitchen_cabinet_left.txt"));
    }

    // Shared by all rows and not written to after initTestCase, so the versions surveyed for the
    // rows are still on disk when StateOf looks. The folder is deleted along with the test object.
    QTemporaryDir folder_;
};

QTEST_GUILESS_MAIN(SourceFileStateTest)
#include "test_source_file_state.moc"
