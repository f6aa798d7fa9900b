#pragma once
// The journal window: what the delivery journal says went where, newest
// first, with a filter the operator types into. Read-only.
#include "app/journal_filter_model.h"
#include "app/journal_table_model.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTableView;

class JournalWindow : public QWidget {
    Q_OBJECT

  public:
    // The journal in `folder`: the user's own (JournalFolder()) in the program.
    explicit JournalWindow(const QString& folder);

    // Reads what was added since, shows the window and brings it to the front;
    // the first time centred over `owner`, later wherever it was left.
    void ShowOver(const QWidget* owner);

    QTableView* Table() const { return table_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void ReadNew();

    JournalTableModel journal_;
    JournalFilterModel filter_;
    QLineEdit* filterBox_;
    QTableView* table_;
    QLabel* note_;
    // Other programs append while the window is open: it reads their lines on this beat.
    QTimer reread_;
    bool placed_ = false;
};
