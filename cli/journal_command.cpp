#include "cli/journal_command.h"

#include "cli/console_output.h"
#include "cli/controller_address.h"
#include "cli/transfer_texts.h"
#include "common/escaped_text.h"
#include "journal/journal_line.h"
#include "journal/journal_location.h"
#include "journal/local_journal_store.h"
#include "journal/shop_journal_store.h"
#include "transfer/journal_entries.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// Printed a piece at a time: a journal of years is not held whole.
constexpr qsizetype PrintPiece = 64 * 1024;

constexpr int64_t Megabyte = 1024 * 1024;

QString ControllerText(const JournalController& controller) {
    const QString address = QStringLiteral("%1:%2").arg(controller.host).arg(controller.port);
    if (controller.serial.isEmpty())
        return address;
    return QStringLiteral("%1 (%2)").arg(address, ToUnicode(controller.serial));
}

// A card file deleted has no source.
QString FileText(const QString& source) {
    if (source.isEmpty())
        return QStringLiteral("-");
    return SourceFileName(source);
}

QString OutcomeText(const JournalEntry& entry) {
    const QString name = OutcomeName(entry.outcome);
    return entry.detail.isEmpty() ? name : name + QStringLiteral(": ") + entry.detail;
}

// In the entry's own offset. Made by hand: a week of a busy shop is
// thousands of lines, and Qt's date formats cost more than the rest of a line.
QString TimeText(const QDateTime& time) {
    const QDate date = time.date();
    const QTime clock = time.time();
    const std::pair<int, int> fields[] = {{date.year(), 4},    {date.month(), 2},
                                          {date.day(), 2},     {clock.hour(), 2},
                                          {clock.minute(), 2}, {clock.second(), 2}};
    const char separators[] = "-- ::";
    QString text;
    text.reserve(19);
    for (size_t i = 0; i < std::size(fields); ++i) {
        const auto [value, digits] = fields[i];
        text += QString::number(value).rightJustified(digits, QLatin1Char('0'));
        if (i < std::size(fields) - 1)
            text += QLatin1Char(separators[i]);
    }
    return text;
}

// Entry number, time, controller, file, card name, bytes, outcome: columns
// the eye can follow.
QString EntryLine(const JournalEntry& entry) {
    const QString columns[] = {
        QString::number(entry.sequence).rightJustified(6),
        TimeText(entry.time),
        EscapedText(ControllerText(entry.controller)).leftJustified(21),
        EscapedText(FileText(entry.source)).leftJustified(16),
        EscapedText(entry.cardName).leftJustified(8),
        QString::number(entry.bytes).rightJustified(9),
        EscapedText(OutcomeText(entry)),
    };
    QString line;
    line.reserve(128);
    for (const QString& column : columns) {
        if (!line.isEmpty())
            line += QLatin1String("  ");
        line += column;
    }
    return line + QLatin1Char('\n');
}

// The entry as the journal's line has it, with its number as "entry"; each
// character that would act on the terminal escaped the JSON way (the values
// read back the same).
QString JsonText(const JournalEntry& entry) {
    QJsonObject object = QJsonDocument::fromJson(JournalLine(entry)).object();
    object.insert(QStringLiteral("entry"), qint64(entry.sequence));
    return JsonLine(object);
}

QString ShownPath(const QString& path) {
    return EscapedText(QDir::toNativeSeparators(path));
}

// Whether there is a journal to read: one not made yet holds nothing, and
// reading it makes none. Anything that stands where it should is opened, so
// that what is wrong with it is told.
bool JournalMade(const LocalJournalStore& store, const QString& folder) {
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists() && !folderInfo.isSymLink())
        return false;
    if (!folderInfo.isDir())
        return true;
    const QFileInfo database(store.Path());
    if (database.exists() || database.isSymLink())
        return true;
    // The monthly files of the journal's first form, which opening takes in.
    return !QDir(folder)
                .entryList({QStringLiteral("journal-*.jsonl")}, QDir::Files | QDir::System)
                .isEmpty();
}

void OpenJournal(JournalStore& store) {
    if (const auto fault = store.Open())
        throw CliFailure(ExitJournalUnusable, JournalUnusableText(*fault));
}

ExitStatus ListEntries(JournalStore& store, const CliRequest& request) {
    QString printed;
    try {
        JournalFilter filter = request.journal;
        // Compared with each entry: in UTC once, not in local time each time.
        filter.since = filter.since.toUTC();
        JournalQuery query;
        query.since = filter.since;
        query.cardName = filter.card;
        if (!filter.controller.isEmpty() || !filter.file.isEmpty())
            query.matches = [&](const JournalEntry& entry) { return filter.Matches(entry); };
        store.Read(query, [&](const JournalEntry& entry) {
            printed += request.json ? JsonText(entry) : EntryLine(entry);
            if (printed.size() >= PrintPiece) {
                WriteOut(printed);
                printed.clear();
            }
        });
    } catch (const JournalFault& fault) {
        WriteOut(printed);
        throw CliFailure(ExitJournalUnusable, JournalUnusableText(fault));
    }
    WriteOut(printed);
    return ExitSuccess;
}

