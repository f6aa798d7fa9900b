#pragma once
// The whole program in a test: a settings file that points at a loopback
// peer, the four windows created in their order, and dialogs answered by the
// test instead of an operator.
#include "app/dialogs.h"
#include "app/program_windows.h"
#include "settings/settings_file.h"
#include "support/controls.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

class RecordingDialogs : public Dialogs {
  public:
    RecordingDialogs() { SetDialogs(this); }
    ~RecordingDialogs() override { SetDialogs(nullptr); }

    void ShowMessage(const QString& text) override {
        messages.append(text);
        if (onMessage)
            onMessage(text);
    }
    void ShowError(const QString& caption, const QString& text) override {
        errorCaptions.append(caption);
        errors.append(text);
    }
    std::optional<QString> ChooseFolder(QWidget*, const QString& title,
                                        const QString& proposal) override {
        folderTitles.append(title);
        folderProposals.append(proposal);
        return folderAnswer;
    }
    std::optional<QString> OpenFile(QWidget*, const QString& filter,
                                    const QString& startFolder) override {
        fileFilters.append(filter);
        fileStartFolders.append(startFolder);
        return fileAnswer;
    }
    std::optional<QString> SaveFile(QWidget*, const QString& title,
                                    const QString& proposal) override {
        saveTitles.append(title);
        saveProposals.append(proposal);
        return saveAnswer;
    }

    QStringList messages, errors, errorCaptions;
    QStringList folderTitles, folderProposals, fileFilters, fileStartFolders;
    QStringList saveTitles, saveProposals;
    std::optional<QString> folderAnswer, fileAnswer, saveAnswer;
    std::function<void(const QString&)> onMessage; // runs while the "box" is open
};

// Loopback only: every program started here reads a settings file that
// names 127.0.0.1 and the test's own port.
inline SettingsValues LoopbackSettings(uint16_t port, const QString& sourceFolder = QString()) {
    SettingsValues values;
    values.HostAddr = "127.0.0.1";
    values.HostPort = port;
    values.SourceFolder = FromUnicode(sourceFolder);
    return values;
}

class FormFixture {
  public:
    explicit FormFixture(const SettingsValues& settings) {
        WriteSettingsFile(SettingsPath(), FormatSettings(settings));
    }
    explicit FormFixture(uint16_t port, const QString& sourceFolder = QString())
        : FormFixture(LoopbackSettings(port, sourceFolder)) {}

    ~FormFixture() { Close(); }

    QString Folder() const { return dir.path(); }
    QString SettingsPath() const { return dir.filePath(QString::fromLatin1(SettingsFileName)); }

    // Creates the four windows (showing the main window opens the link).
    MainWindow& Create() {
        windows = CreateProgramWindows(dir.path());
        form = windows.main.get();
        form2 = windows.info.get();
        aboutBox = windows.about.get();
        form3 = windows.address.get();
        return *form;
    }

    // Creates and shows the main window: the reader starts.
    MainWindow& Start() {
        Create();
        form->show();
        return *form;
    }

    // Waits until the link is ready and the window updates have been handled.
    bool WaitReady(int timeoutMs = 10000) {
        const bool ready = QTest::qWaitFor([this] { return form->Link().Ready(); }, timeoutMs);
        QTest::qWait(50);
        return ready;
    }

    // Closes the main window as the operator does, then ends the program.
    void Close() {
        if (!form)
            return;
        form->close();
        windows = ProgramWindows();
        form = nullptr;
    }

    QTemporaryDir dir;
    RecordingDialogs dialogs;
    ProgramWindows windows;
    MainWindow* form = nullptr;
    InfoWindow* form2 = nullptr;
    AboutBox* aboutBox = nullptr;
    AddressDialog* form3 = nullptr;
};
