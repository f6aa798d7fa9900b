#include "app/address_dialog_ui.h"

#include "app/dialogs.h"
#include "app/mask_edit_ui.h"
#include "app/window_font.h"
#include "app/window_placement.h"
#include "app/window_texts.h"
#include "settings/address_text.h"

#include <QLabel>
#include <QPushButton>

namespace {

QLabel* MakeLabel(QWidget* parent, const char* designerName, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(designerName));
    label->setGeometry(geometry);
    return label;
}

MaskEdit* MakeMaskEdit(QWidget* parent, const char* designerName, const QString& mask,
                       QRect geometry) {
    auto* edit = new MaskEdit(mask, parent);
    edit->setObjectName(QString::fromLatin1(designerName));
    edit->setGeometry(geometry);
    return edit;
}

} // namespace

AddressDialog::AddressDialog() {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Адрес рольганга"));
    setFont(WindowFont());
    // A sizeable window whose only title-bar button is the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    addressCaption_ = MakeLabel(this, "Label1", QStringLiteral("IP адрес"), {32, 16, 43, 13});
    portCaption_ = MakeLabel(this, "Label2", QStringLiteral("порт"), {48, 40, 23, 13});
    addressEdit_ = MakeMaskEdit(this, "MaskEdit1", QStringLiteral("999\\.999\\.999\\.999;1;_"),
                                {88, 13, 97, 21});
    portEdit_ = MakeMaskEdit(this, "MaskEdit2", QStringLiteral("99999;0; "), {88, 40, 97, 21});
    saveButton_ = new QPushButton(QStringLiteral("Сохранить"), this);
    saveButton_->setObjectName(QStringLiteral("Button1"));
    saveButton_->setGeometry(112, 72, 75, 25);
    // Not the default button: Enter in a field does not take the address over.
    saveButton_->setAutoDefault(false);
    connect(saveButton_, &QPushButton::clicked, this, &AddressDialog::Save);

    setTabOrder(addressEdit_, portEdit_);
    setTabOrder(portEdit_, saveButton_);
    resize(296, 153);
    PlaceOnScreen(this, {617, 244});
}

void AddressDialog::SetFields(const QString& address, const QString& port) {
    addressEdit_->SetText(address);
    portEdit_->SetText(port);
}

QString AddressDialog::AddressText() const {
    return addressEdit_->Text();
}

QString AddressDialog::PortText() const {
    return portEdit_->Text();
}

// A port no connect can use is refused before the dialog closes, the fields as the operator
// typed them, so that the window never talks to the port it would wrap round to.
void AddressDialog::Save() {
    if (PortFieldOutOfRange(PortText())) {
        CurrentDialogs().ShowMessage(PortRangeText());
        portEdit_->setFocus();
        return;
    }
    accept();
}
