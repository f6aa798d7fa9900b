// The controller emulator as the program meets it: replies byte for byte, the card listing, and
// uploads, deletes and labels landing in the card folder.

#include "emulator/raw_client.h"
#include "support/emulator_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The file is closed, and so written out, when the QFile goes out of scope on return, so an
// emulator started afterwards finds the full contents. The function returns void because QVERIFY
// leaves it with a bare return on failure.
void writeCardFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    QFile file(folder + '/' + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives "<missing>" when the file cannot be opened, so that a comparison with an empty body tells
// an absent file from an empty one.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Sorted by name, so that the result can be compared with a fixed list. Subfolders and hidden
// files are left out.
QStringList cardFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A name as the listing carries it: 8 bytes, cut or padded with spaces.
QByteArray listed(const QByteArray& name) {
    // "LONGNAME123" becomes "LONGNAME", "CUT01" gains three spaces and an empty name becomes
    // eight. The length counts bytes, so the name must already be in a one-byte encoding.
    return name.left(8).leftJustified(8, ' ');
}

// "Раскрой" in Windows-1251, the controller's encoding.
const QByteArray kRaskroyCp1251("\xD0\xE0\xF1\xEA\xF0\xEE\xE9");

} // namespace

// Qt Test runs the slots one by one, each once per row of its _data slot if it has one. Each test
// starts an emulator of its own and talks to it through RawClient, so none builds on what another
// left behind. A card folder is declared before its emulator and therefore removed after the
// emulator object is destroyed. That no reply came is often shown by asking {GN} next: an unwanted
// reply sent earlier would be read in place of N1234_.
class TestEmulator : public QObject {
    Q_OBJECT

  private slots:
    void handshake_data();
    void handshake();
    void listing_data();
    void listing();
    void upload_data();
    void upload();
    void removal_data();
    void removal();
    void label_data();
    void label();
    void freeSpaceFollowsCapacity();
    void strayInputIsIgnored_data();
    void strayInputIsIgnored();
    void newConnectionReplacesOld();
    void unfinishedUploadIsDropped();
};

// handshake() pairs these replies with its command list by index, so a new query needs an entry
// there and in both rows here.
void TestEmulator::handshake_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QByteArray>>("replies");

    // Started without options, this row pins the default values. Other tests lean on them, above
    // all on serial 1234 as the answer to {GN}.
    QTest::newRow("defaults") << QStringList{}
                              << QList<QByteArray>{"N1234_\r\n", "M0.5_\r\n", "B6000_\r\n",
                                                   "D1_\r\n",    "V80_\r\n",  "R1_\r\n",
                                                   "\x01",       "Q-1_\r\n"};
    QTest::newRow("chosen values")
        << QStringList{"--serial", "77ab",       "--min", "12.5",   "--max", "3000",   "--accuracy",
                       "-3",       "--firmware", "81",    "--mode", "2",     "--free", "1048576"}
        << QList<QByteArray>{"N77ab_\r\n", "M12.5_\r\n", "B3000_\r\n", "D-3_\r\n",
                             "V81_\r\n",   "R2_\r\n",    "\x01",       "Q1048576_\r\n"};
}

// The program's opening: each query answered under its own letter, the listing raw, nothing more.
void TestEmulator::handshake() {
    QFETCH(QStringList, arguments);
    QFETCH(QList<QByteArray>, replies);
    const QList<QByteArray> commands{"{GN}", "{GM}", "{GB}", "{GD}", "{GV}", "{GR}", "{>}", "{GQ}"};
    EmulatorProcess emulator(arguments);
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));

    for (int i = 0; i < commands.size(); ++i) {
        client.send(commands[i]);
        // Read by length and not with ask(), since the listing has no CR LF for readReply() to
        // stop at. Surplus bytes stay in the client's buffer and would spoil the next comparison,
        // or the final readFor() after the last query.
        QCOMPARE(client.read(replies[i].size()), replies[i]);
    }
    QCOMPARE(client.readFor(100), QByteArray());
    QVERIFY(emulator.waitForTrace("recv {GQ}"));
    // chopped(2) takes off the CR LF, so the first row looks for "send Q-1_" in the trace.
    QVERIFY(emulator.waitForTrace("send " + QString::fromLatin1(replies.last().chopped(2))));
}

