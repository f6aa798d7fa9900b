/*
 * Keeps the journals of the shop's PCs in one PostgreSQL database: entries, the bodies sent and
 * the limits on keeping them. Calls that reach the server go through Guarded, which connects when
 * needed, tries once more after an old connection is lost and turns PostgresError into
 * JournalFault. Open brings the schema up to date and returns its fault; the other calls throw
 * theirs. Take writes entries and, through StoreBody and DropOldBodies, their bodies in one
 * transaction. The helpers use connection_ directly, so they must run inside Guarded.
 */
#include "journal/shop_journal_store.h"

#include "journal/postgres_connection.h"

#include <QDateTime>

#include <iterator>
#include <utility>

namespace {

constexpr int64_t SchemaVersion = 1;

// Two programs that meet a new shop database make its schema one after the other.
constexpr const char* SchemaLock = "SELECT pg_advisory_xact_lock(7202650137013829633)";

// Migrations[n] takes a database from version n to n + 1, 0 being one without a schema. A schema
// change is a new string at the end with SchemaVersion raised; an edit to an old string would not
// reach databases that have already run it.
constexpr const char* Migrations[] = {
    // 1: the entries of every PC, the bodies as sent, the journal's own
    // settings, and who has each controller.
    "CREATE TABLE entries ("
    " seq bigserial PRIMARY KEY,"
    " origin text NOT NULL," // the PC's journal it came from
    " origin_seq bigint NOT NULL,"
    " changed bigint NOT NULL," // from entry_changes: when it was last written
    " time_ms bigint NOT NULL, time_offset integer NOT NULL,"
    " pc text NOT NULL, program text NOT NULL,"
    " host text NOT NULL, port integer NOT NULL, serial bytea NOT NULL,"
    " source text NOT NULL, card bytea NOT NULL, bytes bigint NOT NULL, sha256 text NOT NULL,"
    " modified_ms bigint, modified_offset integer,"
    " outcome text NOT NULL, detail text NOT NULL,"
    " UNIQUE (origin, origin_seq));"
    "CREATE SEQUENCE entry_changes;"
    "CREATE INDEX entries_by_card ON entries(card, seq);"
    "CREATE INDEX entries_by_source ON entries(source, seq);"
    "CREATE INDEX entries_by_time ON entries(time_ms);"
    "CREATE INDEX entries_by_change ON entries(changed);"
    "CREATE TABLE bodies ("
    " sha256 text PRIMARY KEY, size bigint NOT NULL,"
    " used_ms bigint NOT NULL, used_seq bigint NOT NULL, body bytea NOT NULL);"
    "CREATE INDEX bodies_by_age ON bodies(used_ms);"
    "CREATE INDEX bodies_by_use ON bodies(used_seq);"
    "CREATE TABLE settings (name text PRIMARY KEY, value bigint NOT NULL);"
    "CREATE TABLE controller_leases ("
    " controller text PRIMARY KEY, pc text NOT NULL, program text NOT NULL,"
    " pid bigint NOT NULL,"     // the program's, for people
    " backend bigint NOT NULL," // its session's on the server, which holds the lock
    " since_ms bigint NOT NULL, since_offset integer NOT NULL,"
    " server_started_ms bigint NOT NULL);", // the server's start it was taken under
};
static_assert(std::size(Migrations) == SchemaVersion);

// EntryOf reads these by position, from seq at 0 to pc at 15, so a column added or moved here must
// be matched there.
constexpr const char* EntryColumns =
    "seq, time_ms, time_offset, program, host, port, serial, source, card, bytes, sha256, "
    "modified_ms, modified_offset, outcome, detail, pc";

constexpr const char* CardOutcomes = "('attempt', 'sent', 'proven', 'failed', 'card-file-deleted')";

constexpr int64_t DayMs = 24 * 60 * 60 * 1000;

// The offset is in seconds, 7200 being two hours ahead of UTC, so the time reads as it did on the
// sending PC.
QDateTime TimeOf(int64_t msecs, int offset) {
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, offset);
}

