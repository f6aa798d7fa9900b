#pragma once
// The main window: the operator's controls over the card session, the link
// to the controller and the settings. Handlers read their inputs from the
// controls and call the card session; the sequences live there.
//
// Designer name (objectName)   member
//   Form1                      MainWindow
//   MainMenu1                  menuBar()
//   Button1                    uploadAllButton_      uploadAll()
//   BitBtn1                    sourceFolderButton_   chooseSourceFolder()
//   ListBox1                   sourceList_           sourceListDoubleClicked()
//   ListBox2                   cardList_             refreshCardList() on double click
//   CheckBox1                  deleteAfterUploadBox_
//   CheckBox2                  deleteBeforeUploadBox_
//   Button2                    deleteAllButton_      deleteAllCardFiles()
//   Button3                    refreshButton_        refreshCardList()
//   Label1                     (none: the source folder is the card session's)
//   Label2                     linkStatusLabel_
//   Label3                     progressLabel_
//   Label4                     freeSpaceLabel_
//   ShopStatusLine             shopStatusLine_
//   N7                         addressEntry_         editAddress()
//   N1                         informationEntry_     showInformation()
//   N6                         aboutEntry_           showAbout()
//   N8                         labelUploadEntry_     uploadLabel()
//   JournalEntry               journalEntry_         showJournal()
//   AutoUploadEntry            autoUploadEntry_      switchAutoUpload()
//   EventsEntry                eventsEntry_          showEvents()
//   PopupMenu1                 cardListMenu_
//   N4                         cardRefreshEntry_     refreshCardList()
//   N2                         cardDeleteEntry_      deleteSelectedCardFile()
//   PopupMenu2                 sourceListMenu_
//   N3                         sourceUploadEntry_    uploadSelectedFile()
//   N5                         sourceDeleteEntry_    deleteSelectedSourceFile()
#include "link/controller_lock.h"
#include "link/device_link.h"
#include "link/link_events.h"
#include "settings/settings_file.h"
#include "transfer/card_session.h"
#include "transfer/controller_session.h"
#include "transfer/operator_port.h"
#include "transfer/watched_files.h"

#include <QMainWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class PopupListBox;
class InfoWindow;
class AboutBox;
class AddressDialog;
class JournalWindow;
class AutoUpload;
class ShopComeBackLook;
class ShopStatusLine;

// Where the controller is, and the stored COM port name, as the settings
// file holds them.
struct LinkSettings {
    Bytes HostAddr;
    int32_t HostPort = 0;
    // The file's port value that is not a number (SettingsValues::UnreadHostPort), saved back
    // until the operator sets a port.
    Bytes UnreadHostPort;
    Bytes ComPortName;
};

class MainWindow : public QMainWindow, private LinkEvents, private OperatorPort {
    Q_OBJECT

  public:
    // Builds the window and loads the settings from the folder given (the
    // program's settings folder when empty); showing it opens the link.
    explicit MainWindow(const QString& settingsFolder = QString());
    ~MainWindow() override;

    void SetSecondaryWindows(InfoWindow* info, AboutBox* about, AddressDialog* address);

    // What the link knows, for looks; transfers go through the controller.
    const DeviceLink& Link() const { return controller_.Link(); }
    ControllerSession& Controller() { return controller_; }
    // The folder of the operator's cut lists; empty until one is chosen.
    const QString& SourceFolder() const { return sourceFolder_; }
    LinkSettings& Settings() { return settings_; }

    QString SettingsPath() const;
    void LoadSettings();
    void SaveSettings();
    // The settings file's values as the window holds them now.
    SettingsValues CurrentSettings() const;

    // Refills the source list from the source folder.
    void FillSourceList();
    // Fills the information window from what the controller reported.
    void ShowDeviceInfo();
    // Enables the upload controls and titles the window when the firmware
    // takes uploads; otherwise the title says it does not.
    void ShowWhatFirmwareAllows();

    // Label texts keep their left edge: each label is exactly as wide as its text.
    static void SetLabelText(QLabel* label, const QString& text);

  public slots:
    void uploadAll();
    void uploadSelectedFile();
    void uploadLabel();
    void deleteSelectedCardFile();
    void deleteAllCardFiles();
    void refreshCardList();
    void chooseSourceFolder();
    void deleteSelectedSourceFile();
    void sourceListDoubleClicked();
    void editAddress();
    void showInformation();
    void showAbout();
    void showJournal();
    void switchAutoUpload();
    void showEvents();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // What the link reports, on the user-interface thread in order.
    void StatusChanged(LinkStatus status, std::optional<LinkFault> cause) override;
    void ReportChanged() override;
    void ListingCleared() override;
    void EntryAdded(int index, const CardEntry& entry) override;
    void FreeSpaceChanged() override;

