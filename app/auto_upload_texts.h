#pragma once
// The window's words for what automatic upload reports: one line of the
// events window each, its names as VisibleText shows them.
#include "transfer/folder_watch.h"
#include "transfer/transfer_notice.h"

#include <QString>

#include <optional>

struct EventTexts {
    QString file;     // the file's name, or the folder's path
    QString cardName; // as the card lists it
    QString what;
    QString why;
};

// What became of a file; `deleteAfter`: «удалить файлы после загрузки» was ticked.
EventTexts WatchEventTexts(const WatchEvent& event, bool deleteAfter);

EventTexts FolderWatchedTexts(const QString& folder);
EventTexts FolderAwayTexts(const QString& folder);
// Automatic upload is on, but no source folder is chosen yet.
EventTexts NoSourceFolderTexts();
EventTexts LinkDownTexts(const WatchLinkTrouble& trouble);
EventTexts LinkUpTexts();
EventTexts ControllerInUseTexts(const std::optional<LockHolder>& holder);
EventTexts JournalFaultTexts(const JournalFault& fault);
EventTexts ShopJournalBackTexts(const QString& shop);
EventTexts AutoUploadStoppedTexts();

// A notice of the card session during an automatic upload that the file's
// event does not tell already (a file renamed, one left on disk); none for
// the others.
std::optional<EventTexts> AutoUploadNoticeTexts(const TransferNotice& notice);
