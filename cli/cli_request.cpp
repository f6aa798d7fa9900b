/*
 * Turns the argument list of katrel-cli into a checked CliRequest, or throws CliFailure with
 * ExitBadCommandLine. ReadCommandLine declares the options, parses, answers help or version, takes
 * the command off the positional arguments and then passes one request through the link, command
 * and journal readers. These fill it and refuse options that the command does not take, so the
 * command has to be known before they run. AsksForJson parses the same options separately and
 * answers even for a command line that ReadCommandLine rejects.
 */
#include "cli/cli_request.h"

#include "cli/card_name_argument.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "common/escaped_text.h"
#include "common/integer_text.h"
#include "journal/journal_location.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <array>
#include <limits>

namespace {

// The two bounds count the arguments after the command word, and both are inclusive: 1 and 1 means
// exactly one.
struct CommandEntry {
    QString name;
    CliCommand command;
    qsizetype minArguments;
    qsizetype maxArguments;
};

// The size is written out, so a tenth row does not compile until the 9 is raised. With a row
// removed and the 9 kept, the last entry would have an empty name, which an empty command word
// would match. For journal the single optional argument is the action word; everything else it
// needs comes in options.
const std::array<CommandEntry, 9> Commands{{
    {QStringLiteral("info"), CliCommand::Info, 0, 0},
    {QStringLiteral("list"), CliCommand::List, 0, 0},
    {QStringLiteral("upload"), CliCommand::Upload, 1, std::numeric_limits<qsizetype>::max()},
    {QStringLiteral("delete"), CliCommand::Delete, 1, 1},
    {QStringLiteral("delete-all"), CliCommand::DeleteAll, 0, 0},
    {QStringLiteral("label"), CliCommand::Label, 1, 1},
    {QStringLiteral("check"), CliCommand::Check, 1, std::numeric_limits<qsizetype>::max()},
    {QStringLiteral("watch"), CliCommand::Watch, 1, 1},
    {QStringLiteral("journal"), CliCommand::Journal, 0, 1}, // restore, keep
}};

// These limits are inclusive upper ends, passed to ReadSeconds and ReadWholeNumber, which also
// print them in their messages. Each fits easily in the types it ends up in.
constexpr qint64 LongestHandshakeSeconds = 3600;
constexpr qint64 LongestLockWaitSeconds = 24 * 3600;
constexpr qint64 LongestSettleSeconds = 3600;
// Counting every year as a leap year makes 36600 days, slightly more than a full century.
constexpr qint64 LongestJournalDays = 100 * 366;
// HelpText prints this limit in place of %4, so the help follows a change here. The value is later
// narrowed to int, which holds 36600 with ease.
constexpr qint64 LongestKeepDays = 100 * 366;
// A terabyte of cut lists: far more than a shop sends in a lifetime.
constexpr qint64 LargestKeepMegabytes = 1024 * 1024;
// The 64-bit type matters: the largest size allowed, 1048576 megabytes, comes to 2^40 bytes, which
// a 32-bit product could not hold.
constexpr qint64 Megabyte = 1024 * 1024;

// A raw string, so \r, \xNN and the like reach the reader as written. HelpText replaces %1 to %5;
// a percent sign followed by a digit in any new text would be taken for such a marker. The exit
// numbers are plain text here and do not follow a change of ExitStatus.
const QString CommandsHelp = QStringLiteral(R"(
Commands:
  info                  The controller's serial number, minimum, maximum, mode,
                        state, accuracy, firmware and, when it reports one, its
                        free space in bytes: "name: value" lines, or one JSON
                        object with --json.
  list                  The card's files: name and status per line, then the
                        free space when reported; with --json an array of
                        {"name", "status"} objects. Control characters in a
                        name show as \r, \n, \t or \xNN (and \ as \\) in the
                        lines, as in every message; JSON keeps them as they
                        are.
  upload FILE|FOLDER... Uploads each cut list (*.txt) named, from whatever folder
                        it is in; a folder stands for its cut lists in the
                        order the window's "upload all" takes them. A file
                        the line check rejects is not sent; the others are.
  delete NAME           Deletes the card file NAME, given as list shows it:
                        \\, \r, \n, \t, \xNN and \uNNNN stand for their
                        character; any other backslash for itself.
  delete-all            Deletes every file on the card.
  label FILE            Uploads FILE as the label (firmware above 75).
  check FILE|FOLDER...  Checks cut lists as upload would, without a controller:
                        card names and renames, two files with one card name,
                        every line-check message with its line, readability.
                        Exit 0 when every file would go, 1 otherwise; with
                        --json one object per file. Reads no settings file.
  watch FOLDER          Keeps the card supplied from FOLDER until stopped
                        (SIGINT, SIGTERM: exit 0): uploads its cut lists, then
                        each one that appears or changes, once it has kept its
                        size and time for --settle seconds. A file sent is not
                        sent again until it changes; a file refused (the line
                        check, its card name) is told once and skipped until
                        it changes; a file the link failed is sent once the
                        link is back. Never empties the card; holds the
                        controller only while files wait, and waits for the
                        link, for other Katrel programs and for a folder that
                        is not there (a share not up yet). One line per event
                        on standard output, one JSON object each with --json.
  journal               What the delivery journal of this user says went
                        where, oldest first: entry number, time, controller,
                        source file, card name, bytes, outcome and its detail
                        per line; with --json one object per entry, its
                        number as "entry". --days or --since, --controller,
                        --file and --card narrow it.
  journal restore --entry N [--to FILE]
  journal restore --card NAME --controller ADDRESS [--to FILE]
                        Writes the cut list an entry sent back to FILE, byte
                        for byte as it was sent: entry N, or the newest
                        delivery of card name NAME to that controller
                        (address, address:port or serial number) whose body
                        is kept. FILE defaults to the source's file name in
                        the current folder, a folder to that name in it; a
                        file that exists is never written over (exit 2).
  journal keep [--days N] [--size MB]
                        Shows, or sets, how long the bodies of the cut lists
                        sent are kept for restore: the oldest go once older
                        than N days (1 to %4), or once all together pass
                        MB megabytes (2^20 bytes; 1 to %5). Prints what is
                        in force.
                        The journal commands need no controller and read no
                        settings file.

The delivery journal is the database
%3.
Its outcomes: attempt (an upload begun; one left so was broken off with its
program), sent (went out whole; the card is not yet known to have it), proven
(acknowledged, or named by the card's listing), refused (not sent; the reason
follows), failed (the transfer broke off; why follows), source-removed (the
source file left the disk after the card got it), source-kept (the card got
it, the source could not be removed), card-file-deleted (one, all, or before:
emptied before an upload).

The address and port come from nastr.dat, read where the window reads it
%1,
here %2;
or from --settings; --host and --port override them. Upload progress goes to
standard error: a bar on a terminal, otherwise a line every tenth of a file.

Exit status:
  0  success
  1  a transfer failed: no acknowledgement, the link lost on the way, a file
     the line check rejected or that could not be read, a card file that is
     not there, firmware that does not take the command
  2  the command line is wrong, or a file or folder it names is missing,
     cannot be read or holds no cut list; nothing was sent
  3  no link: unknown host, connection refused or not answered within 5 s,
     the connection closed during the handshake, a reply of the handshake
     that is not a number (named), or the handshake not complete within
     --timeout
  4  the controller is in use by another Katrel program on this machine (the
     window during one of its transfers, or another katrel-cli) and did not
     become free within --wait; nothing was sent
  5  upload or label stopped by SIGINT or SIGTERM: the transfer under way
     was abandoned at its next line, its file kept on disk
  6  journal: the delivery journal cannot be opened or read (its path and
     why are told)
  7  journal restore: no such entry, or no delivery of that card name to that
     controller
  8  journal restore: the cut list's body is not kept (no longer, or none was
     sent: a refusal, a card file deleted)
  9  journal restore: the file could not be written (none is left)
)");

