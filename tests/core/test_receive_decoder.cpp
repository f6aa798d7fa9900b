/*
 * Feeds byte pieces to ReceivePiece and checks what it leaves in a StateRecord and which events it
 * raises, as RecordingEvents logs them. The record carries the protocol state, the bytes gathered
 * so far and the card entries from one piece to the next, so a test sets up a start state, feeds
 * the pieces in stream order and then compares log and record. The tests go from framing single
 * replies through the handshake and listings to whole sessions cut at arbitrary points, and end
 * with input that must fail with ConversionError.
 */
#include "common/errors.h"
#include "link/protocol.h"
#include "link/receive_decoder.h"
#include "support/recording_link_events.h"

#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(TProtoState)

namespace {

// The record lives on the heap, so its address stays the same when the pointer is returned and
// RecordingEvents can be built on it. Firmware defaults to 80, the lowest number for which the end
// of a listing sends the free-space query; tests that want a log of listing lines alone pass 79.
std::unique_ptr<StateRecord> StateAt(TProtoState protoState, int32_t firmware = 80) {
    auto state = std::make_unique<StateRecord>();
    state->ProtoState = protoState;
    state->FirmwareNo = firmware;
    return state;
}

// The length goes along with the pointer, so zero bytes in a piece count as data; both a count
// byte and a status byte may be zero.
void Feed(StateRecord& state, DecoderEvents& events, const Bytes& piece) {
    ReceivePiece(state, events, piece.constData(), int(piece.size()));
}

void FeedAll(StateRecord& state, DecoderEvents& events, const QList<Bytes>& pieces) {
    for (const Bytes& piece : pieces)
        Feed(state, events, piece);
}

// One listing entry as the controller sends it: status byte, 8 name bytes.
Bytes Entry(char statusByte, const Bytes& name) {
    // Padding and truncating together make the name field exactly 8 bytes, so each entry takes 9
    // and the next one is found by counting, whatever bytes the name holds.
    return Bytes(1, statusByte) + name.leftJustified(8, ' ', true);
}

// A listing of `count` entries (at most 255), named by their number.
Bytes Listing(int count, int firstNumber = 0) {
    // The count byte is the number of entries plus one, modulo 256: 2 entries give 3, an empty
    // listing gives 1, and 255 entries wrap to 0.
    Bytes listing(1, char((count + 1) % 256));
    for (int i = 0; i < count; ++i)
        listing += Entry(char(201), "F" + Bytes::number(firstNumber + i));
    return listing;
}

} // namespace

class TestReceiveDecoder : public QObject {
    Q_OBJECT

  private slots:
    void framesReplies_data();
    void framesReplies();
    void dispatches_data();
    void dispatches();
    void handshakeSequence_data();
    void handshakeSequence();
    void statusByteMakesEntry_data();
    void statusByteMakesEntry();
    void listingIndependentOfSplitting();
    void sessionIndependentOfCutting();
    void countByteZeroMeans255();
    void listingThenReplyInOnePiece();
    void listingAskedBeforeTheFreeSpaceReply_data();
    void listingAskedBeforeTheFreeSpaceReply();
    void capacityKeepsStreamInStep();
    void conversionFailureEndsPiece_data();
    void conversionFailureEndsPiece();
    void overlongReplyIsBad_data();
    void overlongReplyIsBad();
};

