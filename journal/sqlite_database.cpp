/*
 * Wraps SQLite's C calls so that a failing result code becomes a thrown SqliteError, while
 * destructors only clean up and don't throw. A statement is bound, stepped row by row and read by
 * column, then reset before it is bound again. A statement borrows the connection's handle and a
 * transaction holds a reference to its database, so neither owns the connection.
 */
#include "journal/sqlite_database.h"

#include <sqlite3.h>

#include <QDir>

#include <cstring>

namespace {

void Check(sqlite3* database, int code) {
    if (code != SQLITE_OK)
        ThrowSqliteError(database, code);
}

} // namespace

QString SqliteError::Reason() const {
    if (systemError == 0)
        return message;
#ifdef Q_OS_WIN
    return qt_error_string(systemError);
#else
    return QString::fromLocal8Bit(std::strerror(systemError));
#endif
}

void ThrowSqliteError(sqlite3* database, int code) {
    // The low byte is the primary code: an extended 778 (SQLITE_IOERR_WRITE) becomes 10,
    // SQLITE_IOERR, so callers can compare with the plain constants.
    SqliteError error{.code = code & 0xff, .systemError = 0, .message = {}};
    if (database) {
        error.systemError = sqlite3_system_errno(database);
        error.message = QString::fromUtf8(sqlite3_errmsg(database));
    } else {
        error.message = QString::fromUtf8(sqlite3_errstr(code));
    }
    throw error;
}

SqliteStatement::SqliteStatement(sqlite3* database, const char* sql) : database_(database) {
    Check(database_, sqlite3_prepare_v2(database_, sql, -1, &statement_, nullptr));
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
    Check(database_, sqlite3_bind_int64(statement_, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; `utf8` is gone when this returns,
    // before the statement is stepped.
    Check(database_, sqlite3_bind_text64(statement_, index, utf8.constData(), utf8.size(),
                                         SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, QByteArrayView bytes) {
    // An empty blob is still a blob, not NULL.
    static const char none = 0;
    Check(database_, sqlite3_bind_blob64(statement_, index, bytes.isEmpty() ? &none : bytes.data(),
                                         sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT));
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    Check(database_, sqlite3_bind_null(statement_, index));
    return *this;
}

bool SqliteStatement::Step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // The reset ends the failed run, so the statement holds up no later rollback; SQLite still
    // reports that run's error afterwards for the throw below.
    sqlite3_reset(statement_);
    ThrowSqliteError(database_, code);
}

void SqliteStatement::Run() {
    while (Step()) {
    }
}

void SqliteStatement::Reset() {
    sqlite3_reset(statement_);
    // sqlite3_reset alone keeps the old values; once cleared, a parameter not bound again reads as
    // NULL.
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int64_t SqliteStatement::Integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

QString SqliteStatement::Text(int column) const {
    // The text is fetched before its length, since the fetch may convert the value to UTF-8 and so
    // change the byte count. A NULL column gives a null string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement_, column));
}

QByteArray SqliteStatement::Blob(int column) const {
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so only IsNull
    // tells the two apart.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return QByteArray(bytes, sqlite3_column_bytes(statement_, column));
}

SqliteDatabase::SqliteDatabase(const QString& path) {
    const QByteArray name = QDir::toNativeSeparators(path).toUtf8();
    const int code = sqlite3_open_v2(
        name.constData(), &database_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (code != SQLITE_OK) {
        SqliteError error{.code = code & 0xff,
                          .systemError = database_ ? sqlite3_system_errno(database_) : 0,
                          .message = database_ ? QString::fromUtf8(sqlite3_errmsg(database_))
                                               : QString::fromUtf8(sqlite3_errstr(code))};
        // A failed open usually still leaves a handle, and the destructor doesn't run when the
        // constructor throws, so it is closed here, after its message was copied.
        sqlite3_close(database_);
        database_ = nullptr;
        throw error;
    }
    sqlite3_extended_result_codes(database_, 0);
}

SqliteDatabase::~SqliteDatabase() {
    // With statements still unfinalized, sqlite3_close would refuse; the v2 form puts off the
    // closing until the last one is finalized.
    sqlite3_close_v2(database_);
}

void SqliteDatabase::SetBusyTimeout(int milliseconds) {
    Check(database_, sqlite3_busy_timeout(database_, milliseconds));
}

void SqliteDatabase::Execute(const char* sql) {
    Check(database_, sqlite3_exec(database_, sql, nullptr, nullptr, nullptr));
}

int64_t SqliteDatabase::LastInsertedRow() const {
    return sqlite3_last_insert_rowid(database_);
}

int64_t SqliteDatabase::DataVersion() {
    // The number means something only against an earlier one from this same connection, whose own
    // commits leave it unchanged.
    SqliteStatement version(database_, "PRAGMA data_version");
    return version.Step() ? version.Integer(0) : 0;
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& database) : database_(database) {
    database_.Execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    // Calls SQLite directly because Execute could throw out of a destructor; a failed rollback is
    // ignored.
    if (!done_)
        sqlite3_exec(database_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::Commit() {
    database_.Execute("COMMIT");
    // Set only after COMMIT succeeded: if it throws, for instance on SQLITE_BUSY, the destructor
    // still rolls back.
    done_ = true;
}