// Where this system keeps nastr.dat.
#ifdef Q_OS_WIN
const QString SettingsPlace = QStringLiteral(
    "(beside the program when its folder can be written, otherwise in\n%APPDATA%\\Katrel\\)");
#else
const QString SettingsPlace =
    QStringLiteral("(beside the program, or in ~/.config/katrel/ for the installed one)");
#endif

// Works out both paths when help is asked for, so the reader sees the places that apply to this
// run and this user, not just a general rule. The text from Qt, with usage and options, comes
// first and the commands follow.
QString HelpText(const QCommandLineParser& parser) {
    const QString settingsPath = SettingsFilePath(ProgramSettingsFolder());
    const QString journalPath =
        QDir::toNativeSeparators(QDir(JournalFolder()).filePath(QStringLiteral("journal.db")));
    // The five texts go in through one arg call, which replaces all markers in a single pass. With
    // chained calls, a path that itself contains something like %3 would have that part replaced
    // by a later value.
    return parser.helpText() + CommandsHelp.arg(SettingsPlace,
                                                QDir::toNativeSeparators(settingsPath), journalPath,
                                                QString::number(LongestKeepDays),
                                                QString::number(LargestKeepMegabytes));
}

// Compares whole names with case, so "Upload" or "up" is an unknown command. The reference
// returned points into Commands and stays valid for the whole run.
const CommandEntry& FindCommand(const QString& name) {
    for (const CommandEntry& entry : Commands)
        if (name == entry.name)
            return entry;
    throw CliFailure(ExitBadCommandLine,
                     QStringLiteral("unknown command '%1' (see --help)").arg(EscapedText(name)));
}