    // What the card session asks of the window.
    void Tell(const TransferNotice& notice) override;
    void ShowProgress(const UploadProgress& progress) override;
    void EndProgress() override;
    void HandleEvents() override;
    bool CloseRequested() const override;
    void SourceFilesChanged() override;

    void BuildControls();
    void BuildMenus();
    void WireHandlers();
    // Tells the operator, over the shown window, what the load could not read.
    void TellLoadNotice();
    // The folder nastr.dat and katrel.ini are in.
    QString SettingsFolder() const;
    // Automatic upload as the menu entry says, from the source folder with
    // «удалить файлы после загрузки» as it is now.
    void ApplyAutoUpload();
    void ShowLinkStatus();
    // The shop's journal went away or came back: told on the status line, not
    // in a box. Whether the notice was of the shop.
    bool TellOfShop(const TransferNotice& notice);
    void TellShopChange(const ShopChange& change);
    int32_t CardStatusOfLine(int index) const;
    // Runs a manual pass, and tells at its end, in one box, the files it
    // did not upload or leave as they were for reasons of the journal or
    // the disk (ToldAtPassEnd).
    void TellingAtPassEnd(const std::function<void()>& pass);
    // Marks each file of the source list with where it stands with the card,
    // and names in each card file's tip where it came from; soon: once the
    // listing, the pass or the automatic upload's news have come in.
    void ShowMarksSoon();
    void ShowSourceMarks();
    void ShowCardFileTips();
    // Whether what automatic upload has still to go changed since the marks show it.
    void LookAtWaitingFiles();
    // What the window delivered where, for its life; the card session
    // records in it and keeps by it what other cut lists left on the card.
    DeliveryJournal journal_;
    // The controller the settings name: its link, and its lock, which each
    // transfer of the window holds; while another program has it, the
    // transfer is refused with that program named.
    ControllerSession controller_;
    LinkSettings settings_;
    QString settingsFolder_;
    QString sourceFolder_;
    // What the last load could not read, for the operator; empty once told.
    QString loadNotice_;
    // The settings file could not be read: saving would put defaults over what it holds.
    bool settingsFileUnread_ = false;
    bool shown_ = false;
    // The status and the name of each line of the card list, as the link listed it.
    QList<int32_t> cardStatuses_;
    QList<Bytes> cardNames_;
    // During a manual pass: the texts told at its end.
    std::optional<QStringList> passEndTexts_;
    QTimer* marksTimer_ = nullptr;
    QTimer* waitingLook_ = nullptr;
    QList<WaitingFile> waitingShown_;
    // The card list shows the last known content, not the card as it is: the
    // link went down since, and no listing of a new handshake came yet.
    bool cardListStale_ = false;
    // The operator closed the window during a transfer: it closes once the
    // transfer has ended.
    bool closeRequested_ = false;

    InfoWindow* infoWindow_ = nullptr;
    AboutBox* aboutBox_ = nullptr;
    AddressDialog* addressDialog_ = nullptr;
    // Made when the operator first opens it.
    std::unique_ptr<JournalWindow> journalWindow_;
    // On the controller session: made after it, gone before it.
    std::unique_ptr<AutoUpload> autoUpload_;
    // On the journal: gone before it.
    std::unique_ptr<ShopComeBackLook> shopLook_;
    // katrel.ini's: how long a file of the folder must keep still.
    std::chrono::milliseconds autoUploadSettle_{};

    QPushButton* uploadAllButton_;
    QPushButton* sourceFolderButton_;
    PopupListBox* sourceList_;
    PopupListBox* cardList_;
    QCheckBox* deleteAfterUploadBox_;
    QCheckBox* deleteBeforeUploadBox_;
    QPushButton* deleteAllButton_;
    QPushButton* refreshButton_;
    QLabel* linkStatusLabel_;
    QLabel* progressLabel_;
    QLabel* freeSpaceLabel_;
    ShopStatusLine* shopStatusLine_;
    QAction* addressEntry_;
    QAction* informationEntry_;
    QAction* aboutEntry_;
    QAction* labelUploadEntry_;
    QAction* journalEntry_;
    QAction* autoUploadEntry_;
    QAction* eventsEntry_;
    QMenu* cardListMenu_;
    QAction* cardRefreshEntry_;
    QAction* cardDeleteEntry_;
    QMenu* sourceListMenu_;
    QAction* sourceUploadEntry_;
    QAction* sourceDeleteEntry_;
};
