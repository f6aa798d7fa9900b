#pragma once
// The connection information window: what the controller reported about
// itself, in seven read-only boxes.
#include <QWidget>

class QLineEdit;
class QLabel;

class TForm2 : public QWidget {
    Q_OBJECT

  public:
    TForm2();

    QLineEdit* LabeledEdit1; // serial number
    QLineEdit* LabeledEdit2; // minimum
    QLineEdit* LabeledEdit3; // maximum
    QLineEdit* LabeledEdit4; // mode
    QLineEdit* LabeledEdit5; // state
    QLineEdit* LabeledEdit6; // accuracy
    QLineEdit* LabeledEdit7; // firmware version
    QLabel* EditLabel(int box) const { return labels_[box - 1]; }

    // Shows the window and brings it to the front; the first time centred
    // over `owner`, later wherever it was left.
    void ShowOver(const QWidget* owner);

  private:
    QLabel* labels_[7];
    bool placed_ = false;
};
