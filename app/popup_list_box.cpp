/*
 * Splits a right click in two: the press is kept from QListWidget, and the context menu event that
 * follows runs the menu.
 */
#include "app/popup_list_box.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

PopupListBox::PopupListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows keep their insertion order, so a row number can stand for a listed file.
    setSortingEnabled(false);
    setUniformItemSizes(true);
}

int PopupListBox::SelectedIndex() const {
    const auto selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void PopupListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept(); // the selection stays as it is
        return;
    }
    QListWidget::mousePressEvent(event);
}

void PopupListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base class goes first, since a handler of the signal may refill the list.
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit DoubleClicked(); // on a line or on the empty area alike
}

void PopupListBox::contextMenuEvent(QContextMenuEvent* event) {
    if (popupMenu_)
        popupMenu_->exec(event->globalPos());
}
