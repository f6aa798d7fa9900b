// The windows' font where the system lacks it, as on Windows: the copy shipped
// beside the program is loaded at start. Each case is its own run of this test
// program, with the system's fonts as the case sets them.
#include "app/window_font.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

const char ReportArgument[] = "--report-font";
const QString FontFolder = QStringLiteral("/usr/share/fonts/truetype/liberation/");

// The child run: loads the font from the folder given, then writes whether the family is there
// and the family the windows get.
int ReportFont(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const bool loaded = LoadShippedWindowFont(QString::fromLocal8Bit(argv[2]));
    QTextStream(stdout) << (loaded ? "loaded" : "missing") << '\n'
                        << QFontInfo(WindowFont()).family() << Qt::endl;
    return 0;
}

} // namespace

class TestShippedFont : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        if (!QFile::exists(FontFolder + ShippedWindowFontFile))
            QSKIP("needs the fonts-liberation package");
    }

    void windowFontFound_data() {
        QTest::addColumn<bool>("systemHasIt");
        QTest::addColumn<bool>("shipped");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("family");

        QTest::newRow("Windows, the copy beside the program")
            << false << true << true << "Liberation Sans Narrow";
        QTest::newRow("Windows, the copy missing") << false << false << false << "Liberation Sans";
        QTest::newRow("installed on the system")
            << true << false << true << "Liberation Sans Narrow";
    }

    void windowFontFound() {
        QFETCH(bool, systemHasIt);
        QFETCH(bool, shipped);
        QFETCH(bool, loaded);
        QFETCH(QString, family);

        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString program = scratch.filePath("program");
        QVERIFY(QDir().mkpath(program));
        if (shipped)
            QVERIFY(QFile::copy(FontFolder + ShippedWindowFontFile,
                                program + "/" + ShippedWindowFontFile));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!systemHasIt) {
            // A system whose only font is Liberation Sans, in its regular face.
            const QString fonts = scratch.filePath("fonts");
            QVERIFY(QDir().mkpath(fonts));
            QVERIFY(QFile::copy(FontFolder + "LiberationSans-Regular.ttf",
                                fonts + "/LiberationSans-Regular.ttf"));
            QFile config(scratch.filePath("fonts.conf"));
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write(QStringLiteral("<?xml version=\"1.0\"?><fontconfig><dir>%1</dir>"
                                        "<cachedir>%2</cachedir></fontconfig>\n")
                             .arg(fonts, scratch.filePath("cache"))
                             .toUtf8());
            config.close();
            environment.insert("FONTCONFIG_FILE", config.fileName());
        }

        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {ReportArgument, program});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, QStringList({loaded ? "loaded" : "missing", family}));
    }
};

int main(int argc, char* argv[]) {
    if (argc == 3 && QByteArray(argv[1]) == ReportArgument)
        return ReportFont(argc, argv);
    QCoreApplication application(argc, argv);
    TestShippedFont test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_shipped_font.moc"
