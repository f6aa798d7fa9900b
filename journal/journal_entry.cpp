#include "journal/journal_entry.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<JournalOutcome, const char*>, JournalOutcomeCount> OutcomeNames{{
    {JournalOutcome::Attempt, "attempt"},
    {JournalOutcome::Sent, "sent"},
    {JournalOutcome::Proven, "proven"},
    {JournalOutcome::Refused, "refused"},
    {JournalOutcome::Failed, "failed"},
    {JournalOutcome::SourceRemoved, "source-removed"},
    {JournalOutcome::SourceKept, "source-kept"},
    {JournalOutcome::CardFileDeleted, "card-file-deleted"},
}};

} // namespace

bool JournalController::SameAs(const JournalController& other) const {
    if (!serial.isEmpty() && !other.serial.isEmpty())
        return serial == other.serial;
    return host == other.host && port == other.port;
}

QString OutcomeName(JournalOutcome outcome) {
    for (const auto& [value, name] : OutcomeNames)
        if (value == outcome)
            return QString::fromLatin1(name);
    return {};
}

std::optional<JournalOutcome> OutcomeNamed(QStringView name) {
    for (const auto& [value, text] : OutcomeNames)
        if (name == QLatin1String(text))
            return value;
    return std::nullopt;
}