// Whole seconds from `lowest` to `highest`, for the option named by `what`.
std::chrono::seconds ReadSeconds(const QString& text, const QString& what, qint64 lowest,
                                 qint64 highest) {
    const auto seconds = ParseInt64(text.toStdString());
    if (!seconds || *seconds < lowest || *seconds > highest)
        throw CliFailure(ExitBadCommandLine,
                         QStringLiteral("bad %1 '%2': whole seconds from %3 to %4")
                             .arg(what, EscapedText(text))
                             .arg(lowest)
                             .arg(highest));
    // The range was checked above, so callers can store the result as it is. With bounds 1 and
    // 3600, "0" and "3601" are both refused, while both ends are taken.
    return std::chrono::seconds(*seconds);
}

// Callers pass "not set, or taken by this command" as the condition, so an option that was not
// given passes for every command. For example, --settle with upload gives false and throws; upload
// without it gives true.
void RequireCommand(bool allowed, const QString& option, const QString& commands) {
    if (!allowed)
        throw CliFailure(ExitBadCommandLine,
                         QStringLiteral("%1 is an option of %2 only").arg(option, commands));
}

// The options katrel-cli takes; the help lists them in this order.
struct CliOptions {
    // DeclareOptions fills these members with designated initialisers, which C++ requires in the
    // order of declaration. A new option needs the same place in both lists, and an entry in the
    // addOptions call.
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption host;
    QCommandLineOption port;
    QCommandLineOption settings;
    QCommandLineOption timeout;
    QCommandLineOption wait;
    QCommandLineOption json;
    QCommandLineOption deleteBefore;
    QCommandLineOption deleteAfter;
    QCommandLineOption replace;
    QCommandLineOption settle;
    QCommandLineOption days;
    QCommandLineOption since;
    QCommandLineOption controller;
    QCommandLineOption file;
    QCommandLineOption card;
    QCommandLineOption entry;
    QCommandLineOption to;
    QCommandLineOption size;
};

