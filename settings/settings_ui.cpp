// Loading and saving the operator's settings into the main window.
#include "app/form1.h"
#include "common/int_convert.h"
#include "settings/settings_file.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>

QString TForm1::SettingsPath() const {
    const QString folder =
        settingsFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : settingsFolder_;
    return QDir(folder).filePath(QString::fromLatin1(SettingsFileName));
}

void TForm1::LoadSettings() {
    ComPortName.clear();
    HostAddr = DefaultHostAddr;
    HostPort = DefaultHostPort;
    try {
        ReadSettingsFile(SettingsPath(), [this](char key, const Bytes& value) {
            switch (key) {
            case 'a':
                Label1->setText(ToUnicode(value));
                FillSourceList();
                break;
            case 'c':
                ComPortName = value;
                break;
            case 'd':
                CheckBox2->setChecked(TickFromValue(value));
                break;
            case 'i':
                HostAddr = value;
                break;
            case 'p':
                CheckBox1->setChecked(TickFromValue(value));
                break;
            case 'r':
                HostPort = StrToInt(value);
                break;
            default:
                break; // the other keys set nothing
            }
        });
    } catch (...) {
        // An unreadable file or a bad port ends the load at that line, silently.
    }
}

void TForm1::SaveSettings() {
    SettingsValues values;
    values.SourceFolder = FromUnicode(Label1->text());
    values.ComPortName = ComPortName;
    values.DeleteAfterUpload = CheckBox1->isChecked();
    values.DeleteBeforeUpload = CheckBox2->isChecked();
    values.HostAddr = HostAddr;
    values.HostPort = HostPort;
    WriteSettingsFile(SettingsPath(), FormatSettings(values)); // a failed save is not reported
}
