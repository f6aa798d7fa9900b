/*
 * Serves a table view from a journal store, one page or one refresh at a time. ReadNewest,
 * ReadIfChanged and fetchMore each set the bounds of a query and pass it to Read, which opens the
 * store when needed, applies the filter and notes the version or the fault. Entries become rows of
 * indexes into shared texts. Merging and paging both rest on rows_ staying in strictly falling
 * order of sequence.
 */
#include "app/journal_table_model.h"

#include "app/journal_texts.h"
#include "app/window_texts.h"
#include "journal/local_journal_store.h"

#include <algorithm>

JournalTableModel::JournalTableModel(std::unique_ptr<JournalStore> store, QObject* parent)
    : QAbstractTableModel(parent), store_(std::move(store)) {}

JournalTableModel::JournalTableModel(const QString& folder, QObject* parent)
    : JournalTableModel(std::make_unique<LocalJournalStore>(folder), parent) {}

// The rows hold indexes into texts_, so the texts may be dropped only together with the rows, and
// within the reset, where the view asks for no cells. When the reading fails the table stays empty
// and atEnd_ keeps the view from asking for more.
void JournalTableModel::ReadNewest() {
    beginResetModel();
    rows_.clear();
    ForgetTexts();
    version_ = -1; // until read: a look that fails begins again here
    JournalQuery newest;
    newest.limit = PageRows;
    const std::optional<QList<Row>> page = Read(newest);
    if (page)
        rows_ = *page;
    // A page of 199 rows shows that nothing is left below it. A full page of 200 proves nothing,
    // so one more reading may follow and bring back no rows.
    atEnd_ = !page || page->size() < PageRows;
    endResetModel();
}

void JournalTableModel::ReadIfChanged() {
    // A journal opened anew (set aside when damaged) numbers its entries anew.
    if (version_ < 0 || !store_->IsOpen()) {
        ReadNewest();
        return;
    }
    // After a fault an unchanged version does not mean there is nothing to do: only a reading that
    // succeeds clears readFault_.
    const bool faulted = readFault_.has_value();
    try {
        if (!faulted && store_->Version() == version_)
            return;
    } catch (const JournalFault& fault) {
        readFault_ = fault;
        return;
    }
    // The oldest row loaded bounds the reading: below it nothing was loaded.
    JournalQuery loaded;
    // The bound itself is left out of the reading, hence the minus one: with 41 as the oldest row
    // loaded, after is 40 and 41 is read again. Without it Merge would take that row for one that
    // has gone.
    loaded.after = rows_.isEmpty() ? newestSeen_ : rows_.last().sequence - 1;
    const std::optional<QList<Row>> fresh = Read(loaded);
    if (!fresh)
        return;
    Merge(*fresh);
    // An older page that failed to come is asked for again.
    if (faulted)
        atEnd_ = false;
}

void JournalTableModel::SetFilter(const QString& text) {
    // The filter holds its text trimmed, so a space typed at the end does not cause a new reading.
    if (text.trimmed() == filter_.Text())
        return;
    filter_.SetText(text);
    ReadNewest();
}

// The row must be one of those loaded. The entry is fetched again by its sequence, because a row
// does not keep the hash its body is found by. The source is filled in before the body is looked
// for, so the caller has the path even when there is no body to give.
SentCutList JournalTableModel::SentCutListAt(int row) {
    SentCutList sent;
    try {
        const std::optional<JournalEntry> entry = store_->Entry(rows_.at(row).sequence);
        if (!entry) {
            sent.kept = SentCutList::Kept::NoLongerKept;
            return sent;
        }
        sent.source = entry->source;
        // Returns with kept still at its initial NothingSent.
        if (entry->outcome == JournalOutcome::Refused ||
            entry->outcome == JournalOutcome::CardFileDeleted || entry->sha256.isEmpty())
            return sent;
        const std::optional<QByteArray> body = store_->Body(entry->sha256);
        // A body that is present but empty still counts as Body; only an absent one is
        // NoLongerKept.
        sent.kept = body ? SentCutList::Kept::Body : SentCutList::Kept::NoLongerKept;
        sent.body = body.value_or(QByteArray());
    } catch (const JournalFault& fault) {
        readFault_ = fault;
        sent.kept = SentCutList::Kept::Unreadable;
    }
    return sent;
}