// Registers the options with the parser and returns them for later look-ups. AsksForJson and
// ReadCommandLine both call it, so the two accept the same options. The parser keeps its own
// copies and finds an option by its name, which is why the returned struct may be copied and
// passed about freely.
CliOptions DeclareOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Loads cut lists onto the memory card of a roller-table controller, without a window."));
    // Declared by hand in place of addHelpOption, which would also bring --help-all. It is added
    // before the others, so it leads the list of options in the help.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    // addVersionOption registers its option while this initialiser runs, which puts it right after
    // help. The remaining members are merely built here and are still unknown to the parser until
    // addOptions below.
    const CliOptions options{
        .help = help,
        .version = parser.addVersionOption(),
        .host = {QStringLiteral("host"), QStringLiteral("The controller's address."),
                 QStringLiteral("address")},
        .port = {QStringLiteral("port"), QStringLiteral("The controller's TCP port."),
                 QStringLiteral("port")},
        .settings = {QStringLiteral("settings"),
                     QStringLiteral("The settings file to take the address from."),
                     QStringLiteral("file")},
        .timeout = {QStringLiteral("timeout"),
                    QStringLiteral("Seconds to wait for the controller's handshake (default 10)."),
                    QStringLiteral("seconds")},
        .wait = {QStringLiteral("wait"),
                 QStringLiteral("Seconds to wait while another Katrel program on this machine "
                                "has the controller (default 0)."),
                 QStringLiteral("seconds")},
        .json = {QStringLiteral("json"),
                 QStringLiteral("info, list, check, watch and journal: print JSON; a "
                                "failure as {\"error\", \"exit\"} too.")},
        .deleteBefore = {QStringLiteral("delete-before"),
                         QStringLiteral("upload: empty the card first.")},
        .deleteAfter = {QStringLiteral("delete-after"),
                        QStringLiteral(
                            "upload, watch: remove from disk the files that reached the card.")},
        .replace = {QStringLiteral("replace"),
                    QStringLiteral("upload, watch: replace a card file of the same card name "
                                   "that another file, or one not in the journal, left.")},
        .settle = {QStringLiteral("settle"),
                   QStringLiteral(
                       "watch: seconds a file must stay unchanged before it is sent (default 2)."),
                   QStringLiteral("seconds")},
        .days = {QStringLiteral("days"),
                 QStringLiteral("journal: the entries of the last N days (N times 24 hours); "
                                "journal keep: keep bodies N days."),
                 QStringLiteral("N")},
        .since = {QStringLiteral("since"),
                  QStringLiteral("journal: the entries from the start of DATE (YYYY-MM-DD) on."),
                  QStringLiteral("date")},
        .controller = {QStringLiteral("controller"),
                       QStringLiteral("journal, journal restore: the entries of the controller "
                                      "at this address (or address:port), or of this serial "
                                      "number."),
                       QStringLiteral("address")},
        .file = {QStringLiteral("file"),
                 QStringLiteral("journal: the entries of source files of this name, or of the "
                                "file at this path."),
                 QStringLiteral("name")},
        .card = {QStringLiteral("card"),
                 QStringLiteral("journal, journal restore: the entries of this card name, as "
                                "the card has it (capitals), given as list shows it."),
                 QStringLiteral("name")},
        .entry = {QStringLiteral("entry"),
                  QStringLiteral("journal restore: the entry of this number."),
                  QStringLiteral("N")},
        .to = {QStringLiteral("to"),
               QStringLiteral("journal restore: the file to write, never one that exists "
                              "(default: the source's name in the current folder)."),
               QStringLiteral("file")},
        .size = {QStringLiteral("size"),
                 QStringLiteral("journal keep: keep at most MB megabytes of bodies."),
                 QStringLiteral("MB")},
    };
    // An option missing from this list would be rejected as unknown on the command line, although
    // CliOptions has a member for it. help and version are absent because they are registered
    // already.
    parser.addOptions({options.host, options.port, options.settings, options.timeout, options.wait,
                       options.json, options.deleteBefore, options.deleteAfter, options.replace,
                       options.settle, options.days, options.since, options.controller,
                       options.file, options.card, options.entry, options.to, options.size});
    // This serves the help text alone: QCommandLineParser does not check how many positional
    // arguments there are. TakeCommand does that from the bounds in Commands.
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("One of the commands below."),
                                 QStringLiteral("command [arguments]"));
    return options;
}

