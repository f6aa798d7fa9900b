// Program start: the command line, then the application, then the four windows in their order.
#include "app/command_line.h"
#include "app/program_windows.h"
#include "app/qt_translations.h"
#include "app/window_font.h"
#include "settings/settings_location.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    // Before the application object, which needs a display: --help and --version do not.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const auto exitStatus = HandleCommandLine(arguments, QStringLiteral(KATREL_VERSION)))
        return *exitStatus;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("katrel")); // names the configuration folder
    QApplication::setApplicationVersion(QStringLiteral(KATREL_VERSION));
    InstallQtTranslations(QApplication::applicationDirPath());
    LoadShippedWindowFont(QApplication::applicationDirPath());
    SetApplicationFont();
    const QString settingsFolder = SettingsFolder(QApplication::applicationDirPath());
    // The window saves its settings; the installed program's configuration folder may not be
    // there yet. A failure shows later as a save that does not happen.
    QDir().mkpath(settingsFolder);
    const ProgramWindows windows = CreateProgramWindows(settingsFolder);
    windows.main->show();
    return application.exec();
}
