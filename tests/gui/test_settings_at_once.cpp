// What the operator confirms reaches nastr.dat at once, not only when the window closes: a
// program killed right after «Сохранить» in the address dialog, or after choosing the source
// folder, starts next time with the new address and folder.
//
// The program that is killed is this test executable run once more: with kOperatorFolder set it
// plays the operator (chooses a folder, confirms a new address) and then kills itself with
// SIGKILL, so that no close, no destructor and no exit handler gets to write anything.
#include "support/closed_port.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"

#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

constexpr char kOperatorFolder[] = "KATREL_TEST_OPERATOR_FOLDER"; // nastr.dat's folder
constexpr char kOperatorSource[] = "KATREL_TEST_OPERATOR_SOURCE"; // the folder to choose
constexpr char kOperatorPort[] = "KATREL_TEST_OPERATOR_PORT";     // the port to confirm

int OperatorFails(const char* what) {
    std::fprintf(stderr, "operator: %s\n", what);
    return 1;
}

// Chooses the source folder, then confirms 127.0.0.1 and the new port in the address dialog,
// then dies. The folder first: its own save would otherwise carry the new address to disk.
int PlayOperatorThenDie() {
    RecordingDialogs dialogs;
    dialogs.folderAnswer = qEnvironmentVariable(kOperatorSource);
    const ProgramWindows windows = CreateProgramWindows(qEnvironmentVariable(kOperatorFolder));
    MainWindow& form = *windows.main;
    form.show();
    Find<QPushButton>(form, "BitBtn1")->click();
    if (Find<PopupListBox>(form, "ListBox1")->count() != 1)
        return OperatorFails("the chosen folder's cut list is not listed");

    AddressDialog& dialog = *windows.address;
    bool confirmed = false;
    QTimer::singleShot(0, &dialog, [&] {
        if (!QTest::qWaitFor([&dialog] { return dialog.isVisible(); }, 5000))
            return;
        Find<MaskEdit>(dialog, "MaskEdit1")->SetText(QStringLiteral("127.000.000.001"));
        Find<MaskEdit>(dialog, "MaskEdit2")->SetText(qEnvironmentVariable(kOperatorPort));
        Find<QPushButton>(dialog, "Button1")->click();
        confirmed = true;
    });
    Find<QAction>(form, "N7")->trigger();
    if (!confirmed || !dialogs.errors.isEmpty())
        return OperatorFails("the address dialog was not confirmed");
    std::raise(SIGKILL);
    return OperatorFails("still alive after SIGKILL");
}

} // namespace

class TestSettingsAtOnce : public QObject {
    Q_OBJECT
  private slots:
    void survivesAKill();
};

void TestSettingsAtOnce::survivesAKill() {
    ClosedPort oldController;
    ScriptedPeer newController; // answers nothing: a connection and "{GN}" are enough
    QTemporaryDir folder, source;
    QVERIFY(folder.isValid() && source.isValid());
    const QString settingsPath = folder.filePath(QString::fromLatin1(SettingsFileName));
    QVERIFY(
        WriteSettingsFile(settingsPath, FormatSettings(LoopbackSettings(oldController.Port()))));
    QFile cutList(source.filePath("CUT1.txt"));
    QVERIFY(cutList.open(QIODevice::WriteOnly));
    cutList.close();

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kOperatorFolder, folder.path());
    environment.insert(kOperatorSource, source.path());
    environment.insert(kOperatorPort, QString::number(newController.Port()));
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished(3000);
    }
    const QString output = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(program.exitStatus() == QProcess::CrashExit, qPrintable(output));
    QCOMPARE(program.exitCode(), SIGKILL);

    // The next start: the new address, the new folder.
    QFile saved(settingsPath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(),
             FormatSettings(LoopbackSettings(newController.Port(), source.path())));
    RecordingDialogs dialogs;
    const ProgramWindows windows = CreateProgramWindows(folder.path());
    windows.main->show();
    QVERIFY(newController.WaitFor("{GN}"));
    QCOMPARE(Find<PopupListBox>(*windows.main, "ListBox1")->count(), 1);
    QVERIFY(dialogs.errors.isEmpty());
}

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    if (qEnvironmentVariableIsSet(kOperatorFolder))
        return PlayOperatorThenDie();
    TestSettingsAtOnce test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings_at_once.moc"
