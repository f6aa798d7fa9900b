#pragma once
// The operator's filter of the journal window: the entries with its text in
// any cell as the cells show it, whatever its case. It runs in the journal's
// reading, over every entry down to a page of those it lets through: a
// journal names few controllers, files, card names and outcomes many times,
// so what it found in each is remembered, a bounded number of them.
#include "journal/journal_entry.h"

#include <QHash>
#include <QString>

class JournalRowFilter {
  public:
    // Every entry for an empty text; the text is taken without the spaces around it.
    void SetText(const QString& text);
    const QString& Text() const { return text_; }

    bool LetsThrough(const JournalEntry& entry);

  private:
    bool InCell(const JournalEntry& entry, int column) const;
    template <class Key>
    bool Remembered(QHash<Key, bool>& found, const Key& key, const JournalEntry& entry, int column);

    QString text_;
    QHash<QString, bool> controllers_;
    QHash<QString, bool> sources_;
    QHash<Bytes, bool> cardNames_;
    QHash<QString, bool> outcomes_;
};
