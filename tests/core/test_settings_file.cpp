/*
 * Writes settings files byte by byte into a temporary folder, reads them back and compares both
 * directions with what is expected. Three layers are exercised: FormatSettings and
 * WriteSettingsFile turn SettingsValues into Windows-1251 lines on disk, ReadSettingsFile hands
 * usable lines to a callback as key and value, and LoadSettingsFile builds values from such lines
 * and reports what it could not take. Raw helpers that bypass the settings code make the input and
 * inspect the output, so a fault in one direction is not hidden by the same fault in the other.
 * Tests that touch the disk make a folder of their own, so none depends on another having run.
 */
#include "common/int_convert.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "support/system_1251.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Windows-1251 bytes of a UTF-8 text, encoded by the system rather than by
// the program's own converter.
Bytes Cp1251(const char* utf8) {
    // An unencodable literal ends the whole test program in qFatal, so no row can run with
    // expected bytes that were never made.
    const std::optional<Bytes> bytes = SystemEncode1251(QString::fromUtf8(utf8));
    if (!bytes)
        qFatal("text not representable in CP1251");
    return *bytes;
}

// The last line gets its CR LF too, so twelve lines split at '\n' give thirteen parts, the last of
// them empty.
Bytes CrLfLines(const QList<Bytes>& lines) {
    Bytes text;
    for (const Bytes& line : lines)
        text += line + "\r\n";
    return text;
}

// Opening with WriteOnly truncates, so the file ends up holding just `content`; a short write
// comes back as false, for the caller's QVERIFY.
bool WriteRaw(const QString& path, const Bytes& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that cannot be opened reads as no bytes, the same as an empty one, so a comparison tells
// something only against content that is not empty.
Bytes ReadRaw(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : Bytes();
}

// Every usable line as "k=value", in file order.
QList<Bytes> DeliveredLines(const QString& path) {
    QList<Bytes> delivered;
    ReadSettingsFile(path, [&](char key, const Bytes& value) {
        delivered.append(key + ("=" + value));
        return true;
    });
    return delivered;
}

#ifndef _WIN32
// Good for comparing two counts taken the same way, not as an absolute number: the filter decides
// which descriptors under /proc/self/fd are listed.
int OpenDescriptorCount() {
    return int(QDir("/proc/self/fd").entryList(QDir::Files).size());
}
#endif

#ifndef _WIN32
// Files may grow to `bytes` only while this lives; a longer write fails with
// EFBIG, even for root.
class FileSizeLimit {
  public:
    // The limit holds for the whole process, so a test log redirected to a file falls under it as
    // well; keep the scope down to the one write meant to fail.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Ignored before the limit is lowered: by default SIGXFSZ ends the process, and the write
        // would never get to return EFBIG.
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers the soft limit alone. The hard limit stays as it was, so the destructor may raise
        // the soft one again without privilege.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in the reverse order: the limit goes first, so at no moment is it in force with the
    // signal's old handling back.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit saved_{};
    sighandler_t oldHandler_;
};
#endif

} // namespace

// Lets SettingsValues be the type of a test table's column, which travels as a QVariant between
// addColumn and QFETCH.
Q_DECLARE_METATYPE(SettingsValues)

class TestSettingsFile : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test pairs slots by name: it runs the one ending in _data first to fill the table, then
    // its partner once per row. Rename both together, or the partner runs without its rows.
    void formatsFile_data();
    void formatsFile();
    void shippedDefaultIsTheDefaults();
    void missingFileSetsNothing();
    void readsLines_data();
    void readsLines();
    void applyErrorEndsReading();
    void loadsLineByLine_data();
    void loadsLineByLine();
    void readErrorIsTold_data();
    void readErrorIsTold();
    void readsEditorEncodings_data();
    void readsEditorEncodings();
    void portRange_data();
    void portRange();
    void roundTrip_data();
    void roundTrip();
    void tickValues_data();
    void tickValues();
    void saveIntoMissingFolderFails();
    void failedWriteKeepsOldFile();
};

