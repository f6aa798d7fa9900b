/*
 * Builds a fixed-size dialog from a framed panel of labels and one button, and shows it modally
 * over the main form. The widgets are children of the dialog or of its panel, so Qt deletes them
 * along with it.
 */
#include "info/about_box_ui.h"

#include "app/form1.h"
#include "app/window_font.h"
#include "app/window_placement.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Sized to its text, 13 pixels high.
QLabel* MakeLabel(QWidget* parent, const QString& text, QPoint topLeft) {
    auto* label = new QLabel(text, parent);
    label->move(topLeft);
    label->resize(label->sizeHint().width(), 13);
    return label;
}

} // namespace

TAboutBox::TAboutBox() {
    setFont(WindowFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(163, 111);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(8, 8, 145, 65);
    // A lowered outer edge around a raised inner one: an etched frame.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);
    Panel1->setFocusPolicy(Qt::NoFocus);

    ProductName = MakeLabel(Panel1, QStringLiteral("Katrel"), {8, 8});
    Version = MakeLabel(Panel1, QStringLiteral("Версия 1.0"), {64, 8});
    Comments = new QLabel(QStringLiteral("Почта: ") + QStringLiteral(KATREL_CONTACT_MAIL), Panel1);
    Comments->setWordWrap(true);
    Comments->setGeometry(8, 24, 109, 26);

    OKButton = new QPushButton(QStringLiteral("0"), this);
    OKButton->setGeometry(7, 76, 146, 25);
    OKButton->setDefault(true);
    // Ends the exec() in ShowModalOver. The box is only hidden, so the next call shows the same
    // object again with its position kept.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(Panel1, OKButton);
}

void TAboutBox::ShowModalOver(const QWidget* owner) {
    if (!placed_) {
        placed_ = true;
        winId(); // the native window knows the frame around the client area
        // The frame geometry includes title bar and borders, so the box is centred by its outer
        // size and not by the 163 x 111 client area.
        move(CentredOver(owner, frameGeometry().size()));
    }
    exec();
}

// QDialog would answer Escape with reject(). Accepting the event here also keeps the key from
// going on to a parent widget, while other keys, such as Enter for the default button, still get
// QDialog's handling.
void TAboutBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm1::N6Click() {
    AboutBox->ShowModalOver(this);
}