// Prints the help or the version when asked for; true when the program ends there.
bool AnswerHelpOrVersion(const QCommandLineParser& parser, const CliOptions& options) {
    // Help is looked at first, so it wins when both options are given. Neither needs a command,
    // hence the call before TakeCommand.
    if (parser.isSet(options.help)) {
        WriteOut(HelpText(parser));
        return true;
    }
    if (parser.isSet(options.version)) {
        WriteOut(QStringLiteral("katrel-cli %1\n").arg(QCoreApplication::applicationVersion()));
        return true;
    }
    return false;
}

// Takes the command from the front of `positional`, which keeps its arguments.
const CommandEntry& TakeCommand(QStringList& positional) {
    if (positional.isEmpty())
        throw CliFailure(ExitBadCommandLine, QStringLiteral("no command given (see --help)"));
    // takeFirst removes the command word, so the two size checks below count just its arguments.
    // For "delete A B" two are left, more than the maximum of 1.
    const CommandEntry& entry = FindCommand(positional.takeFirst());
    if (positional.size() < entry.minArguments)
        throw CliFailure(ExitBadCommandLine,
                         QStringLiteral("%1: missing argument (see --help)").arg(entry.name));
    // Indexes count from 0, so the element at maxArguments is the first one too many: with a
    // maximum of 1 and the arguments A and B, the message names B. The size check guarantees that
    // it exists.
    if (positional.size() > entry.maxArguments)
        throw CliFailure(ExitBadCommandLine,
                         QStringLiteral("%1: unexpected argument '%2'")
                             .arg(entry.name, EscapedText(positional[entry.maxArguments])));
    return entry;
}

// The options that say where the controller is and how long to wait for it.
void ReadLinkOptions(const QCommandLineParser& parser, const CliOptions& options,
                     CliRequest& request) {
    // An option that was not given leaves its field of the request alone, so later code can tell
    // "not given" from a value and fall back on the settings file for the address and port.
    if (parser.isSet(options.host))
        request.host = parser.value(options.host);
    if (parser.isSet(options.port)) {
        // The parsed port goes straight into the optional field, and an empty result means the
        // text was bad. Port 0 is refused here too.
        request.port = ReadPortText(parser.value(options.port));
        if (!request.port)
            throw CliFailure(ExitBadCommandLine,
                             QStringLiteral("bad port '%1': a number from 1 to 65535")
                                 .arg(EscapedText(parser.value(options.port))));
    }
    if (parser.isSet(options.settings))
        request.settingsFile = parser.value(options.settings);
    // The handshake wait starts at 1 second, whereas the wait for another program below starts at
    // 0, which means not waiting at all.
    if (parser.isSet(options.timeout))
        request.handshakeBound = ReadSeconds(parser.value(options.timeout),
                                             QStringLiteral("timeout"), 1, LongestHandshakeSeconds);
    if (parser.isSet(options.wait))
        request.lockWait = ReadSeconds(parser.value(options.wait), QStringLiteral("wait"), 0,
                                       LongestLockWaitSeconds);
    // A check and the journal need no controller: an address given for them is a mistake.
    const bool reachesController =
        request.command != CliCommand::Check && request.command != CliCommand::Journal;
    // Runs after the values are read, so "check --port 0" is told about the bad port and "check
    // --port 4001" about the option itself. Each of these options has a single name, so
    // names().first() is the long one shown in the help.
    for (const QCommandLineOption* linkOption :
         {&options.host, &options.port, &options.settings, &options.timeout, &options.wait})
        RequireCommand(!parser.isSet(*linkOption) || reachesController,
                       QStringLiteral("--") + linkOption->names().first(),
                       QStringLiteral("the commands that reach the controller"));
}

