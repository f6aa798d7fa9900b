// Across passes no cut list replaces another on the card, by what the
// delivery journal says stands there; and every outcome of a pass is in the
// journal, as it happened. On the scripted link, with a journal of its own.
#include "support/stored_journal.h"
#include "support/card_session_rig.h"
#include "transfer/card_session.h"
#include "transfer/delivery_journal.h"
#include "transfer/journal_entries.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

#ifdef _WIN32
#include <windows.h>
#else
#include "support/immutable_file.h"
#endif

namespace {

const QString Left = QStringLiteral("kitchen_cabinet_left.txt");
const QString Right = QStringLiteral("kitchen_cabinet_right.txt");
const QByteArray LeftCuts = "600 400 2\r\n";
const QByteArray RightCuts = "720 300 4\r\n";

// How many headers went out under the card name.
qsizetype HeadersFor(const Bytes& wire, const Bytes& cardName) {
    return wire.count("{<" + cardName);
}

QByteArray Sha256Hex(const QByteArray& body) {
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

// A card session on the scripted link that records in a journal of its own.
struct JournalRig {
    explicit JournalRig(UnknownCardFile unknown, int firmware = 80,
                        const QString& journalAt = QString())
        : rig(firmware),
          journal(journalAt.isEmpty() ? journalFolder.path() : journalAt, QStringLiteral("test")),
          session(rig.link, rig.window, {.journal = &journal, .unknownCardFiles = unknown}) {
        session.SetAddress(QStringLiteral("127.0.0.1"), 5000);
    }

    // One pass over the named files of the source folder; the listing that
    // ends it arrives, as the controller sends it.
    QList<FileOutcome> Pass(const QStringList& names, const UploadAllOptions& options = {}) {
        QStringList paths;
        for (const QString& name : names)
            paths.append(JoinSourcePath(rig.folder, name));
        const QList<FileOutcome> results = session.UploadFiles(paths, options);
        rig.link.WaitForListing();
        return results;
    }

    QList<JournalEntry> Lines() const {
        return StoredEntries(journalFolder.path());
    }

    QTemporaryDir journalFolder;
    CardSessionRig rig;
    DeliveryJournal journal;
    CardSession session;
};

// A source file the system will not remove while this lives: immutable on
// Linux, read-only on Windows.
class KeptOnDisk {
  public:
    explicit KeptOnDisk(const QString& path)
#ifdef _WIN32
        : name_(QDir::toNativeSeparators(path).toStdWString()),
          kept_(SetFileAttributesW(name_.c_str(), FILE_ATTRIBUTE_READONLY))
#else
        : immutable_(path)
#endif
    {
    }
#ifdef _WIN32
    ~KeptOnDisk() {
        SetFileAttributesW(name_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    bool Kept() const {
        return kept_;
    }
#else
    bool Kept() const {
        return immutable_.Set();
    }
#endif

  private:
#ifdef _WIN32
    std::wstring name_;
    bool kept_;
#else
    ImmutableWhileHeld immutable_;
#endif
};

QStringList Outcomes(const QList<JournalEntry>& lines) {
    QStringList outcomes;
    for (const JournalEntry& line : lines)
        outcomes.append(OutcomeName(line.outcome) + ' ' + line.cardName + ' ' + line.detail);
    return outcomes;
}

} // namespace

class TestCardNameRule : public QObject {
    Q_OBJECT

  private slots:
    // The office's case: two cut lists with one card name, in two passes
    // with "delete after". The second is refused and stays on disk, the
    // first stays on the card, and the journal says so, line by line. The
    // window and katrel-cli alike: the journal knows the card file.
    void secondCutListKeepsTheFirst_data() {
        QTest::addColumn<UnknownCardFile>("unknown");
        QTest::newRow("the window") << UnknownCardFile::Replace;
        QTest::newRow("katrel-cli") << UnknownCardFile::Keep;
    }
    void secondCutListKeepsTheFirst() {
        QFETCH(UnknownCardFile, unknown);
        JournalRig r(unknown);
        r.rig.Write(Left, LeftCuts);
        r.Pass({Left}, {.deleteAfterUpload = true});
        QVERIFY(!r.rig.Exists(Left));
        const QString right = r.rig.Write(Right, RightCuts);

        const QList<FileOutcome> results = r.Pass({Right}, {.deleteAfterUpload = true});

        QCOMPARE(results.first().check.refusal, RefusalKind::CardNameHeld);
        QVERIFY(results.first().check.cardNameHeldBy);
        QVERIFY(results.first().check.cardNameHeldBy->source.endsWith(Left));
        QCOMPARE(results.first().CardName(), Bytes("KITCHEN_"));
        QVERIFY(r.rig.Exists(Right));
        QCOMPARE(HeadersFor(r.rig.link.Wire(), "KITCHEN_"), 1);
        QCOMPARE(r.rig.link.card, QList<Bytes>{"KITCHEN_"});
        QCOMPARE(r.rig.window.notices.size(), 1);
        const QList<FileRefused> told = r.rig.window.Told<FileRefused>();
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().check.refusal, RefusalKind::CardNameHeld);
        QCOMPARE(told.first().check.file.shown, right);
        QVERIFY(told.first().check.cardNameHeldBy->source.endsWith(Left));

        const QList<JournalEntry> lines = r.Lines();
        QCOMPARE(Outcomes(lines),
                 (QStringList{"proven KITCHEN_ acknowledged", "source-removed KITCHEN_ ",
                              "refused KITCHEN_ card-name-held"}));
        QCOMPARE(lines[0].sha256, Sha256Hex(LeftCuts));
        QCOMPARE(lines[0].bytes, LeftCuts.size());
        QCOMPARE(lines[2].sha256, Sha256Hex(RightCuts));
        QVERIFY(lines[0].source.endsWith(Left) && lines[2].source.endsWith(Right));
        QCOMPARE(lines[0].controller.host, "127.0.0.1");
        QCOMPARE(lines[0].program, "test");
        QVERIFY(lines[0].sourceModified.isValid());
    }

    // Who may replace a card file the card holds, and who may not.
    void whoMayReplaceTheCardFile_data() {
        QTest::addColumn<UnknownCardFile>("unknown");
        QTest::addColumn<QString>("first"); // sent in an earlier pass; empty: the card holds
                                            // KITCHEN_ from nowhere the journal knows
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("deleteBefore");
        QTest::addColumn<bool>("sent");

        const auto keep = UnknownCardFile::Keep;
        const auto window = UnknownCardFile::Replace;
        QTest::newRow("a revised version of the same file")
            << keep << Left << Left << false << false << true;
        QTest::newRow("another file, replace asked")
            << keep << Left << Right << true << false << true;
        QTest::newRow("another file, delete before")
            << keep << Left << Right << false << true << true;
        QTest::newRow("unknown card file, katrel-cli")
            << keep << "" << Right << false << false << false;
        QTest::newRow("unknown card file, replace asked")
            << keep << "" << Right << true << false << true;
        QTest::newRow("unknown card file, the window")
            << window << "" << Right << false << false << true;
    }
    void whoMayReplaceTheCardFile() {
        QFETCH(UnknownCardFile, unknown);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, replace);
        QFETCH(bool, deleteBefore);
        QFETCH(bool, sent);
        JournalRig r(unknown);
        if (first.isEmpty()) {
            r.rig.link.card.append("KITCHEN_");
            r.rig.link.WaitForListing();
        } else {
            r.rig.Write(first, LeftCuts);
            r.Pass({first}, {.deleteAfterUpload = true});
        }
        r.rig.Write(second, RightCuts);

        const QList<FileOutcome> results = r.Pass({second}, {.deleteBeforeUpload = deleteBefore,
                                                             .deleteAfterUpload = true,
                                                             .replaceCardFiles = replace});

        QCOMPARE(results.first().Sent(), sent);
        QCOMPARE(r.rig.Exists(second), !sent);
        QCOMPARE(HeadersFor(r.rig.link.Wire(), "KITCHEN_"), (first.isEmpty() ? 0 : 1) + int(sent));
        if (!sent) {
            QCOMPARE(results.first().check.refusal, RefusalKind::CardNameHeld);
            QVERIFY(!results.first().check.cardNameHeldBy); // the journal has no record of it
            const QList<FileRefused> told = r.rig.window.Told<FileRefused>();
            QCOMPARE(told.size(), 1);
            QCOMPARE(told.first().check.refusal, RefusalKind::CardNameHeld);
            QVERIFY(!told.first().check.cardNameHeldBy);
            QCOMPARE(told.first().check.file.shown, JoinSourcePath(r.rig.folder, second));
        }
        if (deleteBefore)
            QVERIFY(Outcomes(r.Lines()).contains("card-file-deleted KITCHEN_ before"));
    }

    // Order 1001's "раскрой.txt" on the card, and later order 1002's of the
    // same name from another folder: another cut list, which does not
    // replace the first, in the window as in katrel-cli; the refusal names
    // both files. The first's own next version still goes.
    void sameNameFromAnotherFolderIsAnotherCutList_data() {
        QTest::addColumn<UnknownCardFile>("unknown");
        QTest::newRow("the window") << UnknownCardFile::Replace;
        QTest::newRow("katrel-cli") << UnknownCardFile::Keep;
    }
    void sameNameFromAnotherFolderIsAnotherCutList() {
        QFETCH(UnknownCardFile, unknown);
        JournalRig r(unknown);
        QTemporaryDir order1001;
        QTemporaryDir order1002;
        const QString first = WriteSourceFile(order1001, QStringLiteral("раскрой.txt"), LeftCuts);
        const QString second = WriteSourceFile(order1002, QStringLiteral("раскрой.txt"), RightCuts);
        QVERIFY(r.session.UploadFiles({first}, {}).first().OnCard());
        r.rig.link.WaitForListing();

        const FileOutcome other = r.session.UploadFiles({second}, {}).first();
        r.rig.link.WaitForListing();

        QCOMPARE(other.check.refusal, RefusalKind::CardNameHeld);
        QVERIFY(other.check.cardNameHeldBy);
        QVERIFY(SameSource(other.check.cardNameHeldBy->source, first));
        QCOMPARE(HeadersFor(r.rig.link.Wire(), "RASKROY"), 1);
        const QList<FileRefused> told = r.rig.window.Told<FileRefused>();
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().check.file.shown, second);
        QVERIFY(SameSource(told.first().check.cardNameHeldBy->source, first));
        WriteSourceFile(order1001, QStringLiteral("раскрой.txt"), LeftCuts + LeftCuts);
        QVERIFY(r.session.UploadFiles({first}, {}).first().OnCard());
        QCOMPARE(HeadersFor(r.rig.link.Wire(), "RASKROY"), 2);
    }