void TestSettingsFile::formatsFile_data() {
    QTest::addColumn<SettingsValues>("values");
    QTest::addColumn<Bytes>("bytes");

    const auto file = [](const char* folder, const char* com, const char* after, const char* before,
                         const char* addr, const char* port) {
        return CrLfLines({Cp1251(" каталог входных файлов"), Cp1251("a=") + Cp1251(folder),
                          Cp1251(" COM порт"), Bytes("c=") + com,
                          Cp1251(" удалять или нет исходные файлы после конвертации"),
                          Bytes("p=") + after, Cp1251(" удалять или нет файлы до конвертации"),
                          Bytes("d=") + before, Cp1251(" IP адрес рольганга"), Bytes("i=") + addr,
                          Cp1251(" IP порт рольганга"), Bytes("r=") + port});
    };

    // Pins the defaults themselves: a change to a tick, the address or the port in SettingsValues
    // fails in this row. A set tick is written as -1, a cleared one as 0.
    QTest::newRow("defaults") << SettingsValues{}
                              << file("", "", "-1", "-1", "192.168.000.106", "23");

    SettingsValues operatorValues;
    operatorValues.SourceFolder = Cp1251("D:\\Раскрой 2");
    operatorValues.ComPortName = "COM3";
    operatorValues.DeleteAfterUpload = false;
    operatorValues.DeleteBeforeUpload = false;
    operatorValues.HostAddr = "10.0.0.7";
    // Formatting writes the number as it stands; the range 1 to 65535 is applied when a file is
    // loaded, not here.
    operatorValues.HostPort = -5;
    QTest::newRow("operator's values")
        << operatorValues << file("D:\\Раскрой 2", "COM3", "0", "0", "10.0.0.7", "-5");
}

void TestSettingsFile::formatsFile() {
    QFETCH(SettingsValues, values);
    QFETCH(Bytes, bytes);
    QCOMPARE(FormatSettings(values), bytes);
}

// The Windows package puts a nastr.dat beside katrel.exe: it must be the file the program itself
// writes with its defaults: a change to the format or to a default fails here until it follows.
void TestSettingsFile::shippedDefaultIsTheDefaults() {
    // QFINDTESTDATA gives an empty string when it finds no such file. Checked first, so that a
    // misplaced file is not reported as a difference in content.
    const QString shipped = QFINDTESTDATA("../../packaging/windows/nastr.dat");
    QVERIFY2(!shipped.isEmpty(), "packaging/windows/nastr.dat not found");
    QCOMPARE(ReadRaw(shipped), FormatSettings(SettingsValues{}));
}

// A missing file is no error for ReadSettingsFile either: it returns without calling back, and an
// exception here would fail the test.
void TestSettingsFile::missingFileSetsNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(DeliveredLines(dir.filePath(SettingsFileName)), QList<Bytes>{});
}

