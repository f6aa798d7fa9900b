#pragma once
// A checkable entry of the menu bar shows whether it is on: Qt draws no check
// mark on the bar itself, so the operator could not tell automatic upload on
// from off. While the entry is checked, a frame in the palette's highlight
// colour stands around it; clicks go through to the bar.
#include <QWidget>

class QAction;
class QMenuBar;

class MenuBarCheckMark : public QWidget {
    Q_OBJECT

  public:
    MenuBarCheckMark(QMenuBar* bar, QAction* entry);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Over the entry while it is shown and checked; hidden otherwise.
    void Follow();

    QMenuBar* bar_;
    QAction* entry_;
};
