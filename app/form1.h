#pragma once
// The main window: owns the state record, the connection and the reader,
// and holds every operator command. The code of each subsystem lives in its
// own folder (link/, transfer/, settings/, info/).
#include "link/ack_wait.h"
#include "link/device_link.h"
#include "link/link_events.h"
#include "link/state_record.h"

#include <QMainWindow>

#include <atomic>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class PopupListBox;
class TForm2;
class TAboutBox;
class TForm3;

class TForm1 : public QMainWindow, private LinkEvents {
    Q_OBJECT

  public:
    // Builds the window and runs FormCreate: loads the settings from the
    // folder given (the executable's folder when empty) and connects.
    explicit TForm1(const QString& settingsFolder = QString());
    ~TForm1() override;

    void SetSecondaryWindows(TForm2* form2, TAboutBox* aboutBox, TForm3* form3);

    // Controls, by their designer names.
    QPushButton* Button1;
    QPushButton* BitBtn1;
    PopupListBox* ListBox1;
    PopupListBox* ListBox2;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QPushButton* Button2;
    QPushButton* Button3;
    QLabel* Label1; // the source folder; never shown
    QLabel* Label2;
    QLabel* Label3; // upload progress
    QLabel* Label4; // free space
    QAction* N7;
    QAction* N1;
    QAction* N6;
    QAction* N8;
    QMenu* PopupMenu1;
    QAction* N4;
    QAction* N2;
    QMenu* PopupMenu2;
    QAction* N3;
    QAction* N5;

    TForm2* Form2 = nullptr;
    TAboutBox* AboutBox = nullptr;
    TForm3* Form3 = nullptr;

    StateRecord State;
    DeviceLink Link;
    Bytes HostAddr;
    int32_t HostPort = 0;
    Bytes ComPortName;
    // Bound of every acknowledgement wait; tests shorten it.
    std::chrono::milliseconds AckBound = DefaultAckBound;

    TcpClient& TcpClient1;

    // Start-up and shutdown.
    void FormCreate();
    void FormShow();
    void FormClose();

    // Settings file.
    QString SettingsPath() const;
    void LoadSettings();
    void SaveSettings();

    // Connection and reader.
    void StartReader();
    void StopReader();
    void RestartLink();
    void WaitForAck();

    // Firmware gate and information window.
    void CheckFirmware();
    void ShowDeviceInfo();
    void N1Click();

    // Card list.
    void RequestCardList();
    bool DeleteCardFile(const Bytes& name); // false when the link was not ready
    // Deletes every listed card file by its stored name, each paced by the
    // acknowledgement of the one before; no wait after the last.
    void DeleteEveryCardFile();
    void N2Click();
    void Button2Click();
    void Button3Click();
    void N4Click();
    void ListBox2DblClick();
    int32_t CardStatusOfLine(int index); // for the line painter

    // Source folder.
    QString SourceFolder() const;
    void BitBtn1Click();
    void FillSourceList();
    void N5Click();
    void ListBox1DblClick();

    // Uploads.
    // True when the whole file reached the card: every line sent and, from
    // firmware 80 on, the last acknowledgement received.
    bool UploadCutFile(const QString& listedName);
    // Shows the line check's messages, one modal box each; true when none.
    bool CheckCutLine(const Bytes& line);
    void Button1Click();
    void N3Click();
    void N8Click();

    // Address dialog and about box.
    void N7Click();
    void N6Click();

    // Label texts keep their left edge: each label is exactly as wide as its text.
    static void SetLabelText(QLabel* label, const QString& text);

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
    template <class Update> void HandOver(Update&& update);

    // Sends the lines of a file after its header, showing the progress.
    void SendUploadLines(const QString& path, const QString& progressName, int64_t bodySize,
                         bool paced);
    void BuildControls();
    void BuildMenus();
    void WireHandlers();

    QString settingsFolder_;
    bool shown_ = false;
    bool transferRunning_ = false; // see TransferScope
};
