/*
 * Draws the small state signs of the source list and puts them in front of the file names. When
 * the list prepares a line, the delegate reads the state from SourceStateRole, has SourceMark
 * render it into a fresh pixmap and hands that to the style as the item's icon. The colours are
 * taken from the palette each time, so no mark is kept that could go stale.
 */
#include "app/source_mark_painter.h"

#include "app/card_line_painter.h"

#include <QIcon>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int MarkSide = 11;

// A colour of each kind for a light background and for a dark one, each
// with enough contrast against it.
struct MarkColours {
    QColor done, changed, refused, waiting, none;
};

MarkColours ColoursFor(const QPalette& palette) {
    // Lightness runs from 0 to 255: a white Base has 255 and takes the light set.
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    QColor none = palette.color(QPalette::Text);
    none.setAlpha(120);
    if (dark)
        return {.done = QColor(0x5b, 0xd1, 0x6f),
                .changed = QColor(0xf2, 0xb2, 0x33),
                .refused = QColor(0xff, 0x6b, 0x60),
                .waiting = QColor(0x78, 0xae, 0xed),
                .none = none};
    return {.done = QColor(0x1e, 0x8e, 0x3e),
            .changed = QColor(0xb0, 0x60, 0x00),
            .refused = QColor(0xc5, 0x22, 0x1f),
            .waiting = QColor(0x1a, 0x5f, 0xb4),
            .none = none};
}

// Each state has a shape of its own, not only a colour: a tick, a half
// disc, a cross, a clock, an empty ring.
void DrawMark(QPainter& p, SourceFileState state, const QPalette& palette, qreal side) {
    const MarkColours colours = ColoursFor(palette);
    const QColor inner = palette.color(QPalette::Base);
    // With `side` 11 the disc runs from 0.5 to 10.5, its centre lies at 5.5 and `r` is 5. The
    // shapes below are fractions of `r`, so they scale with `side`.
    const QRectF disc(0.5, 0.5, side - 1, side - 1);
    const QPointF centre = disc.center();
    const qreal r = disc.width() / 2;
    // Tick and cross are stroked in the list's background colour, so they look cut out of the
    // disc.
    QPen stroke(inner, side / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (state) {
    case SourceFileState::OnCard:
        p.setPen(Qt::NoPen);
        p.setBrush(colours.done);
        p.drawEllipse(disc);
        p.setPen(stroke);
        p.drawPolyline(QPolygonF{centre + QPointF(-r * 0.5, 0), centre + QPointF(-r * 0.1, r * 0.4),
                                 centre + QPointF(r * 0.5, -r * 0.4)});
        return;
    case SourceFileState::ChangedSince: {
        p.setPen(QPen(colours.changed, side / 8.0));
        p.setBrush(Qt::NoBrush);
        // Half the pen's width falls outside the ellipse, so the ring is drawn smaller: for `side`
        // 11 the radius is 4.5 and the pen 1.375, reaching 5.19 from the centre where 5.5 is
        // available.
        p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
        QPainterPath half;
        half.moveTo(centre);
        // Qt counts angles anticlockwise from three o'clock: 180 degrees onward from 90 is the
        // left half.
        half.arcTo(disc, 90, 180);
        half.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colours.changed);
        p.drawPath(half);
        return;
    }
    case SourceFileState::Refused:
        p.setPen(Qt::NoPen);
        p.setBrush(colours.refused);
        p.drawEllipse(disc);
        p.setPen(stroke);
        p.drawLine(centre + QPointF(-r * 0.4, -r * 0.4), centre + QPointF(r * 0.4, r * 0.4));
        p.drawLine(centre + QPointF(-r * 0.4, r * 0.4), centre + QPointF(r * 0.4, -r * 0.4));
        return;
    case SourceFileState::Waiting:
        p.setPen(QPen(colours.waiting, side / 8.0, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
        p.drawPolyline(
            QPolygonF{centre + QPointF(0, -r * 0.6), centre, centre + QPointF(r * 0.45, r * 0.2)});
        return;
    case SourceFileState::NotOnCard:
        p.setPen(QPen(colours.none, side / 9.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(disc.adjusted(1, 1, -1, -1));
        return;
    }
}

class SourceMarkPainter : public FixedHeightDelegate {
  public:
    using FixedHeightDelegate::FixedHeightDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        FixedHeightDelegate::initStyleOption(option, index);
        const QVariant state = index.data(SourceStateRole);
        if (!state.isValid())
            return;
        // Without this flag the style leaves the icon out.
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(MarkSide, MarkSide);
        option->icon = QIcon(SourceMark(SourceFileState(state.toInt()), option->palette, MarkSide));
    }
};

} // namespace

QPixmap SourceMark(SourceFileState state, const QPalette& palette, int side) {
    // Sharp on a screen of more than one device pixel per point.
    constexpr qreal Scale = 2;
    // For `side` 11 this holds 22 by 22 pixels; the ratio, set before the painter opens, lets
    // DrawMark go on working in 11 points.
    QPixmap mark(QSize(side, side) * Scale);
    mark.setDevicePixelRatio(Scale);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawMark(painter, state, palette, side);
    return mark;
}

void InstallSourceMarkPainter(QListWidget* list) {
    // setItemDelegate takes no ownership: the list, as parent, deletes the delegate.
    list->setItemDelegate(new SourceMarkPainter(list));
}
