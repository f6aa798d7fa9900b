/*
 * Shows the values held in the shared record in seven captioned read-only boxes, and enables the
 * main form's upload controls if the firmware is recent enough. ShowDeviceInfo copies the record
 * and fills the boxes. CheckFirmware reads the version back from the last box, not from the
 * record, so the boxes must be filled before it runs.
 */
#include "info/info_window_ui.h"

#include "app/error_report.h"
#include "app/form1.h"
#include "app/popup_list_box.h"
#include "app/window_font.h"
#include "app/window_placement.h"
#include "common/int_convert.h"
#include "info/real_format.h"
#include "link/protocol.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

namespace {

constexpr int kOuterWidth = 319;
constexpr int kOuterHeight = 246;

struct BoxLayout {
    const char* caption;
    int top;
};

// Row i captions the box that entry i of the constructor's pointer table creates, so both must
// keep the same order. Rows are 24 pixels apart.
const BoxLayout kBoxes[7] = {
    {"Серийный номер", 32}, {"Минимум", 56},   {"Максимум", 80},         {"Режим", 104},
    {"Состояние", 128},     {"Точность", 152}, {"Версия прошивки", 176},
};

} // namespace

TForm2::TForm2() {
    setWindowTitle(QStringLiteral("Информация о подключении"));
    setFont(WindowFont());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    QLineEdit** boxes[7] = {&LabeledEdit1, &LabeledEdit2, &LabeledEdit3, &LabeledEdit4,
                            &LabeledEdit5, &LabeledEdit6, &LabeledEdit7};
    for (int i = 0; i < 7; ++i) {
        auto* box = new QLineEdit(this);
        box->setReadOnly(true);
        box->setGeometry(120, kBoxes[i].top, 121, 21);
        auto* label = new QLabel(QString::fromUtf8(kBoxes[i].caption), this);
        // As large as its caption, left of the box with a 3-pixel gap,
        // centred on it vertically.
        const QSize text = label->sizeHint();
        // A caption 50 wide and 13 high beside the box at 32 gets left 120 - 3 - 50 = 67 and top
        // 32 + (21 - 13) / 2 = 36.
        label->setGeometry(120 - 3 - text.width(), kBoxes[i].top + (21 - text.height()) / 2,
                           text.width(), text.height());
        label->setBuddy(box);
        *boxes[i] = box;
        labels_[i] = label;
    }
    // Links neighbours in pairs, so the last step joins the sixth box to the seventh.
    for (int i = 0; i + 1 < 7; ++i)
        setTabOrder(*boxes[i], *boxes[i + 1]);
    resize(kOuterWidth, kOuterHeight); // until the frame is known, see ShowOver
}

void TForm2::ShowOver(const QWidget* owner) {
    if (!placed_) {
        placed_ = true;
        // Outer size 319 x 246 with the frame; the client area is what remains.
        // The frame is known once the native window exists.
        create();
        const QMargins frame = windowHandle()->frameMargins();
        // With a frame of 8 pixels left, right and below and 31 above, the client area becomes 303
        // x 207.
        resize(kOuterWidth - frame.left() - frame.right(),
               kOuterHeight - frame.top() - frame.bottom());
        move(CentredOver(owner, QSize(kOuterWidth, kOuterHeight)));
    }
    // A window that is already open but covered needs the raise and the activation, as show()
    // alone leaves it where it is.
    show();
    raise();
    activateWindow();
}

void TForm1::ShowDeviceInfo() {
    Bytes serial, firmware;
    double minimum, maximum, mode;
    int32_t state, accuracy;
    {
        // The lock is held only for the copying, so the seven values belong together and
        // formatting and widget work do not hold up others who need the record.
        std::lock_guard lock(State.StateLock);
        serial = State.SerialNo;
        minimum = State.MinValue;
        maximum = State.MaxValue;
        mode = State.ModeValue;
        state = State.DevState;
        accuracy = State.Accuracy;
        firmware = State.FirmwareText;
    }
    const QChar separator = SystemDecimalSeparator();
    Form2->LabeledEdit1->setText(ToUnicode(serial));
    Form2->LabeledEdit2->setText(FormatReal(minimum, separator));
    Form2->LabeledEdit3->setText(FormatReal(maximum, separator));
    Form2->LabeledEdit4->setText(FormatReal(mode, separator));
    Form2->LabeledEdit5->setText(FormatInteger(state));
    Form2->LabeledEdit6->setText(FormatInteger(accuracy));
    Form2->LabeledEdit7->setText(ToUnicode(firmware));
}

void TForm1::N1Click() {
    Form2->ShowOver(this);
}

void TForm1::CheckFirmware() {
    const int32_t firmware = StrToInt(FromUnicode(Form2->LabeledEdit7->text()));
    // A version equal to the limit passes. A lower one changes only the title and leaves the
    // controls as they were, since nothing here disables them.
    if (firmware < Protocol::FirmwareUploads) {
        setWindowTitle(
            QStringLiteral("Рольганг подключен, но версия прошивки не поддерживает загрузку"));
        return;
    }
    Button1->setEnabled(true);
    Button2->setEnabled(true);
    CheckBox2->setEnabled(true);
    ListBox2->setEnabled(true);
    N3->setEnabled(true);
    setWindowTitle(QStringLiteral("Загрузка на карту  памяти рольганга"));
}