void TestSettingsFile::readsLines_data() {
    QTest::addColumn<Bytes>("content");
    QTest::addColumn<QList<Bytes>>("delivered");

    // Of the six key lines, a= and c= carry no value and are not delivered, which leaves four.
    QTest::newRow("saved defaults: empty values skipped")
        << FormatSettings(SettingsValues{})
        << QList<Bytes>{"p=-1", "d=-1", "i=192.168.000.106", "r=23"};
    QTest::newRow("comment lines")
        << Bytes(" i=1.1.1.1\r\n\r\n#i=1\r\n;r=2\r\nz=3\r\n~p=0\r\n") << QList<Bytes>{};
    QTest::newRow("upper-case keys") << Bytes("I=10.0.0.1\r\nP=0\r\nR=80\r\n") << QList<Bytes>{};
    QTest::newRow("q and s are comments, b..o keys")
        << Bytes("b=1\r\ne=2\r\no=3\r\nq=4\r\ns=5\r\n") << QList<Bytes>{"b=1", "e=2", "o=3"};
    QTest::newRow("value from the third character")
        << Bytes("i:10.0.0.1\r\ni10.0.0.2\r\nr==5\r\n")
        << QList<Bytes>{"i=10.0.0.1", "i=0.0.0.2", "r==5"};
    // Control characters count as blank: the value \x01\x20 trims to nothing, so its line is not
    // delivered.
    QTest::newRow("key alone or blank value")
        << Bytes("i\r\ni=\r\ni=  \t\r\nr=\x01\x20\r\n") << QList<Bytes>{};
    QTest::newRow("value trimmed, inner spaces kept")
        << Bytes("p= 0 \r\nd=\t-1\x01\r\na=C:\\My  Files \r\n")
        << QList<Bytes>{"p=0", "d=-1", "a=C:\\My  Files"};
    // The literal is split because a hex escape takes every hex digit that follows: "\x1A9" would
    // be read as one character. Neither the 9 nor the whole r=99 line after the mark is delivered.
    QTest::newRow("0x1A ends the text inside a line") << Bytes("i=10.0.0.7\x1A"
                                                               "9\r\nr=99\r\n")
                                                      << QList<Bytes>{"i=10.0.0.7"};
    QTest::newRow("LF-only line ends")
        << Bytes("i=10.0.0.8\nr=80\n") << QList<Bytes>{"i=10.0.0.8", "r=80"};
    // CRs vanish even inside a value: "r=8\r0" reads as r=80. The lone CR after the last line end
    // leaves an empty line, which delivers nothing.
    QTest::newRow("CR dropped anywhere")
        << Bytes("i=10.0\r.0.9\r\r\nr=8\r0\r\n\r") << QList<Bytes>{"i=10.0.0.9", "r=80"};
    QTest::newRow("last line without line end") << Bytes("r=80") << QList<Bytes>{"r=80"};
    // The reader does not settle duplicates; both reach the callback, and a callback that assigns
    // keeps the later one.
    QTest::newRow("two i lines in file order")
        << Bytes("i=10.0.0.1\r\ni=10.0.0.2\r\n") << QList<Bytes>{"i=10.0.0.1", "i=10.0.0.2"};
    QTest::newRow("two a lines in file order")
        << Bytes("a=C:\\one\r\na=C:\\two\r\n") << QList<Bytes>{"a=C:\\one", "a=C:\\two"};
}

void TestSettingsFile::readsLines() {
    QFETCH(Bytes, content);
    QFETCH(QList<Bytes>, delivered);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(SettingsFileName);
    QVERIFY(WriteRaw(path, content));
    QCOMPARE(DeliveredLines(path), delivered);
}

// An exception thrown by the caller ends the reading at that line: the lines
// before it stay applied, none after it is read, the file is closed.
void TestSettingsFile::applyErrorEndsReading() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(SettingsFileName);
    // "r=23x" is the line that throws; the two well-formed lines after it would show up in
    // `applied` if reading went on.
    QVERIFY(WriteRaw(path, "c=COM2\r\nr=7\r\nr=23x\r\ni=10.0.0.1\r\nr=9\r\n"));

#ifndef _WIN32
    const int descriptorsBefore = OpenDescriptorCount();
#endif
    QList<Bytes> applied;
    try {
        ReadSettingsFile(path, [&](char key, const Bytes& value) {
            // Converted before the append, so the line that throws leaves no trace in `applied`.
            // Were StrToInt to accept "23x", all five lines would be there and the comparison
            // below would fail.
            if (key == 'r')
                StrToInt(value);
            applied.append(key + ("=" + value));
            return true;
        });
    } catch (...) {
    }
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(applied, (QList<Bytes>{"c=COM2", "r=7"}));
#ifdef _WIN32
    QVERIFY(QFile::remove(path)); // Windows removes no file that is still open
#else
    QCOMPARE(OpenDescriptorCount(), descriptorsBefore);
#endif
}

