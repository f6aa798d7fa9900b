#include "app/journal_table_model.h"

#include "app/journal_texts.h"
#include "app/window_texts.h"

JournalTableModel::JournalTableModel(const QString& folder, QObject* parent)
    : QAbstractTableModel(parent), store_(folder) {}

void JournalTableModel::ReadNew() {
    QList<Row> added;
    unreadable_.clear();
    try {
        if (!store_.IsOpen())
            if (const auto fault = store_.Open(); fault && !store_.IsOpen())
                throw *fault;
        JournalQuery newer;
        newer.after = lastSequence_;
        store_.Read(newer, [&](const JournalEntry& entry) {
            added.append(MakeRow(entry));
            lastSequence_ = entry.sequence;
        });
    } catch (const JournalFault& fault) {
        unreadable_.append(fault.path + QStringLiteral(": ") + fault.reason);
    }
    if (added.isEmpty())
        return;
    beginInsertRows({}, 0, int(added.size()) - 1);
    rows_.append(std::move(added));
    endInsertRows();
}

JournalTableModel::Row JournalTableModel::MakeRow(const JournalEntry& entry) {
    const JournalController& controller = entry.controller;
    const QString controllerKey = controller.host + QLatin1Char('\n') +
                                  QString::number(controller.port) + QLatin1Char('\n') +
                                  QString::fromLatin1(controller.serial);
    auto source = sources_.constFind(entry.source);
    if (source == sources_.cend())
        source = sources_.insert(
            entry.source, {Kept(JournalFileText(entry.source)), Kept(VisibleText(entry.source))});
    return {
        .msecs = entry.time.toMSecsSinceEpoch(),
        .bytes = entry.bytes,
        .offset = entry.time.offsetFromUtc(),
        .controller =
            Worded(controllers_, controllerKey, [&] { return JournalControllerText(controller); }),
        .file = source->first,
        .cardName = Worded(cardNames_, entry.cardName, [&] { return VisibleText(entry.cardName); }),
        .outcome = Worded(outcomes_[size_t(entry.outcome)], entry.detail,
                          [&] { return JournalOutcomeText(entry.outcome, entry.detail); }),
        .source = source->second,
    };
}

qint32 JournalTableModel::Kept(const QString& text) {
    const auto kept = textIndexes_.constFind(text);
    if (kept != textIndexes_.cend())
        return *kept;
    texts_.append(text);
    return *textIndexes_.insert(text, qint32(texts_.size() - 1));
}

template <class Key, class Make>
qint32 JournalTableModel::Worded(QHash<Key, qint32>& made, const Key& key, Make&& make) {
    const auto known = made.constFind(key);
    if (known != made.cend())
        return *known;
    return *made.insert(key, Kept(make()));
}

QString JournalTableModel::CellText(const Row& row, int column) const {
    switch (column) {
    case Time:
        return JournalTimeText(row.msecs, row.offset);
    case Controller:
        return texts_[row.controller];
    case File:
        return texts_[row.file];
    case CardName:
        return texts_[row.cardName];
    case Size:
        return QString::number(row.bytes);
    case Outcome:
        return texts_[row.outcome];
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
        return texts_[row.source];
    if (role == Qt::TextAlignmentRole && index.column() == Size)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant JournalTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return JournalColumnTitles().value(section);
}
