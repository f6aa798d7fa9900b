// Loading and saving the operator's settings into the main window.
#include "app/auto_upload.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/window_texts.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"
#include "settings/window_options.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QTimer>

#include <utility>

namespace {

// What the operator is told at start about a settings file the load could not read whole.
QString LoadNoticeText(const QString& path, const LoadedSettings& loaded) {
    if (loaded.readError)
        return QStringLiteral("Файл настроек не прочитан, настройки в него не записываются.\n") +
               VisibleText(*loaded.readError);
    if (loaded.skippedLines.isEmpty() && loaded.unheldLines.isEmpty())
        return QString();
    QStringList lines;
    for (const Bytes& line : loaded.skippedLines)
        lines.append(
            QStringLiteral("Строка настроек не распознана и пропущена: %1").arg(VisibleText(line)));
    for (const QString& line : loaded.unheldLines)
        lines.append(QStringLiteral("Строка настроек содержит знаки не из кодировки "
                                    "Windows-1251 и пропущена: %1")
                         .arg(VisibleText(line)));
    if (!loaded.unheldLines.isEmpty())
        lines.append(QStringLiteral("Настройки в файл не записываются, чтобы эти строки "
                                    "не пропали."));
    lines.append(
        QStringLiteral("Файл настроек: %1").arg(VisibleText(QDir::toNativeSeparators(path))));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString MainWindow::SettingsFolder() const {
    return settingsFolder_.isEmpty() ? ProgramSettingsFolder() : settingsFolder_;
}

QString MainWindow::SettingsPath() const {
    return SettingsFilePath(SettingsFolder());
}

// A line that does not convert is skipped and the others are applied; the operator is told
// about it once the window is shown.
void MainWindow::LoadSettings() {
    const QString path = SettingsPath();
    const LoadedSettings loaded = LoadSettingsFile(path, CurrentSettings());
    const SettingsValues& values = loaded.values;
    settings_.ComPortName = values.ComPortName;
    settings_.HostAddr = values.HostAddr;
    settings_.HostPort = values.HostPort;
    settings_.UnreadHostPort = values.UnreadHostPort;
    sourceFolder_ = ToUnicode(values.SourceFolder);
    FillSourceList();
    deleteBeforeUploadBox_->setChecked(values.DeleteBeforeUpload);
    deleteAfterUploadBox_->setChecked(values.DeleteAfterUpload);
    // A value the program cannot hold would be lost on the next save: the file is kept.
    settingsFileUnread_ = loaded.readError.has_value() || !loaded.unheldLines.isEmpty();
    loadNotice_ = LoadNoticeText(path, loaded);
    const WindowOptions options = LoadWindowOptions(WindowOptionsPath(SettingsFolder()));
    autoUploadEntry_->setChecked(options.autoUpload);
    autoUploadSettle_ = options.autoUploadSettle;
}

// After the show, so that the message stands over the window; the link connects meanwhile.
void MainWindow::TellLoadNotice() {
    if (loadNotice_.isEmpty())
        return;
    QTimer::singleShot(
        0, this, [this] { CurrentDialogs().ShowMessage(std::exchange(loadNotice_, QString())); });
}

SettingsValues MainWindow::CurrentSettings() const {
    SettingsValues values;
    values.SourceFolder = FromUnicode(sourceFolder_);
    values.ComPortName = settings_.ComPortName;
    values.DeleteAfterUpload = deleteAfterUploadBox_->isChecked();
    values.DeleteBeforeUpload = deleteBeforeUploadBox_->isChecked();
    values.HostAddr = settings_.HostAddr;
    values.HostPort = settings_.HostPort;
    values.UnreadHostPort = settings_.UnreadHostPort;
    return values;
}

void MainWindow::SaveSettings() {
    // A file that could not be read keeps what it holds. A failed save is not reported.
    if (settingsFileUnread_)
        return;
    WriteSettingsFile(SettingsPath(), FormatSettings(CurrentSettings()));
}

// Remembered at once, as the address is: a crash does not lose it. A failed save is not reported.
void MainWindow::switchAutoUpload() {
    SaveAutoUpload(WindowOptionsPath(SettingsFolder()), autoUploadEntry_->isChecked());
    ApplyAutoUpload();
}

// Only once the link is open: showing the window applies it the first time.
void MainWindow::ApplyAutoUpload() {
    if (!shown_)
        return;
    if (autoUploadEntry_->isChecked())
        autoUpload_->Start(sourceFolder_, autoUploadSettle_, deleteAfterUploadBox_->isChecked());
    else
        autoUpload_->Stop();
}