JournalEntry EntryOf(const PostgresRows& rows, int row) {
    JournalEntry entry;
    entry.sequence = rows.Integer(row, 0);
    entry.time = TimeOf(rows.Integer(row, 1), int(rows.Integer(row, 2)));
    entry.program = rows.Text(row, 3);
    entry.controller = {.host = rows.Text(row, 4),
                        .port = int32_t(rows.Integer(row, 5)),
                        .serial = rows.Bytes(row, 6)};
    entry.source = rows.Text(row, 7);
    entry.cardName = rows.Bytes(row, 8);
    entry.bytes = rows.Integer(row, 9);
    entry.sha256 = rows.Text(row, 10).toLatin1();
    if (!rows.IsNull(row, 11))
        entry.sourceModified = TimeOf(rows.Integer(row, 11), int(rows.Integer(row, 12)));
    // An outcome name this program does not know is read as an attempt instead of failing the
    // whole read.
    entry.outcome = OutcomeNamed(rows.Text(row, 13)).value_or(JournalOutcome::Attempt);
    entry.detail = rows.Text(row, 14);
    entry.pc = rows.Text(row, 15);
    return entry;
}

QByteArray Select(const char* rest) {
    return QByteArrayLiteral("SELECT ") + EntryColumns + " FROM entries " + rest;
}

// The class of SQLSTATEs that say the server would not have us.
bool Refusal(const QByteArray& state) {
    // Class 28 is a failed login, such as 28P01 for a wrong password; 42501 is a missing privilege
    // and class 3D an unknown database.
    return state.startsWith("28") || state == "42501" || state.startsWith("3D");
}

} // namespace

ShopJournalStore::ShopJournalStore(ShopDatabase database, std::chrono::milliseconds askAgainAfter)
    : database_(std::move(database)), askAgainAfter_(askAgainAfter) {}

ShopJournalStore::~ShopJournalStore() = default;

JournalFault ShopJournalStore::FaultOf(const PostgresError& error) const {
    // A failed connect carries no SQLSTATE, so its words are the only sign that a password was the
    // trouble.
    const bool refused = Refusal(error.state) || error.message.contains(QLatin1String("password"));
    return {.kind = refused ? JournalFaultKind::ShopRefused : JournalFaultKind::ShopAway,
            .path = database_.Name(),
            .reason = error.message,
            .keptAs = {}};
}

void ShopJournalStore::Connect() {
    connection_ = std::make_unique<PostgresConnection>(database_.Options());
}

// Work that meets a lost old connection is run again from its beginning on a new one, so a
// transaction in it must bear repeating. A JournalFault thrown by work passes through, since only
// PostgresError is caught. The deduced return type needs this body to stand above its callers.
template <class Work> auto ShopJournalStore::Guarded(Work&& work) {
    if (database_.Problem())
        throw database_.ProblemFault();
    // A server found away is not asked again at every call: a reader that
    // looks every few seconds would wait out a connect each time.
    if (!connection_ && awayFault_ &&
        std::chrono::steady_clock::now() - awaySince_ < askAgainAfter_)
        throw *awayFault_;
    // A connection the server ended since the last call (a restart) is made
    // anew once at once; a new one that fails is not tried twice.
    for (bool fresh = !connection_;; fresh = true) {
        // Without a connection the first pass is already fresh: one try, then the fault. With an
        // old one that proves lost, the first pass drops it and the second connects; a failure
        // there is final.
        try {
            if (!connection_) {
                Connect();
                awayFault_.reset();
            }
            return work(*connection_);
        } catch (const PostgresError& error) {
            // A PostgresTransaction inside work refers to this connection, but it is already
            // destroyed when the handler runs, so the reset leaves no dangling reference.
            if (error.lost)
                connection_.reset();
            if (error.lost && fresh) {
                awayFault_ = FaultOf(error);
                awaySince_ = std::chrono::steady_clock::now();
            }
            if (!error.lost || fresh)
                throw FaultOf(error);
        }
    }
}