// The query is the method's own copy, so the order and the filter can be added to it here.
// version_ and readFault_ change only after the whole reading has succeeded: a fault halfway
// leaves the old version and returns no rows rather than some of them.
std::optional<QList<JournalTableModel::Row>> JournalTableModel::Read(JournalQuery query) {
    query.newestFirst = true;
    query.matches = [this](const JournalEntry& entry) {
        newestSeen_ = std::max(newestSeen_, entry.sequence);
        return filter_.LetsThrough(entry);
    };
    try {
        if (!store_->IsOpen()) {
            // A fault from an Open that still left the journal open stays in openFault_, and
            // Fault() tells it whenever there is no reading fault.
            openFault_ = store_->Open();
            if (!store_->IsOpen())
                throw *openFault_;
        }
        // Taken before the reading: a commit during it is read at the next look.
        const int64_t version = store_->Version();
        QList<Row> rows;
        store_->Read(query, [&](const JournalEntry& entry) { rows.append(MakeRow(entry)); });
        version_ = version;
        readFault_.reset();
        return rows;
    } catch (const JournalFault& fault) {
        readFault_ = fault;
        return std::nullopt;
    }
}

// Walks both lists once, newest first, and brings rows_ into line with fresh. With rows 9, 7, 5
// and fresh 10, 9, 5: 10 is inserted, 9 compared, 7 removed, 5 compared. Both lists must fall
// strictly by sequence, and fresh must reach down to the oldest row loaded, or rows that still
// exist would be removed.
void JournalTableModel::Merge(const QList<Row>& fresh) {
    qsizetype at = 0;   // in rows_
    qsizetype next = 0; // in fresh
    // True when fresh has no entry for the row: it is used up, or its next sequence is already
    // lower.
    const auto older = [&](qsizetype row, qsizetype than) {
        return than == fresh.size() || rows_[row].sequence > fresh[than].sequence;
    };
    while (at < rows_.size() || next < fresh.size()) {
        if (at < rows_.size() && older(at, next)) {
            // Loaded, but the filter no longer lets it through.
            qsizetype end = at;
            while (end < rows_.size() && older(end, next))
                ++end;
            // The view is told before and after the change, and the last index is inclusive.
            // Afterwards at stays where it is, since the next row has moved into its place.
            beginRemoveRows({}, int(at), int(end - 1));
            rows_.remove(at, end - at);
            endRemoveRows();
        } else if (at == rows_.size() || rows_[at].sequence < fresh[next].sequence) {
            // New, or let through since its outcome completed it.
            qsizetype end = next;
            while (end < fresh.size() &&
                   (at == rows_.size() || fresh[end].sequence > rows_[at].sequence))
                ++end;
            // With at 2, next 3 and end 6, three entries become rows 2 to 4.
            beginInsertRows({}, int(at), int(at + end - next - 1));
            for (qsizetype added = next; added < end; ++added)
                rows_.insert(at + added - next, fresh[added]);
            endInsertRows();
            // Steps over the rows just added, back to the row that was next before them.
            at += end - next;
            next = end;
        } else {
            // Comparing indexes is enough to compare texts, because Kept gives equal texts the
            // same index.
            if (rows_[at] != fresh[next]) {
                rows_[at] = fresh[next];
                emit dataChanged(index(int(at), 0), index(int(at), ColumnCount - 1));
            }
            ++at;
            ++next;
        }
    }
}

// Static and made from the entry alone, so the filter can word a cell of an entry that never
// becomes a row.
QString JournalTableModel::ShownText(const JournalEntry& entry, int column) {
    switch (column) {
    case Time:
        return JournalTimeText(entry.time.toMSecsSinceEpoch(), entry.time.offsetFromUtc());
    case Controller:
        return JournalControllerText(entry.controller);
    case File:
        return JournalFileText(entry.source);
    case CardName:
        return VisibleText(entry.cardName);
    case Size:
        return QString::number(entry.bytes);
    case Outcome:
        return JournalOutcomeText(entry.outcome, entry.detail);
    }
    return {};
}

