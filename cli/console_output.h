#pragma once
// What katrel-cli writes: results on standard output, everything for the
// operator (errors, the session's messages, progress) on standard error.
#include <QByteArray>
#include <QString>

void WriteOut(const QByteArray& bytes);
void WriteError(const QString& text);
// "katrel-cli: <text>" as one line on standard error.
void ReportError(const QString& text);
