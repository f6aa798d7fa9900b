// The operator's commands: each reads its inputs from the controls and hands
// the work to the card session or a secondary window.
#include "app/about_box_ui.h"
#include "app/address_dialog_ui.h"
#include "app/auto_upload.h"
#include "app/dialogs.h"
#include "app/info_window_ui.h"
#include "app/journal_window_ui.h"
#include "app/main_window.h"
#include "app/popup_list_box.h"
#include "app/source_mark_painter.h"
#include "app/transfer_texts.h"
#include "app/window_texts.h"
#include "common/errors.h"
#include "info/real_format.h"
#include "journal/journal_location.h"
#include "journal/shop_journal_store.h"
#include "settings/address_text.h"
#include "transfer/source_folder.h"

#include <QScopeGuard>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>

#include <utility>

namespace {

std::optional<QString> SelectedFileName(const PopupListBox* list) {
    const int selected = list->SelectedIndex();
    if (selected < 0)
        return std::nullopt;
    return list->item(selected)->data(FileNameRole).toString();
}

} // namespace

// Uploads and the card list

void MainWindow::uploadAll() {
    TellingAtPassEnd([this] {
        controller_.RunHeld([this] {
            // The operator may choose another folder while the pass handles its
            // messages: each file is read from the folder chosen when its turn comes.
            controller_.UploadAll([this] { return sourceFolder_; },
                                  {.deleteBeforeUpload = deleteBeforeUploadBox_->isChecked(),
                                   .deleteAfterUpload = deleteAfterUploadBox_->isChecked()});
        });
    });
}

void MainWindow::uploadSelectedFile() {
    TellingAtPassEnd([this] {
        controller_.RunHeld(
            [this] { controller_.UploadListedFile(sourceFolder_, SelectedFileName(sourceList_)); });
    });
}

void MainWindow::TellingAtPassEnd(const std::function<void()>& pass) {
    // A click during a pass, while it handles its messages: the pass refuses
    // it as busy, and tells its own at its end.
    if (passEndTexts_) {
        pass();
        return;
    }
    passEndTexts_.emplace();
    const auto tell = [this] {
        const QStringList texts = *std::exchange(passEndTexts_, std::nullopt);
        if (!texts.isEmpty())
            CurrentDialogs().ShowMessage(PassEndText(texts));
    };
    try {
        pass();
    } catch (const TransferCancelled&) {
        passEndTexts_.reset(); // the window closes; the journal keeps what was refused
        throw;
    } catch (...) {
        tell();
        throw;
    }
    tell();
}

void MainWindow::uploadLabel() {
    if (controller_.Busy())
        return;
    const auto chosen =
        CurrentDialogs().OpenFile(this, QStringLiteral("etik (etik.eti)"), sourceFolder_);
    if (!chosen)
        return;
    try {
        controller_.RunHeld([&] { controller_.UploadLabel(*chosen); });
    } catch (const FirmwareRefusal&) {
        // The menu entry stays off below the label's firmware; a controller
        // that changed meanwhile is shown by its status.
    }
}

void MainWindow::deleteSelectedCardFile() {
    const int selected = cardList_->SelectedIndex();
    if (selected < 0)
        return;
    controller_.RunHeld([&] { controller_.DeleteListedFile(selected); });
}

void MainWindow::deleteAllCardFiles() {
    controller_.RunHeld([this] { controller_.DeleteAllFiles(); });
}

void MainWindow::refreshCardList() {
    controller_.RunHeld([this] { controller_.RefreshCardList(); });
}

// The source folder