    // "Delete before" whose deletes did not go out (a listing of the
    // controller's own was arriving): the card was not emptied, the listing
    // read afresh still shows the other cut list's file, and the rule keeps
    // it.
    void deletesThatDidNotGoKeepTheRule() {
        JournalRig r(UnknownCardFile::Replace);
        r.rig.Write(Left, LeftCuts);
        r.Pass({Left}, {.deleteAfterUpload = true});
        r.rig.Write(Right, RightCuts);
        r.rig.link.ready = false;

        const QList<FileOutcome> results =
            r.Pass({Right}, {.deleteBeforeUpload = true, .deleteAfterUpload = true});

        QVERIFY(!r.rig.link.Wire().contains("{/KITCHEN_"));
        QCOMPARE(results.first().check.refusal, RefusalKind::CardNameHeld);
        QCOMPARE(HeadersFor(r.rig.link.Wire(), "KITCHEN_"), 1);
        QVERIFY(r.rig.Exists(Right));
        QVERIFY(!Outcomes(r.Lines()).contains("card-file-deleted KITCHEN_ before"));
    }

    // An upload that broke off left part of its file on the card: the next
    // attempt of the same cut list replaces it, another cut list does not.
    void uploadThatBrokeOffIsTriedAgain() {
        JournalRig r(UnknownCardFile::Keep);
        r.rig.Write(Left, "600 400 2\r\n700 300 1\r\n");
        r.rig.link.dropAfterSend = 1; // the header and one line went out
        QVERIFY_THROWS_EXCEPTION(LinkFailure, r.Pass({Left}));
        r.rig.link.dropAfterSend = -1;
        r.rig.link.Reconnect();
        r.rig.link.WaitForListing(); // the new connection's listing
        QVERIFY(r.rig.link.card.contains("KITCHEN_"));
        QVERIFY(Outcomes(r.Lines()).contains("failed KITCHEN_ link-lost"));

        r.rig.Write(Right, RightCuts);
        const QList<FileOutcome> other = r.Pass({Right});
        QCOMPARE(other.first().check.refusal, RefusalKind::CardNameHeld);
        QVERIFY(other.first().check.cardNameHeldBy);
        QVERIFY(r.Pass({Left}).first().Sent());
        QCOMPARE(HeadersFor(r.rig.link.Wire(), "KITCHEN_"), 2);
    }

