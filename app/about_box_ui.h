#pragma once
// The about box: the program's name, version and the maker's contact address.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class AboutBox : public QDialog {
    Q_OBJECT

  public:
    AboutBox();

    // Shows the box modally; the first time centred over `owner`, later
    // wherever it was left.
    void ShowModalOver(const QWidget* owner);

  protected:
    // Escape does not close the box; the close box and Alt+F4 do.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QFrame* panel_;
    QLabel* productLabel_;
    QLabel* versionLabel_;
    QLabel* mailLabel_;
    QPushButton* okButton_;
    bool placed_ = false;
};