// The options of some commands only: the output, the upload's tick boxes, the settle time.
void ReadCommandOptions(const QCommandLineParser& parser, const CliOptions& options,
                        CliRequest& request) {
    const CliCommand command = request.command;
    // Commands that have a JSON form of their output; the others refuse --json. A new command with
    // such a form must be added here and in the message below.
    const bool reports = command == CliCommand::Info || command == CliCommand::List ||
                         command == CliCommand::Check || command == CliCommand::Watch ||
                         command == CliCommand::Journal;
    request.json = parser.isSet(options.json);
    RequireCommand(!request.json || reports, QStringLiteral("--json"),
                   QStringLiteral("info, list, check, watch and journal"));
    // The flags are stored before the checks on them. That does no harm: a check that fails
    // throws, and ReadCommandLine never returns the request.
    request.uploadOptions = {.deleteBeforeUpload = parser.isSet(options.deleteBefore),
                             .deleteAfterUpload = parser.isSet(options.deleteAfter),
                             .replaceCardFiles = parser.isSet(options.replace)};
    const bool upload = command == CliCommand::Upload;
    const bool watch = command == CliCommand::Watch;
    RequireCommand(!request.uploadOptions.deleteBeforeUpload || upload,
                   QStringLiteral("--delete-before"), QStringLiteral("upload"));
    RequireCommand(!request.uploadOptions.deleteAfterUpload || upload || watch,
                   QStringLiteral("--delete-after"), QStringLiteral("upload and watch"));
    RequireCommand(!request.uploadOptions.replaceCardFiles || upload || watch,
                   QStringLiteral("--replace"), QStringLiteral("upload and watch"));
    RequireCommand(!parser.isSet(options.settle) || watch, QStringLiteral("--settle"),
                   QStringLiteral("watch"));
    // The command was checked just above, so this value is read for watch alone. Zero is allowed
    // here, unlike for the handshake.
    if (parser.isSet(options.settle))
        request.settle = ReadSeconds(parser.value(options.settle), QStringLiteral("settle"), 0,
                                     LongestSettleSeconds);
}

// A whole number from `lowest` to `highest` of the option named by `what`,
// counted in `unit` ("days", "megabytes").
qint64 ReadWholeNumber(const QString& text, const QString& what, const QString& unit, qint64 lowest,
                       qint64 highest) {
    // ParseInt64 yields an optional, tested before it is dereferenced: text that is no number and
    // a number out of range end in the same message, which names the range.
    const auto number = ParseInt64(text.toStdString());
    if (!number || *number < lowest || *number > highest)
        throw CliFailure(ExitBadCommandLine, QStringLiteral("bad %1 '%2': whole %3 from %4 to %5")
                                                 .arg(what, EscapedText(text), unit)
                                                 .arg(lowest)
                                                 .arg(highest));
    return *number;
}

// The start of the journal's entries to print: --days back from now, or the
// local midnight that begins --since.
QDateTime ReadJournalStart(const QCommandLineParser& parser, const CliOptions& options) {
    // Each option sets the start by itself, so with both there would be two answers; the command
    // line is refused instead of one of them being ignored.
    if (parser.isSet(options.days) && parser.isSet(options.since))
        throw CliFailure(ExitBadCommandLine, QStringLiteral("give --days or --since, not both"));
    if (parser.isSet(options.days)) {
        const qint64 days = ReadWholeNumber(parser.value(options.days), QStringLiteral("days"),
                                            QStringLiteral("days"), 1, LongestJournalDays);
        // addSecs counts elapsed seconds, so a day is 24 hours even when the clocks change: --days
        // 2 goes back 172800 seconds. The product is 64-bit, which the upper limit needs: 36600
        // days are 3162240000 seconds, beyond a 32-bit int.
        return QDateTime::currentDateTime().addSecs(-days * 24 * 3600);
    }
    if (parser.isSet(options.since)) {
        const QString text = parser.value(options.since);
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        // A date in the right form can still be invalid: 2023-02-29 is refused because 2023 has no
        // such day.
        if (!date.isValid())
            throw CliFailure(ExitBadCommandLine,
                             QStringLiteral("bad date '%1': YYYY-MM-DD").arg(EscapedText(text)));
        // Where a clock change skips midnight, startOfDay gives the first moment that the day does
        // have, so the result is still a valid time.
        return date.startOfDay();
    }
    // A null QDateTime stands for "no start given".
    return {};
}