// Outside the handshake nothing consumes a reply, so Reply shows the last
// reply framed so far.
void TestReceiveDecoder::framesReplies_data() {
    QTest::addColumn<QList<Bytes>>("pieces");
    QTest::addColumn<QList<Bytes>>("replies"); // Reply after each piece
    QTest::addColumn<Bytes>("rxLine");

    QTest::newRow("reply and line end")
        << QList<Bytes>{"N12345_\r\n"} << QList<Bytes>{"N12345"} << Bytes();
    // The reply is complete at the underscore; the CR LF behind it is skipped even when a cut
    // splits it, and leaves RxLine empty.
    QTest::newRow("line end across pieces")
        << QList<Bytes>{"N1_\r", "\n"} << QList<Bytes>{"N1", "N1"} << Bytes();
    QTest::newRow("bytes after a line end gathered")
        << QList<Bytes>{"N1_\r\nxy"} << QList<Bytes>{"N1"} << Bytes("xy");
    QTest::newRow("reply across pieces")
        << QList<Bytes>{"N12", "345_"} << QList<Bytes>{"", "N12345"} << Bytes();
    QTest::newRow("bytes before a start dropped")
        << QList<Bytes>{"xyz", "N5_"} << QList<Bytes>{"", "N5"} << Bytes();
    // A start byte in the middle of a reply discards what came before it, so N1B2_ frames B2 and
    // N1 is lost.
    QTest::newRow("start inside payload restarts")
        << QList<Bytes>{"N1B2_"} << QList<Bytes>{"B2"} << Bytes();
    // The second underscore ends a reply with nothing in it, and that empty reply replaces N1.
    QTest::newRow("end after end in one piece")
        << QList<Bytes>{"N1__"} << QList<Bytes>{""} << Bytes();
    QTest::newRow("end after end across pieces")
        << QList<Bytes>{"N1_", "_"} << QList<Bytes>{"N1", ""} << Bytes();
    QTest::newRow("last of two replies")
        << QList<Bytes>{"M1_\r\nB2_\r\n"} << QList<Bytes>{"B2"} << Bytes();
    QTest::newRow("every start byte")
        << QList<Bytes>{"#_", "B_", "D_", "M_", "N_", "P_", "R_", "S_", "T_", "V_"}
        << QList<Bytes>{"", "B", "D", "M", "N", "P", "R", "S", "T", "V"} << Bytes();
    QTest::newRow("lower case is payload")
        << QList<Bytes>{"Sbdemnpqrstv_"} << QList<Bytes>{"Sbdemnpqrstv"} << Bytes();
}

void TestReceiveDecoder::framesReplies() {
    QFETCH(QList<Bytes>, pieces);
    QFETCH(QList<Bytes>, replies);
    QFETCH(Bytes, rxLine);
    auto state = StateAt(psStart);
    RecordingEvents events(state.get());
    QList<Bytes> seen;
    for (const Bytes& piece : pieces) {
        Feed(*state, events, piece);
        seen.append(state->Reply);
    }
    QCOMPARE(seen, replies);
    QCOMPARE(state->RxLine, rxLine);
    QCOMPARE(events.log, QList<Bytes>());
}

