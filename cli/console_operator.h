#pragma once
// The card session's operator on the console: its notices (the line check,
// renamed files) and the upload progress go to standard error; nothing is
// ever asked of the operator. A stop signal (cli/stop_request.h) closes the
// transfer at its next line.
#include "cli/progress_line.h"
#include "transfer/operator_port.h"

#include <optional>
#include <utility>

class ConsoleOperator : public OperatorPort {
  public:
    explicit ConsoleOperator(bool terminal) : terminal_(terminal) {}
    // An error that ends the command starts on a line of its own.
    ~ConsoleOperator() override { EndBar(); }
    ConsoleOperator(const ConsoleOperator&) = delete;
    ConsoleOperator& operator=(const ConsoleOperator&) = delete;

    void Tell(const TransferNotice& notice) override;
    void ShowProgress(const UploadProgress& progress) override;
    void EndProgress() override;
    void HandleEvents() override {}
    bool CloseRequested() const override;
    void SourceFilesChanged() override {}

  private:
    // Ends the bar's line, so that what follows starts on a line of its own.
    void EndBar();

    bool terminal_;
    qsizetype barLength_ = 0; // 0: no bar drawn
    // The file and the tenth of it last written to a log: a new line every
    // tenth of a file.
    std::optional<std::pair<QString, int>> loggedTenth_;
};
