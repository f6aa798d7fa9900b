// The window's Russian for what the line check finds, for a file the card
// keeps under another name and for a file refused since the card holds its
// card name from a file nobody here sent: the core suites check the typed
// faults, names and notices, this one their wording.
#include "app/transfer_texts.h"
#include "transfer/device_name.h"

#include <QTest>

#include <optional>

class TestTransferTexts : public QObject {
    Q_OBJECT

  private slots:
    // Each fault names the size field it is about, as the line has it.
    void lineFaultText_data() {
        QTest::addColumn<Bytes>("line");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("letter") << Bytes("12a4 x")
                                << QStringList{"Ошибка в файле: Неправильный размер, недопустимые "
                                               "символы - 12a4"};
        QTest::newRow("second point")
            << Bytes("1.2.3 x")
            << QStringList{"Ошибка в файле: Встретилась десятичная точка в размере более одного "
                           "раза - 1.2.3"};
        QTest::newRow("Cyrillic letter")
            << FromUnicode(QStringLiteral("12б x"))
            << QStringList{"Ошибка в файле: Неправильный размер, недопустимые символы - 12б"};
    }
    void lineFaultText() {
        QFETCH(Bytes, line);
        QFETCH(QStringList, texts);
        QStringList told;
        for (const LineFault& fault : CutLineFaults(line))
            told << LineFaultText(fault);
        QCOMPARE(told, texts);
    }

    void overlongLineText() {
        QCOMPARE(LineFaultText({LineFaultKind::TooLong, {}, 2}),
                 QStringLiteral("Ошибка в файле: строка длиннее 8192 символов"));
    }

    // Told only when the card name is not the file's own.
    void renameNoticeText_data() {
        QTest::addColumn<QString>("upperBase");
        QTest::addColumn<std::optional<QString>>("notice");
        QTest::newRow("Cyrillic") << "РАСКРОЙ1"
                                  << std::optional<QString>("Имя файла РАСКРОЙ1 изменено на "
                                                            "RASKROY1");
        QTest::newRow("Latin kept") << "CUT1" << std::optional<QString>();
    }
    void renameNoticeText() {
        QFETCH(QString, upperBase);
        QFETCH(std::optional<QString>, notice);
        const Bytes base = FromUnicode(upperBase);
        const Bytes device = MakeDeviceName(base);
        QCOMPARE(RenameNoticeText({base, device, RenamedFrom(base, device)}), notice);
    }

    void cardNameHeldByUnknownFileText() {
        FileCheck check;
        check.file.shown = QStringLiteral("/cuts/kitchen.txt");
        check.name.deviceName = "KITCHEN_";
        check.refusal = RefusalKind::CardNameHeld;
        QCOMPARE(NoticeTexts(FileRefused{check}),
                 QStringList{"На карте уже есть KITCHEN_ из файла, о котором на этом компьютере "
                             "нет записи. Файл /cuts/kitchen.txt не загружен."});
    }
};

QTEST_APPLESS_MAIN(TestTransferTexts)
#include "test_transfer_texts.moc"
