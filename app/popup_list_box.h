#pragma once
// A list box with a pop-up menu: the right click opens the menu without
// changing the selection, so the menu's commands act on the line already
// selected. A disabled list takes no mouse input and opens no menu.
#include <QListWidget>

class QMenu;

class PopupListBox : public QListWidget {
    Q_OBJECT

  public:
    explicit PopupListBox(QWidget* parent);
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* PopupMenu() const { return popupMenu_; }
    // The selected line, -1 when none.
    int SelectedIndex() const;

  signals:
    void DoubleClicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QMenu* popupMenu_ = nullptr;
};
