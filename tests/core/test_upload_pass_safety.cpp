// An upload pass on a scripted link loses no file: two files never share a
// card name, an old card file of the same name proves nothing, the card is
// emptied only for a pass that sends something, and a file the pass does
// not send says why.
#include "support/session_rig.h"
#include "transfer/card_session.h"

#include <QTest>

namespace {

// Headers on the wire, by device name.
QList<Bytes> HeaderNames(const Bytes& wire) {
    QList<Bytes> names;
    for (qsizetype at = wire.indexOf("{<"); at >= 0; at = wire.indexOf("{<", at + 2))
        names.append(wire.mid(at + 2, wire.indexOf('\\', at) - at - 2));
    return names;
}

const QString Unconfirmed =
    QStringLiteral(" оставлен на диске: не удалось подтвердить, что он записан на карту памяти");

} // namespace

class TestUploadPassSafety : public QObject {
    Q_OBJECT

  private slots:
    // Within one pass a file whose card name, or its first eight bytes, an
    // earlier file already has is not sent and stays on disk; the operator
    // learns which two files and under what name. A name that lost
    // characters the code page cannot hold gets its notice too.
    void collidingCardNames_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<Bytes>("sentAs");
        QTest::addColumn<QString>("cardName"); // empty: no collision
        QTest::addColumn<QStringList>("notices");

