// An upload's private copy of a file too big for memory: read back by offset
// exactly as written, and gone with its program however the program ends,
// also when it is killed in the middle of an upload.
#include "common/private_spill_file.h"
#include "transfer/upload_body.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

const QString SpillArgument = QStringLiteral("--spill-and-wait");

// The files in the folder, hidden ones too. (A killed test program leaves
// the empty folder of its own delivery journal there as well.)
QStringList Files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// In the started run: keeps a body past what memory holds, as an upload's
// snapshot does, says "spilled" and waits until its input ends or it is killed.
int SpillIfAsked(int argc, char* argv[]) {
    if (argc != 2 || QString::fromLocal8Bit(argv[1]) != SpillArgument)
        return -1;
    BodyBytes body;
    const QByteArray line = "1 " + QByteArray(8000, 'x') + "\r\n";
    const QByteArray block = line.repeated(8);
    while (body.InMemory())
        body.Append(block);
    std::puts("spilled");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

QByteArray ReadBack(const PrivateSpillFile& file, int64_t offset, int64_t max) {
    QByteArray bytes(qsizetype(max), '\0');
    bytes.truncate(qsizetype(file.ReadAt(offset, bytes.data(), max)));
    return bytes;
}

} // namespace

class TestPrivateSpillFile : public QObject {
    Q_OBJECT

  private slots:
    // Whatever was appended, in whatever pieces, reads back from any offset;
    // a read past its end is short, and reading moves nothing of what
    // follows.
    void readsBackWhatWasWritten_data() {
        QTest::addColumn<QList<QByteArray>>("appended");
        QTest::addColumn<int64_t>("offset");
        QTest::addColumn<int64_t>("max");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("nothing written")
            << QList<QByteArray>{} << int64_t(0) << int64_t(10) << QByteArray();
        QTest::newRow("across two appends") << QList<QByteArray>{"1 a\r\n", "2 b\r\n"} << int64_t(3)
                                            << int64_t(5) << QByteArray("\r\n2 b");
        QTest::newRow("past the end, short") << QList<QByteArray>{"1 a\r\n", "2 b\r\n"}
                                             << int64_t(8) << int64_t(10) << QByteArray("\r\n");
        QTest::newRow("from beyond the end")
            << QList<QByteArray>{"1 a\r\n"} << int64_t(50) << int64_t(10) << QByteArray();
        const QByteArray big = QByteArray("9 z\r\n").repeated(500000); // 2.5 MB
        QTest::newRow("a big piece whole")
            << QList<QByteArray>{"1 a\r\n", big} << int64_t(5) << int64_t(big.size()) << big;
    }
    void readsBackWhatWasWritten() {
        QFETCH(QList<QByteArray>, appended);
        QFETCH(int64_t, offset);
        QFETCH(int64_t, max);
        QFETCH(QByteArray, expected);
        PrivateSpillFile file;
        int64_t size = 0;
        for (const QByteArray& bytes : appended) {
            file.Append(bytes);
            size += bytes.size();
            QCOMPARE(ReadBack(file, 0, 1), appended.first().left(1)); // between appends
        }
        QCOMPARE(file.Size(), size);
        QCOMPARE(ReadBack(file, offset, max), expected);
        QCOMPARE(ReadBack(file, 0, size), appended.join());
    }

    // A program killed with its private copy open leaves nothing behind in
    // the temporary folder.
    void killedProgramLeavesNoCopy() {
        QTemporaryDir temporary;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"TMPDIR", "TMP", "TEMP"})
            environment.insert(name, QDir::toNativeSeparators(temporary.path()));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QCoreApplication::applicationFilePath(), {SpillArgument});
        QVERIFY(program.waitForReadyRead(20000));
        QCOMPARE(program.readLine().trimmed(), "spilled");

        program.kill();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(Files(temporary.path()), QStringList());
    }
};

int main(int argc, char* argv[]) {
    if (const int spilled = SpillIfAsked(argc, argv); spilled >= 0)
        return spilled;
    QCoreApplication application(argc, argv);
    TestPrivateSpillFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_private_spill_file.moc"
