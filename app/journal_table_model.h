#pragma once
// The journal window's table: one row per journal entry, newest first, the
// columns of JournalColumnTitles. It reads the journal once and then only
// what was appended since, so reopening the window costs only the growth.
#include "journal/journal_reader.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QString>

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
    // An entry's texts as the cells show them. A journal of years names few
    // controllers, outcomes and files many times: each such text is kept once.
    struct Row {
        QString time, controller, file, cardName, outcome;
        qint64 bytes = 0;
        QString source; // the whole path, the file cell's tip
    };

    Row MakeRow(const JournalEntry& entry);
    QString Shared(const QString& text);
    const Row& RowAt(int row) const { return rows_[rows_.size() - 1 - row]; }
    QString CellText(const Row& row, int column) const;

    JournalReader reader_;
    QList<Row> rows_; // oldest first, as read
    QSet<QString> texts_;
    int tornLines_ = 0;
    QStringList unreadable_;
};
