// katrel-cli: the card session of the window, run from the command line for
// scripts and for operators without a desktop.
#include "cli/cli_request.h"
#include "cli/commands.h"
#include "cli/console_output.h"
#include "cli/controller_texts.h"
#include "cli/exit_status.h"
#include "cli/stop_request.h"
#include "cli/transfer_texts.h"
#include "common/errors.h"
#include "common/escaped_text.h"
#include "transfer/card_session.h"

#include <QCoreApplication>

namespace {

// The commands that send files or delete them one by one end at a stop
// signal at their next line or delete, as the watch does (which catches the
// signals itself); the others end on the spot.
bool StopsAtSignal(CliCommand command) {
    return command == CliCommand::Upload || command == CliCommand::Label ||
           command == CliCommand::DeleteAll;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // The window's name: the installed programs share one configuration folder.
    QCoreApplication::setApplicationName(QStringLiteral("katrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KATREL_VERSION));
    const bool json = AsksForJson(QCoreApplication::arguments());
    const auto fail = [json](const QString& text, ExitStatus status) {
        ReportFailure(text, status, json);
        return status;
    };
    try {
        const auto request = ReadCommandLine(QCoreApplication::arguments());
        if (!request)
            return ExitSuccess;
        if (StopsAtSignal(request->command))
            CatchStopSignals();
        return RunCliRequest(*request);
    } catch (const CliFailure& failure) {
        return fail(failure.Text(), failure.Status());
    } catch (const FirmwareRefusal& refusal) {
        return fail(FirmwareRefusalText(refusal), ExitTransferFailed);
    } catch (const LinkFailure& failure) {
        return fail(LinkFaultText(failure.Fault()), LinkFaultStatus(failure.Fault()));
    } catch (const CommandError& error) {
        return fail(EscapedText(error.text()), ExitTransferFailed); // one line, naming a file
    } catch (const TransferRefused& refused) {
        return fail(TransferRefusedText(refused), ExitTransferFailed);
    } catch (const TransferCancelled&) {
        return fail(QStringLiteral("stopped: the transfer was abandoned, its file kept on disk"),
                    ExitStopped);
    }
}
