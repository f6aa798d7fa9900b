#pragma once
// katrel-cli's command line: the command, its arguments and the options.
#include "cli/journal_filter.h"
#include "transfer/card_session.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

enum class CliCommand { Info, List, Upload, Delete, DeleteAll, Label, Check, Watch, Journal };

// What katrel-cli journal does: lists the entries, writes a cut list's body
// back to a file (restore), or shows or sets how long bodies are kept (keep).
enum class JournalAction { List, Restore, Keep };

struct CliRequest {
    CliCommand command = CliCommand::Info;
    QStringList arguments; // what follows the command
    std::optional<QString> host;
    std::optional<uint16_t> port;
    std::optional<QString> settingsFile; // instead of nastr.dat where the window keeps it
    std::chrono::seconds handshakeBound{10};
    // How long to wait for another Katrel program to give the controller up.
    std::chrono::seconds lockWait{0};
    bool json = false;
    UploadAllOptions uploadOptions; // both off unless asked for
    // watch: how long a file must stay unchanged before it is sent.
    std::chrono::seconds settle{2};
    JournalAction journalAction = JournalAction::List;
    // journal: which entries it prints; journal restore: the card name and
    // the controller of the delivery it restores, unless restoreEntry is given.
    JournalFilter journal;
    int64_t restoreEntry = 0; // journal restore --entry; 0: by card name and controller
    QString restoreTo;        // journal restore --to; empty: the source's name, here
    // journal keep: what it changes; neither: it only shows what is in force.
    std::optional<int> keepDays;
    std::optional<int64_t> keepBytes;
};

// Reads the arguments (the program's name first). Prints the help or the
// version and returns nothing when the program ends there; throws CliFailure
// with ExitBadCommandLine for a command line it cannot run.
std::optional<CliRequest> ReadCommandLine(const QStringList& arguments);

// Whether the arguments ask for JSON (--json), also when they cannot be run:
// the failure is then told in JSON too.
bool AsksForJson(const QStringList& arguments);

// A port text as the operator writes it (common/integer_text.h), 1 to 65535.
std::optional<uint16_t> ReadPortText(const QString& text);
