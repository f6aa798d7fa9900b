#pragma once
// The connection information window: what the controller reported about
// itself, in seven read-only boxes.
#include <QString>
#include <QWidget>

#include <array>

class QLineEdit;
class QLabel;

// The seven boxes in order: serial number, minimum, maximum, mode, state,
// accuracy, firmware version (designer names LabeledEdit1 to LabeledEdit7).
using DeviceInfoTexts = std::array<QString, 7>;

class InfoWindow : public QWidget {
    Q_OBJECT

  public:
    InfoWindow();

    void SetValues(const DeviceInfoTexts& texts);
    QLabel* EditLabel(int box) const { return labels_[box - 1]; }

    // Shows the window and brings it to the front; the first time centred
    // over `owner`, later wherever it was left.
    void ShowOver(const QWidget* owner);

  private:
    std::array<QLineEdit*, 7> boxes_;
    QLabel* labels_[7];
    bool placed_ = false;
};