std::optional<JournalFault> ShopJournalStore::Open() {
    try {
        Guarded([&](PostgresConnection&) { Migrate(); });
        return std::nullopt;
    } catch (const JournalFault& fault) {
        return fault;
    }
}

// PostgreSQL can roll back table creation too, so one transaction puts all the missing migrations
// and the new version number in place, or none of them.
void ShopJournalStore::Migrate() {
    PostgresConnection& connection = *connection_;
    PostgresTransaction transaction(connection);
    // The lock comes before the version is read: a second program waits here and then finds the
    // first one's version instead of creating the tables again. The server releases it when the
    // transaction ends.
    connection.Execute(SchemaLock);
    connection.Execute("CREATE TABLE IF NOT EXISTS schema_version (version bigint NOT NULL)");
    const PostgresRows read =
        connection.Run("SELECT coalesce(max(version), 0) FROM schema_version");
    const int64_t version = read.Integer(0, 0);
    if (version > SchemaVersion)
        throw JournalFault{.kind = JournalFaultKind::ShopNewer,
                           .path = database_.Name(),
                           .reason = QStringLiteral("%1 > %2").arg(version).arg(SchemaVersion),
                           .keptAs = {}};
    // Leaving without a commit rolls back, which loses nothing: the version was read from a table
    // that already stood.
    if (version == SchemaVersion)
        return;
    // Execute and not Run, because a migration holds several statements.
    for (int64_t next = version; next < SchemaVersion; ++next)
        connection.Execute(Migrations[next]);
    connection.Execute("DELETE FROM schema_version");
    connection.Run("INSERT INTO schema_version VALUES ($1)",
                   PostgresParameters().Add(SchemaVersion));
    transaction.Commit();
}

// An item sent twice, say after a commit whose answer was lost, finds its origin and origin_seq
// taken and adds no second entry. Entries and bodies are committed together, so a failure before
// the commit leaves none of the batch.
void ShopJournalStore::Take(const QString& origin, const QList<ShopOutboxItem>& items) {
    if (items.isEmpty())
        return;
    Guarded([&](PostgresConnection& connection) {
        PostgresTransaction transaction(connection);
        // One program of a PC sends its journal's changes at a time.
        connection.Run("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))",
                       PostgresParameters().Add(origin));
        for (const ShopOutboxItem& item : items) {
            const JournalEntry& entry = item.entry;
            // A completing item only updates the entry sent before, found by the PC's own number.
            // The new value from entry_changes marks the update for Version, as it does an insert.
            if (item.completes) {
                connection.Run("UPDATE entries SET outcome = $1, detail = $2,"
                               " changed = nextval('entry_changes')"
                               " WHERE origin = $3 AND origin_seq = $4",
                               PostgresParameters()
                                   .Add(OutcomeName(entry.outcome))
                                   .Add(entry.detail)
                                   .Add(origin)
                                   .Add(entry.sequence));
                continue;
            }
            PostgresParameters values;
            values.Add(origin)
                .Add(entry.sequence)
                .Add(entry.time.toMSecsSinceEpoch())
                .Add(int64_t(entry.time.offsetFromUtc()))
                .Add(entry.pc)
                .Add(entry.program)
                .Add(entry.controller.host)
                .Add(int64_t(entry.controller.port))
                .AddBytes(entry.controller.serial)
                .Add(entry.source)
                .AddBytes(entry.cardName)
                .Add(entry.bytes)
                .Add(QString::fromLatin1(entry.sha256))
                .Add(OutcomeName(entry.outcome))
                .Add(entry.detail);
            // $16 and $17 are bound in either case, so one statement serves entries with and
            // without a source time.
            if (entry.sourceModified.isValid())
                values.Add(entry.sourceModified.toMSecsSinceEpoch())
                    .Add(int64_t(entry.sourceModified.offsetFromUtc()));
            else
                values.AddNull().AddNull();
            const PostgresRows added = connection.Run(
                "INSERT INTO entries (origin, origin_seq, changed, time_ms, time_offset, pc,"
                " program, host, port, serial, source, card, bytes, sha256, outcome, detail,"
                " modified_ms, modified_offset)"
                " VALUES ($1, $2, nextval('entry_changes'), $3, $4, $5, $6, $7, $8, $9, $10,"
                " $11, $12, $13, $14, $15, $16, $17)"
                " ON CONFLICT (origin, origin_seq) DO NOTHING RETURNING seq",
                values);
            // A row comes back only for a newly added entry; a repeat gives none and leaves the
            // bodies alone. An empty body is stored only for an entry of 0 bytes that has a hash:
            // one of 500 bytes with an empty body came without its content.
            if (added.Count() == 1 &&
                (!item.body.isEmpty() || (entry.bytes == 0 && !entry.sha256.isEmpty())))
                StoreBody(item, added.Integer(0, 0));
        }
        transaction.Commit();
    });
}

