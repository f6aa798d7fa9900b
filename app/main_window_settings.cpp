// Loading and saving the operator's settings into the main window.
#include "app/main_window.h"
#include "common/int_convert.h"
#include "settings/settings_file.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>

QString MainWindow::SettingsPath() const {
    const QString folder =
        settingsFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : settingsFolder_;
    return QDir(folder).filePath(QString::fromLatin1(SettingsFileName));
}

void MainWindow::LoadSettings() {
    settings_.ComPortName.clear();
    settings_.HostAddr = DefaultHostAddr;
    settings_.HostPort = DefaultHostPort;
    try {
        ReadSettingsFile(SettingsPath(), [this](char key, const Bytes& value) {
            switch (key) {
            case 'a':
                session_.SetSourceFolder(ToUnicode(value));
                FillSourceList();
                break;
            case 'c':
                settings_.ComPortName = value;
                break;
            case 'd':
                deleteBeforeUploadBox_->setChecked(TickFromValue(value));
                break;
            case 'i':
                settings_.HostAddr = value;
                break;
            case 'p':
                deleteAfterUploadBox_->setChecked(TickFromValue(value));
                break;
            case 'r':
                settings_.HostPort = StrToInt(value);
                break;
            default:
                break; // the other keys set nothing
            }
        });
    } catch (...) {
        // An unreadable file or a bad port ends the load at that line, silently.
    }
}

void MainWindow::SaveSettings() {
    SettingsValues values;
    values.SourceFolder = FromUnicode(session_.SourceFolder());
    values.ComPortName = settings_.ComPortName;
    values.DeleteAfterUpload = deleteAfterUploadBox_->isChecked();
    values.DeleteBeforeUpload = deleteBeforeUploadBox_->isChecked();
    values.HostAddr = settings_.HostAddr;
    values.HostPort = settings_.HostPort;
    WriteSettingsFile(SettingsPath(), FormatSettings(values)); // a failed save is not reported
}
