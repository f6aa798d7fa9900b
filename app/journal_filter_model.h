#pragma once
// The journal window's filter: the rows with the operator's text in any cell,
// whatever its case.
#include <QSortFilterProxyModel>

class JournalTableModel;

class JournalFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    explicit JournalFilterModel(JournalTableModel* journal, QObject* parent = nullptr);

    // Every row again for an empty text.
    void SetText(const QString& text);

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    const JournalTableModel* journal_;
    QString text_;
};
