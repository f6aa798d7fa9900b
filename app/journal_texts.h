#pragma once
// The journal window's texts: its captions, and each entry's cells as the
// operator reads them.
#include "journal/journal_entry.h"

#include <QString>
#include <QStringList>

// «Журнал», the menu entry that opens the window.
QString JournalMenuText();
QString JournalWindowTitle();
// Время, Рольганг, Файл, Имя на карте, Байт, Итог.
QStringList JournalColumnTitles();
QString JournalFilterCaption();
QString JournalFilterHint();

// "17.12.2026 14:05:03": the time in the offset it was written with. Made
// from the instant and the offset, for each row a filter looks at.
QString JournalTimeText(qint64 msecsSinceEpoch, int offsetSeconds);
// "192.168.0.106:4001", and the serial number after it when the controller gave one.
QString JournalControllerText(const JournalController& controller);
// The source's file name; its path is the cell's tip.
QString JournalFileText(const QString& source);
// «отправлен», «на карте (подтверждён)», «отказ: нет места на карте» …
QString JournalOutcomeText(JournalOutcome outcome, const QString& detail);

// The line under the table: how many damaged lines were skipped and which
// files could not be read; empty when none.
QString JournalSkippedText(int tornLines, const QStringList& unreadable);
