/*
 * Creates the windows and links them; the main window holds plain pointers to the other three.
 */
#include "app/program_windows.h"

ProgramWindows::~ProgramWindows() {
    main.reset();
    address.reset();
    about.reset();
    info.reset();
}

ProgramWindows CreateProgramWindows(const QString& settingsFolder) {
    ProgramWindows windows;
    windows.main = std::make_unique<MainWindow>(settingsFolder);
    windows.info = std::make_unique<InfoWindow>();
    windows.about = std::make_unique<AboutBox>();
    windows.address = std::make_unique<AddressDialog>();
    windows.main->SetSecondaryWindows(windows.info.get(), windows.about.get(),
                                      windows.address.get());
    // Moving the struct hands over the unique_ptrs, not the windows, so those pointers stay valid.
    return windows;
}