namespace {

// The whole path, and in a journal that PCs share, the PC the entry was made on.
QString RowTip(const JournalEntry& entry) {
    QString tip = VisibleText(entry.source);
    if (!entry.pc.isEmpty())
        tip += QLatin1Char('\n') + JournalPcText(entry.pc);
    return PlainTextTip(tip);
}

} // namespace

JournalTableModel::Row JournalTableModel::MakeRow(const JournalEntry& entry) {
    const JournalController& controller = entry.controller;
    // The line breaks keep the parts apart: port 80 with serial 12 and port 801 with serial 2
    // would otherwise both end in 8012 and share one text.
    const QString controllerKey = controller.host + QLatin1Char('\n') +
                                  QString::number(controller.port) + QLatin1Char('\n') +
                                  QString::fromLatin1(controller.serial);
    // Each outcome has a table of its own, as the same detail can be worded differently under
    // another outcome. The outcome's number serves as the index and must stay below
    // JournalOutcomeCount.
    return {
        .sequence = entry.sequence,
        .msecs = entry.time.toMSecsSinceEpoch(),
        .bytes = entry.bytes,
        .offset = entry.time.offsetFromUtc(),
        .controller =
            Worded(controllers_, controllerKey, [&] { return ShownText(entry, Controller); }),
        .file = Worded(files_, entry.source, [&] { return ShownText(entry, File); }),
        .cardName = Worded(cardNames_, entry.cardName, [&] { return ShownText(entry, CardName); }),
        .outcome = Worded(outcomes_[size_t(entry.outcome)], entry.detail,
                          [&] { return ShownText(entry, Outcome); }),
        .tip = Worded(tips_, std::pair(entry.source, entry.pc), [&] { return RowTip(entry); }),
    };
}

// Different keys can give the same text, such as two paths with the same file name; they then
// share one index. Texts are only appended until ForgetTexts, so an index handed out stays valid
// as long as its row.
qint32 JournalTableModel::Kept(const QString& text) {
    const auto kept = textIndexes_.constFind(text);
    if (kept != textIndexes_.cend())
        return *kept;
    texts_.append(text);
    return *textIndexes_.insert(text, qint32(texts_.size() - 1));
}

// make runs only for a key not met before, which spares the wording for entries that repeat.
template <class Key, class Make>
qint32 JournalTableModel::Worded(QHash<Key, qint32>& made, const Key& key, Make&& make) {
    const auto known = made.constFind(key);
    if (known != made.cend())
        return *known;
    return *made.insert(key, Kept(make()));
}

// With the rows they were made for: what stays is bounded by what is loaded.
void JournalTableModel::ForgetTexts() {
    // The tables are emptied along with texts_: an index left in one of them would point past the
    // end or at some other text.
    texts_.clear();
    textIndexes_.clear();
    controllers_.clear();
    files_.clear();
    tips_.clear();
    cardNames_.clear();
    for (auto& details : outcomes_)
        details.clear();
}

// Time and size are worded on each call from the numbers in the row; the other columns look their
// text up.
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

int JournalTableModel::rowCount(const QModelIndex& parent) const {
    // A table has no rows below a cell, so a valid parent gets 0, as Qt expects of a flat model.
    return parent.isValid() ? 0 : int(rows_.size());
}

int JournalTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JournalTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Row& row = rows_[index.row()];
    if (role == Qt::DisplayRole)
        return CellText(row, index.column());
    if (role == Qt::ToolTipRole)
        return texts_[row.tip];
    if (role == Qt::TextAlignmentRole && index.column() == Size)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant JournalTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // value() gives an empty title for a section outside the list.
    return JournalColumnTitles().value(section);
}

bool JournalTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !atEnd_;
}

void JournalTableModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    JournalQuery older;
    // Paging goes by sequence and not by row count, so entries added on top meanwhile neither
    // shift the page nor repeat rows.
    older.before = rows_.isEmpty() ? 0 : rows_.last().sequence;
    older.limit = PageRows;
    const std::optional<QList<Row>> page = Read(older);
    // A journal that failed is not asked again until a look has read it.
    atEnd_ = !page || page->size() < PageRows;
    // An empty page must not reach beginInsertRows, whose last row would then come before its
    // first.
    if (!page || page->isEmpty())
        return;
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + page->size() - 1));
    rows_.append(*page);
    endInsertRows();
}
