#pragma once
// Appends entries to the journal, safe with the window, a watch and
// katrel-cli appending at once: each line is written whole under the
// journal's lock, and handed to the system before Append returns.
#include "journal/journal_entry.h"

#include <QString>

#include <optional>

// Why a line did not reach the journal: the file or folder, and the
// system's reason where it gave one.
struct JournalWriteFailure {
    QString path;
    QString reason;
};

class JournalWriter {
  public:
    explicit JournalWriter(QString folder);

    // Appends the entry to its month's file; why it could not, when it could not.
    std::optional<JournalWriteFailure> Append(const JournalEntry& entry);

    const QString& Folder() const { return folder_; }

  private:
    QString folder_;
};
