/*
 * Words the tips from the journal's records: SourceStateText picks a text by the file's state, and
 * the helpers fill in the time, the outcome or the file that holds the card name. For OnCard,
 * ChangedSince and Refused the standing must carry an entry, since it is read without a check;
 * NotOnCard does with or without one.
 */
#include "app/source_state_texts.h"

#include "app/journal_texts.h"
#include "app/window_texts.h"

#include <QDir>

namespace {

QString WhenText(const JournalEntry& entry) {
    return entry.time.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// The other cut list whose card file the card holds under this file's card name.
QString HeldByLine(const SourceFileStanding& standing) {
    // Empty when no holder is known, so callers append the result without asking; otherwise it
    // brings its own line break.
    if (!standing.cardNameHeldBy)
        return {};
    return QStringLiteral("\nИмя на карте памяти занято: ") +
           CardFileOriginText(*standing.cardNameHeldBy);
}

QString ChangedSinceText(const JournalEntry& delivery) {
    // Only these two outcomes are worded as a whole earlier version on the card; any other leaves
    // open how much was written.
    if (delivery.outcome == JournalOutcome::Proven || delivery.outcome == JournalOutcome::Sent)
        return QStringLiteral("Изменён после загрузки %1: на карте памяти прежняя версия")
            .arg(WhenText(delivery));
    return QStringLiteral("Загрузка %1 не закончена: на карте памяти может быть часть файла")
        .arg(WhenText(delivery));
}

QString WaitingText(std::optional<WaitingFor> waitingFor) {
    // An empty `waitingFor` compares unequal and gets the queue's text.
    if (waitingFor == WaitingFor::Settling)
        return QStringLiteral("Автозагрузка: ждёт, пока файл перестанет меняться");
    return QStringLiteral("Автозагрузка: ждёт своей очереди или рольганга");
}

QString NotOnCardText(const std::optional<JournalEntry>& last) {
    if (!last)
        return QStringLiteral("Не загружался на этот рольганг");
    // Both values go into one arg call, so a percent sign in the outcome's text is not taken for a
    // place marker.
    return QStringLiteral("Нет на карте памяти; последняя запись журнала %1: %2")
        .arg(WhenText(*last), JournalOutcomeText(last->outcome, last->detail));
}

} // namespace

QString SourceStateText(const SourceFileStanding& standing) {
    const std::optional<JournalEntry>& entry = standing.entry;
    switch (standing.state) {
    case SourceFileState::OnCard:
        return QStringLiteral("На карте памяти: загружен %1").arg(WhenText(*entry));
    case SourceFileState::ChangedSince:
        return ChangedSinceText(*entry);
    case SourceFileState::Refused:
        return QStringLiteral("Не загружен %1 (%2)")
                   .arg(WhenText(*entry), JournalOutcomeText(entry->outcome, entry->detail)) +
               HeldByLine(standing);
    case SourceFileState::Waiting:
        return WaitingText(standing.waitingFor);
    case SourceFileState::NotOnCard:
        return NotOnCardText(entry) + HeldByLine(standing);
    }
    return {};
}

QString CardFileOriginText(const JournalEntry& delivery) {
    return QStringLiteral("Из файла %1, %2")
        .arg(VisibleText(QDir::toNativeSeparators(delivery.source)), WhenText(delivery));
}