void TestReceiveDecoder::dispatches_data() {
    QTest::addColumn<TProtoState>("start");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QList<Bytes>>("pieces");
    QTest::addColumn<QList<Bytes>>("log");
    QTest::addColumn<TProtoState>("end");
    QTest::addColumn<int>("ackFlag");

    const QList<Bytes> none;
    const QList<Bytes> serialTaken{"report", "send {GM}"};
    QTest::newRow("serial across pieces")
        << psSerial << 0 << QList<Bytes>{"N12", "345_\r\n"} << serialTaken << psMin << 0;
    QTest::newRow("each reply of a piece acts")
        << psMin << 0 << QList<Bytes>{"M1_\r\nB2_\r\n"}
        << QList<Bytes>{"report", "send {GB}", "send {GD}"} << psAccuracy << 0;
    QTest::newRow("second answer to one query ignored")
        << psSerial << 0 << QList<Bytes>{"N1_\r\nN2_\r\n"} << serialTaken << psMin << 0;
    QTest::newRow("wrong reply during handshake")
        << psAccuracy << 0 << QList<Bytes>{"V80_\r\n"} << none << psAccuracy << 0;

    QTest::newRow("# in handshake")
        << psSerial << 80 << QList<Bytes>{"#_"} << none << psSerial << 0;
    QTest::newRow("# with payload in handshake")
        << psSerial << 80 << QList<Bytes>{"#5_"} << none << psSerial << 0;
    // A bare E sets AckFlag even in the handshake but does not advance it, so N7 is still accepted
    // afterwards. With a payload, as in E5, it is no acknowledgement.
    QTest::newRow("E in handshake, which waits on")
        << psSerial << 80 << QList<Bytes>{"E_\r\n", "N7_\r\n"} << serialTaken << psMin << 1;
    QTest::newRow("E with payload in handshake")
        << psSerial << 80 << QList<Bytes>{"E5_"} << none << psSerial << 0;
    QTest::newRow("# when ready") << psReady << 80 << QList<Bytes>{"#_\r\n"} << none << psReady
                                  << 0;
    // Once ready, a payload behind # or E announces a listing: #5 and E5 switch to psListing,
    // while a bare # changes nothing and a bare E just sets AckFlag.
    QTest::newRow("# with payload starts a listing")
        << psReady << 80 << QList<Bytes>{"#5_\r\n"} << none << psListing << 0;
    QTest::newRow("E when ready") << psReady << 80 << QList<Bytes>{"E_\r\n"} << none << psReady
                                  << 1;
    QTest::newRow("E with payload starts a listing")
        << psReady << 80 << QList<Bytes>{"E5_\r\n"} << none << psListing << 0;
    QTest::newRow("pushed reply starts a listing")
        << psReady << 80 << QList<Bytes>{"P_\r\n"} << none << psListing << 0;
    QTest::newRow("line end alone when ready")
        << psReady << 80 << QList<Bytes>{"\r\n"} << none << psReady << 0;

    // Count byte 1 stands for no entries, so the listing is over at once. From firmware 80 on its
    // end sends the {GQ} query; at 79 the state goes back to psReady without an event.
    QTest::newRow("empty listing from 80 on asks for free space")
        << psListing << 80 << QList<Bytes>{Bytes("\x01")} << QList<Bytes>{"send {GQ}"} << psReady
        << 0;
    QTest::newRow("empty listing below 80")
        << psListing << 79 << QList<Bytes>{Bytes("\x01")} << none << psReady << 0;
    QTest::newRow("pushed listing appends") << psReady << 79 << QList<Bytes>{"S_\r\n", Listing(1)}
                                            << QList<Bytes>{"line 0 F0      "} << psReady << 0;
    // The CR LF after S_ must be skipped before the count byte is read, although the reply has
    // already announced the listing; read as a count, CR would promise 12 entries.
    QTest::newRow("pushed listing in the announcing piece")
        << psReady << 79 << QList<Bytes>{"S_\r\n" + Listing(1)} << QList<Bytes>{"line 0 F0      "}
        << psReady << 0;
    // A count byte of 13 or 10 is not a line end once a listing byte came.
    QTest::newRow("listing of twelve after the announcing line end")
        << psReady << 79 << QList<Bytes>{"S_\r\n" + Listing(12).left(1), Listing(12).mid(1)} <<
        [] {
            // The count byte for twelve entries is 13, the value of CR, and the first piece ends
            // right behind it. The names follow in the second piece; each number is padded to 7
            // places so that with its F it fills the 8-byte field.
            QList<Bytes> lines;
            for (int i = 0; i < 12; ++i)
                lines << "line " + Bytes::number(i) + " F" + Bytes::number(i).leftJustified(7);
            return lines;
        }()
        << psReady << 0;
}

void TestReceiveDecoder::dispatches() {
    QFETCH(TProtoState, start);
    QFETCH(int, firmware);
    QFETCH(QList<Bytes>, pieces);
    QFETCH(QList<Bytes>, log);
    QFETCH(TProtoState, end);
    QFETCH(int, ackFlag);
    auto state = StateAt(start, firmware);
    RecordingEvents events(state.get());
    FeedAll(*state, events, pieces);
    QCOMPARE(events.log, log);
    QCOMPARE(state->ProtoState, end);
    QCOMPARE(int(state->AckFlag), ackFlag);
}

void TestReceiveDecoder::handshakeSequence_data() {
    QTest::addColumn<int>("firmware");
    for (int firmware : {71, 75, 76, 79, 80})
        QTest::newRow(qPrintable(QString::number(firmware))) << firmware;
}