// A listing is a count byte, one more than the number of files, then nine bytes per file: the
// status plus one and the 8-byte name. Status 45 thus goes out as 0x2E (46), and 0xC9 (201) stands
// for the default 200. "\xC9" and "CUT01" are separate literals because the C would otherwise be
// read as another hex digit.
void TestEmulator::listing_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty card") << QStringList{} << QStringList{} << QByteArray("\x01");

    // Sorted by name; statuses go out one up, so -1 becomes byte 0.
    QTest::newRow("three files") << QStringList{"CUT01", "LONGNAME123", "Раскрой"}
                                 << QStringList{"--file-status", "LONGNAME123=45", "--file-status",
                                                "Раскрой=-1"}
                                 << QByteArray("\x04") + "\xC9" + "CUT01   " + "\x2E" + "LONGNAME" +
                                        QByteArray(1, '\0') + kRaskroyCp1251 + ' ';

    // 255 files make count byte 0; the 256th is not listed. Status 254 goes out as 255.
    QStringList many;
    // The zero-padded names F000 to F255 sort by name in number order, so F255 is the one left
    // out. The expected bytes come to 1 + 255 * 9 = 2296.
    QByteArray manyListed(1, '\0');
    for (int i = 0; i < 256; ++i) {
        many << QStringLiteral("F%1").arg(i, 3, 10, QChar('0'));
        if (i < 255)
            manyListed += '\xFF' + listed(many.last().toLatin1());
    }
    QTest::newRow("256 files") << many << QStringList{"--status", "254"} << manyListed;
}

void TestEmulator::listing() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);
    QTemporaryDir card;
    for (const auto& name : files)
        writeCardFile(card.path(), name, "1 x 1\r\n");
    // The files are in place before the emulator starts, and the row's own options follow the card
    // folder.
    EmulatorProcess emulator(QStringList{"--card", card.path()} + arguments);
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));

    client.send("{>}");
    QCOMPARE(client.read(expected.size()), expected);
    QCOMPARE(client.readFor(100), QByteArray()); // raw: no CR LF after the listing
}

// Qt Test wants each value to have exactly its column's type, hence the spelled-out qsizetype(0)
// and QByteArray(...). A bare literal is taken as a QString.
void TestEmulator::upload_data() {
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qsizetype>("pieceSize");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("acknowledgements");

    // 11 + 10 = 21 bytes, so the header reads {<CUT01\21\}. Two CR LF pairs make two
    // acknowledgements.
    const QByteArray twoLines("250,8 x 2\r\n1200 x 1\r\n");
    QTest::newRow("firmware 80: one per line")
        << "80" << QByteArray("CUT01") << twoLines << qsizetype(0) << "CUT01" << 2;
    QTest::newRow("firmware 79: none")
        << "79" << QByteArray("CUT01") << twoLines << qsizetype(0) << "CUT01" << 0;
    // The body goes out in 21 sends, so a line end has to be recognised even when its two bytes
    // arrive separately.
    QTest::newRow("byte by byte, CR and LF apart")
        << "80" << QByteArray("CUT01") << twoLines << qsizetype(1) << "CUT01" << 2;
    // Without a body there is no line end to acknowledge, yet the program still gets one answer,
    // for the header.
    QTest::newRow("size 0: one for the header")
        << "80" << QByteArray("EMPTY") << QByteArray() << qsizetype(0) << "EMPTY" << 1;
    QTest::newRow("size 0 at firmware 79")
        << "79" << QByteArray("EMPTY") << QByteArray() << qsizetype(0) << "EMPTY" << 0;
    // A file on disk needs a name, so the card folder holds ~unnamed, while the listing shows
    // eight spaces.
    QTest::newRow("empty name") << "80" << QByteArray() << QByteArray("100 x 1\r\n") << qsizetype(0)
                                << "~unnamed" << 1;
    // The size in the header, here 11, decides where the body ends, whatever the bytes look like.
    // The long name stays whole on disk and is listed as LONG_NAM.
    QTest::newRow("commands inside a body are body")
        << "80" << QByteArray("LONG_NAME-0123456789") << QByteArray("{GN}\r\n{>}\r\n")
        << qsizetype(0) << "LONG_NAME-0123456789" << 2;
    // Twelve bytes with one CR LF: acknowledgements follow line ends, while the upload is complete
    // by its size.
    QTest::newRow("last line without CR LF")
        << "80" << QByteArray("TAIL") << QByteArray("1 x 1\r\n2 x 2") << qsizetype(0) << "TAIL"
        << 1;
}

