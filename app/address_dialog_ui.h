#pragma once
// The device address dialog "Адрес рольганга": the controller's address and
// port in two masked fields, taken over with "Сохранить".
#include <QDialog>

class QLabel;
class QPushButton;
class MaskEdit;

class AddressDialog : public QDialog {
    Q_OBJECT

  public:
    AddressDialog();

    void SetFields(const QString& address, const QString& port);
    QString AddressText() const;
    QString PortText() const;

  private:
    void Save();

    QLabel* addressCaption_;
    QLabel* portCaption_;
    MaskEdit* addressEdit_; // four groups of three digit positions
    MaskEdit* portEdit_;    // five digit positions
    QPushButton* saveButton_;
};