void TestReceiveDecoder::handshakeSequence() {
    QFETCH(int, firmware);
    // Firmware starts at 0, so the number that decides about {GQ} can only come from the V reply.
    auto state = StateAt(psSerial, 0);
    RecordingEvents events(state.get());
    const Bytes version = Bytes::number(firmware);
    // After the serial number, each reply up to the listing answers the query the decoder sent
    // last. The listing carries count byte 2 for its one entry. Q-1 is fed for every firmware,
    // also for those below 80, where no {GQ} asked for it.
    FeedAll(*state, events,
            {"N1234_\r\n", "M0.5_\r\n", "B6000_\r\n", "D-1_\r\n", "V" + version + "_\r\n",
             "R0.000001_\r\n", "\x02" + Entry(char(201), "CUT1"), "Q-1_\r\n"});

    // Handling the B reply logs no report, so {GD} directly follows {GB}; the maximum is checked
    // in the record below.
    QList<Bytes> expected{"report",    "send {GM}", "report",    "send {GB}",
                          "send {GD}", "report",    "send {GV}", "report",
                          "send {GR}", "report",    "send {>}",  "line 0 CUT1    "};
    if (firmware >= 80)
        expected.append("send {GQ}");
    expected.append("free");
    QCOMPARE(events.log, expected);

    QCOMPARE(state->ProtoState, psReady);
    QCOMPARE(state->Report.serial, Bytes("1234"));
    QCOMPARE(state->Report.minimum, 0.5);
    QCOMPARE(state->Report.maximum, 6000.0);
    QCOMPARE(state->Report.accuracy, -1);
    QCOMPARE(state->Report.firmwareText, version);
    QCOMPARE(int(state->FirmwareNo), firmware);
    QCOMPARE(state->Report.mode, 0.000001);
    QCOMPARE(state->Report.freeBytes.value_or(-1), int64_t(-1));
    QCOMPARE(state->CardLineCount, 1);
}

// The status is the byte minus one, over the whole range of the byte (the
// window's line text for each is tested with the window's texts).
void TestReceiveDecoder::statusByteMakesEntry_data() {
    QTest::addColumn<int>("statusByte");
    // Both ends of the range matter: byte 0 becomes -1, not 255, and byte 255 becomes 254, where
    // reading it as a signed char would give -2.
    for (int statusByte : {0, 1, 46, 101, 102, 151, 255})
        QTest::newRow(qPrintable(QString::number(statusByte))) << statusByte;
}

void TestReceiveDecoder::statusByteMakesEntry() {
    QFETCH(int, statusByte);
    auto state = StateAt(psListing, 79);
    RecordingEvents events(state.get());
    Feed(*state, events, "\x02" + Entry(char(statusByte), "ABCDEFGH"));
    QCOMPARE(events.log, QList<Bytes>{"line 0 ABCDEFGH"});
    QCOMPARE(state->CardEntries[0].name, Bytes("ABCDEFGH"));
    QCOMPARE(state->CardEntries[0].status, statusByte - 1);
}

// However the connection cuts the stream, the same entries, lines and the
// reply after the listing come out.
void TestReceiveDecoder::listingIndependentOfSplitting() {
    // The count byte 4 announces three entries. Their names hold underscores, #, Q and E_, which
    // have a meaning in replies; inside a listing they must be taken as plain name bytes. The
    // status bytes 0, 46 and 255 come out as -1, 45 and 254.
    const Bytes stream = "\x04" + Entry('\x00', "ONE") + Entry('\x2E', Bytes("TW_O\x01#Q", 7)) +
                         Entry('\xFF', "E_") + "Q1048576_\r\n";

    // The events, then the state, the free space and every stored entry.
    const auto decode = [](const QList<Bytes>& pieces) {
        auto state = StateAt(psListing);
        RecordingEvents events(state.get());
        FeedAll(*state, events, pieces);
        QList<Bytes> outcome = events.log;
        outcome << Bytes::number(state->ProtoState)
                << Bytes::number(qint64(state->Report.freeBytes.value_or(-1)));
        for (int i = 0; i < state->CardLineCount; ++i)
            outcome << Bytes::number(state->CardEntries[i].status) + "/" +
                           state->CardEntries[i].name;
        return outcome;
    };

    const QList<Bytes> whole = decode({stream});
    const QList<Bytes> expected{"line 0 ONE     ",
                                Bytes("line 1 TW_O\x01#Q "),
                                "line 2 E_      ",
                                "send {GQ}",
                                "free",
                                Bytes::number(psReady),
                                "1048576",
                                "-1/ONE     ",
                                Bytes("45/TW_O\x01#Q "),
                                "254/E_      "};
    QCOMPARE(whole, expected);
    // The stream is 39 bytes long, 1 for the count, 27 for the entries and 11 for the reply, so
    // the cuts run from 0 to 39. The two outermost give an empty piece, which must change nothing.
    for (int cut = 0; cut <= stream.size(); ++cut)
        QVERIFY2(decode({stream.left(cut), stream.mid(cut)}) == whole,
                 qPrintable(QString("cut at %1").arg(cut)));
    QList<Bytes> bytes;
    for (char b : stream)
        bytes.append(Bytes(1, b));
    QCOMPARE(decode(bytes), whole);
}

