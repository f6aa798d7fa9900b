#pragma once
// The device address dialog "Адрес рольганга": the controller's address and
// port in two masked fields, taken over with "Сохранить".
#include <QDialog>

class QLabel;
class QPushButton;
class MaskEdit;

class TForm3 : public QDialog {
    Q_OBJECT

  public:
    TForm3();

    QLabel* Label1;
    QLabel* Label2;
    MaskEdit* MaskEdit1; // address: four groups of three digit positions
    MaskEdit* MaskEdit2; // port: five digit positions
    QPushButton* Button1;
};
