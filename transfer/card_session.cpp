#include "transfer/card_session.h"

#include "common/percent.h"
#include "common/text_line_reader.h"
#include "link/protocol.h"
#include "transfer/cut_line_check.h"
#include "transfer/device_name.h"
#include "transfer/source_folder.h"
#include "transfer/transfer_scope.h"
#include "transfer/upload_body.h"

#include <QFile>
#include <QStringList>

#include <chrono>

namespace {

// The longest an upload lets the window go without handling its messages.
constexpr std::chrono::milliseconds EventPassInterval{10};

} // namespace

CardSession::CardSession(StateRecord& state, LinkPort& link, OperatorPort& window)
    : state_(state), link_(link), window_(window) {}

bool CardSession::LinkReady() {
    std::lock_guard lock(state_.StateLock);
    return state_.ProtoState == psReady;
}

// Card list

void CardSession::RequestCardList() {
    {
        // The line count and the decoder's listing state are reset together,
        // so the listing always meets the reset state.
        std::lock_guard lock(state_.StateLock);
        state_.CardLineCount = 0;
        ++state_.CardListGeneration;
        state_.RxLine.clear();
        state_.ListLeft = 0;
        state_.Reply.clear();
        state_.ProtoState = psListing;
    }
    window_.CardListCleared();
    link_.Send(Protocol::CmdListing);
}

bool CardSession::DeleteCardFile(const Bytes& name) {
    if (!LinkReady())
        return false;
    link_.WaitForAck();
    state_.AckFlag = 0;
    link_.Send(Protocol::DeleteCommand(name));
    return true;
}

void CardSession::DeleteEveryCardFile() {
    int count;
    {
        std::lock_guard lock(state_.StateLock);
        count = state_.CardLineCount; // taken once, before the loop
    }
    for (int i = 0; i < count; ++i) {
        Bytes name;
        {
            std::lock_guard lock(state_.StateLock);
            name = state_.CardEntries[size_t(i)].Name;
        }
        DeleteCardFile(name);
    }
}

void CardSession::DeleteListedFile(int index) {
    TransferScope scope(busy_);
    if (scope.Refused())
        return;
    Bytes name;
    {
        std::lock_guard lock(state_.StateLock);
        if (index < 0 || index >= state_.CardLineCount)
            return;
        name = state_.CardEntries[size_t(index)].Name;
    }
    state_.AckFlag = 1; // the delete goes out without waiting
    // DeleteCardFile clears the flag right before its send, so an
    // acknowledgement arriving at once is kept. A delete that was not sent
    // (a listing still arriving) has nothing to wait for.
    if (DeleteCardFile(name))
        link_.WaitForAck();
    RequestCardList();
}

void CardSession::DeleteAllFiles() {
    TransferScope scope(busy_);
    if (scope.Refused())
        return;
    state_.AckFlag = 1;
    DeleteEveryCardFile();
    link_.WaitForAck();
    RequestCardList();
}

void CardSession::RefreshCardList() {
    TransferScope scope(busy_);
    if (!scope.Refused())
        RequestCardList();
}

// Uploads

bool CardSession::CheckCutLine(const Bytes& line) {
    const QList<QString> faults = CutLineFaults(line);
    for (const QString& fault : faults)
        window_.ShowMessage(fault);
    return faults.isEmpty();
}

void CardSession::SendUploadLines(const QString& path, const QString& progressName,
                                  int64_t bodySize, bool paced) {
    TextLineReader reader(path);
    state_.AckFlag = 1; // the first line goes out without waiting
    int64_t sent = 0;
    int64_t shownPercent = -1;
    auto nextEventPass = std::chrono::steady_clock::now();
    while (!reader.AtEnd()) {
        const Bytes line = reader.ReadTextLine() + Protocol::LineEnd;
        if (paced) {
            link_.WaitForAck();
            state_.AckFlag = 0;
        }
        link_.Send(line);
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
            window_.ShowProgress(ProgressText(progressName, sent, bodySize));
        }
        window_.HandleEvents();
        nextEventPass = now + EventPassInterval;
    }
}

bool CardSession::UploadCutFile(const QString& listedName) {
    const QString folder = sourceFolder_;
    if (!LinkReady() || folder.isEmpty()) {
        window_.ShowProgress(QString());
        return false;
    }
    const Bytes upperBase = UpperBaseName(ListedNameBytes(listedName));
    const QString path = JoinSourcePath(folder, listedName);
    const Bytes deviceName = MakeDeviceName(upperBase);
    const CutFileSurvey survey = SurveyCutFile(path);

    int64_t freeBytes;
    {
        std::lock_guard lock(state_.StateLock);
        freeBytes = state_.FreeBytes;
    }
    const bool gateOpen =
        state_.FirmwareNo < Protocol::FirmwareAck || survey.BodySize < freeBytes || freeBytes == -1;
    if (!gateOpen) {
        window_.ShowProgress(QString());
        return false;
    }
    if (const auto notice = RenameNoticeText(upperBase, deviceName))
        window_.ShowMessage(*notice);
    if (survey.FailingLine && !CheckCutLine(*survey.FailingLine)) {
        window_.ShowProgress(QString());
        return false;
    }

    // The flag is cleared before the command it waits for goes out, never
    // after: an acknowledgement that arrives at once is kept.
    const bool emptyFile = survey.BodySize == 0;
    if (emptyFile)
        state_.AckFlag = 0; // the header of an empty file is acknowledged once
    link_.Send(Protocol::CutUploadHeader(deviceName, survey.BodySize));
    if (!emptyFile)
        SendUploadLines(path, listedName, survey.BodySize, /*paced=*/true);
    link_.WaitForAck(); // the acknowledgement of the last line
    window_.ShowProgress(QString());
    return true;
}

void CardSession::UploadListedFile(const std::optional<QString>& listedName) {
    TransferScope scope(busy_);
    if (scope.Refused())
        return;
    if (listedName)
        UploadCutFile(*listedName);
    RequestCardList();
}

void CardSession::UploadAll(const UploadAllOptions& options) {
    TransferScope scope(busy_);
    if (scope.Refused())
        return;
    // Without a source folder there is nothing to upload, so the card is
    // not emptied for it either.
    if (sourceFolder_.isEmpty())
        return;
    state_.AckFlag = 1;
    if (options.deleteBeforeUpload)
        DeleteEveryCardFile();
    QStringList uploaded;
    for (const QString& name : FindFolderEntries(sourceFolder_, QStringLiteral("txt"))) {
        // The path the upload reads: the operator may choose another folder
        // while the pass handles its messages.
        const QString path = JoinSourcePath(sourceFolder_, name);
        if (UploadCutFile(name))
            uploaded.append(path);
    }
    // Only what reached the card leaves the disk: skipped, rejected and new
    // files stay where they are.
    if (options.deleteAfterUpload)
        for (const QString& path : uploaded)
            QFile::remove(path);
    window_.SourceFilesChanged();
    RequestCardList();
}

void CardSession::UploadLabel(const QString& path) {
    TransferScope scope(busy_);
    if (scope.Refused())
        return;
    if (!LinkReady()) {
        window_.ShowProgress(QString());
        return;
    }
    const int64_t bodySize = UploadBodySize(path);
    if (state_.FirmwareNo <= Protocol::FirmwareLabelAbove) {
        window_.ShowProgress(QString());
        return;
    }
    link_.Send(Protocol::LabelUploadHeader(bodySize));
    SendUploadLines(path, path, bodySize, /*paced=*/false);
    window_.ShowProgress(QString());
}
