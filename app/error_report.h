#pragma once
// The application's top-level error report for operator commands.
#include <QString>

QString ApplicationTitle();
void ReportError(const QString& text);
QString CurrentErrorText(); // the text of the exception being handled

// Runs one operator command; an error it does not handle itself ends it here
// and reaches the report, and the program goes on.
template <class Command> void RunUnderErrorReport(Command&& command) {
    try {
        command();
    } catch (...) {
        ReportError(CurrentErrorText());
    }
}
