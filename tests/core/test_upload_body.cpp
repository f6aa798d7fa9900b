// What an upload announces: the body size of a cut-list or label file must be
// exactly the bytes sent after the header (every line as the line reader gives
// it, plus CR LF), whatever line ends the file has, and the first line the
// line check rejects is found in the same pass.
#include "common/errors.h"
#include "common/text_line_reader.h"
#include "support/odd_entries.h"
#include "support/resident_memory.h"
#include "transfer/cut_line_check.h"
#include "transfer/upload_body.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {

QString WriteFile(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.filePath(QStringLiteral("cut.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The body's pieces as the link takes them.
QList<QByteArray> PiecesOf(const BodyBytes& body) {
    const auto pieces = body.Pieces();
    QList<QByteArray> all;
    for (QByteArray piece = pieces->Next(); !piece.isEmpty(); piece = pieces->Next())
        all.append(piece);
    return all;
}

// A line one byte shorter than the reader's 64 KiB chunk: its CR is the
// chunk's last byte and its LF the next chunk's first.
QByteArray LineAcrossChunk() {
    return "1 " + QByteArray(64 * 1024 - 3, 'x');
}

// The most memory this process has held at once, in KiB.
long PeakMemoryKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TestUploadBody : public QObject {
    Q_OBJECT

  private slots:
    void bodySizeIsWhatFollowsTheHeader_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("body"); // the bytes sent after the header

        const QByteArray twoLines = "1 a\r\n22 b\r\n";
        QTest::newRow("CR LF") << twoLines << twoLines;
        QTest::newRow("LF only") << QByteArray("1 a\n22 b\n") << twoLines;
        QTest::newRow("last line without end") << QByteArray("1 a\r\n22 b") << twoLines;
        QTest::newRow("stray CR") << QByteArray("1 a\r\r\n2\r2 b\r\n") << twoLines;
        QTest::newRow("0x1A ends the text") << QByteArray("1 a\r\n22 b\r\n\x1A"
                                                          "3 c\r\n")
                                            << twoLines;
        QTest::newRow("0x1A inside a line") << QByteArray("1 a\r\n22 b\x1A tail\r\n") << twoLines;
        QTest::newRow("blank lines") << QByteArray("\n\r\n") << QByteArray("\r\n\r\n");
        QTest::newRow("lone CR") << QByteArray("\r") << QByteArray("\r\n");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("0x1A first") << QByteArray("\x1A"
                                                  "1 a\r\n")
                                    << QByteArray();
        QTest::newRow("CR LF across the read chunk") << LineAcrossChunk() + "\r\n2 b\n"
                                                     << LineAcrossChunk() + "\r\n2 b\r\n";
        QTest::newRow("0x1A in a later chunk") << LineAcrossChunk() + "\r\n2 b\x1A"
                                                                      "3 c\n"
                                               << LineAcrossChunk() + "\r\n2 b\r\n";
    }
    void bodySizeIsWhatFollowsTheHeader() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, body);
        QTemporaryDir dir;
        const QString path = WriteFile(dir, content);

        QCOMPARE(SurveyCutFile(path).BodySize, int64_t(body.size()));
        // The snapshot an upload sends from holds exactly those bytes, the
        // label's (no line check) too.
        for (const bool checkLines : {true, false}) {
            const CutFileSurvey sent =
                SurveyCutFile(path, {.keepBody = true, .checkLines = checkLines});
            QCOMPARE(sent.BodySize, int64_t(body.size()));
            QCOMPARE(PiecesOf(*sent.Body).join(), body);
        }
    }

    // The pass needs the first failing line; a check of the file wants every
    // one, with the number it has in the file.
    void rejectedLinesFound_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<int64_t>>("numbers");
        QTest::addColumn<QByteArray>("first");

        QTest::newRow("all fine") << QByteArray("1 a\r\n-2,5 b\r\n\r\nno-size\r\n")
                                  << QList<int64_t>{} << QByteArray();
        QTest::newRow("second and third") << QByteArray("1 a\r\n1.2.3 b\r\n1x c\r\n")
                                          << QList<int64_t>{2, 3} << QByteArray("1.2.3 b");
        QTest::newRow("CR left out before the check")
            << QByteArray("1 a\n1\r.2\r.3 b\n") << QList<int64_t>{2} << QByteArray("1.2.3 b");
        QTest::newRow("last line without end")
            << QByteArray("1 a\n\n9q z") << QList<int64_t>{3} << QByteArray("9q z");
        QTest::newRow("after 0x1A not checked") << QByteArray("1 a\r\n\x1A"
                                                              "1x b\r\n")
                                                << QList<int64_t>{} << QByteArray();
    }
    void rejectedLinesFound() {
        QFETCH(QByteArray, content);
        QFETCH(QList<int64_t>, numbers);
        QFETCH(QByteArray, first);
        QTemporaryDir dir;
        const QString path = WriteFile(dir, content);

        QList<int64_t> found;
        for (const FailingLine& failing :
             SurveyCutFile(path, {.failingLinesWanted = 100}).FailingLines)
            found.append(failing.number);
        QCOMPARE(found, numbers);
        const QList<FailingLine> firstOnly = SurveyCutFile(path).FailingLines;
        QCOMPARE(firstOnly.size(), numbers.isEmpty() ? 0 : 1);
        if (!firstOnly.isEmpty())
            QCOMPARE(firstOnly.first().line, first);
    }

    // The operator learns which file and why: the full path and the system's reason.
    void unreadableFileNamesPathAndReason_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<OddEntry>("entry");
        QTest::newRow("missing") << false << OddEntry::DanglingLink;
        QTest::newRow("read fails") << true << OddEntry::ReadFails;
        for (const auto& [name, entry] : UnopenableEntries)
            QTest::newRow(name) << true << entry;
    }
    void unreadableFileNamesPathAndReason() {
        QFETCH(bool, exists);
        QFETCH(OddEntry, entry);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.txt"));
        QVERIFY(!exists || MakeOddEntry(path, entry));
        const QString reason = OddEntryReason(entry);

        for (const auto& read :
             {+[](const QString& p) { SurveyCutFile(p); },
              +[](const QString& p) { SurveyCutFile(p, {.keepBody = true, .checkLines = false}); },
              +[](const QString& p) { ReadTextLines(p); }}) {
            try {
                read(path);
                QFAIL("no error");
            } catch (const CommandError& error) {
                QVERIFY2(error.text().contains(path) && error.text().contains(reason),
                         qPrintable(error.text()));
            }
        }
    }

    // A line longer than any cut line fails the line check with a message
    // of its own; its size field is still checked. Nothing past the bound is
    // held, and the body is still exact.
    void overlongLineFailsTheCheck_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("messages");
        const qsizetype max = MaxCutLineLength;
        QTest::newRow("at the bound") << "1 " + QByteArray(max - 2, 'x') << false << 0;
        QTest::newRow("at the bound, CR LF across the piece")
            << "1 " + QByteArray(max - 2, 'x') + "\r" << false << 0;
        QTest::newRow("one past") << "1 " + QByteArray(max - 1, 'x') << true << 1;
        QTest::newRow("one past, bad size too") << "1x " + QByteArray(max, 'x') << true << 2;
        QTest::newRow("no separator at all") << QByteArray(3 * max, '\0') << true << 1;
    }
    void overlongLineFailsTheCheck() {
        QFETCH(QByteArray, line);
        QFETCH(bool, fails);
        QFETCH(int, messages);
        QTemporaryDir dir;
        const QString path = WriteFile(dir, "1 a\n" + line + "\n2 b\n");

        const CutFileSurvey survey = SurveyCutFile(path, {.keepBody = true});
        QCOMPARE(survey.FailingLineCount, fails ? 1 : 0);
        if (fails) {
            const FailingLine& failing = survey.FailingLines.first();
            QCOMPARE(failing.number, 2);
            QVERIFY(failing.line.size() <= MaxCutLineLength);
            const QList<LineFault> faults = FailingLineFaults(failing);
            QCOMPARE(faults.size(), messages);
            QCOMPARE(faults.last().lineNumber, 2);
            QCOMPARE(faults.last().kind, LineFaultKind::TooLong);
        }
        QCOMPARE(PiecesOf(*survey.Body).join(),
                 "1 a\r\n" + QByteArray(line).replace('\r', "") + "\r\n2 b\r\n");
    }

    // A check of a file of any size keeps little of it: a 1 GB file of one
    // line (sparse, so that it takes no disk) is read in bounded memory and
    // fails the check once.
    void hugeFileReadInBoundedMemory() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(1) << 30));
        file.close();

        const long before = PeakMemoryKiB();
        const CutFileSurvey survey = SurveyCutFile(path, {.failingLinesWanted = 1000});
        QCOMPARE(survey.BodySize, (int64_t(1) << 30) + 2);
        QCOMPARE(survey.FailingLineCount, 1);
        const long grownMiB = (PeakMemoryKiB() - before) / 1024;
        // AddressSanitizer keeps freed memory aside for a while, which the
        // process's peak counts: the bound holds for the program as shipped.
        if (!UnderAddressSanitizer)
            QVERIFY2(grownMiB < 64, qPrintable(QStringLiteral("grew %1 MiB").arg(grownMiB)));
    }

    // A body past what is kept in memory goes to a private temporary copy,
    // which is read back whole, a piece of whole lines at a time, and goes
    // away with the snapshot.
    void bigBodyKeptInATemporaryCopy() {
        QTemporaryDir dir;
        const QByteArray line = "1 " + QByteArray(8000, 'x') + "\r\n";
        const QByteArray body = line.repeated(BodyBytes::BodyInMemoryLimit / line.size() + 10);
        const QString path = WriteFile(dir, body);

        CutFileSurvey survey = SurveyCutFile(path, {.keepBody = true});
        QVERIFY(!survey.Body->InMemory());
        const QList<QByteArray> pieces = PiecesOf(*survey.Body);
        QCOMPARE(pieces.join(), body);
        QVERIFY(pieces.size() > 1);
        for (const QByteArray& piece : pieces)
            QVERIFY(piece.endsWith("\r\n"));
        QCOMPARE(survey.BodySize, int64_t(body.size()));
    }
};

QTEST_APPLESS_MAIN(TestUploadBody)
#include "test_upload_body.moc"
