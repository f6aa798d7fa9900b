// A cut list given by its 8.3 short name on Windows is the same file, with
// the same card name and the same journal source, as the one given by its
// long name; a path nothing resolves stays as given.
#include "common/long_path.h"
#include "support/source_files.h"
#include "transfer/journal_entries.h"
#include "transfer/upload_check.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const QString LongFolder = QStringLiteral("very_long_folder_name");
const QString LongName = QStringLiteral("kitchen_cabinet_left.txt");
const QByteArray Cuts = "600 400 2\r\n";

FileCheck CheckOf(const PassFile& file) {
    return CheckPassFiles({file}, std::nullopt, 1).first();
}

#ifdef _WIN32
// The path in the short names the file system keeps; as given where it
// keeps none.
QString ShortPath(const QString& path) {
    const std::wstring given = QDir::toNativeSeparators(path).toStdWString();
    const DWORD wanted = GetShortPathNameW(given.c_str(), nullptr, 0);
    if (wanted == 0)
        qFatal("no short path for %s", qPrintable(path));
    std::wstring resolved(wanted, L'\0');
    resolved.resize(GetShortPathNameW(given.c_str(), resolved.data(), wanted));
    return QDir::fromNativeSeparators(QString::fromStdWString(resolved));
}

// A relative path is resolved from the current folder; the one before is
// taken back whatever the test's end.
class CurrentFolder {
  public:
    explicit CurrentFolder(const QString& folder) : before_(QDir::currentPath()) {
        if (!QDir::setCurrent(folder))
            qFatal("cannot enter %s", qPrintable(folder));
    }
    ~CurrentFolder() { QDir::setCurrent(before_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

  private:
    QString before_;
};
#endif

} // namespace

class TestLongPath : public QObject {
    Q_OBJECT
  private slots:
#ifdef _WIN32
    void shortNamesResolve_data() {
        QTest::addColumn<QString>("form");
        QTest::newRow("whole path short") << "absolute";
        QTest::newRow("short, relative to the current folder") << "relative";
        QTest::newRow("short, with backslashes") << "native";
        QTest::newRow("short folder, long file name") << "folder";
    }
    void shortNamesResolve() {
        QFETCH(QString, form);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(LongFolder));
        const QString longFolder = root.filePath(LongFolder);
        const QString longPath = JoinSourcePath(longFolder, LongName);
        QFile file(longPath);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(Cuts) == Cuts.size());
        file.close();

        const QString shortFile = ShortPath(longPath);
        const QString shortFolder = ShortPath(longFolder);
        if (QFileInfo(shortFile).fileName() == LongName ||
            QFileInfo(shortFolder).fileName() == LongFolder)
            QSKIP("this file system gives no 8.3 short names");

        QString given;
        if (form == "absolute")
            given = shortFile;
        if (form == "native")
            given = QDir::toNativeSeparators(shortFile);
        if (form == "folder")
            given = shortFolder + '/' + LongName;
        const CurrentFolder current(root.path());
        if (form == "relative")
            given = QFileInfo(shortFolder).fileName() + '\\' + QFileInfo(shortFile).fileName();

        const PassFile fromShort = PassFile::At(given);
        QCOMPARE(fromShort.name, LongName);
        QCOMPARE(QFileInfo(fromShort.folder).fileName(), LongFolder);
        QCOMPARE(fromShort.shown, given); // the operator is told the path as written
        // One file by either name: one journal source, one card name.
        const PassFile fromLong = PassFile::At(longPath);
        QVERIFY(SameSource(JournalSourcePath(fromLong.Path()), fromShort.Path()));
        const FileCheck check = CheckOf(fromShort);
        QCOMPARE(check.name.deviceName, Bytes("KITCHEN_"));
        QCOMPARE(check.refusal, std::nullopt);
    }
#endif

    // No short name to resolve: a file whose long name looks like one, or a
    // path that is not there, which the check then refuses as unreadable.
    void leftAsGiven_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("deviceName");
        QTest::newRow("a file named like a short name")
            << "KITC~1SO.TXT" << true << QByteArray("KITC1SO");
        QTest::newRow("a short name of no file")
            << "KITC~2SO.TXT" << false << QByteArray("KITC2SO");
        QTest::newRow("in a folder that is not there")
            << "NOSUCH~1/KITC~1SO.TXT" << false << QByteArray("KITC1SO");
    }
    void leftAsGiven() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QFETCH(QByteArray, deviceName);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        if (exists)
            WriteSourceFile(folder, name, Cuts);
        QCOMPARE(LongPath(path), path);
        const PassFile file = PassFile::At(path);
        QCOMPARE(file.folder, QFileInfo(path).absolutePath());
        QCOMPARE(file.name, QFileInfo(path).fileName());
        QCOMPARE(file.shown, path);
        const FileCheck check = CheckOf(file);
        QCOMPARE(check.name.deviceName, Bytes(deviceName));
        QCOMPARE(check.refusal,
                 exists ? std::nullopt : std::optional<RefusalKind>(RefusalKind::Unreadable));
    }
};

QTEST_GUILESS_MAIN(TestLongPath)
#include "test_long_path.moc"
