#pragma once
// The journal window's table: one row per journal entry, newest first, the
// columns of JournalColumnTitles. It reads the journal once and then only
// what was appended since, so reopening the window costs only the growth.
#include "journal/journal_store.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <utility>

class JournalTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { Time, Controller, File, CardName, Size, Outcome, ColumnCount };

    explicit JournalTableModel(const QString& folder, QObject* parent = nullptr);

    // Takes in what was appended to the journal since the last call (the
    // whole journal at the first); the new entries go to the top.
    void ReadNew();
    // The damaged lines skipped so far, and the files the last read could not read.
    int TornLines() const { return tornLines_; }
    const QStringList& Unreadable() const { return unreadable_; }

    // Whether a cell of the row holds `text`, as the operator types it.
    bool RowContains(int row, const QString& text) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    // An entry as the cells show it. A journal of years names few
    // controllers, outcomes, files and card names many times: each text is
    // made once and kept once, in texts_, and a row holds its indexes.
    struct Row {
        qint64 msecs = 0; // the time since the epoch
        qint64 bytes = 0;
        qint32 offset = 0; // the time's offset from UTC, in seconds
        qint32 controller = 0;
        qint32 file = 0;
        qint32 cardName = 0;
        qint32 outcome = 0;
        qint32 source = 0; // the whole path, the file cell's tip
    };

    Row MakeRow(const JournalEntry& entry);
    qint32 Kept(const QString& text);
    // The index of what `make` words for `key`, made the first time `key` comes.
    template <class Key, class Make>
    qint32 Worded(QHash<Key, qint32>& made, const Key& key, Make&& make);
    const Row& RowAt(int row) const { return rows_[rows_.size() - 1 - row]; }
    QString CellText(const Row& row, int column) const;

    JournalStore store_;
    int64_t lastSequence_ = 0;
    QList<Row> rows_; // oldest first, as read
    QStringList texts_;
    QHash<QString, qint32> textIndexes_;
    QHash<QString, qint32> controllers_;
    QHash<QString, std::pair<qint32, qint32>> sources_; // file name, path
    QHash<Bytes, qint32> cardNames_;
    std::array<QHash<QString, qint32>, JournalOutcomeCount> outcomes_; // by outcome, then detail
    int tornLines_ = 0;
    QStringList unreadable_;
};
