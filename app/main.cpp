// Program start: the application, then the four windows in their order.
#include "app/form1.h"
#include "info/about_box_ui.h"
#include "info/info_window_ui.h"
#include "settings/address_dialog_ui.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    auto form1 = std::make_unique<TForm1>(); // loads the settings and connects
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
