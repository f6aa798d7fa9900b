#pragma once
// Reads the journal's files in order of their months, and on each later call
// only what was appended since: a watch round or a pass reads the journal
// once and then only its growth.
#include "journal/journal_entry.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

// What a reading met besides the entries it handed on.
struct JournalReading {
    int entries = 0;
    // Lines that are no whole entry (torn by a power cut, or edited by hand),
    // each counted once however often it is read past.
    int tornLines = 0;
    // Files that could not be read, with why.
    QStringList unreadable;
};

class JournalReader {
  public:
    explicit JournalReader(QString folder);

    // Each entry is handed to `take` as it is read, oldest first: a journal of
    // years is never held whole.
    using Take = std::function<void(const JournalEntry&)>;

    // What was appended since the last call (the whole journal at the first).
    // A last line without its end that is no whole entry is left for the next
    // call: another program may be writing it.
    JournalReading ReadNew(const Take& take);
    // As ReadNew, but a last line without its end counts as torn: for a reader
    // that reads once.
    JournalReading ReadAll(const Take& take);

  private:
    JournalReading Read(bool lastLineFinal, const Take& take);
    void ReadFile(const QString& path, bool lastLineFinal, const Take& take,
                  JournalReading& reading);
    // Hands on the whole lines of `text`, read from `offset` of `path`; how
    // many bytes it used.
    qsizetype TakeLines(const QByteArray& text, const QString& path, qint64 offset,
                        bool lastLineFinal, const Take& take, JournalReading& reading);

    QString folder_;
    QMap<QString, qint64> readUpTo_; // by file path
    QSet<QString> tornSeen_;         // "path:offset" of torn lines already counted
};