namespace {

// A recorded session with the controller at firmware 80, as the segments it
// sends between the program's own steps: the handshake with its listing and
// free space (each query sent by the decoder itself), the acknowledgements of
// an upload's three lines, the listing asked for on the last of them, then a
// listing the controller pushes. Names hold CR, LF and reply bytes.
const QList<Bytes> kSession{
    "N4711_\r\nM100.5_\r\nB6000_\r\nD1_\r\nV80_\r\nR2_\r\n" + Bytes("\x04") +
        Entry(char(201), Bytes("CUT\r\n1", 6)) + Entry(char(101), Bytes("A_B\rE_\n", 7)) +
        Entry('\r', "\n_\r\n") + "Q1048576_\r\n",
    "E_\r\n",
    "E_\r\n",
    "E_\r\n",
    Bytes("\x03") + Entry('\n', "E_") + Entry(char(201), "\r\nQ1_") + "Q1040000_\r\n",
    "#_\r\nP_\r\n" + Bytes("\x02") + Entry(char(51), "NEW") + "Q1039000_\r\n",
};
// Equals the number of E_ segments that come before the requested listing in kSession; with
// another number the request would go out at the wrong segment or not at all.
constexpr int kAcksBeforeListing = 3;

// Feeds the session cut at the segment ends and at `cuts` (positions in the
// whole stream), acting as the window does between pieces: each
// acknowledgement is taken, and the last line's asks for the card list. The
// outcome: every event in order, then the record's state and entries.
QList<Bytes> DecodeSession(const QList<qsizetype>& cuts) {
    auto state = StateAt(psSerial, 0);
    RecordingEvents events(state.get());
    int acks = 0;
    qsizetype at = 0;
    for (const Bytes& segment : kSession) {
        QList<qsizetype> ends;
        // Only cuts strictly inside the segment count, turned into offsets from its start, and the
        // loop below relies on them rising. The first segment is 80 bytes long and the second 4,
        // so a cut at 82 splits the second into E_ and CR LF, while a cut at 80 falls on the
        // boundary and adds nothing.
        for (qsizetype cut : cuts)
            if (cut > at && cut < at + segment.size())
                ends << cut - at;
        ends << segment.size();
        qsizetype from = 0;
        for (qsizetype end : ends) {
            Feed(*state, events, segment.mid(from, end - from));
            from = end;
            // The flag is looked at after each piece. Every acknowledgement has a segment of its
            // own, so no piece can hold two of them.
            if (state->AckFlag == 0)
                continue;
            // Cleared before the next piece, or the same acknowledgement would be counted again.
            state->AckFlag = 0;
            events.log << "ack";
            if (++acks == kAcksBeforeListing) {
                std::lock_guard lock(state->StateLock);
                // Resetting drops the first listing, so the lines of the new one are numbered from
                // 0 again. If a cut separates the last E_ from its CR LF, the reset falls between
                // the two, and the late CR LF must still be skipped rather than read as a count
                // byte.
                ResetListing(*state, psListing);
                events.Send(Protocol::CmdListing);
            }
        }
        at += segment.size();
    }
    QList<Bytes> outcome = events.log;
    outcome << "state " + Bytes::number(state->ProtoState)
            << "free " + Bytes::number(qint64(state->Report.freeBytes.value_or(-1)))
            << "rx " + state->RxLine;
    for (int i = 0; i < state->CardLineCount; ++i)
        outcome << Bytes::number(state->CardEntries[i].status) + "/" + state->CardEntries[i].name;
    return outcome;
}

} // namespace

