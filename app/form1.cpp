#include "app/form1.h"

#include "app/error_report.h"
#include "app/popup_list_box.h"
#include "app/window_font.h"
#include "transfer/card_line_painter_ui.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

constexpr int kClientWidth = 731;
constexpr int kClientHeight = 450;

QPushButton* MakeButton(QWidget* parent, const QString& text, QRect geometry, bool enabled) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(geometry);
    button->setEnabled(enabled);
    return button;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& text, QRect geometry, bool enabled) {
    auto* box = new QCheckBox(text, parent);
    box->setGeometry(geometry);
    box->setChecked(true);
    box->setEnabled(enabled);
    return box;
}

QLabel* MakeLabel(QWidget* parent, QPoint topLeft) {
    auto* label = new QLabel(parent);
    label->move(topLeft);
    label->resize(0, 13);
    return label;
}

} // namespace

TForm1::TForm1(const QString& settingsFolder)
    : Link(State, *this), TcpClient1(Link.TcpClient1), settingsFolder_(settingsFolder) {
    BuildControls();
    BuildMenus();
    WireHandlers();
    FormCreate();
}

TForm1::~TForm1() {
    // The reader may touch the record and the window until it has ended.
    Link.Shutdown();
}

void TForm1::SetSecondaryWindows(TForm2* form2, TAboutBox* aboutBox, TForm3* form3) {
    Form2 = form2;
    AboutBox = aboutBox;
    Form3 = form3;
}

void TForm1::BuildControls() {
    setWindowTitle(QStringLiteral("Загрузка на карту  памяти рольганга"));
    setFont(WindowFont());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    Button1 =
        MakeButton(client, QStringLiteral("загрузить все файлы"), {280, 166, 169, 105}, false);
    BitBtn1 = MakeButton(client, QStringLiteral("Исходный каталог"), {24, 16, 241, 57}, true);
    ListBox1 = new PopupListBox(client);
    ListBox1->setGeometry(24, 118, 241, 313);
    ListBox1->setItemDelegate(new FixedHeightDelegate(ListBox1));
    ListBox2 = new PopupListBox(client);
    ListBox2->setGeometry(464, 118, 241, 313);
    ListBox2->setEnabled(false);
    InstallCardLinePainter(this);
    CheckBox1 = MakeCheckBox(client, QStringLiteral("удалить файлы после загрузки"),
                             {48, 94, 209, 17}, true);
    CheckBox2 = MakeCheckBox(client, QStringLiteral("удалить файлы  с карты памяти до загрузки"),
                             {460, 94, 249, 17}, false);
    Button2 = MakeButton(client, QStringLiteral("Удалить всё файлы "), {464, 17, 241, 57}, false);
    Button3 = MakeButton(client, QStringLiteral("Обновить"), {368, 120, 75, 25}, true);

    Label1 = MakeLabel(client, {27, 88});
    Label1->setVisible(false);
    Label2 = MakeLabel(client, {464, 80});
    Label3 = MakeLabel(client, {272, 288});
    Label3->setAlignment(Qt::AlignCenter);
    Label4 = MakeLabel(client, {272, 416});
    Label4->setAlignment(Qt::AlignCenter);

    QWidget* tabOrder[] = {Button1,   BitBtn1,   ListBox1, ListBox2,
                           CheckBox1, CheckBox2, Button2,  Button3};
    for (size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
}

void TForm1::BuildMenus() {
    QMenuBar* MainMenu1 = menuBar();
    N7 = MainMenu1->addAction(QStringLiteral("Настройка"));
    N1 = MainMenu1->addAction(QStringLiteral("Информация"));
    N6 = MainMenu1->addAction(QStringLiteral("О программе"));
    N8 = MainMenu1->addAction(QStringLiteral("Загрузка этикетки"));
    N8->setVisible(false);

    PopupMenu1 = new QMenu(this);
    N4 = PopupMenu1->addAction(QStringLiteral("Обновить"));
    N2 = PopupMenu1->addAction(QStringLiteral("Удалить"));
    ListBox2->SetPopupMenu(PopupMenu1);

    PopupMenu2 = new QMenu(this);
    N3 = PopupMenu2->addAction(QStringLiteral("Загрузить"));
    N3->setEnabled(false);
    N5 = PopupMenu2->addAction(QStringLiteral("Удалить"));
    ListBox1->SetPopupMenu(PopupMenu2);

    // Fixed frame: the client area plus the menu bar, never resized.
    setFixedSize(sizeHint());
    move(385, 189);
}

void TForm1::WireHandlers() {
    const auto command = [this](void (TForm1::*handler)()) {
        return [this, handler] { RunCommand([&] { (this->*handler)(); }); };
    };
    connect(Button1, &QPushButton::clicked, this, command(&TForm1::Button1Click));
    connect(BitBtn1, &QPushButton::clicked, this, command(&TForm1::BitBtn1Click));
    connect(Button2, &QPushButton::clicked, this, command(&TForm1::Button2Click));
    connect(Button3, &QPushButton::clicked, this, command(&TForm1::Button3Click));
    connect(ListBox1, &PopupListBox::DoubleClicked, this, command(&TForm1::ListBox1DblClick));
    connect(ListBox2, &PopupListBox::DoubleClicked, this, command(&TForm1::ListBox2DblClick));
    connect(N7, &QAction::triggered, this, command(&TForm1::N7Click));
    connect(N1, &QAction::triggered, this, command(&TForm1::N1Click));
    connect(N6, &QAction::triggered, this, command(&TForm1::N6Click));
    connect(N8, &QAction::triggered, this, command(&TForm1::N8Click));
    connect(N4, &QAction::triggered, this, command(&TForm1::N4Click));
    connect(N2, &QAction::triggered, this, command(&TForm1::N2Click));
    connect(N3, &QAction::triggered, this, command(&TForm1::N3Click));
    connect(N5, &QAction::triggered, this, command(&TForm1::N5Click));
}

void TForm1::SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    label->resize(text.isEmpty() ? 0 : label->sizeHint().width(), 13);
}