// A line that does not convert is skipped and told as the file has it; every other line is
// applied in file order. The port it leaves unread is saved back as line 12, never as the default.
void TestSettingsFile::loadsLineByLine_data() {
    QTest::addColumn<Bytes>("content");
    QTest::addColumn<SettingsValues>("values");
    QTest::addColumn<QList<Bytes>>("skipped");
    QTest::addColumn<Bytes>("savedPortLine");

    // An unread port leaves HostPort at its default and keeps the trimmed text in UnreadHostPort,
    // the text a save then writes back.
    const auto unread = [](const Bytes& value) {
        SettingsValues values;
        values.UnreadHostPort = value;
        return values;
    };

    SettingsValues operatorValues = unread("35725x");
    operatorValues.SourceFolder = "D:\\cuts";
    operatorValues.ComPortName = "COM2";
    operatorValues.DeleteAfterUpload = false;
    operatorValues.DeleteBeforeUpload = false;
    operatorValues.HostAddr = "127.0.0.1";
    QTest::newRow("mistyped port ahead of the others")
        << Bytes("r=35725x\r\na=D:\\cuts\r\nc=COM2\r\np=0\r\nd=0\r\ni=127.0.0.1\r\n")
        << operatorValues << QList<Bytes>{"r=35725x"} << Bytes("r=35725x");
    // Two forms of one line: skippedLines has it raw, with the colon and both spaces, while the
    // value kept for saving is trimmed to "8080x" and written after "r=".
    QTest::newRow("told as the file has it, saved as read")
        << Bytes("r: 8080x \r\n") << unread("8080x") << QList<Bytes>{"r: 8080x "}
        << Bytes("r=8080x");
    // One more than 2147483647, the largest 32-bit signed number: all digits, yet it does not
    // convert.
    QTest::newRow("beyond 32 bits") << Bytes("r=2147483648\r\n") << unread("2147483648")
                                    << QList<Bytes>{"r=2147483648"} << Bytes("r=2147483648");
    // The expected HostPort is the default, not 4000: the later line also takes back the number
    // already read from the earlier one.
    QTest::newRow("a later mistyped port unreads the port")
        << Bytes("r=4000\r\nr=4000x\r\n") << unread("4000x") << QList<Bytes>{"r=4000x"}
        << Bytes("r=4000x");
    // The good line clears the unread text, so 4000 is what gets saved, but the earlier line is
    // still reported as skipped.
    SettingsValues readPort;
    readPort.HostPort = 4000;
    QTest::newRow("a later port reads it") << Bytes("r=35725x\r\nr=4000\r\n") << readPort
                                           << QList<Bytes>{"r=35725x"} << Bytes("r=4000");

    SettingsValues faultless = operatorValues;
    faultless.SourceFolder = Cp1251("D:\\Раскрой 2");
    faultless.HostPort = 4000;
    // Copied from operatorValues, which carries "35725x"; left in place, the row would expect an
    // unread port.
    faultless.UnreadHostPort.clear();
    QTest::newRow("without faults")
        << FormatSettings(faultless) << faultless << QList<Bytes>{} << Bytes("r=4000");
}

void TestSettingsFile::loadsLineByLine() {
    QFETCH(Bytes, content);
    QFETCH(SettingsValues, values);
    QFETCH(QList<Bytes>, skipped);
    QFETCH(Bytes, savedPortLine);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(SettingsFileName);
    QVERIFY(WriteRaw(path, content));
    const LoadedSettings loaded = LoadSettingsFile(path);
    QCOMPARE(loaded.skippedLines, skipped);
    QVERIFY(!loaded.readError);
    const SettingsValues& read = loaded.values;
    // Compared field by field, so that a failure names the value that differs.
    QCOMPARE(read.SourceFolder, values.SourceFolder);
    QCOMPARE(read.ComPortName, values.ComPortName);
    QCOMPARE(read.DeleteAfterUpload, values.DeleteAfterUpload);
    QCOMPARE(read.DeleteBeforeUpload, values.DeleteBeforeUpload);
    QCOMPARE(read.HostAddr, values.HostAddr);
    QCOMPARE(read.HostPort, values.HostPort);
    QCOMPARE(read.UnreadHostPort, values.UnreadHostPort);

    const QList<Bytes> saved = FormatSettings(read).split('\n');
    QCOMPARE(saved.size(), 13); // twelve lines, each ended by CR LF
    // The split takes away '\n' alone, so the CR is still on the line. The size check above has to
    // come first, as indexing past the end of the list is not allowed.
    QCOMPARE(saved[11], savedPortLine + "\r");
}