void TestEmulator::upload() {
    QFETCH(QString, firmware);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, body);
    QFETCH(qsizetype, pieceSize);
    QFETCH(QString, fileName);
    QFETCH(int, acknowledgements);
    QTemporaryDir card;
    EmulatorProcess emulator({"--card", card.path(), "--firmware", firmware});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));

    client.send("{<" + name + '\\' + QByteArray::number(body.size()) + "\\}");
    client.sendInPieces(body, pieceSize);

    // With no acknowledgements expected this reads zero bytes and returns at once; the query after
    // it then does the checking.
    QCOMPARE(client.read(4 * acknowledgements), QByteArray("E_\r\n").repeated(acknowledgements));
    // Any further acknowledgement would come before this answer.
    QCOMPARE(client.ask("{GN}"), QByteArray("N1234_\r\n"));
    QCOMPARE(cardFiles(card.path()), QStringList{fileName});
    QCOMPARE(fileBytes(card.path() + '/' + fileName), body);
    client.send("{>}");
    // Ten bytes: count 2 for one file, status 201 and the 8-byte name. The name is the one sent,
    // not the one on disk, which matters for the unnamed upload.
    QCOMPARE(client.read(10), "\x02\xC9" + listed(name));
}

void TestEmulator::removal_data() {
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<int>("acknowledgements");

    QTest::newRow("firmware 80") << "80" << QStringList{"CUT01", "CUT02"} << QByteArray("CUT01")
                                 << QStringList{"CUT02"} << 1;
    QTest::newRow("firmware 79") << "79" << QStringList{"CUT01", "CUT02"} << QByteArray("CUT01")
                                 << QStringList{"CUT02"} << 0;
    QTest::newRow("missing file, still acknowledged")
        << "80" << QStringList{"CUT02"} << QByteArray("NOPE") << QStringList{"CUT02"} << 1;
    // LONGNAME123 is listed as LONGNAME, so that name has to remove it. The seven-byte LONGNAM
    // must stay, which rules out a looser match on the beginning.
    QTest::newRow("by its 8-byte card name")
        << "80" << QStringList{"LONGNAM", "LONGNAME123"} << QByteArray("LONGNAME")
        << QStringList{"LONGNAM"} << 1;
}

void TestEmulator::removal() {
    QFETCH(QString, firmware);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, name);
    QFETCH(QStringList, remaining);
    QFETCH(int, acknowledgements);
    QTemporaryDir card;
    for (const auto& file : files)
        writeCardFile(card.path(), file, "1 x 1\r\n");
    EmulatorProcess emulator({"--card", card.path(), "--firmware", firmware});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));

    client.send("{/" + name + "\\}");
    // Each acknowledgement is four bytes, "E_" with CR LF. As for uploads, the {GN} that follows
    // would expose one too many.
    QCOMPARE(client.read(4 * acknowledgements), QByteArray("E_\r\n").repeated(acknowledgements));
    QCOMPARE(client.ask("{GN}"), QByteArray("N1234_\r\n"));
    QCOMPARE(cardFiles(card.path()), remaining);
}

void TestEmulator::label_data() {
    QTest::addColumn<bool>("ownPath");
    QTest::newRow("in the card folder") << false;
    QTest::newRow("--label-file") << true;
}

// Stored where asked, never acknowledged, never part of the listing.
void TestEmulator::label() {
    QFETCH(bool, ownPath);
    QTemporaryDir card;
    QTemporaryDir elsewhere;
    // Without --label-file the label is expected as etik.eti in the card folder. The other row
    // puts it in a second folder, so that the option's path is really what counts.
    const QString path = ownPath ? elsewhere.filePath("label.eti") : card.filePath("etik.eti");
    QStringList arguments{"--card", card.path()};
    if (ownPath)
        arguments << "--label-file" << path;
    EmulatorProcess emulator(arguments);
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));

    // Fifteen bytes, so the header reads {E15\}. The {GN} inside must be stored, not answered: a
    // reply to it would leave a second N1234_ waiting, and the read of the listing below would
    // meet that instead.
    const QByteArray body("LABEL 1\r\n{GN}\r\n");
    client.send("{E" + QByteArray::number(body.size()) + "\\}" + body);
    QCOMPARE(client.ask("{GN}"), QByteArray("N1234_\r\n"));
    QCOMPARE(fileBytes(path), body);
    client.send("{>}");
    // Count byte 1 means no files, even in the row where etik.eti lies in the card folder.
    QCOMPARE(client.read(1), QByteArray("\x01"));
}

