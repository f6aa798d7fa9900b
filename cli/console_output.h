#pragma once
// What katrel-cli writes: results on standard output, everything for the
// operator (errors, the session's messages, progress) on standard error.
// A Windows console is given the text itself, so that Cyrillic shows whatever
// its code page; files, pipes and other systems' terminals get UTF-8.
#include <QJsonValue>
#include <QString>

void WriteOut(const QString& text);
void WriteError(const QString& text);
// "katrel-cli: <text>" as one line on standard error.
void ReportError(const QString& text);
// A failure as katrel-cli ends with it: the line of ReportError and, for a
// command line that asks for JSON, {"error": text, "exit": status} on
// standard output, so that a script reading the JSON learns why as well.
void ReportFailure(const QString& text, int status, bool json);
// An object or an array as one line of compact JSON, for scripts: every
// character that acts on a terminal as a \uXXXX escape, the values exact.
QString JsonLine(const QJsonValue& value);
