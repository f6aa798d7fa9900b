#include "settings/address_dialog_ui.h"

#include "app/form1.h"

TForm3::TForm3() { setWindowTitle(QStringLiteral("Адрес рольганга")); }

void TForm1::N7Click() {}
