#pragma once
// The journal's entries for what the card session did: the stable codes of
// refusals and failures that scripts and the office read, and an entry made
// from a cut list as the pass read it.
#include "journal/journal_entry.h"
#include "link/link_fault.h"
#include "transfer/upload_body.h"
#include "transfer/upload_check.h"

#include <QDateTime>
#include <QString>

// "no-card-name", "same-card-name", "line-check", "no-space", "unreadable",
// "card-name-held".
QString RefusalCode(RefusalKind kind);
// "connection-refused", "no-answer", "bad-reply", "no-acknowledgement",
// "link-lost", "send-incomplete", "in-use".
QString FailureCode(LinkFaultKind kind);

// A source path as the journal keeps it: absolute, with the system's separators.
QString JournalSourcePath(const QString& path);
// The name this PC records its entries under: the computer's name.
QString ThisPcName();
// Whether the entry was made on another PC of the shop.
bool MadeElsewhere(const JournalEntry& entry);
// Whether the journal's source is the file at `path`.
bool SameSource(const QString& journalSource, const QString& path);
// The source's file name, without its folder.
QString SourceFileName(const QString& journalSource);

QDateTime ModifiedTime(const FileIdentity& file);

// Whether `entry` was made from the very version of the cut list at `path`
// that `read` found: the same file, body and time.
bool SameVersion(const JournalEntry& entry, const QString& path, const CutFileSurvey& read);

// Whether `standing`, the journal's last delivery to a card name, proves
// that the card got the very version of the cut list at `path` that `read`
// found: the same file, body and time.
bool ProvesVersion(const JournalEntry& standing, const QString& path, const CutFileSurvey& read);

// The entry for the cut list at `path`, as `read` found it (what a file
// that could not be read leaves empty stays empty).
JournalEntry CutListEntry(const QString& path, const Bytes& cardName, const CutFileSurvey& read,
                          JournalOutcome outcome, const QString& detail);
