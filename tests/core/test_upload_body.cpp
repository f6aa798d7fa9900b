// What an upload announces: the body size of a cut-list or label file must be
// exactly the bytes sent after the header (every line as the line reader gives
// it, plus CR LF), whatever line ends the file has, and the first line the
// line check rejects is found in the same pass.
#include "common/errors.h"
#include "transfer/upload_body.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

QString WriteFile(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.filePath(QStringLiteral("cut.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A line one byte shorter than the reader's 64 KiB chunk: its CR is the
// chunk's last byte and its LF the next chunk's first.
QByteArray LineAcrossChunk() {
    return "1 " + QByteArray(64 * 1024 - 3, 'x');
}

// Cut-list names the line reader cannot read to the end. Tests run as root,
// so a file without read permission would still be read: a link to a file
// whose first read fails stands in for it.
enum class Entry { Missing, Folder, ReadFails };

void MakeEntry(const QString& path, Entry entry) {
    if (entry == Entry::Folder && !QDir().mkdir(path))
        qFatal("cannot create %s", qPrintable(path));
    if (entry == Entry::ReadFails && !QFile::link(QStringLiteral("/proc/self/mem"), path))
        qFatal("cannot link %s", qPrintable(path));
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
        QCOMPARE(UploadBodySize(path), int64_t(body.size()));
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
        for (const FailingLine& failing : SurveyCutFile(path, 100).FailingLines)
            found.append(failing.number);
        QCOMPARE(found, numbers);
        const QList<FailingLine> firstOnly = SurveyCutFile(path).FailingLines;
        QCOMPARE(firstOnly.size(), numbers.isEmpty() ? 0 : 1);
        if (!firstOnly.isEmpty())
            QCOMPARE(firstOnly.first().line, first);
    }

    // The operator learns which file and why: the full path and the system's reason.
    void unreadableFileNamesPathAndReason_data() {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << Entry::Missing << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("a folder") << Entry::Folder << QString::fromLocal8Bit(std::strerror(EISDIR));
        QTest::newRow("read fails")
            << Entry::ReadFails << QString::fromLocal8Bit(std::strerror(EIO));
    }
    void unreadableFileNamesPathAndReason() {
        QFETCH(Entry, entry);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.txt"));
        MakeEntry(path, entry);

        for (const auto& read : {+[](const QString& p) { SurveyCutFile(p); },
                                 +[](const QString& p) { UploadBodySize(p); }}) {
            try {
                read(path);
                QFAIL("no error");
            } catch (const CommandError& error) {
                QVERIFY2(error.text().contains(path) && error.text().contains(reason),
                         qPrintable(error.text()));
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestUploadBody)
#include "test_upload_body.moc"
