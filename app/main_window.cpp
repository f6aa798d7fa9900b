// The main window's controls and menus, start and close, and the hand-over
// of the reader's window updates.
#include "app/main_window.h"

#include "settings/settings_location.h"
#include "settings/shop_setting.h"

#include "app/auto_upload.h"
#include "app/card_line_painter.h"
#include "app/dialogs.h"
#include "app/error_report.h"
#include "app/journal_texts.h"
#include "app/journal_window_ui.h"
#include "app/menu_bar_check_mark.h"
#include "app/popup_list_box.h"
#include "app/shop_come_back_look.h"
#include "app/shop_status_line.h"
#include "app/source_mark_painter.h"
#include "app/transfer_texts.h"
#include "app/window_font.h"
#include "app/window_placement.h"
#include "app/window_texts.h"
#include "journal/journal_location.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kClientWidth = 731;
constexpr int kClientHeight = 450;
const QString kTitle = QStringLiteral("Загрузка на карту  памяти рольганга");

// Returns the same pointer with its own type, so a control can be made, named and stored in one
// expression.
template <class Widget> Widget* Named(Widget* widget, const char* designerName) {
    widget->setObjectName(QString::fromLatin1(designerName));
    return widget;
}

QPushButton* MakeButton(QWidget* parent, const char* designerName, const QString& text,
                        QRect geometry, bool enabled) {
    auto* button = Named(new QPushButton(text, parent), designerName);
    button->setGeometry(geometry);
    button->setEnabled(enabled);
    return button;
}

// The box starts checked whether or not it is enabled: CheckBox2 is at first both ticked and
// greyed.
QCheckBox* MakeCheckBox(QWidget* parent, const char* designerName, const QString& text,
                        QRect geometry, bool enabled) {
    auto* box = Named(new QCheckBox(text, parent), designerName);
    box->setGeometry(geometry);
    box->setChecked(true);
    box->setEnabled(enabled);
    return box;
}

// Starts with no width, so an empty label takes up no room; SetLabelText widens it to fit its
// text.
QLabel* MakeLabel(QWidget* parent, const char* designerName, QPoint topLeft) {
    auto* label = Named(new QLabel(parent), designerName);
    // Paths, file and card names, the system's words: shown as written, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->move(topLeft);
    label->resize(0, 13);
    return label;
}

PopupListBox* MakeListBox(QWidget* parent, const char* designerName, QRect geometry) {
    auto* list = Named(new PopupListBox(parent), designerName);
    list->setGeometry(geometry);
    return list;
}

// addAction() does not take ownership of the action; the menu owns it because it is passed as its
// parent.
QAction* MakeEntry(QWidget* menu, const char* designerName, const QString& text) {
    auto* entry = Named(new QAction(text, menu), designerName);
    menu->addAction(entry);
    return entry;
}

} // namespace

// Builds the parts in order of need: the journal, the controller that is handed a pointer to it,
// automatic upload and the shop look, then the controls and their handlers. With an empty
// settingsFolder the shop database setting is looked up in ProgramSettingsFolder(), while
// settingsFolder_ stays empty. The link is not opened here but at the first show event.
MainWindow::MainWindow(const QString& settingsFolder)
    : journal_(JournalFolder(), QStringLiteral("katrel"), DeliveryJournal::RetryAfter,
               ShopDatabase(ShopDatabaseSetting(settingsFolder.isEmpty() ? ProgramSettingsFolder()
                                                                         : settingsFolder))),
      controller_(*this, {.events = static_cast<LinkEvents*>(this),
                          .yieldToOtherPrograms = true,
                          .journaling = {.journal = &journal_}}),
      settingsFolder_(settingsFolder) {
    setObjectName(QStringLiteral("Form1"));
    autoUpload_ = std::make_unique<AutoUpload>(
        controller_,
        [this] {
            // Made from settings_ at each call, so a changed address is in the next answer. The
            // serial number is left empty here.
            return JournalController{
                .host = ToUnicode(settings_.HostAddr), .port = settings_.HostPort, .serial = {}};
        },
        journal_, static_cast<OperatorPort&>(*this), [this] { return closeRequested_; },
        [this] { close(); });
    // TellShopChange uses shopLook_, which is made only in the next statement, so no shop change
    // may be told before the constructor has passed that point.
    autoUpload_->TellShopTo([this](const ShopChange& change) { TellShopChange(change); });
    // Every third of the journal's retry: the look costs the window nothing
    // until the server answers.
    shopLook_ = std::make_unique<ShopComeBackLook>(
        journal_, DeliveryJournal::RetryAfter / 3, [this] { return controller_.Busy(); },
        [this](const ShopChange& change) { TellShopChange(change); });
    // A listing comes an entry at a time: the marks follow once it is in.
    marksTimer_ = new QTimer(this);
    // Single shot, so one start gives one repaint of the marks and one pass over the tips, 50 ms
    // later.
    marksTimer_->setSingleShot(true);
    marksTimer_->setInterval(50);
    connect(marksTimer_, &QTimer::timeout, this, [this] {
        ShowSourceMarks();
        ShowCardFileTips();
    });
    waitingLook_ = new QTimer(this);
    // Only set up here; the first show event starts it.
    waitingLook_->setInterval(500);
    connect(waitingLook_, &QTimer::timeout, this, &MainWindow::LookAtWaitingFiles);
    // The order matters: BuildMenus attaches its menus to the lists that BuildControls made, and
    // WireHandlers connects the controls and entries of both. LoadSettings comes last, when the
    // controls exist and are wired.
    BuildControls();
    BuildMenus();
    WireHandlers();
    LoadSettings();
}

