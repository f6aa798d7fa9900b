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
    ExitStatus status = ExitSuccess;
    for (const FileOutcome& outcome : controller.UploadFilesAndList(paths, options)) {
        if (const auto problem = UploadProblemText(outcome, options)) {
            ReportError(*problem);
            status = ExitTransferFailed;
        }
    }
    return status;
}

void DeleteCardFile(ControllerSession& controller, const QString& name) {
    switch (controller.DeleteCardFile(CardNameArgument(name))) { // as list shows it
    case CardFileDeletion::NotOnCard:
        throw CliFailure(ExitTransferFailed,
                         QStringLiteral("no file %1 on the card").arg(EscapedText(name)));
    case CardFileDeletion::StillOnCard:
        throw CliFailure(
            ExitTransferFailed,
            QStringLiteral("%1 is still on the card after the delete").arg(EscapedText(name)));
    case CardFileDeletion::Deleted:
        break;
    }
}

void DeleteAllCardFiles(ControllerSession& controller) {
    if (const qsizetype left = controller.DeleteEveryCardFile())
        throw CliFailure(ExitTransferFailed,
                         QStringLiteral("%1 files still on the card after the deletes").arg(left));
}

ExitStatus ListCard(ControllerSession& controller, bool json) {
    const auto whole = controller.LastWholeListing();
    if (!whole)
        throw CliFailure(ExitTransferFailed,
                         QStringLiteral("the controller's listings did not come to an end"));
    const CardListing listing = MakeLastListing(*whole).value();
    WriteOut(FormatCardFiles(listing.files, controller.Report().freeBytes, json));
    if (listing.dropped == 0)
        return ExitSuccess;
    ReportError(QStringLiteral("the listing was cut at %1 entries: %2 more not shown")
                    .arg(CardEntryCapacity)
                    .arg(listing.dropped));
    return ExitTransferFailed;
}

ExitStatus RunControllerCommand(const CliRequest& request, const QStringList& cutLists,
                                ControllerSession& controller) {
    switch (request.command) {
    case CliCommand::Info:
        WriteOut(FormatDeviceReport(controller.Report(), request.json));
        return ExitSuccess;
    case CliCommand::List:
        return ListCard(controller, request.json);
    case CliCommand::Upload:
        return Upload(controller, cutLists, request.uploadOptions);
    case CliCommand::Delete:
        DeleteCardFile(controller, request.arguments.first());
        return ExitSuccess;
    case CliCommand::DeleteAll:
        DeleteAllCardFiles(controller);
        return ExitSuccess;
    case CliCommand::Label:
        controller.UploadLabelAndList(request.arguments.first());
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
    DeliveryJournal journal(JournalFolder(), QStringLiteral("katrel-cli"),
                            DeliveryJournal::RetryAfter, FindShopDatabase(request));
    ControllerSession controller(
        console, {.handshakeBound = request.handshakeBound,
                  .journaling = {.journal = &journal, .unknownCardFiles = UnknownCardFile::Keep}});
    // The lock is held until the command ends: the controller keeps only the
    // newest connection, so another Katrel program connecting meanwhile would
    // cut this one off.
    OpenController(controller, address, request.lockWait);
    try {
        return RunControllerCommand(request, cutLists, controller);
    } catch (const ListingNotCome&) {
        throw CliFailure(ExitTransferFailed,
                         QStringLiteral("the controller did not list its card after the transfer"));
    }
}