// Keeps one copy for each hash. A body already there only takes this entry's time and sequence as
// its last use, the time for the limit in days and the sequence for the limit in bytes; its
// content is not sent to the server again.
void ShopJournalStore::StoreBody(const ShopOutboxItem& item, int64_t sequence) {
    PostgresConnection& connection = *connection_;
    const QString key = QString::fromLatin1(item.entry.sha256);
    const int64_t usedMs = item.entry.time.toMSecsSinceEpoch();
    const PostgresRows used =
        connection.Run("UPDATE bodies SET used_ms = $1, used_seq = $2 WHERE sha256 = $3",
                       PostgresParameters().Add(usedMs).Add(sequence).Add(key));
    if (used.Changed() > 0)
        return; // kept already: cut lists are sent again and again
    const PostgresRows added = connection.Run(
        "INSERT INTO bodies (sha256, size, used_ms, used_seq, body) VALUES ($1, $2, $3, $4, $5)"
        " ON CONFLICT (sha256) DO NOTHING",
        PostgresParameters()
            .Add(key)
            .Add(int64_t(item.body.size()))
            .Add(usedMs)
            .Add(sequence)
            .AddBytes(item.body));
    if (added.Changed() == 0)
        return; // another PC kept it meanwhile
    SetSetting("bodies_bytes", Setting("bodies_bytes", 0) + item.body.size());
    const BodyKeeping keeping{.days = int(Setting("body_days", BodyKeeping{}.days)),
                              .bytes = Setting("body_bytes", BodyKeeping{}.bytes)};
    // The time of use is the entry's, so a body that waited on its PC past the limit in days is
    // dropped again right here.
    DropOldBodies(keeping, QDateTime::currentMSecsSinceEpoch());
}

// Drops by age first, then by size. With 30 days the first step deletes bodies last used more than
// 2,592,000,000 ms before now. With a total of 1000, a limit of 700 and oldest bodies of 200 each,
// two go: 800 is still too much, 600 is not.
void ShopJournalStore::DropOldBodies(const BodyKeeping& keeping, int64_t now) {
    PostgresConnection& connection = *connection_;
    const int64_t lastKept = now - int64_t(keeping.days) * DayMs;
    const PostgresRows old =
        connection.Run("DELETE FROM bodies WHERE used_ms < $1", PostgresParameters().Add(lastKept));
    int64_t total = Setting("bodies_bytes", 0);
    // The sizes of the bodies deleted by age are not known here, so the total is summed anew from
    // what is left.
    if (old.Changed() > 0)
        total = connection.Run("SELECT coalesce(sum(size), 0) FROM bodies").Integer(0, 0);
    // The least recently sent go first.
    while (total > keeping.bytes) {
        const PostgresRows oldest =
            connection.Run("SELECT sha256, size FROM bodies ORDER BY used_seq LIMIT 64");
        // Without this exit, a total still above the limit with no rows left would loop for ever.
        if (oldest.Count() == 0) {
            total = 0;
            break;
        }
        for (int row = 0; row < oldest.Count() && total > keeping.bytes; ++row) {
            connection.Run("DELETE FROM bodies WHERE sha256 = $1",
                           PostgresParameters().Add(oldest.Text(row, 0)));
            total -= oldest.Integer(row, 1);
        }
    }
    SetSetting("bodies_bytes", total);
}