// The outcomes that put a cut list on its way to the card, with the body as sent.
bool Delivers(JournalOutcome outcome) {
    return outcome == JournalOutcome::Attempt || outcome == JournalOutcome::Sent ||
           outcome == JournalOutcome::Proven || outcome == JournalOutcome::Failed;
}

// "entry 17 (card A, 2026-12-17 14:05:52)": which delivery a message is about.
QString EntryName(const JournalEntry& entry) {
    return QStringLiteral("entry %1 (card %2, %3)")
        .arg(QString::number(entry.sequence), EscapedText(entry.cardName), TimeText(entry.time));
}

struct Restorable {
    JournalEntry entry;
    QByteArray body;
};

// The entry of that number and its body.
Restorable RestorableEntry(JournalStore& store, int64_t number) {
    const auto entry = store.Entry(number);
    if (!entry)
        throw CliFailure(ExitNotInJournal,
                         QStringLiteral("the delivery journal has no entry %1").arg(number));
    switch (entry->outcome) {
    case JournalOutcome::Refused:
        throw CliFailure(ExitBodyNotKept,
                         EntryName(*entry) +
                             QStringLiteral(" was refused: nothing was sent, no body is kept"));
    case JournalOutcome::CardFileDeleted:
        throw CliFailure(ExitBodyNotKept,
                         EntryName(*entry) +
                             QStringLiteral(" deleted a card file: it sent no cut list"));
    default:
        break;
    }
    const auto body =
        entry->sha256.isEmpty() ? std::optional<QByteArray>() : store.Body(entry->sha256);
    if (!body)
        throw CliFailure(ExitBodyNotKept,
                         EntryName(*entry) + QStringLiteral(": its cut list is no longer kept "
                                                            "(see journal keep)"));
    return {*entry, *body};
}

// The newest delivery of the card name to the controller whose body is kept.
Restorable NewestKeptDelivery(JournalStore& store, const JournalFilter& filter) {
    std::optional<JournalEntry> newest; // of any body
    std::optional<Restorable> found;
    JournalQuery query;
    query.cardName = filter.card;
    query.newestFirst = true;
    query.limit = 1;
    query.matches = [&](const JournalEntry& entry) {
        if (!Delivers(entry.outcome) || !filter.Matches(entry))
            return false;
        if (!newest)
            newest = entry;
        if (entry.sha256.isEmpty())
            return false;
        auto body = store.Body(entry.sha256);
        if (!body)
            return false;
        found = Restorable{entry, std::move(*body)};
        return true;
    };
    store.Read(query, [](const JournalEntry&) {});
    const QString what =
        QStringLiteral("%1 to %2").arg(EscapedText(filter.card), EscapedText(filter.controller));
    if (!newest)
        throw CliFailure(ExitNotInJournal,
                         QStringLiteral("the delivery journal has no delivery of ") + what);
    if (!found)
        throw CliFailure(ExitBodyNotKept,
                         QStringLiteral("no delivery of %1 has its cut list kept; the newest, %2, "
                                        "is no longer kept (see journal keep)")
                             .arg(what, EntryName(*newest)));
    return std::move(*found);
}

// Where the body goes: --to, a folder there taking the source's name, or
// that name in the current folder.
QString Destination(const QString& to, const JournalEntry& entry) {
    QString name = SourceFileName(entry.source);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    if (to.isEmpty()) {
        if (name.isEmpty())
            throw CliFailure(ExitBadCommandLine,
                             EntryName(entry) + QStringLiteral(" names no source file: give "
                                                               "--to FILE"));
        return name;
    }
    if (!name.isEmpty() && QFileInfo(to).isDir())
        return QDir(to).filePath(name);
    return to;
}

// Writes `body` to a file made for it, never over one that is there; a
// file it could not write whole is removed.
void WriteNewFile(const QString& path, const QByteArray& body) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QFileInfo there(path);
        if (there.exists() || there.isSymLink())
            throw CliFailure(ExitBadCommandLine,
                             QStringLiteral("%1 %2: nothing was written")
                                 .arg(ShownPath(path), there.isDir()
                                                           ? QStringLiteral("is a folder")
                                                           : QStringLiteral("exists already")));
        throw CliFailure(ExitNotWritten,
                         QStringLiteral("%1 cannot be written (%2)")
                             .arg(ShownPath(path), EscapedText(file.errorString())));
    }
    const bool whole = file.write(body) == body.size() && file.flush();
    const QString reason = file.errorString();
    file.close();
    if (!whole || file.error() != QFileDevice::NoError) {
        file.remove();
        throw CliFailure(ExitNotWritten, QStringLiteral("%1 could not be written whole (%2): "
                                                        "nothing is left")
                                             .arg(ShownPath(path), EscapedText(reason)));
    }
}