// TCP may cut the controller's bytes anywhere: the session decodes to the
// same replies, listings and acknowledgements fed whole (its replies packed
// together), byte by byte, and cut at every single point.
void TestReceiveDecoder::sessionIndependentOfCutting() {
    const QList<Bytes> whole = DecodeSession({});
    const QList<Bytes> expected{"report",
                                "send {GM}",
                                "report",
                                "send {GB}",
                                "send {GD}",
                                "report",
                                "send {GV}",
                                "report",
                                "send {GR}",
                                "report",
                                "send {>}",
                                Bytes("line 0 CUT\r\n1  "),
                                Bytes("line 1 A_B\rE_\n "),
                                "line 2 \n_\r\n    ",
                                "send {GQ}",
                                "free",
                                "ack",
                                "ack",
                                "ack",
                                "send {>}",
                                "line 0 E_      ",
                                "line 1 \r\nQ1_   ",
                                "send {GQ}",
                                "free",
                                "line 2 NEW     ",
                                "send {GQ}",
                                "free",
                                "state " + Bytes::number(psReady),
                                "free 1039000",
                                "rx ",
                                "9/E_      ",
                                "200/\r\nQ1_   ",
                                "50/NEW     "};
    QCOMPARE(whole, expected);

    // Cut positions run through the whole stream of 151 bytes, so 150 single cuts are tried, and
    // the last run applies all of them at once.
    qsizetype size = 0;
    for (const Bytes& segment : kSession)
        size += segment.size();
    QList<qsizetype> everyByte;
    for (qsizetype cut = 1; cut < size; ++cut) {
        everyByte << cut;
        QVERIFY2(DecodeSession({cut}) == whole, qPrintable(QString("cut at %1").arg(cut)));
    }
    QCOMPARE(DecodeSession(everyByte), whole);
}

void TestReceiveDecoder::countByteZeroMeans255() {
    auto state = StateAt(psListing, 79);
    RecordingEvents events(state.get());
    const Bytes listing = Listing(255);
    // The byte has wrapped from 256 to 0, and the decoder has to subtract one modulo 256 to get
    // 255 entries back.
    QCOMPARE(listing[0], '\0');
    Feed(*state, events, listing);
    QCOMPARE(state->CardLineCount, 255);
    QCOMPARE(state->ProtoState, psReady);
    QCOMPARE(state->CardEntries[254].name, Bytes("F254    "));
    QCOMPARE(events.log.size(), 255);
}

void TestReceiveDecoder::listingThenReplyInOnePiece() {
    auto state = StateAt(psListing);
    RecordingEvents events(state.get());
    // The Q reply is already in the piece when the listing ends, yet {GQ} is logged first: the
    // query is sent on finishing the listing, and the rest of the piece is decoded after that.
    Feed(*state, events, Listing(2) + "Q1048576_\r\n");
    const QList<Bytes> expected{"line 0 F0      ", "line 1 F1      ", "send {GQ}", "free"};
    QCOMPARE(events.log, expected);
    QCOMPARE(state->Report.freeBytes.value_or(-1), int64_t(1048576));
    QCOMPARE(state->ProtoState, psReady);
}

// A listing asked for as soon as the last one ended, before the controller
// answered the free-space query that followed it: the controller answers in
// order, so the new listing starts after that reply, however it is cut. A
// controller that never answers lists at once.
void TestReceiveDecoder::listingAskedBeforeTheFreeSpaceReply_data() {
    QTest::addColumn<Bytes>("stream");
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<bool>("answered");
    const Bytes answered = "Q1048576_\r\n" + Listing(3, 10);
    QTest::newRow("in one piece") << answered << int(answered.size()) << true;
    QTest::newRow("byte by byte") << answered << 1 << true;
    QTest::newRow("no free-space reply") << Listing(3, 10) << 1 << false;
}
void TestReceiveDecoder::listingAskedBeforeTheFreeSpaceReply() {
    QFETCH(Bytes, stream);
    QFETCH(int, pieceSize);
    QFETCH(bool, answered);
    auto state = StateAt(psListing);
    RecordingEvents events(state.get());
    Feed(*state, events, Listing(2));
    QCOMPARE(state->ProtoState, psReady);
    // Asks again while the {GQ} sent at the end of the first listing is still unanswered. The
    // reset takes the entry count back to 0, so 3 entries are expected below, not 5.
    ResetListing(*state, psListing);
    for (qsizetype from = 0; from < stream.size(); from += pieceSize)
        Feed(*state, events, stream.mid(from, pieceSize));
    QCOMPARE(state->ProtoState, psReady);
    QCOMPARE(state->CardLineCount, 3);
    QCOMPARE(state->CardEntries[2].name, Bytes("F12     "));
    QCOMPARE(state->Report.freeBytes.has_value(), answered);
}

