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
//   N7                         addressEntry_         editAddress()
//   N1                         informationEntry_     showInformation()
//   N6                         aboutEntry_           showAbout()
//   N8                         labelUploadEntry_     uploadLabel()
//   PopupMenu1                 cardListMenu_
//   N4                         cardRefreshEntry_     refreshCardList()
//   N2                         cardDeleteEntry_      deleteSelectedCardFile()
//   PopupMenu2                 sourceListMenu_
//   N3                         sourceUploadEntry_    uploadSelectedFile()
//   N5                         sourceDeleteEntry_    deleteSelectedSourceFile()
#include "link/device_link.h"
#include "link/link_events.h"
#include "link/state_record.h"
#include "transfer/card_session.h"
#include "transfer/operator_port.h"

#include <QMainWindow>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class PopupListBox;
class InfoWindow;
class AboutBox;
class AddressDialog;

// Where the controller is, and the stored COM port name, as the settings
// file holds them.
struct LinkSettings {
    Bytes HostAddr;
    int32_t HostPort = 0;
    Bytes ComPortName;
};

class MainWindow : public QMainWindow, private LinkEvents, private OperatorPort {
    Q_OBJECT

  public:
    // Builds the window, loads the settings from the folder given (the
    // executable's folder when empty) and connects.
    explicit MainWindow(const QString& settingsFolder = QString());
    ~MainWindow() override;

    void SetSecondaryWindows(InfoWindow* info, AboutBox* about, AddressDialog* address);

    StateRecord& State() { return state_; }
    DeviceLink& Link() { return link_; }
    CardSession& Session() { return session_; }
    LinkSettings& Settings() { return settings_; }

    QString SettingsPath() const;
    void LoadSettings();
    void SaveSettings();

    // Refills the source list from the source folder.
    void FillSourceList();
    // Fills the information window from what the controller reported.
    void ShowDeviceInfo();
    // Enables the upload controls when the firmware supports uploads.
    void CheckFirmware();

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

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Window updates handed over from the reader thread, run in order on the
    // user-interface thread.
    void SendText(const Bytes& text) override;
    void AddCardLine(int index, const Bytes& text) override;
    void ShowFreeSpace(const Bytes& text) override;
    void ShowLabelMenu() override;
    void DeviceInfoChanged() override;
    void FirmwareGateDue() override;
    void CardListReset() override;
    void LinkStatusChanged(LinkStatus status) override;
    template <class Update> void HandOver(Update&& update);

    // What the card session asks of the window.
    void ShowMessage(const QString& text) override;
    void ShowProgress(const QString& text) override;
    void HandleEvents() override;
    bool CloseRequested() const override { return closeRequested_; }
    void CardListCleared() override;
    void SourceFilesChanged() override;

    void BuildControls();
    void BuildMenus();
    void WireHandlers();
    void Connect();
    void StartReader();
    void ShowLinkStatus();
    int32_t CardStatusOfLine(int index);

    StateRecord state_;
    DeviceLink link_;
    CardSession session_;
    LinkSettings settings_;
    QString settingsFolder_;
    bool shown_ = false;
    // The operator closed the window during a transfer: it closes once the
    // transfer has ended.
    bool closeRequested_ = false;

    InfoWindow* infoWindow_ = nullptr;
    AboutBox* aboutBox_ = nullptr;
    AddressDialog* addressDialog_ = nullptr;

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
    QAction* addressEntry_;
    QAction* informationEntry_;
    QAction* aboutEntry_;
    QAction* labelUploadEntry_;
    QMenu* cardListMenu_;
    QAction* cardRefreshEntry_;
    QAction* cardDeleteEntry_;
    QMenu* sourceListMenu_;
    QAction* sourceUploadEntry_;
    QAction* sourceDeleteEntry_;
};