// A settings file that cannot be read is told with why, not taken for a
// missing one; only where nothing at all is the file missing.
void TestSettingsFile::readErrorIsTold_data() {
    QTest::addColumn<QString>("made"); // what stands where the file would be
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nothing") << "" << true << "";
    QTest::newRow("a folder") << "folder" << false << "";
#ifndef _WIN32
    QTest::newRow("a loop of links") << "loop" << false << QString::fromLocal8Bit(strerror(ELOOP));
    // Opening such a link gives ENOENT, just as for a file that is not there, yet something does
    // stand at the path. Whether the file is missing therefore cannot be told from that error
    // alone.
    QTest::newRow("a link to nothing")
        << "dangling" << false << QString::fromLocal8Bit(strerror(ENOENT));
    if (geteuid() != 0) // root reads it all the same
        QTest::newRow("no permission")
            << "unreadable" << false << QString::fromLocal8Bit(strerror(EACCES));
#endif
}

void TestSettingsFile::readErrorIsTold() {
    QFETCH(QString, made);
    QFETCH(bool, missing);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(SettingsFileName);
    if (made == "folder")
        QVERIFY(QDir(dir.path()).mkdir(SettingsFileName));
    // A link that points to itself, so following it never arrives and the system gives up with
    // ELOOP.
    if (made == "loop")
        QVERIFY(QFile::link(path, path));
    if (made == "dangling")
        QVERIFY(QFile::link(dir.filePath("gone.dat"), path));
    // Written first, then stripped of all permissions; the other way round, the content could not
    // be written by an ordinary user.
    if (made == "unreadable")
        QVERIFY(WriteRaw(path, "r=23\r\n") && QFile::setPermissions(path, {}));

    QCOMPARE(SettingsFileMissing(path), missing);
    const LoadedSettings loaded = LoadSettingsFile(path);
    // A missing file loads without an error; anything else that stands in the way must give one.
    QCOMPARE(loaded.readError.has_value(), !missing);
    if (loaded.readError) {
        QVERIFY2(loaded.readError->contains(path), qPrintable(*loaded.readError));
        QVERIFY2(loaded.readError->endsWith(reason), qPrintable(*loaded.readError));
    }
}

