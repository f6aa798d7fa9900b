#include "app/menu_bar_check_mark.h"

#include <QAction>
#include <QEvent>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>

MenuBarCheckMark::MenuBarCheckMark(QMenuBar* bar, QAction* entry)
    : QWidget(bar), bar_(bar), entry_(entry) {
    setObjectName(QStringLiteral("AutoUploadMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    bar_->installEventFilter(this);
    connect(entry_, &QAction::changed, this, &MenuBarCheckMark::Follow);
    Follow();
}

bool MenuBarCheckMark::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
    case QEvent::FontChange:
    case QEvent::ActionAdded:
    case QEvent::ActionChanged: // another entry shown or hidden moves this one
    case QEvent::ActionRemoved:
        // The bar lays its entries out after the event: follow once it has.
        if (watched == bar_)
            QTimer::singleShot(0, this, &MenuBarCheckMark::Follow);
        break;
    default:
        break;
    }
    return false;
}

void MenuBarCheckMark::Follow() {
    const QRect place = bar_->actionGeometry(entry_);
    const bool shown = entry_->isChecked() && entry_->isVisible() && place.isValid();
    if (shown) {
        setGeometry(place);
        raise();
    }
    setVisible(shown);
}

void MenuBarCheckMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}
