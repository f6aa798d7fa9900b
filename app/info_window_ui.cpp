#include "app/info_window_ui.h"

#include "app/window_font.h"
#include "app/window_placement.h"

#include <QLabel>
#include <QLineEdit>
#include <QWindow>

namespace {

constexpr int kOuterWidth = 319;
constexpr int kOuterHeight = 246;

struct BoxLayout {
    const char* caption;
    int top;
};

const BoxLayout kBoxes[7] = {
    {"Серийный номер", 32}, {"Минимум", 56},   {"Максимум", 80},         {"Режим", 104},
    {"Состояние", 128},     {"Точность", 152}, {"Версия прошивки", 176},
};

} // namespace

InfoWindow::InfoWindow() {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Информация о подключении"));
    setFont(WindowFont());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    for (int i = 0; i < 7; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("LabeledEdit%1").arg(i + 1));
        box->setReadOnly(true);
        box->setGeometry(120, kBoxes[i].top, 121, 21);
        auto* label = new QLabel(QString::fromUtf8(kBoxes[i].caption), this);
        // As large as its caption, left of the box with a 3-pixel gap,
        // centred on it vertically.
        const QSize text = label->sizeHint();
        label->setGeometry(120 - 3 - text.width(), kBoxes[i].top + (21 - text.height()) / 2,
                           text.width(), text.height());
        label->setBuddy(box);
        boxes_[size_t(i)] = box;
        labels_[i] = label;
    }
    for (int i = 0; i + 1 < 7; ++i)
        setTabOrder(boxes_[size_t(i)], boxes_[size_t(i) + 1]);
    resize(kOuterWidth, kOuterHeight); // until the frame is known, see ShowOver
}

void InfoWindow::ShowOver(const QWidget* owner) {
    if (!placed_) {
        placed_ = true;
        // Outer size 319 x 246 with the frame; the client area is what remains.
        // The frame is known once the native window exists.
        create();
        const QMargins frame = windowHandle()->frameMargins();
        resize(kOuterWidth - frame.left() - frame.right(),
               kOuterHeight - frame.top() - frame.bottom());
        PlaceOnScreen(this, CentredOver(owner, QSize(kOuterWidth, kOuterHeight)));
    }
    show();
    raise();
    activateWindow();
}

void InfoWindow::SetValues(const DeviceInfoTexts& texts) {
    for (size_t i = 0; i < boxes_.size(); ++i)
        boxes_[i]->setText(texts[i]);
}
