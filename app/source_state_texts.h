#pragma once
// The tips of the window's two lists: where each cut list of the source list
// stands with the card, and which file each card file came from. Plain text;
// the lists show them through PlainTextTip.
#include "journal/journal_entry.h"
#include "transfer/source_file_state.h"

#include <QString>

// «На карте памяти: загружен 05.01.2027 10:15», «Не загружен 05.01.2027
// 10:15 (отказ: …)», «Ждёт, пока файл перестанет меняться» …
QString SourceStateText(const SourceFileStanding& standing);

// «Из файла C:\…\kitchen.txt, 05.01.2027 10:15»: where the journal says a card file came from.
QString CardFileOriginText(const JournalEntry& delivery);
