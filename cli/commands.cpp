#include "cli/commands.h"

#include "cli/card_report.h"
#include "cli/check_command.h"
#include "cli/console_operator.h"
#include "cli/console_output.h"
#include "cli/controller_address.h"
#include "cli/controller_connection.h"
#include "cli/cut_list_arguments.h"
#include "cli/upload_report.h"
#include "link/platform.h"
#include "link/protocol.h"

namespace {

// The firmware that takes what the command sends, or a failure naming it.
void RequireFirmware(StateRecord& state, int32_t lowest, const QString& what) {
    const int32_t firmware = state.FirmwareNo;
    if (firmware < lowest)
        throw CliFailure(ExitTransferFailed,
                         QStringLiteral("the controller's firmware %1 does not take %2 (%3 and "
                                        "later do)")
                             .arg(firmware)
                             .arg(what)
                             .arg(lowest));
}

void RequireUploadFirmware(StateRecord& state) {
    RequireFirmware(state, Protocol::FirmwareUploads, QStringLiteral("uploads or deletions"));
}

std::optional<int> CardFileIndex(StateRecord& state, const Bytes& name) {
    const Bytes wanted = Trim(name);
    std::lock_guard lock(state.StateLock);
    for (int i = 0; i < state.CardLineCount; ++i)
        if (Trim(state.CardEntries[size_t(i)].Name) == wanted)
            return i;
    return std::nullopt;
}

int CardFileCount(StateRecord& state) {
    std::lock_guard lock(state.StateLock);
    return state.CardLineCount;
}

ExitStatus Upload(ControllerConnection& connection, const QStringList& paths,
                  const UploadAllOptions& options) {
    RequireUploadFirmware(connection.State());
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
    StateRecord& state = connection.State();
    RequireUploadFirmware(state);
    const Bytes cardName = FromUnicode(name);
    const auto index = CardFileIndex(state, cardName);
    if (!index)
        throw CliFailure(ExitTransferFailed, QStringLiteral("no file %1 on the card").arg(name));
    connection.Session().DeleteListedFile(*index);
    connection.AwaitListing();
    if (CardFileIndex(state, cardName))
        throw CliFailure(ExitTransferFailed,
                         QStringLiteral("%1 is still on the card after the delete").arg(name));
}

void DeleteAllCardFiles(ControllerConnection& connection) {
    RequireUploadFirmware(connection.State());
    connection.Session().DeleteAllFiles();
    connection.AwaitListing();
    if (const int left = CardFileCount(connection.State()))
        throw CliFailure(ExitTransferFailed,
                         QStringLiteral("%1 files still on the card after the deletes").arg(left));
}

// A controller may push listings of its own at any time; the last whole one
// is the card as it is.
CardListing LastListing(ControllerConnection& connection) {
    constexpr int Attempts = 5;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (const auto listing = ReadLastListing(connection.State()))
            return *listing;
        connection.AwaitReady();
    }
    throw CliFailure(ExitTransferFailed,
                     QStringLiteral("the controller's listings did not come to an end"));
}

ExitStatus ListCard(ControllerConnection& connection, bool json) {
    const CardListing listing = LastListing(connection);
    WriteOut(FormatCardFiles(listing.files, ReadDeviceReport(connection.State()).freeBytes, json));
    if (listing.dropped == 0)
        return ExitSuccess;
    ReportError(QStringLiteral("the listing was cut at %1 entries: %2 more not shown")
                    .arg(CardEntryCapacity)
                    .arg(listing.dropped));
    return ExitTransferFailed;
}

void UploadLabel(ControllerConnection& connection, const QString& path) {
    RequireFirmware(connection.State(), Protocol::FirmwareLabelAbove + 1,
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
    const ControllerAddress address = FindControllerAddress(request);
    QStringList paths;
    if (request.command == CliCommand::Upload)
        paths = CutListPaths(request.arguments);
    if (request.command == CliCommand::Label)
        RequireFile(request.arguments.first());

    ConsoleOperator console(StandardErrorIsTerminal());
    ControllerConnection connection(console);
    connection.Open(address, request.handshakeBound);
    StateRecord& state = connection.State();
    switch (request.command) {
    case CliCommand::Info:
        WriteOut(FormatDeviceReport(ReadDeviceReport(state), request.json));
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
        break; // run above, without a connection
    }
    return ExitSuccess;
}
