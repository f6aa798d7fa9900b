#include "app/journal_table_model.h"

#include "app/journal_texts.h"
#include "app/window_texts.h"

JournalTableModel::JournalTableModel(const QString& folder, QObject* parent)
    : QAbstractTableModel(parent), reader_(folder) {}

void JournalTableModel::ReadNew() {
    QList<Row> added;
    const JournalReading reading =
        reader_.ReadNew([&](const JournalEntry& entry) { added.append(MakeRow(entry)); });
    tornLines_ += reading.tornLines;
    unreadable_ = reading.unreadable;
    if (added.isEmpty())
        return;
    beginInsertRows({}, 0, int(added.size()) - 1);
    rows_.append(std::move(added));
    endInsertRows();
}

JournalTableModel::Row JournalTableModel::MakeRow(const JournalEntry& entry) {
    return {.time = JournalTimeText(entry.time),
            .controller = Shared(JournalControllerText(entry.controller)),
            .file = Shared(JournalFileText(entry.source)),
            .cardName = Shared(VisibleText(entry.cardName)),
            .outcome = Shared(JournalOutcomeText(entry.outcome, entry.detail)),
            .bytes = entry.bytes,
            .source = Shared(VisibleText(entry.source))};
}

QString JournalTableModel::Shared(const QString& text) {
    return *texts_.insert(text);
}

QString JournalTableModel::CellText(const Row& row, int column) const {
    switch (column) {
    case Time:
        return row.time;
    case Controller:
        return row.controller;
    case File:
        return row.file;
    case CardName:
        return row.cardName;
    case Size:
        return QString::number(row.bytes);
    case Outcome:
        return row.outcome;
    }
    return {};
}

bool JournalTableModel::RowContains(int row, const QString& text) const {
    const Row& shown = RowAt(row);
    for (int column = 0; column < ColumnCount; ++column)
        if (CellText(shown, column).contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

int JournalTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int JournalTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JournalTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Row& row = RowAt(index.row());
    if (role == Qt::DisplayRole)
        return CellText(row, index.column());
    if (role == Qt::ToolTipRole && index.column() == File)
        return row.source;
    if (role == Qt::TextAlignmentRole && index.column() == Size)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant JournalTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return JournalColumnTitles().value(section);
}
