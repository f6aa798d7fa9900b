#pragma once
// An error that ends the operator's command that raised it; its text reaches
// the top-level error report.
#include <QString>

#include <optional>
#include <stdexcept>

// Why the system would not open or read a file, as a fact each front end
// words its own way (the window in Russian, katrel-cli in the system's words).
enum class SystemFault {
    NotFound,
    AccessDenied,
    SharingViolation,
    NotRegularFile,
    DiskFull,
    Other
};

// A file the system would not open or read.
struct FileFault {
    enum class Step { Open, Read };
    Step step = Step::Open;
    QString path;
    SystemFault kind = SystemFault::Other;
};

class CommandError : public std::runtime_error {
  public:
    explicit CommandError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    CommandError(const QString& text, const FileFault& fault) : CommandError(text) {
        fault_ = fault;
    }
    // In the system's words, for katrel-cli and the journal.
    const QString& text() const { return text_; }
    // The file and why, where a file would not open or read.
    const std::optional<FileFault>& Fault() const { return fault_; }

  private:
    QString text_;
    std::optional<FileFault> fault_;
};

// A number that does not convert; the text is "'<text>' is not a valid integer value".
class ConversionError : public CommandError {
  public:
    using CommandError::CommandError;
};
