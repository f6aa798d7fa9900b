#pragma once
// The program's four windows, created in their order: the main window
// (which loads the settings and connects), the information window, the about
// box and the address dialog.
#include "app/about_box_ui.h"
#include "app/address_dialog_ui.h"
#include "app/info_window_ui.h"
#include "app/main_window.h"

#include <memory>

struct ProgramWindows {
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<InfoWindow> info;
    std::unique_ptr<AboutBox> about;
    std::unique_ptr<AddressDialog> address;

    ProgramWindows() = default;
    ProgramWindows(ProgramWindows&&) = default;
    ProgramWindows& operator=(ProgramWindows&&) = default;
    // The main window goes first: its reader must end before the others go.
    ~ProgramWindows();
};

// `settingsFolder`: the folder of the settings file; empty for the
// executable's own folder.
ProgramWindows CreateProgramWindows(const QString& settingsFolder = QString());