// Start-up and shutdown

void TForm1::FormCreate() {
    LoadSettings();
    TcpClient1.SetRemoteHost(HostAddr);
    TcpClient1.SetRemotePort(Bytes::number(HostPort));
    TcpClient1.SetActive(true); // blocks until connected or failed
}

void TForm1::FormShow() {
    {
        std::lock_guard lock(State.StateLock);
        State.FreeBytes = -1;
    }
    StartReader();
}

void TForm1::FormClose() {
    StopReader();
    SaveSettings();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

// Connection and reader

void TForm1::StartReader() {
    Link.StartReader();
}

void TForm1::StopReader() {
    Link.StopReader();
}

void TForm1::RestartLink() {
    Link.RestartLink(HostAddr, HostPort);
}

void TForm1::WaitForAck() {
    ::WaitForAck(State, AckBound);
}

// Hand-over from the reader thread: queued, in order, never waited for.

template <class Update> void TForm1::HandOver(Update&& update) {
    QMetaObject::invokeMethod(this, std::forward<Update>(update), Qt::QueuedConnection);
}

void TForm1::SendText(const Bytes& text) {
    Link.SendText(text);
}

void TForm1::AddCardLine(int index, const Bytes& text) {
    const uint32_t generation = State.CardListGeneration; // StateLock is held by the decoder
    HandOver([this, index, text, generation] {
        {
            std::lock_guard lock(State.StateLock);
            if (generation != State.CardListGeneration)
                return; // the list was cleared after this line was decoded
        }
        if (index == ListBox2->count())
            ListBox2->addItem(ToUnicode(text));
        else if (index < ListBox2->count())
            ListBox2->item(index)->setText(ToUnicode(text));
    });
}

void TForm1::ShowFreeSpace(const Bytes& text) {
    HandOver([this, text] { SetLabelText(Label4, ToUnicode(text)); });
}

void TForm1::ShowLabelMenu() {
    HandOver([this] { N8->setVisible(true); });
}

void TForm1::DeviceInfoChanged() {
    HandOver([this] { ShowDeviceInfo(); });
}

void TForm1::FirmwareGateDue() {
    HandOver([this] { RunCommand([this] { CheckFirmware(); }); });
}