// What follows `journal`: nothing (the listing), restore or keep.
JournalAction ReadJournalAction(const CliRequest& request) {
    // The command is tested first because the arguments of others are ordinary names: "upload
    // keep" means a file or folder called keep, not the action. TakeCommand has already limited
    // journal to one argument, so looking at the first is enough.
    if (request.command != CliCommand::Journal || request.arguments.isEmpty())
        return JournalAction::List;
    const QString& action = request.arguments.first();
    if (action == QLatin1String("restore"))
        return JournalAction::Restore;
    if (action == QLatin1String("keep"))
        return JournalAction::Keep;
    throw CliFailure(
        ExitBadCommandLine,
        QStringLiteral("journal: unexpected argument '%1' (restore or keep; see --help)")
            .arg(EscapedText(action)));
}

// Which journal options each form of the command takes.
struct JournalOptionUse {
    // Points into the CliOptions of the caller, which outlives the table built from it.
    const QCommandLineOption* option;
    bool list, restore, keep;
    const char* commands; // for the message that refuses it elsewhere
};

// Settles the action first, then refuses options that do not belong to it, and only then reads
// values. Keep fills its two limits and leaves; list and restore share the filter fields; restore
// goes on to choose its entry and its target file. It also runs for commands other than journal,
// where it mainly serves to refuse the journal's options.
void ReadJournalOptions(const QCommandLineParser& parser, const CliOptions& options,
                        CliRequest& request) {
    const bool journal = request.command == CliCommand::Journal;
    request.journalAction = ReadJournalAction(request);
    const JournalAction action = request.journalAction;
    const JournalOptionUse uses[] = {
        {&options.days, true, false, true, "journal and journal keep"},
        {&options.since, true, false, false, "journal"},
        {&options.controller, true, true, false, "journal and journal restore"},
        {&options.file, true, false, false, "journal"},
        {&options.card, true, true, false, "journal and journal restore"},
        {&options.entry, false, true, false, "journal restore"},
        {&options.to, false, true, false, "journal restore"},
        {&options.size, false, false, true, "journal keep"},
    };
    for (const JournalOptionUse& use : uses) {
        // The test of journal cannot be dropped: ReadJournalAction answers List for other commands
        // too, so "upload --card A" would otherwise pass as if it were the listing.
        const bool taken = journal && (action == JournalAction::List      ? use.list
                                       : action == JournalAction::Restore ? use.restore
                                                                          : use.keep);
        RequireCommand(!parser.isSet(*use.option) || taken,
                       QStringLiteral("--") + use.option->names().first(),
                       QString::fromLatin1(use.commands));
    }
    // A limit not given leaves its request field as it was, so "journal keep" without options asks
    // for no change. --size 3 becomes 3145728 bytes.
    if (action == JournalAction::Keep) {
        if (parser.isSet(options.days))
            request.keepDays =
                int(ReadWholeNumber(parser.value(options.days), QStringLiteral("days"),
                                    QStringLiteral("days"), 1, LongestKeepDays));
        if (parser.isSet(options.size))
            request.keepBytes =
                ReadWholeNumber(parser.value(options.size), QStringLiteral("size"),
                                QStringLiteral("megabytes"), 1, LargestKeepMegabytes) *
                Megabyte;
        // The filter below is skipped; the loop above has already refused its options for keep,
        // apart from --days, which has just been read with its other meaning.
        return;
    }
    // value() gives an empty text for an option not set, so an empty field means no filter on it.
    // The card name is turned into the card's bytes here, and one that has none in its code page
    // throws. The start is read for the listing alone, since restore takes neither --days nor
    // --since.
    request.journal = {.since = action == JournalAction::List ? ReadJournalStart(parser, options)
                                                              : QDateTime(),
                       .controller = parser.value(options.controller),
                       .file = parser.value(options.file),
                       .card = CardNameArgument(parser.value(options.card))};
    if (action != JournalAction::Restore)
        return;
    const bool byEntry = parser.isSet(options.entry);
    const bool byCard = parser.isSet(options.card) || parser.isSet(options.controller);
    // Equal flags mean neither way was chosen or both were: "restore" alone compares false with
    // false, and "--entry 5 --card A" true with true. The second part catches half a pair, such as
    // --card A without a controller, and also an option given with an empty value.
    if (byEntry == byCard ||
        (byCard && (request.journal.card.isEmpty() || request.journal.controller.isEmpty())))
        throw CliFailure(ExitBadCommandLine,
                         QStringLiteral("journal restore: give --entry N, or --card NAME with "
                                        "--controller ADDRESS (see --help)"));
    // Without --entry, restoreEntry keeps its initial value and the card name and controller in
    // request.journal say what to look for.
    if (byEntry) {
        const QString text = parser.value(options.entry);
        const auto number = ParseInt64(text.toStdString());
        // Entry numbers start at 1, so 0 and negative numbers are refused as well as text. Whether
        // the journal has such an entry is not known at this point.
        if (!number || *number < 1)
            throw CliFailure(
                ExitBadCommandLine,
                QStringLiteral("bad entry '%1': an entry's number, as journal shows it")
                    .arg(EscapedText(text)));
        request.restoreEntry = *number;
    }
    if (parser.isSet(options.to)) {
        // "--to=" sets the option with an empty value, so being set is not enough and the text is
        // tested as well.
        request.restoreTo = parser.value(options.to);
        if (request.restoreTo.isEmpty())
            throw CliFailure(ExitBadCommandLine, QStringLiteral("--to names no file"));
    }
}

} // namespace

