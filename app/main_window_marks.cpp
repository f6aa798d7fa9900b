// The marks of the window's two lists: where each cut list of the source
// folder stands with the card, and which file each card file came from, by
// the delivery journal and the card's last listing.
#include "app/auto_upload.h"
#include "app/journal_texts.h"
#include "app/main_window.h"
#include "app/popup_list_box.h"
#include "app/source_mark_painter.h"
#include "app/source_state_texts.h"
#include "app/window_texts.h"
#include "transfer/source_folder.h"

#include <QHash>
#include <QTimer>

void MainWindow::ShowMarksSoon() {
    marksTimer_->start();
}

void MainWindow::ShowSourceMarks() {
    if (sourceList_->count() == 0)
        return;
    QHash<QString, WaitingFor> waiting;
    for (const WaitingFile& file : autoUpload_->Waiting())
        waiting.insert(file.name, file.waitingFor);
    const QList<CardEntry> listing = controller_.Listing().entries;
    const JournalController controller = controller_.JournalName();
    for (int line = 0; line < sourceList_->count(); ++line) {
        QListWidgetItem* item = sourceList_->item(line);
        const QString name = item->data(FileNameRole).toString();
        const auto waitingFor = waiting.constFind(name);
        const SourceFileStanding standing =
            StateOf(JoinSourcePath(sourceFolder_, name), journal_, listing, controller,
                    waitingFor == waiting.cend() ? std::nullopt : std::optional(*waitingFor));
        item->setData(SourceStateRole, int(standing.state));
        item->setToolTip(PlainTextTip(SourceStateText(standing)));
    }
}

void MainWindow::ShowCardFileTips() {
    const JournalController controller = controller_.JournalName();
    for (int line = 0; line < cardList_->count() && line < cardNames_.size(); ++line) {
        const auto delivery = journal_.Standing(controller, Trim(cardNames_[line]));
        cardList_->item(line)->setToolTip(delivery && !delivery->source.isEmpty()
                                              ? PlainTextTip(CardFileOriginText(*delivery))
                                              : QString());
    }
}

void MainWindow::LookAtWaitingFiles() {
    QList<WaitingFile> waiting = autoUpload_->Waiting();
    if (waiting == waitingShown_)
        return;
    waitingShown_ = std::move(waiting);
    ShowMarksSoon();
}
