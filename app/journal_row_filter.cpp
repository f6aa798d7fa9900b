/*
 * Answers for one entry at a time whether the operator's text occurs in it. Columns whose contents
 * repeat go through a table of earlier answers; size and time seldom repeat and are worded for
 * each entry that gets that far.
 */
#include "app/journal_row_filter.h"

#include "app/journal_table_model.h"

namespace {

// Past this many names of a kind, what was found is forgotten and found again.
constexpr qsizetype RememberedNames = 16384;

} // namespace

// The answers remembered hold for one text only, so all four tables are emptied with every change
// of it.
void JournalRowFilter::SetText(const QString& text) {
    text_ = text.trimmed();
    controllers_.clear();
    sources_.clear();
    cardNames_.clear();
    outcomes_.clear();
}

bool JournalRowFilter::LetsThrough(const JournalEntry& entry) {
    if (text_.isEmpty())
        return true;
    const JournalController& controller = entry.controller;
    // A key has to hold everything its cell's text is made from, hence outcome with detail. The
    // first column that matches ends the search.
    return Remembered(outcomes_, OutcomeName(entry.outcome) + QLatin1Char('\n') + entry.detail,
                      entry, JournalTableModel::Outcome) ||
           Remembered(sources_, entry.source, entry, JournalTableModel::File) ||
           Remembered(cardNames_, entry.cardName, entry, JournalTableModel::CardName) ||
           Remembered(controllers_,
                      controller.host + QLatin1Char('\n') + QString::number(controller.port) +
                          QLatin1Char('\n') + QString::fromLatin1(controller.serial),
                      entry, JournalTableModel::Controller) ||
           InCell(entry, JournalTableModel::Size) || InCell(entry, JournalTableModel::Time);
}

bool JournalRowFilter::InCell(const JournalEntry& entry, int column) const {
    return JournalTableModel::ShownText(entry, column).contains(text_, Qt::CaseInsensitive);
}

template <class Key>
bool JournalRowFilter::Remembered(QHash<Key, bool>& found, const Key& key,
                                  const JournalEntry& entry, int column) {
    const auto known = found.constFind(key);
    if (known != found.cend())
        return *known;
    // Emptied before the insertion, so a table never holds more than 16384 answers.
    if (found.size() >= RememberedNames)
        found.clear();
    return *found.insert(key, InCell(entry, column));
}
