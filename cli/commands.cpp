#include "cli/commands.h"

#include "cli/card_name_argument.h"
#include "cli/card_report.h"
#include "cli/check_command.h"
#include "cli/console_operator.h"
#include "cli/console_output.h"
#include "cli/controller_address.h"
#include "cli/controller_texts.h"
#include "cli/cut_list_arguments.h"
#include "cli/journal_command.h"
#include "cli/upload_report.h"
#include "cli/watch_command.h"
#include "common/escaped_text.h"
#include "journal/journal_location.h"
#include "link/inet_address.h"
#include "link/platform.h"
#include "transfer/controller_session.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

std::optional<int> CardFileIndex(const DeviceLink& link, const Bytes& name) {
    const Bytes wanted = Trim(name);
    const QList<CardEntry> entries = link.Listing().entries;
    for (int i = 0; i < entries.size(); ++i)
        if (Trim(entries[i].name) == wanted)
            return i;
    return std::nullopt;
}

// Waits, within the link's acknowledgement bound, for the listing that ends
// a transfer: the controller has read everything sent before it.
void AwaitListing(DeviceLink& link) {
    if (link.WaitForListing())
        return;
    if (!link.Up())
        throw LinkFailure({.kind = LinkFaultKind::LinkLost});
    throw CliFailure(ExitTransferFailed,
                     QStringLiteral("the controller did not list its card after the transfer"));
}

// Takes the controller and waits until its link is ready, or fails with the
// reason and the exit status that scripts tell apart.
void OpenController(ControllerSession& controller, const ControllerAddress& address,
                    std::chrono::milliseconds lockWait) {
    controller.SetAddress(address.host, address.port);
    try {
        controller.Take(lockWait);
    } catch (const LinkFailure& failure) {
        throw CliFailure(LinkFaultStatus(failure.Fault()), NotReadyText(failure.Fault(), address));
    }
    controller.Open();
    try {
        controller.AwaitReady();
    } catch (const LinkFailure& failure) {
        throw CliFailure(ExitNoLink, NotReadyText(failure.Fault(), address));
    }
}

ExitStatus Upload(ControllerSession& controller, const QStringList& paths,
                  const UploadAllOptions& options) {
    const QList<FileOutcome> outcomes = controller.Cards().UploadFiles(paths, options);
    AwaitListing(controller.Link());
    ExitStatus status = ExitSuccess;
    for (const FileOutcome& outcome : outcomes) {
        if (const auto problem = UploadProblemText(outcome, options)) {
            ReportError(*problem);
            status = ExitTransferFailed;
        }
    }
    return status;
}

void DeleteCardFile(ControllerSession& controller, const QString& name) {
    const DeviceLink& link = controller.Link();
    const Bytes cardName = CardNameArgument(name); // as list shows it
    const auto index = CardFileIndex(link, cardName);
    // The firmware is asked first: a card file that is not there is nothing to it.
    controller.Cards().DeleteListedFile(index.value_or(-1));
    if (!index)
        throw CliFailure(ExitTransferFailed,
                         QStringLiteral("no file %1 on the card").arg(EscapedText(name)));
    AwaitListing(controller.Link());
    if (CardFileIndex(link, cardName))
        throw CliFailure(
            ExitTransferFailed,
            QStringLiteral("%1 is still on the card after the delete").arg(EscapedText(name)));
}

void DeleteAllCardFiles(ControllerSession& controller) {
    controller.Cards().DeleteAllFiles();
    AwaitListing(controller.Link());
    if (const qsizetype left = controller.Link().Listing().entries.size())
        throw CliFailure(ExitTransferFailed,
                         QStringLiteral("%1 files still on the card after the deletes").arg(left));
}

// A controller may push listings of its own at any time; the last whole one
// is the card as it is.
CardListing LastListing(const DeviceLink& link) {
    constexpr int Attempts = 5;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (const auto listing = MakeLastListing(link.Listing()))
            return *listing;
        const auto deadline = Clock::now() + link.AckBound();
        for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
            const uint64_t seen = link.Changes();
            if (link.Ready())
                break;
            link.WaitForChange(seen, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        }
    }
    throw CliFailure(ExitTransferFailed,
                     QStringLiteral("the controller's listings did not come to an end"));
}

ExitStatus ListCard(const DeviceLink& link, bool json) {
    const CardListing listing = LastListing(link);
    WriteOut(FormatCardFiles(listing.files, link.Report().freeBytes, json));
    if (listing.dropped == 0)
        return ExitSuccess;
    ReportError(QStringLiteral("the listing was cut at %1 entries: %2 more not shown")
                    .arg(CardEntryCapacity)
                    .arg(listing.dropped));
    return ExitTransferFailed;
}

void UploadLabel(ControllerSession& controller, const QString& path) {
    controller.Cards().UploadLabel(path);
    // Nothing acknowledges a label: the listing after it shows that the
    // controller has read it all before the connection closes.
    controller.Cards().RefreshCardList();
    AwaitListing(controller.Link());
}

ExitStatus RunControllerCommand(const CliRequest& request, const QStringList& cutLists,
                                ControllerSession& controller) {
    switch (request.command) {
    case CliCommand::Info:
        WriteOut(FormatDeviceReport(controller.Link().Report(), request.json));
        return ExitSuccess;
    case CliCommand::List:
        return ListCard(controller.Link(), request.json);
    case CliCommand::Upload:
        return Upload(controller, cutLists, request.uploadOptions);
    case CliCommand::Delete:
        DeleteCardFile(controller, request.arguments.first());
        return ExitSuccess;
    case CliCommand::DeleteAll:
        DeleteAllCardFiles(controller);
        return ExitSuccess;
    case CliCommand::Label:
        UploadLabel(controller, request.arguments.first());
        return ExitSuccess;
    case CliCommand::Check:
    case CliCommand::Watch:
    case CliCommand::Journal:
        break; // no connection, or connections of its own
    }
    return ExitSuccess;
}

} // namespace

ExitStatus RunCliRequest(const CliRequest& request) {
    if (request.command == CliCommand::Check)
        return RunCheck(request);
    if (request.command == CliCommand::Watch)
        return RunWatch(request);
    if (request.command == CliCommand::Journal)
        return RunJournal(request);
    const ControllerAddress address = FindControllerAddress(request);
    // Told apart here: the link only knows that its connect failed.
    if (!ResolveAddress(address.host.toStdString()))
        throw CliFailure(ExitNoLink,
                         QStringLiteral("unknown host '%1'").arg(EscapedText(address.host)));
    // The files named are looked at before the controller is taken.
    QStringList cutLists;
    if (request.command == CliCommand::Upload)
        cutLists = CutListPaths(request.arguments);
    if (request.command == CliCommand::Label)
        RequireFile(request.arguments.first());

    UploadConsole console(StandardErrorIsTerminal());
    DeliveryJournal journal(JournalFolder(), QStringLiteral("katrel-cli"));
    ControllerSession controller(
        console, {.handshakeBound = request.handshakeBound,
                  .journaling = {.journal = &journal, .unknownCardFiles = UnknownCardFile::Keep}});
    // The lock is held until the command ends: the controller keeps only the
    // newest connection, so another Katrel program connecting meanwhile would
    // cut this one off.
    OpenController(controller, address, request.lockWait);
    return RunControllerCommand(request, cutLists, controller);
}