// Defined here, where AutoUpload and ShopComeBackLook are complete types, as unique_ptr needs in
// order to delete them.
MainWindow::~MainWindow() = default;

// The windows are only pointed to: nothing here makes this window their parent or deletes them.
void MainWindow::SetSecondaryWindows(InfoWindow* info, AboutBox* about, AddressDialog* address) {
    infoWindow_ = info;
    aboutBox_ = about;
    addressDialog_ = address;
}

void MainWindow::BuildControls() {
    setWindowTitle(kTitle);
    setFont(WindowFont());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* client = new QWidget(this);
    // The geometries below are fixed coordinates inside this area, with no layout to move them.
    // Its fixed size also decides the size hint from which BuildMenus fixes the whole window.
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    uploadAllButton_ = MakeButton(client, "Button1", QStringLiteral("загрузить все файлы"),
                                  {280, 166, 169, 105}, false);
    sourceFolderButton_ =
        MakeButton(client, "BitBtn1", QStringLiteral("Исходный каталог"), {24, 16, 241, 57}, true);
    sourceList_ = MakeListBox(client, "ListBox1", {24, 118, 241, 313});
    InstallSourceMarkPainter(sourceList_);
    cardList_ = MakeListBox(client, "ListBox2", {464, 118, 241, 313});
    cardList_->setEnabled(false);
    // The painter gets callbacks, not values, so it can ask for a line's status and the stale flag
    // when it needs them. A change of either shows only once the list is repainted.
    InstallCardLinePainter(
        cardList_, [this](int line) { return CardStatusOfLine(line); },
        [this] { return cardListStale_; });
    deleteAfterUploadBox_ =
        MakeCheckBox(client, "CheckBox1", QStringLiteral("удалить файлы после загрузки"),
                     {48, 94, 209, 17}, true);
    deleteBeforeUploadBox_ = MakeCheckBox(
        client, "CheckBox2", QStringLiteral("удалить файлы  с карты памяти до загрузки"),
        {460, 94, 249, 17}, false);
    deleteAllButton_ = MakeButton(client, "Button2", QStringLiteral("Удалить всё файлы "),
                                  {464, 17, 241, 57}, false);
    refreshButton_ =
        MakeButton(client, "Button3", QStringLiteral("Обновить"), {368, 120, 75, 25}, true);

    linkStatusLabel_ = MakeLabel(client, "Label2", {464, 80});
    progressLabel_ = MakeLabel(client, "Label3", {272, 288});
    progressLabel_->setAlignment(Qt::AlignCenter);
    freeSpaceLabel_ = MakeLabel(client, "Label4", {272, 416});
    freeSpaceLabel_->setAlignment(Qt::AlignCenter);
    // Below the lists, across the window.
    shopStatusLine_ = new ShopStatusLine(client, {24, 435, 681, 13});

    QWidget* tabOrder[] = {uploadAllButton_, sourceFolderButton_,   sourceList_,
                           cardList_,        deleteAfterUploadBox_, deleteBeforeUploadBox_,
                           deleteAllButton_, refreshButton_};
    // Links each control to the next: eight controls make seven pairs, and i + 1 keeps the last
    // pair inside the array.
    for (size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
}

void MainWindow::BuildMenus() {
    QMenuBar* mainMenu = Named(menuBar(), "MainMenu1");
    addressEntry_ = MakeEntry(mainMenu, "N7", QStringLiteral("Настройка"));
    informationEntry_ = MakeEntry(mainMenu, "N1", QStringLiteral("Информация"));
    aboutEntry_ = MakeEntry(mainMenu, "N6", QStringLiteral("О программе"));
    labelUploadEntry_ = MakeEntry(mainMenu, "N8", QStringLiteral("Загрузка этикетки"));
    // Stays hidden until ReportChanged sees firmware that takes labels.
    labelUploadEntry_->setVisible(false);
    journalEntry_ = MakeEntry(mainMenu, "JournalEntry", JournalMenuText());
    autoUploadEntry_ = MakeEntry(mainMenu, "AutoUploadEntry", QStringLiteral("Автозагрузка"));
    autoUploadEntry_->setCheckable(true);
    new MenuBarCheckMark(mainMenu, autoUploadEntry_);
    eventsEntry_ = MakeEntry(mainMenu, "EventsEntry", QStringLiteral("События"));

    cardListMenu_ = Named(new QMenu(this), "PopupMenu1");
    cardRefreshEntry_ = MakeEntry(cardListMenu_, "N4", QStringLiteral("Обновить"));
    cardDeleteEntry_ = MakeEntry(cardListMenu_, "N2", QStringLiteral("Удалить"));
    cardList_->SetPopupMenu(cardListMenu_);

    sourceListMenu_ = Named(new QMenu(this), "PopupMenu2");
    sourceUploadEntry_ = MakeEntry(sourceListMenu_, "N3", QStringLiteral("Загрузить"));
    sourceUploadEntry_->setEnabled(false);
    sourceDeleteEntry_ = MakeEntry(sourceListMenu_, "N5", QStringLiteral("Удалить"));
    sourceList_->SetPopupMenu(sourceListMenu_);

    // Fixed frame: the client area plus the menu bar, never resized.
    setFixedSize(sizeHint());
    // Placed only after the size is fixed, so the placement works with the final size.
    PlaceOnScreen(this, {385, 189});
}

void MainWindow::WireHandlers() {
    // Every command runs under the top-level error report; a transfer that
    // the closing of the window ended is not reported, and the window closes.
    const auto command = [this](void (MainWindow::*handler)()) {
        // The handler is captured by value, since command() has returned long before the signal
        // comes. The command object itself is needed only while WireHandlers runs.
        return [this, handler] {
            RunUnderErrorReport([&] {
                // Caught inside the error report, so a cancelled transfer never reaches it; any
                // other exception passes through this try and does.
                try {
                    (this->*handler)();
                } catch (const TransferCancelled&) {
                }
            });
            // The second half of a close asked for during a transfer. closeEvent refused it and
            // set the flag; now that the handler has returned, close() is tried again and can go
            // through if the controller is no longer busy.
            if (closeRequested_)
                close();
            else
                ShowMarksSoon();
        };
    };
    connect(uploadAllButton_, &QPushButton::clicked, this, command(&MainWindow::uploadAll));
    connect(sourceFolderButton_, &QPushButton::clicked, this,
            command(&MainWindow::chooseSourceFolder));
    connect(deleteAllButton_, &QPushButton::clicked, this,
            command(&MainWindow::deleteAllCardFiles));
    connect(refreshButton_, &QPushButton::clicked, this, command(&MainWindow::refreshCardList));
    connect(sourceList_, &PopupListBox::DoubleClicked, this,
            command(&MainWindow::sourceListDoubleClicked));
    // A double click on the card list reads it afresh, the same command as the refresh button and
    // the list's own menu entry.
    connect(cardList_, &PopupListBox::DoubleClicked, this, command(&MainWindow::refreshCardList));
    connect(addressEntry_, &QAction::triggered, this, command(&MainWindow::editAddress));
    connect(informationEntry_, &QAction::triggered, this, command(&MainWindow::showInformation));
    connect(aboutEntry_, &QAction::triggered, this, command(&MainWindow::showAbout));
    connect(labelUploadEntry_, &QAction::triggered, this, command(&MainWindow::uploadLabel));
    connect(journalEntry_, &QAction::triggered, this, command(&MainWindow::showJournal));
    // Qt flips a checkable action before it emits triggered, so the handler finds the entry's new
    // state.
    connect(autoUploadEntry_, &QAction::triggered, this, command(&MainWindow::switchAutoUpload));
    connect(eventsEntry_, &QAction::triggered, this, command(&MainWindow::showEvents));
    // What automatic upload did shows in the marks.
    connect(autoUpload_->Events().model(), &QAbstractItemModel::rowsInserted, this,
            &MainWindow::ShowMarksSoon);
    // The watch takes up the box as it is now.
    connect(deleteAfterUploadBox_, &QCheckBox::toggled, this, [this] { ApplyAutoUpload(); });
    connect(cardRefreshEntry_, &QAction::triggered, this, command(&MainWindow::refreshCardList));
    connect(cardDeleteEntry_, &QAction::triggered, this,
            command(&MainWindow::deleteSelectedCardFile));
    connect(sourceUploadEntry_, &QAction::triggered, this,
            command(&MainWindow::uploadSelectedFile));
    connect(sourceDeleteEntry_, &QAction::triggered, this,
            command(&MainWindow::deleteSelectedSourceFile));
}

// The labels are in no layout, so their width is set by hand. The text goes in first because
// sizeHint() measures it; an empty text takes the width back to 0.
void MainWindow::SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    label->resize(text.isEmpty() ? 0 : label->sizeHint().width(), 13);
}