namespace {

// The operator's settings with a Cyrillic folder, as the program saves them.
SettingsValues OperatorValues() {
    // Every value differs from its default, so a line lost in decoding shows up in the comparison
    // instead of passing as a default.
    SettingsValues values;
    values.SourceFolder = Cp1251("D:\\Раскрой 2");
    values.ComPortName = "COM2";
    values.DeleteAfterUpload = false;
    values.DeleteBeforeUpload = false;
    values.HostAddr = "127.0.0.1";
    values.HostPort = 4000;
    return values;
}

Bytes Encoded(QStringConverter::Encoding encoding, const QString& text) {
    // WriteBom puts the byte-order mark in front of the first text encoded; a fresh encoder per
    // call gives each content its own mark.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

} // namespace

// A file an editor saved in UTF-8 or UTF-16 reads as the one the program saved, and is written
// back in Windows-1251 with what was read; a Windows-1251 file reads as it always did, also where
// part of it happens to be UTF-8. A value Windows-1251 cannot hold is skipped and told, the
// other lines applied; a text its byte-order mark does not describe is not read at all.
void TestSettingsFile::readsEditorEncodings_data() {
    QTest::addColumn<Bytes>("content");
    QTest::addColumn<SettingsValues>("values");
    QTest::addColumn<QStringList>("unheld");
    QTest::addColumn<bool>("readError");

    const SettingsValues values = OperatorValues();
    const Bytes saved = FormatSettings(values);
    // The saved bytes turned back into text, so the rows in other encodings hold the very same
    // lines and differ in their encoding alone.
    const QString text = ToUnicode(saved);
    QTest::newRow("Windows-1251 as saved") << saved << values << QStringList() << false;
    QTest::newRow("UTF-8 with mark")
        << Bytes("\xEF\xBB\xBF") + text.toUtf8() << values << QStringList() << false;
    // With no mark to go by, the text has to be recognised by its content: valid UTF-8 that has
    // Cyrillic in it. The rows below take away one of these conditions at a time.
    QTest::newRow("UTF-8 without mark") << text.toUtf8() << values << QStringList() << false;
    QTest::newRow("UTF-16 LE with mark")
        << Encoded(QStringConverter::Utf16LE, text) << values << QStringList() << false;
    QTest::newRow("UTF-16 BE with mark")
        << Encoded(QStringConverter::Utf16BE, text) << values << QStringList() << false;

    // "Ра" is D0 E0 in Windows-1251. In UTF-8, D0 opens a two-byte character and E0 cannot be its
    // second byte, so the text fails as UTF-8.
    SettingsValues cyrillic;
    cyrillic.SourceFolder = Cp1251("D:\\Раскрой");
    QTest::newRow("invalid UTF-8, Windows-1251 Cyrillic")
        << Bytes("a=") + cyrillic.SourceFolder + "\r\n"
        << cyrillic << QStringList() << false;
    // The lone D0 at the very end is half a character. It makes the whole text invalid UTF-8, so
    // the folder is expected as the raw bytes, with the well-formed part before it left undecoded
    // too.
    SettingsValues cutOff;
    cutOff.SourceFolder = QString::fromUtf8("D:\\Раскрой").toUtf8() + "\xD0";
    QTest::newRow("UTF-8 Cyrillic cut off at the end stays Windows-1251")
        << Bytes("a=") + cutOff.SourceFolder << cutOff << QStringList() << false;
    SettingsValues quoted;
    // Split before the 1, which would otherwise be taken as a further hex digit of \xAB.
    quoted.SourceFolder = "C:\\\xC2\xAB"
                          "1\xC2\xBB"; // "«1»" in UTF-8, no Cyrillic
    QTest::newRow("valid UTF-8 without Cyrillic stays Windows-1251")
        << Bytes("a=") + quoted.SourceFolder + "\r\n"
        << quoted << QStringList() << false;

    SettingsValues withoutFolder = values;
    withoutFolder.SourceFolder.clear();
    // Windows-1251 has no Ω. The whole line is expected in unheldLines as text, since its bytes
    // could not be given in Windows-1251, and the folder stays empty.
    const QString greekLine = QString::fromUtf8("a=D:\\Раскрой Ω");
    QTest::newRow("a folder Windows-1251 cannot hold")
        << Encoded(QStringConverter::Utf16LE,
                   QString(text).replace(ToUnicode(Bytes("a=") + values.SourceFolder), greekLine))
        << withoutFolder << QStringList{greekLine} << false;

    // The mark takes 2 bytes and the six characters 12; the added "\n" makes 15, which no sequence
    // of two-byte units fills. The port 80 in it must not be applied.
    QTest::newRow("UTF-16 of an odd length")
        << Encoded(QStringConverter::Utf16LE, QStringLiteral("r=80\r\n")) + "\n"
        << SettingsValues{} << QStringList() << true;
    // The same Windows-1251 bytes load well without a mark. With one, the text is held to UTF-8
    // and there is no falling back.
    QTest::newRow("UTF-8 mark over Windows-1251")
        << Bytes("\xEF\xBB\xBF") + saved << SettingsValues{} << QStringList() << true;
}

void TestSettingsFile::readsEditorEncodings() {
    QFETCH(Bytes, content);
    QFETCH(SettingsValues, values);
    QFETCH(QStringList, unheld);
    QFETCH(bool, readError);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(SettingsFileName);
    QVERIFY(WriteRaw(path, content));
    const LoadedSettings loaded = LoadSettingsFile(path);
    QCOMPARE(loaded.readError.has_value(), readError);
    if (readError)
        QVERIFY2(loaded.readError->contains(path), qPrintable(*loaded.readError));
    QCOMPARE(QStringList(loaded.unheldLines), unheld);
    // A value Windows-1251 cannot hold is told through unheldLines alone; skippedLines is for
    // values that do not convert.
    QVERIFY(loaded.skippedLines.isEmpty());
    // What a save writes back: every value as read, in Windows-1251.
    QCOMPARE(FormatSettings(loaded.values), FormatSettings(values));
}

// Only 1 to 65535 is a port; any other number is a line not understood, saved back as it stands.
void TestSettingsFile::portRange_data() {
    QTest::addColumn<Bytes>("value");
    QTest::addColumn<bool>("read");

    // The rows sit on both sides of each bound: 0 and 1, 65535 and 65536.
    QTest::newRow("0") << Bytes("0") << false;
    QTest::newRow("1") << Bytes("1") << true;
    QTest::newRow("65535") << Bytes("65535") << true;
    QTest::newRow("65536") << Bytes("65536") << false;
    QTest::newRow("99999") << Bytes("99999") << false;
    QTest::newRow("-1") << Bytes("-1") << false;
}

void TestSettingsFile::portRange() {
    QFETCH(Bytes, value);
    QFETCH(bool, read);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(SettingsFileName);
    QVERIFY(WriteRaw(path, "r=" + value + "\r\n"));
    const LoadedSettings loaded = LoadSettingsFile(path);
    // A refused number leaves the default in HostPort, while the save below still writes the
    // refused text, so loading and saving does not replace what the operator typed.
    QCOMPARE(loaded.values.HostPort, read ? StrToInt(value) : DefaultHostPort);
    QCOMPARE(loaded.values.UnreadHostPort, read ? Bytes() : value);
    QCOMPARE(loaded.skippedLines, read ? QList<Bytes>() : QList<Bytes>{"r=" + value});
    // value(11) gives an empty entry if there are fewer lines, so a short result fails the
    // comparison instead of indexing out of range.
    QCOMPARE(FormatSettings(loaded.values).split('\n').value(11), "r=" + value + "\r");
}

void TestSettingsFile::roundTrip_data() {
    QTest::addColumn<SettingsValues>("values");

    QTest::newRow("defaults") << SettingsValues{};
    SettingsValues changed;
    changed.SourceFolder = Cp1251("/home/оператор/раскрой файлы");
    changed.ComPortName = "COM12";
    changed.DeleteAfterUpload = false;
    changed.DeleteBeforeUpload = false;
    changed.HostAddr = "127.0.0.1";
    changed.HostPort = 65535;
    QTest::newRow("every value changed") << changed;
    // The two ticks differ here, so swapping the keys p and d, which the rows with equal ticks
    // would let through, is caught.
    SettingsValues mixed = changed;
    mixed.DeleteBeforeUpload = true;
    // Written as a difference because 2147483648 does not fit an int, so negating it would not be
    // an int expression. It comes back because this test converts with StrToInt itself;
    // LoadSettingsFile would refuse it as a port.
    mixed.HostPort = -2147483647 - 1;
    QTest::newRow("mixed ticks, lowest port") << mixed;
}

void TestSettingsFile::roundTrip() {
    QFETCH(SettingsValues, values);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(SettingsFileName);
    QVERIFY(WriteSettingsFile(path, FormatSettings(values)));

    // Starts from values that differ from every saved one.
    SettingsValues read;
    // The folder and COM port are left empty instead: a line without a value is not delivered, so
    // in the "defaults" row nothing would ever clear them.
    read.DeleteAfterUpload = !values.DeleteAfterUpload;
    read.DeleteBeforeUpload = !values.DeleteBeforeUpload;
    read.HostAddr.clear();
    // Cannot overflow with these rows, whose highest port is 65535.
    read.HostPort = values.HostPort + 1;
    ReadSettingsFile(path, [&](char key, const Bytes& value) {
        switch (key) {
        case 'a':
            read.SourceFolder = value;
            break;
        case 'c':
            read.ComPortName = value;
            break;
        case 'p':
            read.DeleteAfterUpload = TickFromValue(value);
            break;
        case 'd':
            read.DeleteBeforeUpload = TickFromValue(value);
            break;
        case 'i':
            read.HostAddr = value;
            break;
        case 'r':
            read.HostPort = StrToInt(value);
            break;
        }
        return true;
    });
    QCOMPARE(read.SourceFolder, values.SourceFolder);
    QCOMPARE(read.ComPortName, values.ComPortName);
    QCOMPARE(read.DeleteAfterUpload, values.DeleteAfterUpload);
    QCOMPARE(read.DeleteBeforeUpload, values.DeleteBeforeUpload);
    QCOMPARE(read.HostAddr, values.HostAddr);
    QCOMPARE(read.HostPort, values.HostPort);
}

// The value is compared as text, not as a number: "00" and "+0" are zero in value and still tick
// the box, and so does a letter.
void TestSettingsFile::tickValues_data() {
    QTest::addColumn<Bytes>("value");
    QTest::addColumn<bool>("ticked");

    QTest::newRow("0") << Bytes("0") << false;
    QTest::newRow("-1") << Bytes("-1") << true;
    QTest::newRow("1") << Bytes("1") << true;
    QTest::newRow("00") << Bytes("00") << true;
    QTest::newRow("+0") << Bytes("+0") << true;
    QTest::newRow("letter O") << Bytes("O") << true;
}

void TestSettingsFile::tickValues() {
    QFETCH(Bytes, value);
    QFETCH(bool, ticked);
    QCOMPARE(TickFromValue(value), ticked);
}

void TestSettingsFile::saveIntoMissingFolderFails() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("gone");
    // The failure comes back as false, not as an exception, and the save does not create the
    // folder on its own.
    QVERIFY(!WriteSettingsFile(QDir(folder).filePath(SettingsFileName),
                               FormatSettings(SettingsValues{})));
    QVERIFY(!QFileInfo::exists(folder));
}

// The save that fails while writing (here: the file-size limit, which stops
// root too) leaves the old file byte for byte and no partial file beside it.
void TestSettingsFile::failedWriteKeepsOldFile() {
#ifdef _WIN32
    QSKIP("Windows has no file-size limit to make the write fail");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(SettingsFileName);
    const Bytes oldContent = "i=10.0.0.1\r\n";
    QVERIFY(WriteRaw(path, oldContent));
    const Bytes newContent = FormatSettings(SettingsValues{});
    // Content of 64 bytes or fewer would fit under the limit, and the save would rightly succeed.
    QVERIFY(newContent.size() > 64);

    bool saved;
    {
        // The inner block ends the limit right after the save, so the checks and the second save
        // below run without it; that is why `saved` is declared outside.
        FileSizeLimit limit(64);
        saved = WriteSettingsFile(path, newContent);
    }
    QVERIFY(!saved);
    QCOMPARE(ReadRaw(path), oldContent);
    // Hidden files are listed too, so a leftover whose name starts with a dot is also found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{SettingsFileName});

    // The same save without the limit goes through: the limit was the cause.
    QVERIFY(WriteSettingsFile(path, newContent));
    QCOMPARE(ReadRaw(path), newContent);
#endif
}

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include after it is
// required because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
