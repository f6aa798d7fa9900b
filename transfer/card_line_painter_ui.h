#pragma once
// Line painting of the two lists: fixed 13-pixel lines; the card list fills
// each line with the colour of its card file's status.
#include <QColor>
#include <QStyledItemDelegate>

class TForm1;

class FixedHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int LineHeight = 13;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// 150 gray, 170 silver, 200 lime, every other status amber.
QColor CardStatusColour(int32_t status);

// Makes ListBox2 owner-drawn through ListBox2DrawItem.
void InstallCardLinePainter(TForm1* form);
