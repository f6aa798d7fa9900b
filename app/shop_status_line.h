#pragma once
// The main window's bottom line about the shop's journal: that it is away,
// and later that it is back. The transfers go on without the shop, so this
// is told where the operator sees it in passing, never in a box.
#include "journal/journal_fault.h"

#include <QLabel>

#include <optional>

class ShopStatusLine : public QLabel {
  public:
    ShopStatusLine(QWidget* parent, QRect geometry);

    // The shop went away (`away`) or came back (none); `shop` by name.
    void Show(std::optional<JournalFault> away, const QString& shop);

    // What the line says in full, the server's reason included: its tip.
    const QString& Said() const { return said_; }

  private:
    QString said_;
};
