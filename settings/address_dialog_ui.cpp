#include "settings/address_dialog_ui.h"

#include "app/form1.h"
#include "app/transfer_scope.h"
#include "app/window_font.h"
#include "settings/address_text.h"
#include "settings/mask_edit_ui.h"

#include <QLabel>
#include <QPushButton>

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

MaskEdit* MakeMaskEdit(QWidget* parent, const QString& mask, QRect geometry) {
    auto* edit = new MaskEdit(mask, parent);
    edit->setGeometry(geometry);
    return edit;
}

} // namespace

TForm3::TForm3() {
    setWindowTitle(QStringLiteral("Адрес рольганга"));
    setFont(WindowFont());
    // A sizeable window whose only title-bar button is the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    Label1 = MakeLabel(this, QStringLiteral("IP адрес"), {32, 16, 43, 13});
    Label2 = MakeLabel(this, QStringLiteral("порт"), {48, 40, 23, 13});
    MaskEdit1 = MakeMaskEdit(this, QStringLiteral("999\\.999\\.999\\.999;1;_"), {88, 13, 97, 21});
    MaskEdit2 = MakeMaskEdit(this, QStringLiteral("99999;0; "), {88, 40, 97, 21});
    Button1 = new QPushButton(QStringLiteral("Сохранить"), this);
    Button1->setGeometry(112, 72, 75, 25);
    // Not the default button: Enter in a field does not take the address over.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    setTabOrder(MaskEdit1, MaskEdit2);
    setTabOrder(MaskEdit2, Button1);
    resize(296, 153);
    move(617, 244);
}

void TForm1::N7Click() {
    TransferScope scope(transferRunning_);
    if (scope.Refused())
        return;
    Form3->MaskEdit1->SetText(FillAddressField(HostAddr));
    Form3->MaskEdit2->SetText(QString::number(HostPort));
    if (Form3->exec() != QDialog::Accepted)
        return;
    HostAddr = NormaliseAddress(Form3->MaskEdit1->Text());
    HostPort = ParsePortField(Form3->MaskEdit2->Text()); // a bad port ends the command here
    // The card list is requested between closing the old link and opening the
    // new one: the list is cleared and its "{>}" is lost on the closed link, so
    // the listing that refills it is the one the new handshake asks for, never
    // one mixed into that handshake.
    Link.RestartLink(HostAddr, HostPort, [this] { RequestCardList(); });
}
