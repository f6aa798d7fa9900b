#include "transfer/card_session.h"

#include "common/percent.h"
#include "common/text_line_reader.h"
#include "link/firmware.h"
#include "link/protocol.h"
#include "transfer/cut_line_check.h"
#include "transfer/device_name.h"
#include "transfer/source_folder.h"
#include "transfer/transfer_scope.h"
#include "transfer/upload_body.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <chrono>

namespace {

// The longest an upload lets the window go without handling its messages.
constexpr std::chrono::milliseconds EventPassInterval{10};

// Upload all empties the card only for a folder that is there and holds a
// cut list to put in place of what it deletes.
void RequireCutLists(const QString& folder) {
    if (!QDir(folder).exists())
        throw CommandError(QStringLiteral("Исходный каталог не найден: ") + folder);
    const QStringList entries = FolderCutLists(folder);
    const bool anyFile = std::any_of(entries.begin(), entries.end(), [&](const QString& name) {
        return QFileInfo(JoinSourcePath(folder, name)).isFile();
    });
    if (!anyFile)
        throw CommandError(QStringLiteral("В исходном каталоге нет файлов для загрузки: ") +
                           folder);
}

} // namespace

QString NoLinkText() {
    return QStringLiteral("Нет связи с рольгангом");
}

QString FirmwareTakesNoUploadsText() {
    return QStringLiteral("Рольганг подключен, но версия прошивки не поддерживает загрузку");
}

CardSession::CardSession(LinkPort& link, OperatorPort& window) : link_(link), window_(window) {}

// One transfer at a time, on a link that is up. A transfer the link failed
// in the middle of is abandoned, and the link is opened afresh, so that the
// controller does not read the next command as the rest of a file.
template <class Body> void CardSession::RunTransfer(Body&& body) {
    owner_.Check();
    TransferScope scope(busy_);
    if (scope.Refused())
        return;
    midBody_ = false;
    try {
        RequireLink();
        body();
    } catch (const TransferCancelled&) {
        throw; // the window is closing, and the link with it
    } catch (const LinkFault&) {
        window_.EndProgress();
        link_.Reopen();
        throw;
    } catch (...) {
        if (midBody_)
            link_.Reopen();
        throw;
    }
}

void CardSession::RequireLink() const {
    if (!link_.Up())
        throw CommandError(NoLinkText());
}

// What the firmware cannot take is never sent, whichever front end asks.
void CardSession::RequireUploadFirmware() const {
    if (!link_.ControllerFirmware().TakesUploads())
        throw CommandError(FirmwareTakesNoUploadsText());
}

void CardSession::SendOrFail(const Bytes& bytes) {
    if (!link_.Send(bytes))
        throw LinkFault(NoLinkText());
}

void CardSession::AwaitAck() {
    try {
        link_.WaitForAck();
    } catch (const CommandError& error) {
        throw LinkFault(error.text());
    }
}

// Card list

void CardSession::RequestCardList() {
    link_.RequestListing();
}

bool CardSession::DeleteCardFile(const Bytes& name) {
    if (!link_.Ready())
        return false;
    AwaitAck();
    link_.ExpectAck();
    SendOrFail(Protocol::DeleteCommand(name));
    return true;
}

void CardSession::DeleteEveryCardFile() {
    // The listing as it is before the first delete.
    for (const CardEntry& entry : link_.ListedEntries())
        DeleteCardFile(entry.name);
}

void CardSession::DeleteListedFile(int index) {
    RunTransfer([&] {
        RequireUploadFirmware();
        const QList<CardEntry> entries = link_.ListedEntries();
        if (index < 0 || index >= entries.size())
            return;
        const Bytes name = entries[index].name;
        link_.TakeAsAcknowledged(); // the delete goes out without waiting
        // DeleteCardFile clears the flag right before its send, so an
        // acknowledgement arriving at once is kept. A delete that was not
        // sent (a listing still arriving) has nothing to wait for.
        if (DeleteCardFile(name))
            AwaitAck();
        RequestCardList();
    });
}

void CardSession::DeleteAllFiles() {
    RunTransfer([&] {
        RequireUploadFirmware();
        link_.TakeAsAcknowledged();
        DeleteEveryCardFile();
        AwaitAck();
        RequestCardList();
    });
}

void CardSession::RefreshCardList() {
    RunTransfer([&] { RequestCardList(); });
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
    link_.TakeAsAcknowledged(); // the first line goes out without waiting
    int64_t sent = 0;
    int64_t shownPercent = -1;
    auto nextEventPass = std::chrono::steady_clock::now();
    while (!reader.AtEnd()) {
        const Bytes line = reader.ReadTextLine() + Protocol::LineEnd;
        if (paced) {
            AwaitAck();
            link_.ExpectAck();
        }
        SendOrFail(line);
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
            window_.ShowProgress({progressName, sent, bodySize});
        }
        window_.HandleEvents();
        if (window_.CloseRequested())
            throw TransferCancelled();
        nextEventPass = now + EventPassInterval;
    }
    midBody_ = false;
}

