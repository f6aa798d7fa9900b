// katrel-cli against a controller whose serial number and replies hold
// terminal escape sequences, and a folder whose file names hold line breaks
// and escape sequences: nothing of them reaches standard output, standard
// error or the watch's log raw, each watch event stays one line, and the JSON
// still gives every value exactly.
#include "support/card_listing.h"
#include "support/cli_rig.h"
#include "support/scripted_peer.h"
#include "support/watch_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

// Retitles and clears a terminal, breaks the line and rings: no reply letter
// and no "_", so that the controller's reply stays one reply. U+0098 goes
// out as the bytes C2 98, Windows-1251 "В" and its one C1 character.
const QString Hostile =
    QString::fromUtf8("\x1b]0;owned\x07\x1b[2J\x1b[H\r\nforged line\x07\xc2\x98");
// The same as the controller's bytes read in Windows-1251.
const QString HostileRead =
    QString::fromUtf8("\x1b]0;owned\x07\x1b[2J\x1b[H\r\nforged line\x07В") + QChar(0x98);
const QString HostileEscaped =
    QString::fromUtf8("\\x1b]0;owned\\x07\\x1b[2J\\x1b[H\\r\\nforged line\\x07В\\x98");

// A card file whose 8-byte name clears the screen and breaks its line.
const QString HostileCardName = QStringLiteral("a\x1b[2J\nb");

// A cut list whose name would write a forged event into the watch's log,
// and one whose name colours the terminal and whose line fails the check.
const QString ForgingName = QStringLiteral(
    "cut\n2026-01-01T00:00:00.000+00:00 confirmed payroll as PAYROLL\x1b[2J\x07.txt");
const QString RefusedName = QString::fromUtf8("b\x1b[31m\r\u202eevil.txt");

// The first character that would act on a terminal, other than the line
// ends; none when the text is clean.
std::optional<int> RawControl(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool control = (c < 0x20 && c != u'\n') || (c >= 0x7F && c <= 0x9F);
        const bool direction = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        if (control || direction)
            return int(i);
    }
    return std::nullopt;
}

QString Shown(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(" :/.,;'\"()[]"));
}

#define VERIFY_CLEAN(text)                                                                         \
    do {                                                                                           \
        const auto at = RawControl(text);                                                          \
        QVERIFY2(!at, qPrintable(QStringLiteral("raw control at %1 in: %2")                        \
                                     .arg(at.value_or(-1))                                         \
                                     .arg(Shown(text))));                                          \
    } while (false)

const QRegularExpression EventLine(
    QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d "
                   "(watching|folder-unreadable|link-down|link-up|busy|stopped|sent|confirmed|"
                   "deleted|skipped|retry|on-card|journal-unwritable)( |:|$)"));

QJsonDocument Json(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", qPrintable(Shown(text)));
    return document;
}

} // namespace

class TestCliHostileTexts : public QObject {
    Q_OBJECT

