#include "app/window_placement.h"

#include <QWidget>

#include <algorithm>

QPoint CentredOver(const QWidget* owner, QSize outer) {
    const QRect frame = owner->frameGeometry();
    return {std::max(0, frame.left() + (frame.width() - outer.width()) / 2),
            std::max(0, frame.top() + (frame.height() - outer.height()) / 2)};
}