// Listings pushed while ready keep appending; past the capacity the entries
// are read off the stream but neither stored nor shown. Where the last one
// starts, and how much of it found no room, is kept.
void TestReceiveDecoder::capacityKeepsStreamInStep() {
    auto state = StateAt(psListing, 79);
    RecordingEvents events(state.get());
    // The record holds 1001 entries, as the name F1000 in the last place shows. Three listings
    // fill 765 of them; the fourth starts there and brings the total to 1020, so its last 19
    // entries are dropped.
    const int listings = 4;
    for (int i = 0; i < listings; ++i) {
        // The record starts in psListing, so only the later listings need a P reply to leave
        // psReady again.
        if (i > 0)
            Feed(*state, events, "P_\r\n"); // the controller announces the next listing
        Feed(*state, events, Listing(255, i * 255));
        QCOMPARE(state->LastListingStart, i * 255);
        QCOMPARE(state->LastListingDropped, i < 3 ? 0 : 4 * 255 - CardEntryCapacity);
    }
    // If the dropped entries were not read to their last byte, the remainder would be taken for
    // reply bytes. This reply coming through intact shows that the decoder is back at a reply
    // boundary.
    Feed(*state, events, "Q77_\r\n");

    QCOMPARE(state->CardLineCount, CardEntryCapacity);
    QCOMPARE(state->CardEntries[CardEntryCapacity - 1].name, Bytes("F1000   "));
    QCOMPARE(events.log.size(), CardEntryCapacity + 1);
    QCOMPARE(events.log[CardEntryCapacity - 1], Bytes("line 1000 F1000   "));
    QCOMPARE(state->ProtoState, psReady);
    QCOMPARE(state->Report.freeBytes.value_or(-1), int64_t(77));
}

void TestReceiveDecoder::conversionFailureEndsPiece_data() {
    QTest::addColumn<TProtoState>("start");
    QTest::addColumn<Bytes>("piece");
    QTest::addColumn<Bytes>("firmwareText"); // what the record holds afterwards

    QTest::newRow("minimum") << psMin << Bytes("Mabc_\r\n") << Bytes();
    QTest::newRow("maximum") << psMax << Bytes("B_\r\n") << Bytes();
    QTest::newRow("accuracy") << psAccuracy << Bytes("Dx_\r\n") << Bytes();
    // 2147483648 is one more than a signed 32-bit integer holds; the last free-space row does the
    // same for 64 bits.
    QTest::newRow("accuracy beyond 32 bits") << psAccuracy << Bytes("D2147483648_\r\n") << Bytes();
    // The text is stored before it is converted, so 8.1 stays in firmwareText although the
    // conversion fails, while FirmwareNo keeps its old 80.
    QTest::newRow("version keeps its text") << psVersion << Bytes("V8.1_\r\n") << Bytes("8.1");
    QTest::newRow("mode") << psMode << Bytes("R-_\r\n") << Bytes();
    QTest::newRow("empty free space") << psReady << Bytes("Q_\r\n") << Bytes();
    QTest::newRow("free space beyond 64 bits")
        << psReady << Bytes("Q9223372036854775808_\r\n") << Bytes();
}

