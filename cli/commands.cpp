#include "cli/commands.h"

#include "cli/card_report.h"
#include "cli/check_command.h"
#include "cli/console_operator.h"
#include "cli/console_output.h"
#include "cli/controller_address.h"
#include "cli/controller_connection.h"
#include "cli/cut_list_arguments.h"
#include "cli/upload_report.h"
#include "cli/watch_command.h"
#include "link/controller_lock.h"
#include "link/firmware.h"
#include "link/platform.h"

namespace {

// The firmware that takes what the command sends, or a failure naming it,
// before anything is sent.
void RequireFirmware(bool takes, Firmware firmware, int32_t lowest, const QString& what) {
    if (!takes)
        throw CliFailure(ExitTransferFailed,
                         QStringLiteral("the controller's firmware %1 does not take %2 (%3 and "
                                        "later do)")
                             .arg(firmware.Number())
                             .arg(what)
                             .arg(lowest));
}

void RequireUploadFirmware(const DeviceLink& link) {
    const Firmware firmware = link.Report().firmware;
    RequireFirmware(firmware.TakesUploads(), firmware, Firmware::UploadsFrom,
                    QStringLiteral("uploads or deletions"));
}

std::optional<int> CardFileIndex(const DeviceLink& link, const Bytes& name) {
    const Bytes wanted = Trim(name);
    const QList<CardEntry> entries = link.Listing().entries;
    for (int i = 0; i < entries.size(); ++i)
        if (Trim(entries[i].name) == wanted)
            return i;
    return std::nullopt;
}

ExitStatus Upload(ControllerConnection& connection, const QStringList& paths,
                  const UploadAllOptions& options) {
    RequireUploadFirmware(connection.Link());
    const QList<PassFileResult> results = connection.Session().UploadFiles(paths, options);
    connection.AwaitListing();
    ExitStatus status = ExitSuccess;
    for (const PassFileResult& result : results) {
        if (const auto problem = UploadProblemText(result, options)) {
            ReportError(*problem);
            status = ExitTransferFailed;
        }
    }
    return status;
}

void DeleteCardFile(ControllerConnection& connection, const QString& name) {
    const DeviceLink& link = connection.Link();
    RequireUploadFirmware(link);
    const Bytes cardName = FromUnicode(name);
    const auto index = CardFileIndex(link, cardName);
    if (!index)
        throw CliFailure(ExitTransferFailed, QStringLiteral("no file %1 on the card").arg(name));
    connection.Session().DeleteListedFile(*index);
    connection.AwaitListing();
    if (CardFileIndex(link, cardName))
        throw CliFailure(ExitTransferFailed,
                         QStringLiteral("%1 is still on the card after the delete").arg(name));
}

void DeleteAllCardFiles(ControllerConnection& connection) {
    RequireUploadFirmware(connection.Link());
    connection.Session().DeleteAllFiles();
    connection.AwaitListing();
    if (const qsizetype left = connection.Link().Listing().entries.size())
        throw CliFailure(ExitTransferFailed,
                         QStringLiteral("%1 files still on the card after the deletes").arg(left));
}

// A controller may push listings of its own at any time; the last whole one
// is the card as it is.
CardListing LastListing(ControllerConnection& connection) {
    constexpr int Attempts = 5;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (const auto listing = MakeLastListing(connection.Link().Listing()))
            return *listing;
        connection.AwaitReady();
    }
    throw CliFailure(ExitTransferFailed,
                     QStringLiteral("the controller's listings did not come to an end"));
}

ExitStatus ListCard(ControllerConnection& connection, bool json) {
    const CardListing listing = LastListing(connection);
    WriteOut(FormatCardFiles(listing.files, connection.Link().Report().freeBytes, json));
    if (listing.dropped == 0)
        return ExitSuccess;
    ReportError(QStringLiteral("the listing was cut at %1 entries: %2 more not shown")
                    .arg(CardEntryCapacity)
                    .arg(listing.dropped));
    return ExitTransferFailed;
}

void UploadLabel(ControllerConnection& connection, const QString& path) {
    const Firmware firmware = connection.Link().Report().firmware;
    RequireFirmware(firmware.TakesLabel(), firmware, Firmware::LabelFrom,
                    QStringLiteral("a label"));
    connection.Session().UploadLabel(path);
    // Nothing acknowledges a label: the listing after it shows that the
    // controller has read it all before the connection closes.
    connection.Session().RefreshCardList();
    connection.AwaitListing();
}

} // namespace

ExitStatus RunCommand(const CliRequest& request) {
    if (request.command == CliCommand::Check)
        return RunCheck(request);
    if (request.command == CliCommand::Watch)
        return RunWatch(request);
    const ControllerAddress address = FindControllerAddress(request);
    QStringList paths;
    if (request.command == CliCommand::Upload)
        paths = CutListPaths(request.arguments);
    if (request.command == CliCommand::Label)
        RequireFile(request.arguments.first());

    // Held until the command ends: the controller keeps only the newest
    // connection, so another Katrel program connecting meanwhile would cut
    // this one off.
    ControllerLock lock(address.host, address.port);
    if (!lock.Take(request.lockWait)) {
        const auto holder = lock.OtherHolder();
        throw CliFailure(ExitControllerInUse,
                         holder ? QStringLiteral("the controller is in use by %1, pid %2")
                                      .arg(holder->program)
                                      .arg(holder->pid)
                                : QStringLiteral("the controller is in use by another program"));
    }
    ConsoleOperator console(StandardErrorIsTerminal());
    ControllerConnection connection(console);
    connection.Open(address, request.handshakeBound);
    const DeviceLink& link = connection.Link();
    switch (request.command) {
    case CliCommand::Info:
        WriteOut(FormatDeviceReport(link.Report(), request.json));
        return ExitSuccess;
    case CliCommand::List:
        return ListCard(connection, request.json);
    case CliCommand::Upload:
        return Upload(connection, paths, request.uploadOptions);
    case CliCommand::Delete:
        DeleteCardFile(connection, request.arguments.first());
        return ExitSuccess;
    case CliCommand::DeleteAll:
        DeleteAllCardFiles(connection);
        return ExitSuccess;
    case CliCommand::Label:
        UploadLabel(connection, request.arguments.first());
        return ExitSuccess;
    case CliCommand::Check:
    case CliCommand::Watch:
        break; // run above: no connection, or connections of its own
    }
    return ExitSuccess;
}
