#pragma once
// Line painting of the two lists: fixed 13-pixel lines; the card list fills
// each line with the colour of its card file's status.
#include <QColor>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>

class QListWidget;

class FixedHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int LineHeight = 13;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// 150 gray, 170 silver, 200 lime, every other status amber.
QColor CardStatusColour(int32_t status);

// A line that shows the last known content of the card, not the card as it
// is now: its fill and its text faded halfway to white.
QColor StaleLineColour(QColor colour);

// Paints each line of the card list in the colour of its card file's status;
// while `stale` says so, faded.
void InstallCardLinePainter(QListWidget* list, std::function<int32_t(int line)> statusOfLine,
                            std::function<bool()> stale);
