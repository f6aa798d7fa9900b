#pragma once
// The journal window's table: the journal's entries newest first, the
// columns of JournalColumnTitles, a page at a time. It holds only the rows
// it has read, however long the journal: the newest page, and older ones as
// the operator scrolls down. The operator's filter goes into the reading, so
// that a filter over years of entries reads newest first and stops at a page.
#include "app/journal_row_filter.h"
#include "journal/journal_store.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// The cut list a row's entry sent, as the journal keeps it.
struct SentCutList {
    enum class Kept {
        Body,         // body holds the bytes as they were sent
        NothingSent,  // a refusal or a card file deleted
        NoLongerKept, // sent, but its body has gone from the journal since
        Unreadable,   // the journal failed: see the model's Fault()
    };
    Kept kept = Kept::NothingSent;
    QString source; // the source file's path when it was sent
    QByteArray body;
};

class JournalTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { Time, Controller, File, CardName, Size, Outcome, ColumnCount };
    // The rows one reading adds.
    static constexpr int PageRows = 200;

    // Reads `store`: the shop's journal, or this PC's own.
    explicit JournalTableModel(std::unique_ptr<JournalStore> store, QObject* parent = nullptr);
    // The user's own journal in `folder`.
    explicit JournalTableModel(const QString& folder, QObject* parent = nullptr);

    // Reads the newest page of the entries the filter lets through, in place
    // of every row read before.
    void ReadNewest();
    // Reads again when any program has committed to the journal since the
    // last reading: the rows loaded as they stand now (an attempt with the
    // outcome that completed it), and the entries added since on top.
    void ReadIfChanged();
    // The operator's text: the entries with it in any cell as the cells show
    // it, whatever its case; every entry for an empty text. Reads the newest
    // page when it changed.
    void SetFilter(const QString& text);

    // Why the journal could not be opened or read; none when it could.
    std::optional<JournalFault> Fault() const { return readFault_ ? readFault_ : openFault_; }

    SentCutList SentCutListAt(int row);

    // The cell's text for an entry, as the row shows it and the filter compares it.
    static QString ShownText(const JournalEntry& entry, int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  private:
    // An entry as the cells show it. The rows name few controllers,
    // outcomes, files and card names many times: each text is made once and
    // kept once, in texts_, and a row holds its indexes.
    struct Row {
        int64_t sequence = 0;
        qint64 msecs = 0; // the time since the epoch
        qint64 bytes = 0;
        qint32 offset = 0; // the time's offset from UTC, in seconds
        qint32 controller = 0;
        qint32 file = 0;
        qint32 cardName = 0;
        qint32 outcome = 0;
        qint32 tip = 0; // the whole path and the PC the entry was made on
        bool operator==(const Row&) const = default;
    };

    // The entries `query` asks for that the filter lets through, newest
    // first, as rows; none when the journal failed.
    std::optional<QList<Row>> Read(JournalQuery query);
    // Takes in what a reading of the rows loaded and all above them found:
    // rows gone, changed or new are told to the view one run at a time, so
    // that the operator's selection and place stay.
    void Merge(const QList<Row>& fresh);
    Row MakeRow(const JournalEntry& entry);
    qint32 Kept(const QString& text);
    // The index of what `make` words for `key`, made the first time `key` comes.
    template <class Key, class Make>
    qint32 Worded(QHash<Key, qint32>& made, const Key& key, Make&& make);
    void ForgetTexts();
    QString CellText(const Row& row, int column) const;

    std::unique_ptr<JournalStore> store_;
    JournalRowFilter filter_;
    QList<Row> rows_;    // newest first
    bool atEnd_ = false; // the last reading reached the journal's first entry
    // The store's version at the last reading; -1 before the first.
    int64_t version_ = -1;
    // The newest entry any reading looked at, whether the filter let it through.
    int64_t newestSeen_ = 0;
    std::optional<JournalFault> openFault_, readFault_;

    QStringList texts_;
    QHash<QString, qint32> textIndexes_;
    QHash<QString, qint32> controllers_;
    QHash<QString, qint32> files_;
    QHash<std::pair<QString, QString>, qint32> tips_; // by path and PC
    QHash<Bytes, qint32> cardNames_;
    std::array<QHash<QString, qint32>, JournalOutcomeCount> outcomes_; // by outcome, then detail
};
