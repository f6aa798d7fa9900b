#pragma once
// A connection to an SQLite database and its prepared statements, over
// SQLite's own C API: the same on Linux and on Windows, where the Qt in use
// has no SQL module. Every failure throws SqliteError with SQLite's code
// and the system's reason where the system gave one.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

struct SqliteError {
    int code = 0;        // SQLite's primary result code (SQLITE_BUSY, SQLITE_FULL …)
    int systemError = 0; // errno, or GetLastError on Windows; 0 when none
    QString message;     // SQLite's words

    // The system's reason where it gave one, else SQLite's words.
    QString Reason() const;
};

class SqliteStatement {
  public:
    SqliteStatement(sqlite3* database, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1, as SQLite's do.
    SqliteStatement& Bind(int index, int64_t value);
    SqliteStatement& Bind(int index, const QString& text);
    SqliteStatement& BindBlob(int index, QByteArrayView bytes);
    SqliteStatement& BindNull(int index);

    // The next row; false when there is none.
    bool Step();
    // Runs a statement that returns no row.
    void Run();
    // Ready to run again, its parameters unbound.
    void Reset();

    bool IsNull(int column) const;
    int64_t Integer(int column) const;
    QString Text(int column) const;
    QByteArray Blob(int column) const;

  private:
    sqlite3* database_;
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase {
  public:
    // Opens `path` for reading and writing, making it if it is missing.
    explicit SqliteDatabase(const QString& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // How long a statement waits for another program's write to end.
    void SetBusyTimeout(int milliseconds);
    void Execute(const char* sql);
    SqliteStatement Prepare(const char* sql) { return SqliteStatement(database_, sql); }
    int64_t LastInsertedRow() const;
    // A number that changes whenever another connection commits.
    int64_t DataVersion();

    sqlite3* Handle() const { return database_; }

  private:
    sqlite3* database_ = nullptr;
};

// A transaction that takes the write lock at once (BEGIN IMMEDIATE), so
// that it never fails half way for another writer; rolled back unless committed.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(SqliteDatabase& database);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void Commit();

  private:
    SqliteDatabase& database_;
    bool done_ = false;
};

// The error of `database`'s last call, thrown where it failed.
[[noreturn]] void ThrowSqliteError(sqlite3* database, int code);
