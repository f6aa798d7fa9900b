// Program start: the application, then the four windows in their order.
#include "app/command_line.h"
#include "app/form1.h"
#include "info/about_box_ui.h"
#include "info/info_window_ui.h"
#include "settings/address_dialog_ui.h"
#include "settings/settings_location.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("katrel")); // names the configuration folder
    QApplication::setApplicationVersion(QStringLiteral(KATREL_VERSION));
    if (const auto exitStatus = HandleCommandLine(QApplication::arguments()))
        return *exitStatus;
    // Loads the settings and connects.
    auto form1 = std::make_unique<TForm1>(SettingsFolder(QApplication::applicationDirPath()));
    auto form2 = std::make_unique<TForm2>();
    auto aboutBox = std::make_unique<TAboutBox>();
    auto form3 = std::make_unique<TForm3>();
    form1->SetSecondaryWindows(form2.get(), aboutBox.get(), form3.get());
    form1->show();
    const int result = application.exec();
    // The main window goes first: its reader must end before the others go.
    form1.reset();
    return result;
}
