#include "settings/settings_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Folders are given relative to a scratch root holding usr/bin, a symbolic link bin -> usr/bin
// (as on Debian), a build tree and an unpacked package.
class TestSettingsLocation : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("katrel")); }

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

        const QString folder =
            SettingsFolder(root.filePath(executableFolder), root.filePath(installedBinFolder));

        QCOMPARE(folder, inConfiguration ? configFolder : root.filePath(executableFolder));
        // Finding the folder makes nothing: katrel-cli, which only reads, leaves no trace.
        QVERIFY(!QFileInfo::exists(configHome));
    }
};

QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "test_settings_location.moc"
