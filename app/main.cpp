// Program start: the application, the command line, then the four windows in
// their order.
#include "app/command_line.h"
#include "app/program_windows.h"
#include "app/window_font.h"
#include "settings/settings_location.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("katrel")); // names the configuration folder
    QApplication::setApplicationVersion(QStringLiteral(KATREL_VERSION));
    if (const auto exitStatus = HandleCommandLine(QApplication::arguments()))
        return *exitStatus;
    LoadShippedWindowFont(QApplication::applicationDirPath());
    const ProgramWindows windows =
        CreateProgramWindows(SettingsFolder(QApplication::applicationDirPath()));
    windows.main->show();
    return application.exec();
}
