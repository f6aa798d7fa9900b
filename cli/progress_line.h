#pragma once
// The upload progress on the console, read back from the card session's
// progress text "<name> <percent>%" (transfer/upload_body.h).
#include <QString>

#include <optional>

struct UploadProgress {
    QString name;
    int percent = 0;
};

// Nothing for the empty text between uploads or a text of another shape.
std::optional<UploadProgress> ReadProgressText(const QString& text);

// "cut.txt [##########----------] 50%": the bar redrawn on a terminal.
QString ProgressBar(const UploadProgress& progress);
// "cut.txt 50%": one line of a log.
QString ProgressLine(const UploadProgress& progress);