        QTest::newRow("cut at eight")
            << "verylongname1.txt"
            << "verylongname2.txt" << Bytes("VERYLONG") << "VERYLONG" << QStringList();
        QTest::newRow("space dropped") << "cut 1.txt"
                                       << "cut1.txt" << Bytes("CUT1") << "CUT1"
                                       << QStringList{"Имя файла CUT 1 изменено на CUT1"};
        QTest::newRow("letter case") << "Cut1.txt"
                                     << "cut1.TXT" << Bytes("CUT1") << "CUT1" << QStringList();
        QTest::newRow("characters outside the code page")
            << "日本1.txt"
            << "中国1.txt" << Bytes("1") << "1" << QStringList{"Имя файла 日本1 изменено на 1"};
        QTest::newRow("same first eight bytes")
            << "Щеколда1.txt"
            << "Щеколда2.txt" << Bytes("SHCHEKOLDA1") << "SHCHEKOL"
            << QStringList{"Имя файла ЩЕКОЛДА1 изменено на SHCHEKOLDA1"};
        QTest::newRow("different names") << "cut1.txt"
                                         << "cut2.txt" << Bytes("CUT1") << "" << QStringList();
        QTest::newRow("dropped characters, names apart")
            << "日本1.txt"
            << "2.txt" << Bytes("1") << "" << QStringList{"Имя файла 日本1 изменено на 1"};
    }
    void collidingCardNames() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(Bytes, sentAs);
        QFETCH(QString, cardName);
        QFETCH(QStringList, notices);
        SessionRig rig(80);
        const QString firstPath = rig.Write(first, "1 a\r\n");
        const QString secondPath = rig.Write(second, "2 b\r\n");

        const QList<FileOutcome> results =
            rig.session.UploadFiles({firstPath, secondPath}, {.deleteAfterUpload = true});

        QCOMPARE(HeaderNames(rig.link.Wire()).first(), sentAs);
        QVERIFY(!QFileInfo::exists(firstPath));
        const bool collides = !cardName.isEmpty();
        QCOMPARE(HeaderNames(rig.link.Wire()).size(), collides ? 1 : 2);
        QCOMPARE(QFileInfo::exists(secondPath), collides);
        QCOMPARE(results[1].Sent(), !collides);
        if (collides) {
            QCOMPARE(results[1].check.refusal, RefusalKind::SameCardName);
            notices.append("Файл " + secondPath +
                           " не загружен: на карте памяти у него было бы то же имя " + cardName +
                           ", что у файла " + firstPath);
        }
        QCOMPARE(rig.window.messages, notices);
    }

    // Below firmware 80 only the listing after the pass shows a file on the
    // card, and it shows nothing for a name the card already held: such a
    // file stays on disk, and the operator is told. Emptying the card first,
    // with a listing that no longer names it, makes the name new again.
    void oldCardFileProvesNothingBelow80_data() {
        QTest::addColumn<bool>("deleteBefore");
        QTest::addColumn<bool>("keepsBodies");
        QTest::addColumn<bool>("keepsDeletes");
        QTest::addColumn<QList<Bytes>>("cardBefore");
        QTest::addColumn<bool>("removed");

        const QList<Bytes> yesterdays{"BIG", "OLD"};
        QTest::newRow("name on the card, the body not kept")
            << false << false << true << yesterdays << false;
        QTest::newRow("name on the card, the body kept")
            << false << true << true << yesterdays << false;
        QTest::newRow("a new name") << false << true << true << QList<Bytes>{"OLD"} << true;
        QTest::newRow("card emptied first, the listing shows it gone")
            << true << true << true << yesterdays << true;
        QTest::newRow("card emptied first, the delete did not take")
            << true << true << false << yesterdays << false;
        QTest::newRow("card emptied first, the body not kept")
            << true << false << true << yesterdays << false;
    }
    void oldCardFileProvesNothingBelow80() {
        QFETCH(bool, deleteBefore);
        QFETCH(bool, keepsBodies);
        QFETCH(bool, keepsDeletes);
        QFETCH(QList<Bytes>, cardBefore);
        QFETCH(bool, removed);
        SessionRig rig(79, cardBefore);
        rig.link.card = cardBefore;
        rig.link.keepsBodies = keepsBodies;
        rig.link.keepsDeletes = keepsDeletes;
        rig.Write("big.txt", "1 a\r\n");

        QCOMPARE(rig.Run([&] {
            rig.session.UploadAll(rig.CurrentFolder(),
                                  {.deleteBeforeUpload = deleteBefore, .deleteAfterUpload = true});
        }),
                 QString());
        QCOMPARE(HeaderNames(rig.link.Wire()), QList<Bytes>{"BIG"});
        QCOMPARE(rig.Exists("big.txt"), !removed);
        QCOMPARE(rig.window.messages,
                 removed ? QStringList() : QStringList{"Файл big.txt" + Unconfirmed});
    }

    // With "delete before upload" every file is checked as the pass will
    // check it before anything is deleted: a card is emptied only for a pass
    // that will send a file, and the operator learns which files will not go
    // and why. The pass then runs and shows its own messages as always.
    void deleteBeforeOnlyForAFileThatGoes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // empty: the file is gone by now
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<bool>("withGoodFile");
        QTest::addColumn<QString>("reason");

        const QString lineCheck =
            "строка 2: Ошибка в файле: Неправильный размер, недопустимые символы - 1x";
        QTest::newRow("line check")
            << "cut.txt" << QByteArray("1 a\r\n1x b\r\n") << -1LL << false << lineCheck;
        QTest::newRow("no card name") << "#!.txt" << QByteArray("1 a\r\n") << -1LL << false
                                      << "в его имени нет символов, допустимых на карте памяти";
        QTest::newRow("removed meanwhile")
            << "cut.txt" << QByteArray() << -1LL << false << "не удалось прочитать: файл не найден";
        QTest::newRow("one file goes, one does not")
            << "cut.txt" << QByteArray("1 a\r\n1x b\r\n") << -1LL << true << lineCheck;
    }
    void deleteBeforeOnlyForAFileThatGoes() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(qint64, freeBytes);
        QFETCH(bool, withGoodFile);
        QFETCH(QString, reason);
        SessionRig rig(80, {"OLD"});
        if (freeBytes != -1)
            rig.link.freeBytes = freeBytes;
        QStringList paths;
        if (withGoodFile)
            paths.append(rig.Write("good.txt", "1 a\r\n"));
        paths.append(content.isEmpty() ? rig.source.filePath(name) : rig.Write(name, content));

        const QString error =
            rig.Run([&] { rig.session.UploadFiles(paths, {.deleteBeforeUpload = true}); });

        QCOMPARE(rig.link.Wire().contains("{/OLD\\}"), withGoodFile);
        QCOMPARE(HeaderNames(rig.link.Wire()),
                 withGoodFile ? QList<Bytes>{"GOOD"} : QList<Bytes>());
        QVERIFY(!rig.window.messages.isEmpty());
        const QString expected =
            (withGoodFile ? QStringLiteral("Эти файлы не будут загружены:")
                          : QStringLiteral("Карта памяти не очищена: ни один файл не может быть "
                                           "загружен")) +
            "\n" + paths.last() + ": " + reason;
        QVERIFY2(rig.window.messages.first().startsWith(expected),
                 qPrintable(rig.window.messages.first()));
        // A file gone since it was named is refused like the others: the pass goes on.
        QCOMPARE(error, QString());
    }

    // A file too large for the card's free space is passed over without a
    // box in the window; the pass hands back the two figures, so that a
    // caller without a window can say why.
    void freeSpaceRefusalKeepsTheFigures_data() {
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<bool>("sent");
        QTest::newRow("no figure") << -1LL << true;
        QTest::newRow("one byte more than the file") << 6LL << true;
        QTest::newRow("as large as the file") << 5LL << false;
        QTest::newRow("smaller") << 3LL << false;
        QTest::newRow("zero") << 0LL << false;
        QTest::newRow("negative") << -5LL << false;
    }
    void freeSpaceRefusalKeepsTheFigures() {
        QFETCH(qint64, freeBytes);
        QFETCH(bool, sent);
        SessionRig rig(80);
        if (freeBytes != -1)
            rig.link.freeBytes = freeBytes;
        const QString path = rig.Write("cut.txt", "1 a\r\n");

        const QList<FileOutcome> results = rig.session.UploadFiles({path}, {});
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].Sent(), sent);
        QCOMPARE(rig.link.Wire().contains("{<"), sent);
        QVERIFY(rig.window.messages.isEmpty());
        if (!sent) {
            QCOMPARE(results[0].check.refusal, RefusalKind::NoSpace);
            QCOMPARE(results[0].check.tooLargeFor.value_or(-1), freeBytes);
            QCOMPARE(results[0].check.bodySize, int64_t(5));
        }
    }
};

QTEST_GUILESS_MAIN(TestUploadPassSafety)
#include "test_upload_pass_safety.moc"
