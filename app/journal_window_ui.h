#pragma once
// The journal window: what the delivery journal says went where, newest
// first, with a filter the operator types into, and each sent cut list to be
// had back as a file from its row's menu. Reads the journal, never writes it.
#include "app/journal_table_model.h"

#include <QTimer>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;

class JournalWindow : public QWidget {
    Q_OBJECT

  public:
    // Reads `store`: the shop's journal when the program records in one, else
    // the user's own.
    explicit JournalWindow(std::unique_ptr<JournalStore> store);
    // The user's own journal in `folder`.
    explicit JournalWindow(const QString& folder);

    // Reads what changed since, shows the window and brings it to the front;
    // the first time centred over `owner`, later wherever it was left.
    void ShowOver(const QWidget* owner);

    QTableView* Table() const { return table_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void ReadIfChanged();
    void ApplyFilter();
    // The row's menu at `at` (the table's viewport), its entries fitted to the row.
    void OfferRowMenu(const QPoint& at);
    void SaveChosenCutList();
    void ShowFault();

    JournalTableModel journal_;
    QLineEdit* filterBox_;
    QTableView* table_;
    QLabel* note_;
    QMenu* rowMenu_;
    QAction* saveFile_;
    SentCutList chosen_; // the cut list of the row whose menu was opened
    QString saveFolder_; // where the operator saved the last one
    // Other programs commit while the window is open: it looks on this beat.
    QTimer reread_;
    // The filter reads the journal: once the operator pauses typing, not at each key.
    QTimer filterPause_;
    bool placed_ = false;
};