std::optional<uint16_t> ReadPortText(const QString& text) {
    const auto port = ParseInt64(text.toStdString());
    // The range is checked on the 64-bit number before it is narrowed. Without that, 70000 would
    // turn into port 4464, the remainder after 65536, and be accepted.
    if (!port || *port < 1 || *port > 65535)
        return std::nullopt;
    return uint16_t(*port);
}

// Reads no command and checks no values, so it does not throw for a bad command line. That makes
// it fit for choosing the form in which a failure is printed.
bool AsksForJson(const QStringList& arguments) {
    QCommandLineParser parser;
    const CliOptions options = DeclareOptions(parser);
    parser.parse(arguments); // the options it knows are read also past an error
    return parser.isSet(options.json);
}

// No value means that help or the version has been printed and there is nothing left to run.
// Otherwise the request returned has passed every check made here.
std::optional<CliRequest> ReadCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    const CliOptions options = DeclareOptions(parser);
    // parse reports an error and returns, whereas process would print it and end the program
    // itself, with an exit status not ours. It comes before the help, so an unknown option is an
    // error even next to --help.
    if (!parser.parse(arguments))
        throw CliFailure(ExitBadCommandLine, EscapedText(parser.errorText())); // names the option
    if (AnswerHelpOrVersion(parser, options))
        return std::nullopt;

    QStringList positional = parser.positionalArguments();
    // Removes the command word from positional, so the copy into request.arguments below holds the
    // arguments alone. The bounds checked here also ensure that delete has a first argument to
    // look at.
    const CommandEntry& entry = TakeCommand(positional);
    CliRequest request;
    request.command = entry.command;
    request.arguments = positional;
    // A name no card file can have ends here, before any connect.
    if (request.command == CliCommand::Delete)
        CardNameArgument(request.arguments.first());
    // The readers rely on request.command, and the journal's also on request.arguments, so both
    // are set before this point. When several things are wrong, this order decides which is told:
    // the link options come first, the journal's last.
    ReadLinkOptions(parser, options, request);
    ReadCommandOptions(parser, options, request);
    ReadJournalOptions(parser, options, request);
    return request;
}