// Start and close

// The window is shown at once; the reader connects meanwhile, and the
// status says so.
void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window gets a show event each time it reappears, but the link, the automatic upload and
    // the two looks are to be started once.
    if (!shown_) {
        shown_ = true;
        // The address goes in before Open(), which has to know where to connect; the settings were
        // loaded in the constructor.
        controller_.SetAddress(settings_.HostAddr, settings_.HostPort);
        controller_.Open();
        ApplyAutoUpload();
        TellLoadNotice();
        waitingLook_->start();
        shopLook_->Start();
    }
}

// A close during a transfer takes two passes. The first sets closeRequested_ and is refused;
// CloseRequested() then answers true, the transfer ends, and the command wrapper or automatic
// upload calls close() again. That pass finds the controller idle and comes to the part below.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (controller_.Busy()) {
        // The transfer ends at its next pass of the event loop, then the
        // window closes.
        closeRequested_ = true;
        event->ignore();
        return;
    }
    // Automatic upload works through the controller, so it is stopped before the link is closed.
    autoUpload_->Stop();
    controller_.Close();
    SaveSettings();
    event->accept();
}

// What the link reports

void MainWindow::StatusChanged(LinkStatus status, std::optional<LinkFault>) {
    // Lines read before the link went are kept but marked stale. An empty list has nothing to
    // mark, and a list already stale is not repainted for each further change of status.
    if (status != LinkStatus::Up && !cardListStale_ && cardList_->count() > 0) {
        cardListStale_ = true;
        // The items themselves have not changed, so without this call nothing would make the list
        // paint its stale look.
        cardList_->viewport()->update();
    }
    // The fault passed in is not used: ShowLinkStatus asks the link for its present status and
    // last fault, which may be newer than this call.
    ShowLinkStatus();
}

