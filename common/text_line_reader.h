#pragma once
// Reads a text file line by line as a stream: the text ends at the file's
// end or at the first 0x1A byte; LF ends a line; every CR is left out
// wherever it stands; a text ending right after an LF has no further empty
// line; lines have no length limit.
#include "common/text.h"

#include <QFile>
#include <QList>

class TextLineReader {
  public:
    // Throws CommandError naming the path and the system's reason.
    explicit TextLineReader(const QString& path);

    bool AtEnd();
    Bytes ReadTextLine(); // throws CommandError on a read error

  private:
    bool FillBuffer();

    QFile file_;
    QString path_;
    Bytes buffer_;
    qsizetype pos_ = 0;
    bool textEnded_ = false; // end of file or 0x1A seen
};

// Reads a whole file's lines; for small files such as the settings file.
QList<Bytes> ReadTextLines(const QString& path);
