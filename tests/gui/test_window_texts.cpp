// The window's texts made from the link's and the card session's numbers:
// card-list lines, the free space, the link's faults and the upload progress;
// and the placeholders it shows for what acts instead of showing in the
// controller's and the file system's texts.
#include "app/window_texts.h"

#include <QTest>

#include <optional>

// Calls the text functions directly, with no window, emulator or card behind them. Most cases come
// as a pair: the _data method fills a table, and Qt Test runs the method of the same name once per
// row, so a new case is normally just a new row.
class TestWindowTexts : public QObject {
    Q_OBJECT

  private slots:
    // The status is shown as a percentage up to 100 only.
    void cardLineText_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");

        // There is no lower bound: -1 is printed like any other figure. Only a status above 100
        // drops the figure and the two spaces before it, which the 100 and 101 rows pin from both
        // sides.
        QTest::newRow("-1") << -1 << "ABCDEFGH  -1%";
        QTest::newRow("0") << 0 << "ABCDEFGH  0%";
        QTest::newRow("45") << 45 << "ABCDEFGH  45%";
        QTest::newRow("100") << 100 << "ABCDEFGH  100%";
        QTest::newRow("101") << 101 << "ABCDEFGH";
        QTest::newRow("150") << 150 << "ABCDEFGH";
        QTest::newRow("254") << 254 << "ABCDEFGH";
    }
    void cardLineText() {
        QFETCH(int, status);
        QFETCH(QString, line);
        QCOMPARE(CardLineText({"ABCDEFGH", status}), line);
    }

    // The name bytes are the card's code page, shown as such.
    void cardLineTextOfCyrillicName() {
        // The name's padding is kept. Its three trailing spaces and the two that separate the
        // figure make the five spaces before 7%.
        QCOMPARE(CardLineText({FromUnicode(QStringLiteral("ПРОБА   ")), 7}),
                 QStringLiteral("ПРОБА     7%"));
    }

    void freeSpaceText_data() {
        QTest::addColumn<std::optional<qint64>>("freeBytes");
        QTest::addColumn<QString>("text");

        // A missing figure is the empty optional, not a special number, so 0 still reads as a
        // figure and -5 is printed with its sign.
        QTest::newRow("no figure") << std::optional<qint64>() << "SD карта";
        QTest::newRow("figure") << std::optional<qint64>(1048576) << "1048576 байт свободно";
        QTest::newRow("zero") << std::optional<qint64>(0) << "0 байт свободно";
        QTest::newRow("negative other than -1") << std::optional<qint64>(-5) << "-5 байт свободно";
    }
    void freeSpaceText() {
        QFETCH(std::optional<qint64>, freeBytes);
        QFETCH(QString, text);
        QCOMPARE(FreeSpaceText(freeBytes), text);
    }

    // The link's faults as the window words them: the operator tells only
    // a missing acknowledgement from a missing link, and learns who has the
    // controller.
    void linkFaultText_data() {
        // The enum travels as an int and is cast back in linkFaultText(), so the enum type itself
        // needs no registration with Qt's meta-type system.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");

        const QString noLink = QStringLiteral("Нет связи с рольгангом");
        QTest::newRow("refused") << int(LinkFaultKind::ConnectionRefused) << noLink;
        QTest::newRow("no answer") << int(LinkFaultKind::NoAnswer) << noLink;
        QTest::newRow("bad reply") << int(LinkFaultKind::BadReply) << noLink;
        QTest::newRow("link lost") << int(LinkFaultKind::LinkLost) << noLink;
        QTest::newRow("send incomplete") << int(LinkFaultKind::SendIncomplete) << noLink;
        QTest::newRow("no acknowledgement")
            << int(LinkFaultKind::NoAcknowledgement) << "Нет подтверждения от рольганга";
        // The program and pid expected here are the ones linkFaultText() puts into the fault.
        QTest::newRow("in use") << int(LinkFaultKind::InUse)
                                << "Рольганг занят другой программой (katrel-cli, pid 42). "
                                   "Повторите, когда она закончит работу.";
    }
    void linkFaultText() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        // Every row gets the same bound and holder, whatever its kind. The rows other than "in
        // use" therefore also check that neither leaks into their texts. The holder has no start
        // time, so the "in use" text goes straight from the pid to the closing bracket.
        LinkFault fault{.kind = LinkFaultKind(kind), .bound = std::chrono::milliseconds(10000)};
        fault.holder = LockHolder{.program = QStringLiteral("katrel-cli"), .pid = 42};
        QCOMPARE(LinkFaultText(fault), text);
    }

    // A file the system would not open or read, in Russian of our own
    // whatever the system's language; the system's words stay out.
    void fileFaultText_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // The step chooses the words before the colon and the kind those after it. Each kind is
        // paired with one step only, not with both.
        const int open = int(FileFault::Step::Open);
        QTest::newRow("not found") << open << int(SystemFault::NotFound)
                                   << "Не удалось открыть файл раскрой.txt: файл не найден";
        QTest::newRow("access denied") << open << int(SystemFault::AccessDenied)
                                       << "Не удалось открыть файл раскрой.txt: нет доступа";
        QTest::newRow("sharing violation")
            << open << int(SystemFault::SharingViolation)
            << "Не удалось открыть файл раскрой.txt: файл занят другой программой";
        QTest::newRow("not a regular file")
            << open << int(SystemFault::NotRegularFile)
            << "Не удалось открыть файл раскрой.txt: это не обычный файл";
        QTest::newRow("disk full") << int(FileFault::Step::Read) << int(SystemFault::DiskFull)
                                   << "Ошибка чтения файла раскрой.txt: диск переполнен";
        QTest::newRow("anything else") << int(FileFault::Step::Read) << int(SystemFault::Other)
                                       << "Ошибка чтения файла раскрой.txt: системная ошибка";
    }
    void fileFaultText() {
        QFETCH(int, step);
        QFETCH(int, kind);
        QFETCH(QString, text);
        // The path is only text for the message; the test creates no such file.
        const FileFault fault{.step = FileFault::Step(step),
                              .path = QStringLiteral("раскрой.txt"),
                              .kind = SystemFault(kind)};
        QCOMPARE(FileFaultText(fault), text);
    }

    void inUseSaysSinceWhen() {
        // The seconds are there to be dropped: 03:12:05 must read 03:12. Day 18 cannot be taken
        // for a month, so swapped day and month would show.
        const QDateTime since(QDate(2026, 12, 18), QTime(3, 12, 5));
        LinkFault fault{.kind = LinkFaultKind::InUse};
        fault.holder =
            LockHolder{.program = QStringLiteral("katrel-cli"), .pid = 42, .since = since};
        QCOMPARE(LinkFaultText(fault), QStringLiteral("Рольганг занят другой программой "
                                                      "(katrel-cli, pid 42, с 18.12.2026 03:12). "
                                                      "Повторите, когда она закончит работу."));
    }

    void progressText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");

        // An exact half goes to the even neighbour: 1 of 40 is 2.5% and gives 2, while 7 of 200 is
        // 3.5% and gives 4. Rounding halves up would fail the first row, and cutting the fraction
        // off would fail the second. The four trailing spaces belong to the text.
        QTest::newRow("2.5 down to even")
            << "cut.txt" << qint64(1) << qint64(40) << "cut.txt 2%    ";
        QTest::newRow("3.5 up to even")
            << "cut.txt" << qint64(7) << qint64(200) << "cut.txt 4%    ";
        QTest::newRow("all sent") << "/a b/etik.eti" << qint64(11) << qint64(11)
                                  << "/a b/etik.eti 100%    ";
    }
    void progressText() {
        QFETCH(QString, name);
        QFETCH(qint64, sent);
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(ProgressText(name, sent, size), text);
    }

    void placeholdersInTheWindow_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain, backslash kept") << "a\\b.txt"
                                               << "a\\b.txt";
        QTest::newRow("Cyrillic") << QString::fromUtf8("Раскрой") << QString::fromUtf8("Раскрой");
        // Only the escape character is replaced; the rest of the sequence stays readable as plain
        // characters.
        QTest::newRow("escape sequence") << "\x1b[2J" << QString::fromUtf8("␛[2J");
        // The NUL is appended as a QChar because a QString built from a C string ends at the first
        // NUL.
        QTest::newRow("line feed, CR, tab, NUL")
            << QString("a\nb\rc\td") + QChar(0) << QString::fromUtf8("a␊b␍c␉d␀");
        QTest::newRow("DEL") << "\x7f" << QString::fromUtf8("␡");
        // Built from the code point: a lone 9B byte in a narrow literal is not valid UTF-8 and
        // would already turn into the replacement character on conversion, so the row would prove
        // nothing.
        QTest::newRow("C1 CSI") << QString(QChar(0x9B)) << QString::fromUtf8("�");
        // This character reverses the display order of what follows it, so a name could read
        // differently from what it is. It has no picture of its own and gets the general
        // replacement sign.
        QTest::newRow("direction override")
            << "abc" + QString(QChar(0x202E)) + "txt" << QString::fromUtf8("abc�txt");
        QTest::newRow("line separator") << QString(QChar(0x2028)) << QString::fromUtf8("�");
    }
    void placeholdersInTheWindow() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(VisibleText(text), shown);
    }

    void cardLineShowsPlaceholders() {
        // Each of the five bytes gives one visible character, so a line feed in a name cannot
        // break the list line. The percentage follows as usual.
        QCOMPARE(CardLineText({Bytes("a\x1b\nb\x98"), 45}), QString::fromUtf8("a␛␊b�  45%"));
        QCOMPARE(CardLineText({Bytes("PLAIN"), 200}), QStringLiteral("PLAIN"));
    }
};

// No application object is created, so a case added here cannot rely on widgets or an event loop.
QTEST_APPLESS_MAIN(TestWindowTexts)
#include "test_window_texts.moc"