ExitStatus Restore(JournalStore& store, const CliRequest& request) {
    Restorable restorable;
    try {
        restorable = request.restoreEntry > 0 ? RestorableEntry(store, request.restoreEntry)
                                              : NewestKeptDelivery(store, request.journal);
    } catch (const JournalFault& fault) {
        throw CliFailure(ExitJournalUnusable, JournalUnusableText(fault));
    }
    const auto& [entry, body] = restorable;
    // A body that is not what was sent is not handed on as if it were.
    const QByteArray sha256 = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    if (sha256.compare(entry.sha256, Qt::CaseInsensitive) != 0)
        throw CliFailure(ExitJournalUnusable,
                         EntryName(entry) + QStringLiteral(": the kept cut list is damaged "
                                                           "(its SHA-256 differs)"));
    const QString path = Destination(request.restoreTo, entry);
    WriteNewFile(path, body);
    if (request.json) {
        WriteOut(JsonLine(QJsonObject{
            {QStringLiteral("entry"), qint64(entry.sequence)},
            {QStringLiteral("file"), QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())},
            {QStringLiteral("bytes"), qint64(body.size())},
            {QStringLiteral("sha256"), QString::fromLatin1(sha256)},
        }));
    } else {
        WriteOut(QStringLiteral("%1 restored to %2: %3 bytes\n")
                     .arg(EntryName(entry), ShownPath(path), QString::number(body.size())));
    }
    return ExitSuccess;
}

QString KeepingText(const BodyKeeping& keeping) {
    const QString size = keeping.bytes % Megabyte == 0
                             ? QStringLiteral("%1 MB").arg(keeping.bytes / Megabyte)
                             : QStringLiteral("%1 bytes").arg(keeping.bytes);
    return QStringLiteral("cut lists kept %1 days, at most %2 in all\n")
        .arg(QString::number(keeping.days), size);
}

ExitStatus Keep(JournalStore& store, const CliRequest& request, bool made) {
    BodyKeeping keeping;
    const bool changes = request.keepDays || request.keepBytes;
    try {
        // A journal not yet made keeps the defaults; showing them makes none.
        if (made || changes) {
            OpenJournal(store);
            keeping = store.Keeping();
        }
        if (changes) {
            keeping.days = request.keepDays.value_or(keeping.days);
            keeping.bytes = request.keepBytes.value_or(keeping.bytes);
            store.SetKeeping(keeping);
            keeping = store.Keeping();
        }
    } catch (const JournalFault& fault) {
        throw CliFailure(ExitJournalUnusable, JournalUnusableText(fault));
    }
    if (request.json)
        WriteOut(JsonLine(QJsonObject{{QStringLiteral("days"), keeping.days},
                                      {QStringLiteral("bytes"), qint64(keeping.bytes)}}));
    else
        WriteOut(KeepingText(keeping));
    return ExitSuccess;
}

// The shop's journal when one is set and answers; else this PC's, the
// shop's trouble told on standard error.
std::unique_ptr<ShopJournalStore> OpenShopJournal(const CliRequest& request) {
    ShopDatabase database = FindShopDatabase(request);
    if (!database.IsSet())
        return nullptr;
    auto shop = std::make_unique<ShopJournalStore>(std::move(database));
    if (const auto fault = shop->Open()) {
        WriteError(JournalUnusableText(*fault) + QStringLiteral(": reading this PC's journal\n"));
        return nullptr;
    }
    return shop;
}

} // namespace

ExitStatus RunJournal(const CliRequest& request) {
    if (const auto shop = OpenShopJournal(request)) {
        switch (request.journalAction) {
        case JournalAction::List:
            return ListEntries(*shop, request);
        case JournalAction::Restore:
            return Restore(*shop, request);
        case JournalAction::Keep:
            return Keep(*shop, request, true);
        }
        return ExitSuccess;
    }
    const QString folder = JournalFolder();
    LocalJournalStore store(folder);
    const bool made = JournalMade(store, folder);
    switch (request.journalAction) {
    case JournalAction::List:
        if (!made)
            return ExitSuccess;
        OpenJournal(store);
        return ListEntries(store, request);
    case JournalAction::Restore:
        if (!made)
            throw CliFailure(ExitNotInJournal,
                             QStringLiteral("the delivery journal %1 is not made yet: it holds "
                                            "no entry")
                                 .arg(ShownPath(store.Path())));
        OpenJournal(store);
        return Restore(store, request);
    case JournalAction::Keep:
        return Keep(store, request, made);
    }
    return ExitSuccess;
}
