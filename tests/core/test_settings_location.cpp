#include "settings/settings_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace {

const QByteArray PreparedSettings = "i=10.0.0.7\r\nr=2300\r\n";

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes `folder`, holding nastr.dat with `settings` unless empty, a folder that nobody may write:
// a read-only file system in the test's own mount namespace, since root (as the tests run in CI)
// writes wherever permission bits forbid it; permission bits for anyone else. Returns an empty
// text on success, else why it could not. The folder is writable again once the guard goes.
struct ReadOnlyFolderGuard {
    QString folder;
    ~ReadOnlyFolderGuard() {
        if (folder.isEmpty())
            return;
#ifdef Q_OS_LINUX
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
#endif
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

QString MakeReadOnlyFolder(const QString& folder, const QByteArray& settings) {
#ifdef Q_OS_LINUX
    const QByteArray path = QFile::encodeName(folder);
    const bool root = ::geteuid() == 0;
    if (root) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", path.constData(), "tmpfs", 0, nullptr) != 0)
            return QStringLiteral("no mount namespace for a read-only file system");
    }
    if (!settings.isEmpty() && !WriteFile(folder + "/nastr.dat", settings))
        return QStringLiteral("cannot prepare nastr.dat");
    if (root)
        return ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0
                   ? QString()
                   : QStringLiteral("cannot make the file system read-only");
    QFile::setPermissions(folder + "/nastr.dat", QFile::ReadOwner | QFile::ReadUser);
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser |
                                             QFile::ExeUser)
               ? QString()
               : QStringLiteral("cannot take the write permission away");
#else
    Q_UNUSED(folder)
    Q_UNUSED(settings)
    return QStringLiteral("read-only folders are made on Linux only");
#endif
}

} // namespace

class TestSettingsLocation : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("katrel")); }

    // Windows' rule, which asks the folder itself. "own" is what the user folder holds before.
    void besideTheProgramWhenWritable_data() {
        QTest::addColumn<bool>("programFolderWritable");
        QTest::addColumn<QByteArray>("shipped");
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<bool>("inUserFolder");
        QTest::addColumn<QByteArray>("expected"); // in the folder chosen, empty for no file

        QTest::newRow("unpacked, first start")
            << true << QByteArray() << QByteArray() << false << QByteArray();
        QTest::newRow("unpacked, with its file")
            << true << PreparedSettings << QByteArray() << false << PreparedSettings;
        QTest::newRow("read-only, nothing prepared")
            << false << QByteArray() << QByteArray() << true << QByteArray();
        QTest::newRow("read-only, prepared file taken over")
            << false << PreparedSettings << QByteArray() << true << PreparedSettings;
        QTest::newRow("read-only, the operator's own file kept")
            << false << PreparedSettings << QByteArray("i=10.0.0.9\r\n") << true
            << QByteArray("i=10.0.0.9\r\n");
    }

    void besideTheProgramWhenWritable() {
        QFETCH(bool, programFolderWritable);
        QFETCH(QByteArray, shipped);
        QFETCH(QByteArray, own);
        QFETCH(bool, inUserFolder);
        QFETCH(QByteArray, expected);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString program = root.filePath("program");
        const QString user = root.filePath("AppData/Roaming/Katrel"); // missing until needed
        QVERIFY(QDir().mkpath(program));
        if (!own.isEmpty()) {
            QVERIFY(QDir().mkpath(user));
            QVERIFY(WriteFile(user + "/nastr.dat", own));
        }
        const ReadOnlyFolderGuard guard{programFolderWritable ? QString() : program};
        if (programFolderWritable) {
            if (!shipped.isEmpty())
                QVERIFY(WriteFile(program + "/nastr.dat", shipped));
        } else if (const QString why = MakeReadOnlyFolder(program, shipped); !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
        const QStringList programFiles = QDir(program).entryList(QDir::Files);

        const QString folder = SettingsFolderOfWritable(program, user);

        QCOMPARE(folder, inUserFolder ? user : program);
        QCOMPARE(QDir(user).exists(), inUserFolder || !own.isEmpty());
        QCOMPARE(ReadFile(folder + "/nastr.dat"), expected);
        QCOMPARE(QDir(program).entryList(QDir::Files), programFiles); // no probe left behind
        if (inUserFolder && !expected.isEmpty()) {
            // The save goes through: the copy did not keep a read-only mark.
            QFile saved(folder + "/nastr.dat");
            QVERIFY(saved.open(QIODevice::ReadWrite | QIODevice::ExistingOnly));
        }
    }

    // Linux's rule, by the folder's name. Folders are given relative to a scratch root holding
    // usr/bin, a symbolic link bin -> usr/bin (as on Debian), a build tree and an unpacked package.
    void folderOfTheSettings_data() {
        QTest::addColumn<QString>("executableFolder");
        QTest::addColumn<QString>("installedBinFolder");
        QTest::addColumn<bool>("inConfiguration");

        QTest::newRow("build tree") << QString("build") << "usr/bin" << false;
        QTest::newRow("unpacked package") << QString("unpacked/usr/bin") << "usr/bin" << false;
        QTest::newRow("named like the installed") << QString("usr/binaries") << "usr/bin" << false;
        QTest::newRow("installed") << QString("usr/bin") << "usr/bin" << true;
        QTest::newRow("installed, other spelling")
            << QString("usr/bin/") << "usr/lib/../bin" << true;
        QTest::newRow("installed, through a link") << QString("bin") << "usr/bin" << true;
    }

    void folderOfTheSettings() {
        QFETCH(QString, executableFolder);
        QFETCH(QString, installedBinFolder);
        QFETCH(bool, inConfiguration);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        for (const char* folder :
             {"usr/bin", "usr/binaries", "usr/lib", "build", "unpacked/usr/bin"})
            QVERIFY(QDir(root.path()).mkpath(QString::fromLatin1(folder)));
        QVERIFY(QFile::link(root.filePath("usr/bin"), root.filePath("bin")));
        const QString configHome = root.filePath("home/.config"); // missing until needed
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
        const QString configFolder = configHome + "/katrel";

        const QString folder = SettingsFolderOfInstalled(root.filePath(executableFolder),
                                                         root.filePath(installedBinFolder));

        QCOMPARE(folder, inConfiguration ? configFolder : root.filePath(executableFolder));
        // Finding the folder makes nothing: katrel-cli, which only reads, leaves no trace.
        QVERIFY(!QFileInfo::exists(configHome));
    }
};

QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "test_settings_location.moc"
