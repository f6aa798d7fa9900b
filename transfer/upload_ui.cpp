// Uploading cut-list files and the label file to the controller's card.
#include "app/dialogs.h"
#include "app/form1.h"
#include "app/popup_list_box.h"
#include "app/transfer_scope.h"
#include "common/percent.h"
#include "common/text_line_reader.h"
#include "link/protocol.h"
#include "transfer/cut_line_check.h"
#include "transfer/device_name.h"
#include "transfer/source_folder.h"
#include "transfer/upload_body.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>

#include <chrono>

namespace {

// The longest an upload lets the window go without handling its messages.
constexpr std::chrono::milliseconds EventPassInterval{10};

bool LinkReady(StateRecord& state) {
    std::lock_guard lock(state.StateLock);
    return state.ProtoState == psReady;
}

} // namespace

bool TForm1::CheckCutLine(const Bytes& line) {
    const QList<QString> faults = CutLineFaults(line);
    for (const QString& fault : faults)
        CurrentDialogs().ShowMessage(fault);
    return faults.isEmpty();
}

void TForm1::SendUploadLines(const QString& path, const QString& progressName, int64_t bodySize,
                             bool paced) {
    TextLineReader reader(path);
    State.AckFlag = 1; // the first line goes out without waiting
    int64_t sent = 0;
    int64_t shownPercent = -1;
    auto nextEventPass = std::chrono::steady_clock::now();
    while (!reader.AtEnd()) {
        const Bytes line = reader.ReadTextLine() + Protocol::LineEnd;
        if (paced) {
            WaitForAck();
            State.AckFlag = 0;
        }
        TcpClient1.SendText(line);
        sent += line.size();
        // A pass of the event loop costs more than sending a short line: the
        // window shows the progress when it changes and handles its messages
        // then, and otherwise every few milliseconds, which keeps it just as
        // responsive for the operator.
        const int64_t percent = UploadPercent(sent, bodySize);
        const auto now = std::chrono::steady_clock::now();
        if (percent == shownPercent && now < nextEventPass)
            continue;
        if (percent != shownPercent) {
            shownPercent = percent;
            SetLabelText(Label3, ProgressText(progressName, sent, bodySize));
        }
        QCoreApplication::processEvents(); // repaint and input
        nextEventPass = now + EventPassInterval;
    }
}

bool TForm1::UploadCutFile(const QString& listedName) {
    const QString folder = SourceFolder();
    if (!LinkReady(State) || folder.isEmpty()) {
        SetLabelText(Label3, QString());
        return false;
    }
    const Bytes upperBase = UpperBaseName(ListedNameBytes(listedName));
    const QString path = JoinSourcePath(folder, listedName);
    const Bytes deviceName = MakeDeviceName(upperBase);
    const CutFileSurvey survey = SurveyCutFile(path);

    int64_t freeBytes;
    {
        std::lock_guard lock(State.StateLock);
        freeBytes = State.FreeBytes;
    }
    const bool gateOpen =
        State.FirmwareNo < Protocol::FirmwareAck || survey.BodySize < freeBytes || freeBytes == -1;
    if (!gateOpen) {
        SetLabelText(Label3, QString());
        return false;
    }
    if (const auto notice = RenameNoticeText(upperBase, deviceName))
        CurrentDialogs().ShowMessage(*notice);
    if (survey.FailingLine && !CheckCutLine(*survey.FailingLine)) {
        SetLabelText(Label3, QString());
        return false;
    }

    // The flag is cleared before the command it waits for goes out, never
    // after: an acknowledgement that arrives at once is kept.
    const bool emptyFile = survey.BodySize == 0;
    if (emptyFile)
        State.AckFlag = 0; // the header of an empty file is acknowledged once
    TcpClient1.SendText(Protocol::CutUploadHeader(deviceName, survey.BodySize));
    if (!emptyFile)
        SendUploadLines(path, listedName, survey.BodySize, /*paced=*/true);
    WaitForAck(); // the acknowledgement of the last line
    SetLabelText(Label3, QString());
    return true;
}

void TForm1::Button1Click() {
    TransferScope scope(transferRunning_);
    if (scope.Refused())
        return;
    // Without a source folder there is nothing to upload, so the card is
    // not emptied for it either.
    if (SourceFolder().isEmpty())
        return;
    State.AckFlag = 1;
    if (CheckBox2->isChecked())
        DeleteEveryCardFile();
    QStringList uploaded;
    for (const QString& name : FindFolderEntries(SourceFolder(), QStringLiteral("txt"))) {
        // The path the upload reads: the operator may choose another folder
        // while the pass handles its messages.
        const QString path = JoinSourcePath(SourceFolder(), name);
        if (UploadCutFile(name))
            uploaded.append(path);
    }
    // Only what reached the card leaves the disk: skipped, rejected and new
    // files stay where they are.
    if (CheckBox1->isChecked())
        for (const QString& path : uploaded)
            QFile::remove(path);
    FillSourceList();
    RequestCardList();
}

void TForm1::N3Click() {
    TransferScope scope(transferRunning_);
    if (scope.Refused())
        return;
    const int selected = ListBox1->SelectedIndex();
    if (selected >= 0)
        UploadCutFile(ListBox1->item(selected)->text());
    RequestCardList();
}

void TForm1::N8Click() {
    TransferScope scope(transferRunning_);
    if (scope.Refused())
        return;
    const auto chosen =
        CurrentDialogs().OpenFile(this, QStringLiteral("etik (etik.eti)"), SourceFolder());
    if (!chosen)
        return;
    if (!LinkReady(State)) {
        SetLabelText(Label3, QString());
        return;
    }
    const QString path = *chosen;
    const int64_t bodySize = UploadBodySize(path);
    if (State.FirmwareNo <= Protocol::FirmwareLabelAbove) {
        SetLabelText(Label3, QString());
        return;
    }
    TcpClient1.SendText(Protocol::LabelUploadHeader(bodySize));
    SendUploadLines(path, path, bodySize, /*paced=*/false);
    SetLabelText(Label3, QString());
}
