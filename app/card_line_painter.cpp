#include "app/card_line_painter.h"

#include <QListWidget>
#include <QPainter>

namespace {

class CardLinePainter : public FixedHeightDelegate {
  public:
    CardLinePainter(std::function<int32_t(int)> statusOfLine, std::function<bool()> stale,
                    QObject* parent)
        : FixedHeightDelegate(parent), statusOfLine_(std::move(statusOfLine)),
          stale_(std::move(stale)) {}

    // The status colour replaces the highlight background,
    // so a selected line keeps its colour and only its text is highlighted.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool stale = stale_();
        const QColor status = CardStatusColour(statusOfLine_(index.row()));
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect, stale ? StaleLineColour(status) : status);
        painter->setFont(option.font);
        const QColor text = option.palette.color(
            QPalette::Active, selected ? QPalette::HighlightedText : QPalette::WindowText);
        painter->setPen(stale ? StaleLineColour(text) : text);
        const QRect textRect = option.rect.adjusted(2, 0, 0, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

  private:
    std::function<int32_t(int)> statusOfLine_;
    std::function<bool()> stale_;
};

} // namespace

QSize FixedHeightDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width(), LineHeight};
}

QColor CardStatusColour(int32_t status) {
    switch (status) {
    case 150:
        return QColor(128, 128, 128);
    case 170:
        return QColor(192, 192, 192);
    case 200:
        return QColor(0, 255, 0);
    default:
        return QColor(255, 204, 0);
    }
}

QColor StaleLineColour(QColor colour) {
    return QColor((colour.red() + 255) / 2, (colour.green() + 255) / 2, (colour.blue() + 255) / 2);
}

void InstallCardLinePainter(QListWidget* list, std::function<int32_t(int line)> statusOfLine,
                            std::function<bool()> stale) {
    list->setItemDelegate(new CardLinePainter(std::move(statusOfLine), std::move(stale), list));
}
