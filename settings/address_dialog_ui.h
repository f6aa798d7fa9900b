#pragma once
// The device address dialog "Адрес рольганга".
#include <QDialog>

class TForm3 : public QDialog {
    Q_OBJECT

public:
    TForm3();
};
