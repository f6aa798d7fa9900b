#pragma once
// What an upload sends after its header: every line of the file as the line
// reader gives it, each followed by CR LF. The header announces exactly that
// many bytes, so the controller's count always matches what arrives, whatever
// line ends (or 0x1A byte) the file has.
#include "common/text.h"

#include <QList>
#include <QString>

#include <cstdint>

// A line of a cut list that fails the line check, and where it stands.
struct FailingLine {
    int64_t number = 0; // counted from 1
    Bytes line;
};

struct CutFileSurvey {
    int64_t BodySize = 0;
    // The first lines that fail the line check, in file order.
    QList<FailingLine> FailingLines;
};

// One streaming pass: the body size and up to `failingLinesWanted` lines
// that fail the check. Throws CommandError naming the path and the reason
// when the file cannot be opened or read.
CutFileSurvey SurveyCutFile(const QString& path, qsizetype failingLinesWanted = 1);

// The body size alone, for files that are not checked (the label file).
int64_t UploadBodySize(const QString& path);