// Free space is the capacity less the sizes of the files: 1000 - 100 = 900 at the start, 900 - 42
// = 858 after the upload, and 858 + 100 = 958 once OLD is gone.
void TestEmulator::freeSpaceFollowsCapacity() {
    QTemporaryDir card;
    writeCardFile(card.path(), "OLD", QByteArray(100, 'x'));
    EmulatorProcess emulator({"--card", card.path(), "--capacity", "1000"});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));

    QCOMPARE(client.ask("{GQ}"), QByteArray("Q900_\r\n"));
    // Forty digits and CR LF make the 42 bytes announced. Waiting for the acknowledgement keeps it
    // from being taken for the answer to the next {GQ}.
    client.send("{<NEW\\42\\}" + QByteArray(40, '1') + "\r\n");
    QCOMPARE(client.readReply(), QByteArray("E_\r\n"));
    QCOMPARE(client.ask("{GQ}"), QByteArray("Q858_\r\n"));
    QCOMPARE(client.ask("{/OLD\\}"), QByteArray("E_\r\n"));
    QCOMPARE(client.ask("{GQ}"), QByteArray("Q958_\r\n"));
}

void TestEmulator::strayInputIsIgnored_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("stray");
    QTest::addColumn<QString>("traced");

    QTest::newRow("bytes outside commands") << QStringList{} << QByteArray("hi\r\n}}") << "skip";
    QTest::newRow("unknown command") << QStringList{} << QByteArray("{XY}") << "ignore {XY}";
    // Together with the query this arrives as "{G{GN}": the second brace starts a new command and
    // the first two bytes are skipped.
    QTest::newRow("unclosed command") << QStringList{} << QByteArray("{G") << "skip {G";
    QTest::newRow("over-long command") << QStringList{} << "{G" + QByteArray(100, 'A') << "skip";
    QTest::newRow("upload size not a number")
        << QStringList{} << QByteArray("{<X\\12a4\\}") << "ignore {<X";
    QTest::newRow("free-space query below firmware 80")
        << QStringList{"--firmware", "79"} << QByteArray("{GQ}") << "ignore {GQ}";
}

// Stray bytes get no reply and do not disturb the next command.
void TestEmulator::strayInputIsIgnored() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, stray);
    QFETCH(QString, traced);
    EmulatorProcess emulator(arguments);
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));

    // Stray bytes and query go out in one write, so the query directly follows them. A reply to
    // the stray bytes would come first and fail the comparison; a later one is caught by
    // readFor().
    QCOMPARE(client.ask(stray + "{GN}"), QByteArray("N1234_\r\n"));
    QCOMPARE(client.readFor(100), QByteArray());
    QVERIFY(emulator.waitForTrace(traced));
}

void TestEmulator::newConnectionReplacesOld() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient first;
    QVERIFY(first.connectTo(emulator.port()));
    // An answered query shows that the emulator has taken this connection. A successful connect
    // alone would not, as the system completes it before the program accepts it.
    QCOMPARE(first.ask("{GN}"), QByteArray("N1234_\r\n"));

    RawClient second;
    QVERIFY(second.connectTo(emulator.port()));
    QVERIFY(first.waitForClosed());
    QCOMPARE(second.ask("{GN}"), QByteArray("N1234_\r\n"));
}

void TestEmulator::unfinishedUploadIsDropped() {
    QTemporaryDir card;
    EmulatorProcess emulator({"--card", card.path()});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    {
        RawClient client;
        QVERIFY(client.connectTo(emulator.port()));
        // "250 x 1" and CR LF are 9 of the 100 bytes announced. Reading the acknowledgement before
        // the client goes out of scope makes sure that they have arrived when the line closes.
        client.send("{<HALF\\100\\}250 x 1\r\n");
        QCOMPARE(client.readReply(), QByteArray("E_\r\n"));
    }
    // Waiting for the trace line first means that the card folder is checked after the emulator
    // has dropped the upload.
    QVERIFY(emulator.waitForTrace("drop \"HALF\" (9 of 100 bytes)"));
    QCOMPARE(cardFiles(card.path()), QStringList{});
    // The next connection starts clean: its bytes are commands again.
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));
    // Had the old upload lived on, these four bytes would count towards its missing 91 and get no
    // answer.
    QCOMPARE(client.ask("{GN}"), QByteArray("N1234_\r\n"));
}

// Supplies main() with a QCoreApplication, which is enough for sockets and needs no display.
QTEST_GUILESS_MAIN(TestEmulator)
#include "test_emulator.moc"
