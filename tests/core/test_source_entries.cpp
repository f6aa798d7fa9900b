// Which entries of the source folder count as cut lists, and in what order.
#include "transfer/source_folder.h"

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
};

QTEST_MAIN(TestSourceEntries)
#include "test_source_entries.moc"
