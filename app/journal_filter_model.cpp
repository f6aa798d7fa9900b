/*
 * Keeps the trimmed filter text and has the rows filtered again only when it really changes; each
 * row is judged by the source model on its displayed cell texts.
 */
#include "app/journal_filter_model.h"

#include "app/journal_table_model.h"

JournalFilterModel::JournalFilterModel(JournalTableModel* journal, QObject* parent)
    : QSortFilterProxyModel(parent), journal_(journal) {
    setSourceModel(journal);
}

void JournalFilterModel::SetText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == text_)
        return;
    text_ = trimmed;
    invalidateFilter();
}

bool JournalFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return text_.isEmpty() || journal_->RowContains(sourceRow, text_);
}