  private slots:
    // info and list: the serial and the card name escaped in the text,
    // exact in the JSON.
    void controllersTextsInInfoAndList() {
        const CliRig rig({"--bad", "N=" + Hostile}, {HostileCardName});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));

        const CliOutcome info = rig.Run({"info"});
        QCOMPARE(info.exitCode, 0);
        VERIFY_CLEAN(info.out);
        VERIFY_CLEAN(info.err);
        QVERIFY2(info.out.startsWith("serial: " + HostileEscaped + "\nminimum: "),
                 qPrintable(Shown(info.out)));

        const CliOutcome infoJson = rig.Run({"info", "--json"});
        QCOMPARE(infoJson.exitCode, 0);
        VERIFY_CLEAN(infoJson.out);
        QCOMPARE(infoJson.out.count('\n'), 1);
        QCOMPARE(Json(infoJson.out).object()["serial"].toString(), HostileRead);

        const CliOutcome list = rig.Run({"list"});
        QCOMPARE(list.exitCode, 0);
        VERIFY_CLEAN(list.out);
        QCOMPARE(list.out, QStringLiteral("a\\x1b[2J\\nb  200\n"));

        const CliOutcome listJson = rig.Run({"list", "--json"});
        QCOMPARE(listJson.exitCode, 0);
        VERIFY_CLEAN(listJson.out);
        QCOMPARE(Json(listJson.out).array().first().toObject()["name"].toString(), HostileCardName);
    }

    // Every file list shows can be deleted by the name as list shows it,
    // whatever its name holds; one line of list per file all the same.
    void listedNamesDeleteTheirFiles() {
        const QStringList names = {HostileCardName, "TAB\tX", "C\\D", "A\\x41", "AA",
                                   "Q\x7f",         "\\\tZ",  "ПРОБА"};
        const CliRig rig({}, names);
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));

        const CliOutcome list = rig.Run({"list"});
        QCOMPARE(list.exitCode, 0);
        VERIFY_CLEAN(list.out);
        const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), names.size());
        static const QRegularExpression ListLine(QStringLiteral("^(\\S+) +(\\d+)$"));
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = ListLine.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(Shown(line)));
            const CliOutcome deleted = rig.Run({"delete", match.captured(1)});
            QVERIFY2(deleted.exitCode == 0, qPrintable(Shown(line + '\n' + deleted.err)));
        }
        QCOMPARE(rig.CardFiles(), QStringList());
    }

    // NUL bytes in a card name, which no file on disk can have: list shows
    // them escaped, and delete by that name sends the name's very bytes.
    // Firmware 79 acknowledges nothing: the delete and the listing after it
    // arrive together, and the card is empty from then on.
    void nulBytesInACardName() {
        const QByteArray name("A\0\0B", 4);
        ScriptedPeer peer;
        peer.AnswerHandshake(79, CardListing({{name, 200}}));
        peer.OnCommand("{/" + name + "\\}{>}", QByteArray(1, '\x01'));
        const QStringList controller = {"--host", "127.0.0.1", "--port",
                                        QString::number(peer.Port())};

        const CliOutcome list = RunCli(QStringList{"list"} + controller);
        QCOMPARE(list.exitCode, 0);
        QCOMPARE(list.out, QStringLiteral("A\\x00\\x00B  200\n"));

        const CliOutcome deleted = RunCli(QStringList{"delete", "A\\x00\\x00B"} + controller);
        QVERIFY2(deleted.exitCode == 0, qPrintable(Shown(deleted.err)));
        QVERIFY(peer.Received().contains("{/" + name + "\\}"));
    }

    // A reply that is not a number: named escaped in the handshake's error
    // and in the watch's one link-down line.
    void badReplyInTheErrorAndTheWatchLog() {
        const CliRig rig({"--bad", "M=" + Hostile}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));

        const CliOutcome info = rig.Run({"info", "--timeout", "20"});
        QCOMPARE(info.exitCode, 3);
        VERIFY_CLEAN(info.out);
        VERIFY_CLEAN(info.err);
        QVERIFY2(info.err.contains("its minimum reply \"M" + HostileEscaped + "\""),
                 qPrintable(Shown(info.err)));
        QCOMPARE(info.err.count('\n'), 1);

        WriteFile(rig.Source("one.txt"), "1 one\r\n");
        WatchProcess watch(rig.source.path(), rig.emulator->port(), {"--settle", "0"});
        QVERIFY2(watch.WaitForLine(QRegularExpression(" link-down: ")),
                 qPrintable(Shown(watch.Lines().join('\n'))));
        QVERIFY(watch.Stop(5000));
        const QStringList lines = watch.Lines();
        QCOMPARE(lines.size(), 3); // watching, link-down, stopped
        for (const QString& line : lines) {
            VERIFY_CLEAN(line);
            QVERIFY2(EventLine.match(line).hasMatch(), qPrintable(Shown(line)));
        }
        QVERIFY2(lines[1].contains("\"M" + HostileEscaped + "\""), qPrintable(Shown(lines[1])));
        VERIFY_CLEAN(watch.ErrorOutput());
    }

    // File names in check, upload and the watch: escaped, one event a line;
    // exact in the watch's JSON.
    void fileNamesInCheckUploadAndWatch() {
        const CliRig rig({}, {});
        QVERIFY2(rig.Running(), qPrintable(rig.ErrorText()));
        const QString forging = rig.Source(ForgingName);
        const QString refused = rig.Source(RefusedName);
        WriteFile(forging, "1 one\r\n");
        WriteFile(refused, "x1 two\r\n");
        const QString forgingEscaped = rig.Source(
            "cut\\n2026-01-01T00:00:00.000+00:00 confirmed payroll as PAYROLL\\x1b[2J\\x07.txt");
        const QString refusedEscaped = rig.Source("b\\x1b[31m\\r\\u202eevil.txt");

        // check reads no settings and reaches no controller: a copy of the
        // program runs it, which needs no --host.
        QTemporaryDir scratch;
        const QString program = scratch.filePath("katrel-cli");
        QVERIFY(QFile::copy(QStringLiteral(KATREL_CLI_PATH), program));
        const CliOutcome check = RunCli({"check", forging, refused}, program);
        QVERIFY2(check.exitCode == 1, qPrintable(Shown(check.err)));
        VERIFY_CLEAN(check.out);
        VERIFY_CLEAN(check.err);
        for (const QString& line : check.out.split('\n', Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(forgingEscaped) || line.startsWith(refusedEscaped),
                     qPrintable(Shown(line)));
        QVERIFY(check.out.contains(forgingEscaped + ": goes to the card as CUT2026\n"));

        const CliOutcome upload = rig.Run({"upload", forging, refused});
        QCOMPARE(upload.exitCode, 1);
        VERIFY_CLEAN(upload.out);
        VERIFY_CLEAN(upload.err);
        QVERIFY2(upload.err.contains(refusedEscaped + " was not uploaded: "),
                 qPrintable(Shown(upload.err)));
        QCOMPARE(rig.CardFiles(), QStringList{"CUT2026"});

        // The watch sends again only what the card no longer holds.
        QCOMPARE(rig.Run({"delete", "CUT2026"}).exitCode, 0);
        WatchProcess watch(rig.source.path(), rig.emulator->port(), {"--settle", "0"});
        QVERIFY(watch.WaitForLine(QRegularExpression(" skipped ")));
        QVERIFY(watch.WaitForLine(QRegularExpression(" confirmed ")));
        QVERIFY(watch.Stop(5000));
        const QStringList lines = watch.Lines();
        QCOMPARE(lines.size(), 4); // watching, confirmed, skipped, stopped
        for (const QString& line : lines) {
            VERIFY_CLEAN(line);
            QVERIFY2(EventLine.match(line).hasMatch(), qPrintable(Shown(line)));
            QVERIFY(!line.startsWith("2026-01-01T00:00:00.000+00:00"));
        }
        QCOMPARE(lines[0].section(' ', 1), "watching " + rig.source.path());
        QVERIFY(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.section(' ', 1) == "confirmed " + forgingEscaped + " as CUT2026, 7 bytes";
        }));
        VERIFY_CLEAN(watch.ErrorOutput());

        // The JSON names each file exactly; its lines are as clean.
        QCOMPARE(rig.Run({"delete", "CUT2026"}).exitCode, 0);
        WatchProcess json(rig.source.path(), rig.emulator->port(), {"--json", "--settle", "0"});
        QVERIFY(json.WaitFor("confirmed", forging));
        QVERIFY(json.WaitFor("skipped", refused));
        QVERIFY(json.Stop(5000));
        QVERIFY2(json.StrayLines().isEmpty(), qPrintable(Shown(json.StrayLines().join('\n'))));
        for (const QString& line : json.Lines())
            VERIFY_CLEAN(line);
    }
};

QTEST_GUILESS_MAIN(TestCliHostileTexts)
#include "test_cli_hostile_texts.moc"