void TestReceiveDecoder::conversionFailureEndsPiece() {
    QFETCH(TProtoState, start);
    QFETCH(Bytes, piece);
    QFETCH(Bytes, firmwareText);
    auto state = StateAt(start, 80);
    RecordingEvents events(state.get());
    QVERIFY_THROWS_EXCEPTION(ConversionError, Feed(*state, events, piece));
    // A failed reply must not move the handshake on, store a value or raise an event. Of the
    // fields checked here, the version text is the one that may change.
    QCOMPARE(state->ProtoState, start);
    QCOMPARE(state->Report.firmwareText, firmwareText);
    QCOMPARE(int(state->FirmwareNo), 80);
    QCOMPARE(state->Report.minimum + state->Report.maximum + state->Report.mode, 0.0);
    QCOMPARE(state->Report.accuracy, 0);
    QCOMPARE(state->Report.freeBytes.value_or(-1), int64_t(-1));
    QCOMPARE(events.log, QList<Bytes>());
    // The reader that ends here must not leave the record locked.
    QVERIFY(state->StateLock.try_lock());
    state->StateLock.unlock();
}

// A reply up to the bound is a reply; one past it, or one that never ends,
// is a bad reply, and what is kept of it stops at the bound, however the
// stream was cut.
void TestReceiveDecoder::overlongReplyIsBad_data() {
    QTest::addColumn<TProtoState>("start");
    QTest::addColumn<Bytes>("stream");
    QTest::addColumn<bool>("bad");
    QTest::addColumn<Bytes>("kept"); // the serial stored, or the bad reply kept
    QTest::addColumn<int>("cut");    // bytes per piece; 0: all in one

    // Start byte and digits together make exactly MaxReplySize bytes; the closing underscore is
    // not counted, so this is the longest reply accepted.
    const Bytes longest = "N" + Bytes(Protocol::MaxReplySize - 1, '7');
    const Bytes endless = "N" + Bytes(100000, '7');
    // For a good reply, `kept` is the serial number without its N; for a bad one it is the first
    // MaxReplySize bytes as they came, a start byte included.
    const struct {
        const char* name;
        TProtoState start;
        Bytes stream;
        bool bad;
        Bytes kept;
    } cases[] = {
        {"serial just under the bound", psSerial, longest.chopped(1) + "_\r\n", false,
         longest.mid(1).chopped(1)},
        {"serial at the bound", psSerial, longest + "_\r\n", false, longest.mid(1)},
        {"serial past the bound", psSerial, longest + "7_\r\n", true, longest},
        {"a reply that never ends", psSerial, endless, true, longest},
        {"bytes outside any reply", psReady, Bytes(100000, 'x'), true,
         Bytes(Protocol::MaxReplySize, 'x')},
    };
    for (const auto& c : cases)
        for (const int cut : {0, 1, 100})
            QTest::addRow("%s, %s", c.name,
                          cut == 0   ? "one piece"
                          : cut == 1 ? "byte by byte"
                                     : "in pieces of 100")
                << c.start << c.stream << c.bad << c.kept << cut;
}

void TestReceiveDecoder::overlongReplyIsBad() {
    QFETCH(TProtoState, start);
    QFETCH(Bytes, stream);
    QFETCH(bool, bad);
    QFETCH(Bytes, kept);
    QFETCH(int, cut);
    auto state = StateAt(start);
    RecordingEvents events(state.get());
    bool thrown = false;
    try {
        // A cut of 0 makes the step the whole stream and the length -1, which mid reads as
        // everything up to the end. The first exception leaves the loop, so the rest of an endless
        // stream is not fed.
        for (qsizetype at = 0; at < stream.size(); at += cut == 0 ? stream.size() : cut)
            Feed(*state, events, stream.mid(at, cut == 0 ? -1 : cut));
    } catch (const ConversionError&) {
        thrown = true;
    }
    QCOMPARE(thrown, bad);
    QVERIFY(state->RxLine.size() <= Protocol::MaxReplySize);
    if (bad) {
        QCOMPARE(state->Reply, kept);
        QVERIFY(state->StateLock.try_lock());
        state->StateLock.unlock();
    } else {
        QCOMPARE(state->Report.serial, kept);
    }
}

QTEST_APPLESS_MAIN(TestReceiveDecoder)
#include "test_receive_decoder.moc"