    // The watch's memory: the card holds the very version the journal proved
    // delivered, until the file or the card file changes.
    void holdsTheVersionItProved() {
        JournalRig r(UnknownCardFile::Keep);
        const QString left = r.rig.Write(Left, LeftCuts);
        QVERIFY(!r.session.HoldsVersionOf(left)); // not delivered yet
        r.Pass({Left});
        QVERIFY(r.session.HoldsVersionOf(left));

        // Another program's journal over the same folder knows it too.
        DeliveryJournal restarted(r.journalFolder.path(), QStringLiteral("test"));
        CardSession again(r.rig.link, r.rig.window, {.journal = &restarted});
        again.SetAddress(QStringLiteral("127.0.0.1"), 5000);
        QVERIFY(again.HoldsVersionOf(left));

        r.rig.Write(Left, RightCuts); // a revised version
        QVERIFY(!r.session.HoldsVersionOf(left));
        r.Pass({Left});
        QVERIFY(r.session.HoldsVersionOf(left));
        r.rig.link.card.clear(); // deleted on the controller's own panel
        r.rig.link.WaitForListing();
        QVERIFY(!r.session.HoldsVersionOf(left));
    }

    // "Delete after" of a file the system will not remove: the pass tells
    // it and records it kept; the next such pass finds that very version on
    // the card by the journal and does not send it again. A plain upload, or
    // a changed file, goes.
    void keptSourceIsNotSentAgain() {
        JournalRig r(UnknownCardFile::Keep);
        const QString left = r.rig.Write(Left, LeftCuts);
        const KeptOnDisk kept(left);
        if (!kept.Kept())
            QSKIP("the file system or this user cannot keep a file from removal");
        const UploadAllOptions deleteAfter{.deleteAfterUpload = true};

        for (int pass = 1; pass <= 2; ++pass) {
            const FileOutcome outcome = r.Pass({Left}, deleteAfter).first();
            QVERIFY(outcome.OnCard());
            QCOMPARE(outcome.source, SourceFate::NotRemoved);
            const QList<FileNotRemoved> told = r.rig.window.Told<FileNotRemoved>();
            QCOMPARE(told.size(), pass);
            QCOMPARE(told.last().shown, left);
            QVERIFY(!told.last().reason.isEmpty());
            QCOMPARE(HeadersFor(r.rig.link.Wire(), "KITCHEN_"), 1);
        }
        QVERIFY(QFile::exists(left));
        const QList<JournalEntry> lines = r.Lines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].outcome, JournalOutcome::Proven);
        QCOMPARE(lines[1].outcome, JournalOutcome::SourceKept);
        QCOMPARE(lines[1].detail, r.rig.window.Told<FileNotRemoved>().first().reason);
        QCOMPARE(lines[1].sha256, Sha256Hex(LeftCuts));

        QVERIFY(r.Pass({Left}).first().OnCard());
        QCOMPARE(HeadersFor(r.rig.link.Wire(), "KITCHEN_"), 2);
    }

    // Below the acknowledging firmware a file is only sent until the listing
    // proves it; a file the link breaks off is failed, with the fault's code.
    void outcomesAsTheyHappened() {
        {
            JournalRig r(UnknownCardFile::Keep, 79);
            r.rig.Write(Left, LeftCuts);
            r.Pass({Left}, {.deleteAfterUpload = true});
            QCOMPARE(Outcomes(r.Lines()), (QStringList{"sent KITCHEN_ ", "proven KITCHEN_ listing",
                                                       "source-removed KITCHEN_ "}));
        }
        {
            JournalRig r(UnknownCardFile::Keep);
            r.rig.Write(Left, LeftCuts);
            r.rig.link.failSendAt = 1; // the first line, after the header
            QCOMPARE(r.rig.Run([&] { r.Pass({Left}); }),
                     LinkFaultResult(LinkFaultKind::SendIncomplete));
            QCOMPARE(Outcomes(r.Lines()), QStringList{"failed KITCHEN_ send-incomplete"});
        }
        {
            JournalRig r(UnknownCardFile::Keep);
            r.rig.link.card = {"KITCHEN_", "OTHER"};
            r.rig.link.WaitForListing();
            r.session.DeleteAllFiles();
            QCOMPARE(Outcomes(r.Lines()), (QStringList{"card-file-deleted KITCHEN_ all",
                                                       "card-file-deleted OTHER all"}));
        }
    }

    // A journal that cannot be written is told once; the transfers go on,
    // and the rule still holds by what this program did.
    void unwritableJournalToldOnce() {
        QTemporaryDir scratch;
        const QString notAFolder = scratch.filePath(QStringLiteral("journal"));
        QFile(notAFolder).open(QIODevice::WriteOnly);
        JournalRig r(UnknownCardFile::Keep, 80, notAFolder);
        r.rig.Write(Left, LeftCuts);
        r.rig.Write(QStringLiteral("other.txt"), RightCuts);
        r.Pass({Left, QStringLiteral("other.txt")}, {.deleteAfterUpload = true});
        r.rig.Write(Right, RightCuts);
        const QList<FileOutcome> results = r.Pass({Right}, {.deleteAfterUpload = true});

        QCOMPARE(r.rig.window.notices.size(), 2);
        const QList<JournalTrouble> told = r.rig.window.Told<JournalTrouble>();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().fault.path.startsWith(QDir::toNativeSeparators(notAFolder)),
                 qPrintable(told.first().fault.path));
        QCOMPARE(r.rig.window.Told<FileRefused>().size(), 1);
        QVERIFY(!r.rig.Exists(Left) && !r.rig.Exists(QStringLiteral("other.txt")));
        QCOMPARE(results.first().check.refusal, RefusalKind::CardNameHeld);
    }
};

QTEST_GUILESS_MAIN(TestCardNameRule)
#include "test_card_name_rule.moc"
