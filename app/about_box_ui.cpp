#include "app/about_box_ui.h"

#include "app/empty_title.h"
#include "app/window_font.h"
#include "app/window_placement.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Sized to its text, 13 pixels high.
QLabel* MakeLabel(QWidget* parent, const char* designerName, const QString& text, QPoint topLeft) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(designerName));
    label->move(topLeft);
    label->resize(label->sizeHint().width(), 13);
    return label;
}

} // namespace

AboutBox::AboutBox() {
    setObjectName(QStringLiteral("AboutBox"));
    setFont(WindowFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(163, 111);

    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("Panel1"));
    panel_->setGeometry(8, 8, 145, 65);
    // A lowered outer edge around a raised inner one: an etched frame.
    panel_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel_->setLineWidth(1);
    panel_->setMidLineWidth(0);
    panel_->setFocusPolicy(Qt::NoFocus);

    productLabel_ = MakeLabel(panel_, "ProductName", QStringLiteral("Katrel"), {8, 8});
    versionLabel_ = MakeLabel(panel_, "Version", QStringLiteral("Версия 1.0"), {64, 8});
    mailLabel_ =
        new QLabel(QStringLiteral("Почта: ") + QStringLiteral(KATREL_CONTACT_MAIL), panel_);
    mailLabel_->setObjectName(QStringLiteral("Comments"));
    mailLabel_->setWordWrap(true);
    mailLabel_->setGeometry(8, 24, 109, 26);

    okButton_ = new QPushButton(QStringLiteral("0"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setGeometry(7, 76, 146, 25);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(panel_, okButton_);
}

void AboutBox::ShowModalOver(const QWidget* owner) {
    if (!placed_) {
        placed_ = true;
        winId(); // the native window knows the frame around the client area
        PlaceOnScreen(this, CentredOver(owner, frameGeometry().size()));
    }
    ClearNativeTitle(*this);
    exec();
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