// A setting never written has no row, and the caller's fallback stands.
int64_t ShopJournalStore::Setting(const char* key, int64_t fallback) {
    const PostgresRows read = connection_->Run("SELECT value FROM settings WHERE name = $1",
                                               PostgresParameters().Add(QString::fromLatin1(key)));
    return read.Count() > 0 ? read.Integer(0, 0) : fallback;
}

void ShopJournalStore::SetSetting(const char* key, int64_t value) {
    connection_->Run("INSERT INTO settings VALUES ($1, $2)"
                     " ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                     PostgresParameters().Add(QString::fromLatin1(key)).Add(value));
}

// Sent at seq 10 and card-file-deleted at 12 give nothing; a proven at 15 then gives that entry.
// SameAs decides here, not in SQL, which entries are of this controller, so the query cannot be
// cut to one row.
std::optional<JournalEntry> ShopJournalStore::Standing(const JournalController& controller,
                                                       const Bytes& cardName) {
    return Guarded([&](PostgresConnection& connection) -> std::optional<JournalEntry> {
        const QByteArray sql =
            Select("WHERE card = $1 AND outcome IN ") + CardOutcomes + " ORDER BY seq DESC";
        const PostgresRows rows =
            connection.Run(sql.constData(), PostgresParameters().AddBytes(cardName));
        // The newest entry of this card name on this controller has the last word.
        for (int row = 0; row < rows.Count(); ++row) {
            JournalEntry entry = EntryOf(rows, row);
            if (!entry.controller.SameAs(controller))
                continue;
            if (entry.outcome == JournalOutcome::CardFileDeleted)
                return std::nullopt;
            return entry;
        }
        return std::nullopt;
    });
}

// Unlike in Standing no outcome is left out, so a failed or deleted one can be returned. Entries
// with an empty pc count for whichever PC asks.
std::optional<JournalEntry> ShopJournalStore::LastOfSource(const JournalController& controller,
                                                           const QString& source,
                                                           const QString& pc) {
    return Guarded([&](PostgresConnection& connection) -> std::optional<JournalEntry> {
        const PostgresRows rows = connection.Run(
            Select("WHERE source = $1 AND pc IN ($2, '') ORDER BY seq DESC").constData(),
            PostgresParameters().Add(source).Add(pc));
        for (int row = 0; row < rows.Count(); ++row) {
            JournalEntry entry = EntryOf(rows, row);
            if (entry.controller.SameAs(controller))
                return entry;
        }
        return std::nullopt;
    });
}

void ShopJournalStore::Read(const JournalQuery& query,
                            const std::function<void(const JournalEntry&)>& take) {
    Guarded([&](PostgresConnection& connection) {
        QByteArray sql = Select("WHERE true");
        PostgresParameters parameters;
        int next = 0;
        // Each call uses up the next number, so the matching Add must follow in the same order:
        // with since and cardName set they are $1 and $2.
        const auto parameter = [&] { return QByteArray("$") + QByteArray::number(++next); };
        if (query.since.isValid()) {
            sql += " AND time_ms >= " + parameter();
            parameters.Add(query.since.toMSecsSinceEpoch());
        }
        if (!query.cardName.isEmpty()) {
            sql += " AND card = " + parameter();
            parameters.AddBytes(query.cardName);
        }
        if (query.before > 0) {
            sql += " AND seq < " + parameter();
            parameters.Add(query.before);
        }
        if (query.after > 0) {
            sql += " AND seq > " + parameter();
            parameters.Add(query.after);
        }
        sql += query.newestFirst ? " ORDER BY seq DESC" : " ORDER BY seq";
        // Read a page at a time: the history of a shop is no small list.
        constexpr int Page = 2000;
        int64_t handed = 0;
        int64_t edge = 0;
        for (;;) {
            QByteArray paged = sql;
            PostgresParameters pageParameters = parameters;
            // Pages go on from the last seq seen and not from an offset, so entries added
            // meanwhile do not shift them. The edge takes the number after the filters', $3 after
            // two, and copying the parameters afresh for each page keeps old edges out.
            if (edge > 0) {
                paged.insert(paged.indexOf(" ORDER BY"),
                             QByteArray(query.newestFirst ? " AND seq < $" : " AND seq > $") +
                                 QByteArray::number(next + 1));
                pageParameters.Add(edge);
            }
            paged += " LIMIT " + QByteArray::number(Page);
            const PostgresRows rows = connection.Run(paged.constData(), pageParameters);
            for (int row = 0; row < rows.Count(); ++row) {
                // A negative limit means no limit. Only entries that pass matches count towards
                // it.
                if (query.limit >= 0 && handed >= query.limit)
                    return;
                const JournalEntry entry = EntryOf(rows, row);
                // Moved before the filter: a full page whose rows are all rejected must still
                // advance, or it would be read again and again.
                edge = entry.sequence;
                if (query.matches && !query.matches(entry))
                    continue;
                ++handed;
                take(entry);
            }
            // A short page is the last: 4500 rows are read as 2000, 2000 and 500, while exactly
            // 4000 need a third, empty read.
            if (rows.Count() < Page)
                return;
        }
    });
}

// Looks up the server's own seq, not the number the entry had in its PC's journal.
std::optional<JournalEntry> ShopJournalStore::Entry(int64_t sequence) {
    return Guarded([&](PostgresConnection& connection) -> std::optional<JournalEntry> {
        const PostgresRows rows = connection.Run(Select("WHERE seq = $1").constData(),
                                                 PostgresParameters().Add(sequence));
        if (rows.Count() == 0)
            return std::nullopt;
        return EntryOf(rows, 0);
    });
}

// No value means that no body is kept under this hash; an empty one is the kept body of a file of
// 0 bytes.
std::optional<QByteArray> ShopJournalStore::Body(const QByteArray& sha256) {
    return Guarded([&](PostgresConnection& connection) -> std::optional<QByteArray> {
        const PostgresRows rows =
            connection.Run("SELECT body FROM bodies WHERE sha256 = $1",
                           PostgresParameters().Add(QString::fromLatin1(sha256)));
        if (rows.Count() == 0)
            return std::nullopt;
        return rows.Bytes(0, 0);
    });
}

BodyKeeping ShopJournalStore::Keeping() {
    return Guarded([&](PostgresConnection&) {
        return BodyKeeping{.days = int(Setting("body_days", BodyKeeping{}.days)),
                           .bytes = Setting("body_bytes", BodyKeeping{}.bytes)};
    });
}

// The new limits are applied at once, in the transaction that stores them, instead of waiting for
// the next new body.
void ShopJournalStore::SetKeeping(const BodyKeeping& keeping) {
    Guarded([&](PostgresConnection& connection) {
        PostgresTransaction transaction(connection);
        SetSetting("body_days", keeping.days);
        SetSetting("body_bytes", keeping.bytes);
        DropOldBodies(keeping, QDateTime::currentMSecsSinceEpoch());
        transaction.Commit();
    });
}

// New and completed entries each take the next number from entry_changes, and the largest is given
// here, or 0 for an empty table. It is no count of entries: updates and repeated inserts use up
// numbers too.
int64_t ShopJournalStore::Version() {
    return Guarded([&](PostgresConnection& connection) {
        return connection.Run("SELECT coalesce(max(changed), 0) FROM entries").Integer(0, 0);
    });
}
