#include "app/dialogs.h"

#include "common/app_title.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// The text as written: a path, a card name or a controller's reply that looks like markup is
// shown as it is.
void ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

class WidgetDialogs : public Dialogs {
  public:
    void ShowMessage(const QString& text) override {
        ShowBox(QMessageBox::NoIcon, ApplicationTitleFor(QApplication::applicationFilePath()),
                text);
    }

    void ShowError(const QString& caption, const QString& text) override {
        ShowBox(QMessageBox::Critical, caption, text);
    }

    std::optional<QString> ChooseFolder(QWidget* owner, const QString& title,
                                        const QString& proposal) override {
        const QString folder = QFileDialog::getExistingDirectory(
            owner, title, proposal, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    }

    std::optional<QString> OpenFile(QWidget* owner, const QString& filter,
                                    const QString& startFolder) override {
        QFileDialog dialog(owner, QString(), startFolder, filter);
        dialog.setFileMode(QFileDialog::AnyFile); // a typed name of no existing file is accepted
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }

    std::optional<QString> SaveFile(QWidget* owner, const QString& title,
                                    const QString& proposal) override {
        const QString path = QFileDialog::getSaveFileName(
            owner, title, proposal, QString(), nullptr,
            QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }
};

WidgetDialogs realDialogs;
Dialogs* current = &realDialogs;

} // namespace

Dialogs& CurrentDialogs() {
    return *current;
}

void SetDialogs(Dialogs* dialogs) {
    current = dialogs ? dialogs : &realDialogs;
}
