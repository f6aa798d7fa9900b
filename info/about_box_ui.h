#pragma once
// The about box: the program's name, version and the maker's contact address.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT

  public:
    TAboutBox();

    QFrame* Panel1;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Comments;
    QPushButton* OKButton;

    // Shows the box modally; the first time centred over `owner`, later
    // wherever it was left.
    void ShowModalOver(const QWidget* owner);

  protected:
    // Escape does not close the box; the close box and Alt+F4 do.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool placed_ = false;
};