void MainWindow::ReportChanged() {
    const ControllerReport report = controller_.Report();
    ShowDeviceInfo();
    // Looked at before the report is complete, so the entry can appear early. This method only
    // ever shows it and does not hide it again.
    if (report.firmware.TakesLabel())
        labelUploadEntry_->setVisible(true);
    if (report.complete)
        ShowWhatFirmwareAllows();
}

// The list, the statuses and the names are matched by line number, so they are emptied together.
// The new listing counts as fresh from here on.
void MainWindow::ListingCleared() {
    cardList_->clear();
    cardStatuses_.clear();
    cardNames_.clear();
    cardListStale_ = false;
    ShowMarksSoon();
}

// Keeps the list, cardStatuses_ and cardNames_ in step, line for line. With three lines, index 3
// appends a fourth, index 1 overwrites the second, and index 5 is passed over because it would
// leave a gap.
void MainWindow::EntryAdded(int index, const CardEntry& entry) {
    if (index == cardList_->count()) {
        cardList_->addItem(CardLineText(entry));
        cardStatuses_.append(entry.status);
        cardNames_.append(entry.name);
    } else if (index < cardList_->count()) {
        cardList_->item(index)->setText(CardLineText(entry));
        cardStatuses_[index] = entry.status;
        cardNames_[index] = entry.name;
    }
    ShowMarksSoon();
}

