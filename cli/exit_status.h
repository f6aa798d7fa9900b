#pragma once
// How katrel-cli ends, for the scripts that run it: the exit statuses and the
// failure that carries one up to main together with its one-line reason.
#include <QString>

#include <exception>

enum ExitStatus : int {
    ExitSuccess = 0,
    ExitTransferFailed = 1,  // the controller was reached, a transfer did not complete
    ExitBadCommandLine = 2,  // nothing was sent: the command line or a file it names is wrong
    ExitNoLink = 3,          // the controller could not be reached or did not answer
    ExitControllerInUse = 4, // another Katrel program of this machine has the controller
    ExitStopped = 5,         // SIGINT or SIGTERM abandoned a transfer; its file stays on disk
    // The journal commands, which never reach a controller:
    ExitJournalUnusable = 6, // the delivery journal cannot be opened or read (named, with why)
    ExitNotInJournal = 7,    // journal restore: no such entry, or no delivery of that card name
                             // to that controller
    ExitBodyNotKept = 8,     // journal restore: the cut list's body is not kept (no longer, or
                             // none was sent: a refusal, a card file deleted)
    ExitNotWritten = 9,      // journal restore: the file could not be written; none is left
};

class CliFailure : public std::exception {
  public:
    CliFailure(ExitStatus status, const QString& text) : status_(status), text_(text) {}
    ExitStatus Status() const { return status_; }
    const QString& Text() const { return text_; }
    const char* what() const noexcept override { return "katrel-cli failure"; }

  private:
    ExitStatus status_;
    QString text_;
};
