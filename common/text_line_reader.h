#pragma once
// Reads a text file line by line as a stream: the text ends at the file's
// end or at the first 0x1A byte; LF ends a line; every CR is left out
// wherever it stands; a text ending right after an LF has no further empty
// line. Only a regular file is read (common/regular_file.h). A line can be
// taken in pieces of a bounded size, so that no read needs more memory than
// that, however long the file's lines are.
#include "common/regular_file.h"
#include "common/text.h"

#include <QList>

#include <memory>
#include <optional>

class TextLineReader {
  public:
    // Throws CommandError naming the path and the reason.
    explicit TextLineReader(const QString& path);
    // Reads a file already open, from where it stands.
    explicit TextLineReader(std::unique_ptr<RegularFile> file);

    bool AtEnd();
    // The whole next line, however long; throws CommandError on a read error.
    Bytes ReadTextLine();

    // At most `limit` bytes of the current line; `lineEnds` is true when
    // nothing of the line is left after them. Throws as ReadTextLine.
    struct LinePiece {
        Bytes bytes;
        bool lineEnds = false;
    };
    LinePiece ReadLinePiece(qsizetype limit);
    // As ReadLinePiece, appending the bytes to `into` (no new array for
    // each line); whether the line ends with them.
    bool AppendLinePiece(qsizetype limit, Bytes& into);

    // The file as it stood when it was opened.
    const FileIdentity& Identity() const { return file_->Identity(); }

  private:
    bool FillBuffer();
    // Moves the bytes from the buffer's position up to `end` into `line`.
    void TakeUpTo(qsizetype end, Bytes& line);

    std::unique_ptr<RegularFile> file_;
    Bytes buffer_;
    qsizetype pos_ = 0;
    bool textEnded_ = false; // end of file or 0x1A seen
};

// Reads a whole file's lines; for small files such as the settings file.
QList<Bytes> ReadTextLines(const QString& path);
