// Program start: the application, then the four windows in their order.
#include "app/program_windows.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const ProgramWindows windows = CreateProgramWindows();
    windows.main->show();
    return application.exec();
}
