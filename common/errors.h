#pragma once
// An error that ends the operator's command that raised it; its text reaches
// the top-level error report.
#include <QString>
#include <stdexcept>

class CommandError : public std::runtime_error {
  public:
    explicit CommandError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

  private:
    QString text_;
};

// A number that does not convert; the text is "'<text>' is not a valid integer value".
class ConversionError : public CommandError {
  public:
    using CommandError::CommandError;
};