void MainWindow::chooseSourceFolder() {
    const QString current = sourceFolder_;
    const QString proposal = !current.isEmpty() && QDir(current).exists() ? current : QString();
    const auto chosen = CurrentDialogs().ChooseFolder(
        this, QStringLiteral("Выбор каталога файлов для конвертации"), proposal);
    if (!chosen)
        return;
    // The settings file holds the folder in the code page; a folder it could
    // not hold would not be found after the next start.
    if (!FitsCodePage(*chosen))
        throw CommandError(QStringLiteral("Каталог не выбран: в его пути есть символы, которые "
                                          "нельзя сохранить в настройках: ") +
                           *chosen);
    sourceFolder_ = *chosen;
    SaveSettings();
    FillSourceList();
    ApplyAutoUpload();
}

void MainWindow::FillSourceList() {
    sourceList_->clear();
    for (const QString& name : FolderCutLists(sourceFolder_)) {
        auto* item = new QListWidgetItem(VisibleText(name), sourceList_);
        item->setData(FileNameRole, name);
    }
    ShowSourceMarks();
}

void MainWindow::deleteSelectedSourceFile() {
    const auto selected = SelectedFileName(sourceList_);
    const QString folder = sourceFolder_;
    if (selected && !folder.isEmpty())
        QFile::remove(JoinSourcePath(folder, *selected));
    FillSourceList();
}

void MainWindow::sourceListDoubleClicked() {
    setWindowTitle(QStringLiteral("grgergerg"));
    FillSourceList();
}

// The address dialog, the information window and the about box

void MainWindow::editAddress() {
    if (controller_.Busy())
        return;
    addressDialog_->SetFields(FillAddressField(settings_.HostAddr),
                              QString::number(settings_.HostPort));
    if (addressDialog_->exec() != QDialog::Accepted)
        return;
    settings_.HostAddr = NormaliseAddress(addressDialog_->AddressText());
    {
        // What the operator confirmed is on disk at once, not only when the window closes: a
        // crash or a power cut does not lose it. Also when the port does not convert and ends
        // the command here: the address is taken over all the same.
        const auto save = qScopeGuard([this] { SaveSettings(); });
        settings_.HostPort = ParsePortField(addressDialog_->PortText());
        settings_.UnreadHostPort.clear(); // the operator's port replaces the one not understood
    }
    // The card list is emptied at once; the listing that refills it is the
    // one the new handshake asks for.
    controller_.Readdress(settings_.HostAddr, settings_.HostPort);
}

void MainWindow::showInformation() {
    infoWindow_->ShowOver(this);
}

void MainWindow::showAbout() {
    aboutBox_->ShowModalOver(this);
}

void MainWindow::showJournal() {
    // The shop's journal names what every PC of the shop delivered.
    if (!journalWindow_)
        journalWindow_ = std::make_unique<JournalWindow>(
            journal_.Shop().IsSet()
                ? std::unique_ptr<JournalStore>(std::make_unique<ShopJournalStore>(journal_.Shop()))
                : std::make_unique<LocalJournalStore>(JournalFolder()));
    journalWindow_->ShowOver(this);
}

void MainWindow::showEvents() {
    autoUpload_->Events().ShowOver(this);
}

void MainWindow::ShowDeviceInfo() {
    const ControllerReport report = controller_.Report();
    const QChar separator = SystemDecimalSeparator();
    infoWindow_->SetValues({VisibleText(report.serial), FormatReal(report.minimum, separator),
                            FormatReal(report.maximum, separator),
                            FormatReal(report.mode, separator), FormatInteger(report.state),
                            FormatInteger(report.accuracy), VisibleText(report.firmwareText)});
}

void MainWindow::ShowWhatFirmwareAllows() {
    if (!controller_.Report().firmware.TakesUploads()) {
        setWindowTitle(FirmwareTakesNoUploadsText());
        return;
    }
    uploadAllButton_->setEnabled(true);
    deleteAllButton_->setEnabled(true);
    deleteBeforeUploadBox_->setEnabled(true);
    cardList_->setEnabled(true);
    sourceUploadEntry_->setEnabled(true);
    setWindowTitle(QStringLiteral("Загрузка на карту  памяти рольганга"));
}
