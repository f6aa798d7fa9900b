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
// The source's file name; its path is the row's tip.
QString JournalFileText(const QString& source);
// «Компьютер: ЦЕХ-2», in the row's tip: the PC the entry was made on.
QString JournalPcText(const QString& pc);
// «отправлен», «на карте (подтверждён)», «отказ: нет места на карте» …
QString JournalOutcomeText(JournalOutcome outcome, const QString& detail);

// The row menu's «Сохранить файл…» and its dialog's title.
QString JournalSaveFileText();
QString JournalSaveTitle();
// Why a row's cut list cannot be saved: the entry sent none (a refusal, a
// card file deleted), or its body has gone from the journal since.
QString JournalNothingSentText();
QString JournalBodyGoneText();
// Why a cut list was not saved: a file of that name is there already, or
// the system's reason.
QString JournalFileExistsText(const QString& path);
QString JournalSaveFailedText(const QString& path, const QString& reason);
