// Which entries of the source folder count as cut lists, and in what order;
// a name the system's encoding cannot read among them.
#include "common/escaped_text.h"
#include "support/byte_named_files.h"
#include "transfer/folder_look.h"
#include "transfer/source_folder.h"
#include "transfer/upload_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>

namespace {

// A failed QVERIFY2 marks the test as failed but returns only from this helper. The file is
// created empty and closed at the end of the scope.
void CreateFile(const QString& path) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// The names as the file system hands them out, without "." and "..".
QStringList FileSystemOrder(const QString& folder) {
    QStringList names;
    // Read with readdir because QDir sorts by name unless told otherwise.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        // Decoded into a copy at once, since the next readdir may overwrite the entry.
        const QString name = QFile::decodeName(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

const QString NotInTheSystemsEncoding =
    QStringLiteral("The name is not valid in the system's encoding");

} // namespace

class TestSourceEntries : public QObject {
    Q_OBJECT
  private slots:
    void edgeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        // Starts with a dot, so it is a hidden file on Linux and must be listed all the same.
        QTest::newRow("only the extension") << ".txt" << true;
        QTest::newRow("Cyrillic name") << "Рез 1.txt" << true;
        QTest::newRow("shorter extension") << "a.tx" << false;
        QTest::newRow("longer extension") << "a.txts" << false;
        QTest::newRow("space after the extension") << "a.txt " << false;
    }
    void edgeNames() {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        QTemporaryDir folder;
        CreateFile(folder.filePath(name));
        QCOMPARE(FindFolderEntries(folder.path(), "txt"),
                 listed ? QStringList{name} : QStringList{});
    }

    void entriesKeepTheFileSystemOrder() {
        QTemporaryDir folder;
        for (const char* name : {"m.txt", "b.txt", "z.txt", "a.txt", "q.txt", "c.txt", "k.txt"})
            CreateFile(folder.filePath(name));
        // The expected order is taken from the same folder after all files exist; the creation
        // order is no guide, as a file system may list them in any order.
        const QStringList order = FileSystemOrder(folder.path());
        QStringList sorted = order;
        sorted.sort();
        if (order == sorted)
            QSKIP("this file system lists names sorted; the order cannot be told apart");
        QCOMPARE(FindFolderEntries(folder.path(), "txt"), order);
    }

    // Every entry named like a cut list is listed by the window, katrel-cli
    // and the watch alike, under a name of its own that the texts show with
    // its bytes. One whose name the system's encoding cannot read is refused
    // with that reason, its card name read from its bytes as Windows-1251;
    // the others go.
    void namesAsTheSystemHasThem_data() {
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("goes");
        QTest::addColumn<QByteArray>("cardName");
        QTest::newRow("Windows-1251, as an unzip leaves it")
            << QByteArray("\xC7\xE0\xEA\xE0\xE7.txt") << "\\xc7\\xe0\\xea\\xe0\\xe7.txt" << false
            << QByteArray("ZAKAZ");
        QTest::newRow("a byte that is no UTF-8, upper-case .TXT")
            << QByteArray("plan\xFF.TXT") << "plan\\xff.TXT" << false << QByteArray("PLANYA");
        QTest::newRow("a surrogate written in UTF-8")
            << QByteArray("a\xED\xB3\x87.txt") << "a\\xed\\xb3\\x87.txt" << false
            << QByteArray("AN");
        QTest::newRow("Cyrillic in UTF-8")
            << QString("Заказ.txt").toUtf8() << "Заказ.txt" << true << QByteArray("ZAKAZ");
        QTest::newRow("upper-case .TXT")
            << QByteArray("PLAN.TXT") << "PLAN.TXT" << true << QByteArray("PLAN");
    }
    void namesAsTheSystemHasThem() {
        QFETCH(QByteArray, onDisk);
        QFETCH(QString, shown);
        QFETCH(bool, goes);
        QFETCH(QByteArray, cardName);
        QTemporaryDir folder;
        ByteNamedFiles files(folder.path());
        QVERIFY(files.Create(onDisk, "1 a\r\n"));

        const QStringList listed = FindFolderEntries(folder.path(), "txt");
        QCOMPARE(listed.size(), 1);
        QCOMPARE(EscapedText(listed[0]), shown);
        const auto look = LookAtFolder(folder.path());
        QVERIFY(look && look->size() == 1);
        QCOMPARE(look->first().name, listed[0]);
        const QString path = JoinSourcePath(folder.path(), listed[0]);
        QCOMPARE(StampOf(path), std::optional(look->first().stamp));

        const FileCheck check = CheckPassFiles({PassFile::At(path)}, std::nullopt, 1).first();
        QCOMPARE(check.name.deviceName, cardName);
        QCOMPARE(!check.refusal, goes);
        if (goes)
            return;
        QCOMPARE(check.refusal, RefusalKind::Unreadable);
        QVERIFY2(check.unreadableReason.contains(NotInTheSystemsEncoding),
                 qPrintable(check.unreadableReason));
        QVERIFY2(EscapedText(check.unreadableReason).contains(shown),
                 qPrintable(EscapedText(check.unreadableReason)));
    }

    // Qt reaches another file under a name it cannot encode: the one whose
    // name has U+FFFD where the bytes stood. That file is listed and goes on
    // its own; the file with the bytes is refused without reading it.
    void aNameQtCannotEncodeOpensNoOtherFile() {
        QTemporaryDir folder;
        ByteNamedFiles files(folder.path());
        QVERIFY(files.Create("a\xC7.txt", "1 bytes\r\n"));
        const QString decoy = "a" + QString(QChar(0xFFFD)) + ".txt";
        QVERIFY(files.Create(decoy.toUtf8(), "1 decoy, longer\r\n"));

        QStringList listed = FindFolderEntries(folder.path(), "txt");
        QCOMPARE(listed.size(), 2);
        listed.removeOne(decoy);
        QCOMPARE(EscapedText(listed[0]), QString("a\\xc7.txt"));

        const QList<FileCheck> checks =
            CheckPassFiles({PassFile::At(JoinSourcePath(folder.path(), listed[0])),
                            PassFile::At(JoinSourcePath(folder.path(), decoy))},
                           std::nullopt, 1);
        QCOMPARE(checks[0].refusal, RefusalKind::Unreadable);
        QCOMPARE(checks[0].bodySize, 0);
        QVERIFY(!checks[1].refusal);
        QCOMPARE(checks[1].bodySize, qint64(QByteArray("1 decoy, longer\r\n").size()));
    }
};

QTEST_MAIN(TestSourceEntries)
#include "test_source_entries.moc"
