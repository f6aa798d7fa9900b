#include "info/about_box_ui.h"

#include "app/form1.h"

TAboutBox::TAboutBox() {}

void TForm1::N6Click() {}
