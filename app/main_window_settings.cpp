// Loading and saving the operator's settings into the main window.
#include "app/main_window.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

#include <QCheckBox>

QString MainWindow::SettingsPath() const {
    return SettingsFilePath(settingsFolder_.isEmpty() ? ProgramSettingsFolder() : settingsFolder_);
}

// An unreadable file or a bad port ends the load at that line, silently.
void MainWindow::LoadSettings() {
    const SettingsValues values = LoadSettingsFile(SettingsPath(), CurrentSettings()).values;
    settings_.ComPortName = values.ComPortName;
    settings_.HostAddr = values.HostAddr;
    settings_.HostPort = values.HostPort;
    session_.SetSourceFolder(ToUnicode(values.SourceFolder));
    FillSourceList();
    deleteBeforeUploadBox_->setChecked(values.DeleteBeforeUpload);
    deleteAfterUploadBox_->setChecked(values.DeleteAfterUpload);
}

SettingsValues MainWindow::CurrentSettings() const {
    SettingsValues values;
    values.SourceFolder = FromUnicode(session_.SourceFolder());
    values.ComPortName = settings_.ComPortName;
    values.DeleteAfterUpload = deleteAfterUploadBox_->isChecked();
    values.DeleteBeforeUpload = deleteBeforeUploadBox_->isChecked();
    values.HostAddr = settings_.HostAddr;
    values.HostPort = settings_.HostPort;
    return values;
}

void MainWindow::SaveSettings() {
    // A failed save is not reported.
    WriteSettingsFile(SettingsPath(), FormatSettings(CurrentSettings()));
}
