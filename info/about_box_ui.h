#pragma once
// The about box: the program's name, version and the maker's contact address.
#include <QDialog>

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    TAboutBox();
};