void MainWindow::FreeSpaceChanged() {
    SetLabelText(freeSpaceLabel_, FreeSpaceText(controller_.Report().freeBytes));
}

// The status as it is when the window gets to it: changes come from both threads.
void MainWindow::ShowLinkStatus() {
    // Read once, so the colour and the text below are chosen for the same status even if it
    // changes meanwhile.
    const LinkStatus status = Link().Status();
    QPalette palette = linkStatusLabel_->palette();
    // The usual colour is taken from the window's palette, because the label's own may still hold
    // the red of an earlier fault.
    palette.setColor(QPalette::WindowText, status == LinkStatus::Down
                                               ? QColor(Qt::red)
                                               : this->palette().color(QPalette::WindowText));
    linkStatusLabel_->setPalette(palette);
    // If the link is down but has no fault recorded, a default LinkFault supplies the text. When
    // it is up the text is empty and the label shrinks to nothing.
    SetLabelText(linkStatusLabel_, status == LinkStatus::Down
                                       ? LinkFaultText(Link().LastFault().value_or(LinkFault{}))
                                   : status == LinkStatus::Busy ? ControllerBusyText()
                                   : status == LinkStatus::Connecting
                                       ? QStringLiteral("Подключение…")
                                       : QString());
}

// What the card session asks of the window

void MainWindow::Tell(const TransferNotice& notice) {
    // Asked first, so that the shop line is right whoever gets the notice. During an automatic
    // round its port is then given every notice, shop news included. Otherwise shop news ends with
    // the status line, notices for the end of a pass are collected if a list is set, and the rest
    // are shown, one message for each text.
    const bool ofShop = TellOfShop(notice);
    // During an automatic upload nobody may be there to close a box.
    if (OperatorPort* automatic = autoUpload_->RoundPort()) {
        automatic->Tell(notice);
        return;
    }
    if (ofShop)
        return;
    if (passEndTexts_ && ToldAtPassEnd(notice)) {
        passEndTexts_->append(NoticeTexts(notice));
        return;
    }
    for (const QString& text : NoticeTexts(notice))
        CurrentDialogs().ShowMessage(text);
}

bool MainWindow::TellOfShop(const TransferNotice& notice) {
    // Only trouble with the shop's journal counts here. Other journal trouble returns false and
    // goes on through Tell like any ordinary notice.
    if (const auto* trouble = std::get_if<JournalTrouble>(&notice);
        trouble && trouble->fault.OfShop()) {
        TellShopChange({.away = trouble->fault});
        return true;
    }
    if (std::holds_alternative<ShopJournalBack>(notice)) {
        // An empty away means that the shop's journal is back.
        TellShopChange({.away = std::nullopt});
        return true;
    }
    return false;
}

// Shop news from Tell, from automatic upload and from the come-back look all ends here, so the
// look and the status line are told the same thing.
void MainWindow::TellShopChange(const ShopChange& change) {
    shopLook_->Told(change);
    shopStatusLine_->Show(change.away, journal_.Shop().Name());
}

void MainWindow::ShowProgress(const UploadProgress& progress) {
    SetLabelText(progressLabel_,
                 ProgressText(progress.name, progress.sentBytes, progress.bodySize));
}

void MainWindow::EndProgress() {
    SetLabelText(progressLabel_, QString());
}

// Gives two reasons to stop: the whole window is closing, or only the automatic round has been
// asked to end. In the second case closeRequested_ stays false and the window remains open.
bool MainWindow::CloseRequested() const {
    // Automatic upload turned off also ends the upload it runs.
    const OperatorPort* automatic = autoUpload_->RoundPort();
    return closeRequested_ || (automatic && automatic->CloseRequested());
}

void MainWindow::HandleEvents() {
    // This lets a close event or a click in while a transfer is still on the stack. It is how
    // closeEvent comes to run with the controller busy, and why handlers must expect to be called
    // in the middle of a transfer.
    QCoreApplication::processEvents(); // repaint and input
}

void MainWindow::SourceFilesChanged() {
    FillSourceList();
}

int32_t MainWindow::CardStatusOfLine(int index) const {
    // value() gives 0 for a line outside the list, so asking for a line that has no status yet
    // does no harm.
    return cardStatuses_.value(index);
}
