#pragma once
// Every modal box and file chooser of the program goes through here, so that
// tests can answer them instead of an operator.
#include <QString>

#include <optional>

class QWidget;

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // A modal box with the text and one OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // The top-level error report: error icon, the application title as caption.
    virtual void ShowError(const QString& caption, const QString& text) = 0;
    // The folder browser; empty when the operator cancels.
    virtual std::optional<QString> ChooseFolder(QWidget* owner, const QString& title,
                                                const QString& proposal) = 0;
    // The file-open dialog; empty when the operator cancels.
    virtual std::optional<QString> OpenFile(QWidget* owner, const QString& filter,
                                            const QString& startFolder) = 0;
    // The file-save dialog, `proposal` the folder and name it begins with; it
    // asks nothing of a file that is there: the caller will not write over
    // one. Empty when the operator cancels.
    virtual std::optional<QString> SaveFile(QWidget* owner, const QString& title,
                                            const QString& proposal) = 0;
};

Dialogs& CurrentDialogs();
// Replaces the dialogs (tests); nullptr restores the real ones.
void SetDialogs(Dialogs* dialogs);