CardSession::UploadOutcome CardSession::UploadFile(const QString& folder,
                                                   const QString& listedName) {
    RequireLink();
    if (!link_.Ready() || folder.isEmpty()) {
        window_.EndProgress();
        return {};
    }
    const Bytes upperBase = UpperBaseName(ListedNameBytes(listedName));
    const QString path = JoinSourcePath(folder, listedName);
    const Bytes deviceName = MakeDeviceName(upperBase);
    if (deviceName.isEmpty()) {
        // Such files would all land on the card under one empty name.
        window_.ShowMessage(QStringLiteral("Файл ") + listedName +
                            QStringLiteral(" не загружен: в его имени нет символов, допустимых "
                                           "на карте памяти"));
        window_.EndProgress();
        return {};
    }
    const CutFileSurvey survey = SurveyCutFile(path);

    const std::optional<int64_t> freeBytes = link_.FreeBytes();
    const bool gateOpen = !link_.ControllerFirmware().Acknowledges() || !freeBytes ||
                          survey.BodySize < *freeBytes;
    if (!gateOpen) {
        window_.EndProgress();
        return {};
    }
    if (const auto notice = RenameNoticeText(upperBase, deviceName))
        window_.ShowMessage(*notice);
    if (survey.FailingLine && !CheckCutLine(*survey.FailingLine)) {
        window_.EndProgress();
        return {};
    }

    // The flag is cleared before the command it waits for goes out, never
    // after: an acknowledgement that arrives at once is kept.
    const bool emptyFile = survey.BodySize == 0;
    if (emptyFile)
        link_.ExpectAck(); // the header of an empty file is acknowledged once
    SendOrFail(Protocol::CutUploadHeader(deviceName, survey.BodySize));
    midBody_ = !emptyFile;
    if (!emptyFile)
        SendUploadLines(path, listedName, survey.BodySize, /*paced=*/true);
    AwaitAck(); // the acknowledgement of the last line
    window_.EndProgress();
    return {.sent = true, .deviceName = deviceName};
}

bool CardSession::UploadCutFile(const QString& listedName) {
    return UploadFile(sourceFolder_, listedName).sent;
}

void CardSession::UploadListedFile(const std::optional<QString>& listedName) {
    RunTransfer([&] {
        RequireUploadFirmware();
        if (listedName)
            UploadFile(sourceFolder_, *listedName);
        RequestCardList();
    });
}

void CardSession::ConfirmByListing(QList<SentFile>& files) {
    RequestCardList();
    if (!link_.WaitForListing())
        return; // unknown: every file stays
    const QList<CardEntry> entries = link_.ListedEntries();
    for (SentFile& file : files) {
        const Bytes listedAs = file.deviceName.left(8);
        file.onCard = std::any_of(entries.begin(), entries.end(), [&](const CardEntry& entry) {
            return Trim(entry.name) == listedAs;
        });
    }
}

template <class FileAt>
QList<qsizetype> CardSession::UploadPass(qsizetype count, FileAt&& fileAt,
                                         const UploadAllOptions& options) {
    link_.TakeAsAcknowledged();
    if (options.deleteBeforeUpload) {
        DeleteEveryCardFile();
        // A late acknowledgement of the last delete would otherwise
        // release the first line of the first file.
        AwaitAck();
    }
    const bool acknowledged = link_.ControllerFirmware().Acknowledges();
    QList<SentFile> sent;
    for (qsizetype turn = 0; turn < count; ++turn) {
        const SourceFile file = fileAt(turn);
        const QString path = JoinSourcePath(file.folder, file.name);
        const uint64_t connection = link_.ConnectionCount();
        const UploadOutcome outcome = UploadFile(file.folder, file.name);
        // Unacknowledged bytes count only if the link held to the end.
        if (outcome.sent && (acknowledged || (link_.Up() && link_.ConnectionCount() == connection)))
            sent.append({path, turn, outcome.deviceName, acknowledged});
    }
    const bool confirmByListing =
        options.deleteAfterUpload &&
        std::any_of(sent.begin(), sent.end(), [](const SentFile& f) { return !f.onCard; });
    if (confirmByListing)
        ConfirmByListing(sent);
    // Only what reached the card leaves the disk: skipped, rejected and
    // new files stay where they are.
    if (options.deleteAfterUpload)
        for (const SentFile& file : sent)
            if (file.onCard)
                QFile::remove(file.path);
    window_.SourceFilesChanged();
    if (!confirmByListing)
        RequestCardList();
    QList<qsizetype> turns;
    for (const SentFile& file : sent)
        turns.append(file.turn);
    return turns;
}

void CardSession::UploadAll(const UploadAllOptions& options) {
    RunTransfer([&] {
        RequireUploadFirmware();
        // Without a source folder there is nothing to upload, so the card is
        // not emptied for it either.
        if (sourceFolder_.isEmpty())
            return;
        if (options.deleteBeforeUpload)
            RequireCutLists(sourceFolder_);
        const QStringList names = FolderCutLists(sourceFolder_);
        // Each file is read from the source folder as it is when its turn
        // comes: the operator may choose another folder while the pass
        // handles its messages.
        const auto fileAt = [&](qsizetype turn) { return SourceFile{sourceFolder_, names[turn]}; };
        UploadPass(names.size(), fileAt, options);
    });
}

QStringList CardSession::UploadFiles(const QStringList& paths, const UploadAllOptions& options) {
    QStringList sent;
    RunTransfer([&] {
        if (paths.isEmpty())
            return;
        RequireUploadFirmware();
        const auto fileAt = [&](qsizetype turn) {
            const QFileInfo file(paths[turn]);
            return SourceFile{file.absolutePath(), file.fileName()};
        };
        for (const qsizetype turn : UploadPass(paths.size(), fileAt, options))
            sent.append(paths[turn]);
    });
    return sent;
}

void CardSession::UploadLabel(const QString& path) {
    RunTransfer([&] {
        if (!link_.Ready()) {
            window_.EndProgress();
            return;
        }
        const int64_t bodySize = UploadBodySize(path);
        if (!link_.ControllerFirmware().TakesLabel()) {
            window_.EndProgress();
            return;
        }
        SendOrFail(Protocol::LabelUploadHeader(bodySize));
        midBody_ = true;
        SendUploadLines(path, path, bodySize, /*paced=*/false);
        window_.EndProgress();
    });
}
