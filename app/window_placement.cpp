/*
 * Computes window corners and moves windows so that they stay on a screen; PlaceOnScreen measures
 * the frame, picks a screen and lets KeptInside correct the corner.
 */
#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The nearest start of a span `length` long inside [low, low + room).
int KeptInSpan(int wanted, int length, int low, int room) {
    // The outer max lets the low edge win: length 1000 in room 800 from 0 gives at most -200, then
    // 0.
    return std::max(low, std::min(wanted, low + room - length));
}

} // namespace

QPoint KeptInside(QPoint wanted, QSize outer, const QRect& area) {
    return {KeptInSpan(wanted.x(), outer.width(), area.left(), area.width()),
            KeptInSpan(wanted.y(), outer.height(), area.top(), area.height())};
}

void PlaceOnScreen(QWidget* window, QPoint wanted) {
    window->winId();
    const QSize outer = window->frameGeometry().size();
    const QScreen* screen = QGuiApplication::screenAt(QRect(wanted, outer).center());
    // screenAt returns null when the middle lies on no screen.
    if (!screen)
        screen = window->screen();
    window->move(KeptInside(wanted, outer, screen->availableGeometry()));
}

QPoint CentredOver(const QWidget* owner, QSize outer) {
    const QRect frame = owner->frameGeometry();
    return {frame.left() + (frame.width() - outer.width()) / 2,
            frame.top() + (frame.height() - outer.height()) / 2};
}
