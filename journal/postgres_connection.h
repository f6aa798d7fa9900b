#pragma once
// A connection to the shop's PostgreSQL server over libpq's C API, the same
// on Linux and on Windows. Parameters go apart from the statement's text,
// card names and bodies as bytes; every failure throws PostgresError, with
// whether the connection itself is gone (the server stopped, the network
// down) or only the statement failed.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

struct PostgresError {
    QString message;   // the server's or libpq's words
    QByteArray state;  // SQLSTATE; empty when the server gave none
    bool lost = false; // the connection is gone: nothing more goes over it
};

// A statement's parameters, $1 onwards, in the order they are added.
class PostgresParameters {
  public:
    PostgresParameters& Add(int64_t value);
    PostgresParameters& Add(const QString& text);
    PostgresParameters& AddBytes(QByteArrayView bytes);
    PostgresParameters& AddNull();

  private:
    friend class PostgresConnection;
    struct Value {
        QByteArray data;
        bool null = false;
        bool binary = false;
    };
    std::vector<Value> values_;
};

// The rows a statement returned, read as text; a bytea column as its bytes.
class PostgresRows {
  public:
    explicit PostgresRows(pg_result* result);
    ~PostgresRows();
    PostgresRows(PostgresRows&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
    PostgresRows(const PostgresRows&) = delete;
    PostgresRows& operator=(const PostgresRows&) = delete;
    PostgresRows& operator=(PostgresRows&&) = delete;

    int Count() const;
    bool IsNull(int row, int column) const;
    int64_t Integer(int row, int column) const;
    QString Text(int row, int column) const;
    QByteArray Bytes(int row, int column) const;
    // Rows changed by an INSERT, UPDATE or DELETE.
    int64_t Changed() const;

  private:
    pg_result* result_;
};

// A connection string's keywords and values, as libpq reads them.
using PostgresOptions = QList<std::pair<QByteArray, QByteArray>>;

class PostgresConnection {
  public:
    // Connects, bounded by the options' connect_timeout; throws PostgresError.
    explicit PostgresConnection(const PostgresOptions& options);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    PostgresRows Run(const char* sql, const PostgresParameters& parameters = {});
    // Statements without parameters, one after another.
    void Execute(const char* sql);
    bool Lost() const;
    // Whether the connection is encrypted.
    bool Encrypted() const;

  private:
    [[noreturn]] void Fail(pg_result* result);

    pg_conn* connection_ = nullptr;
};

// A transaction on the connection, rolled back unless committed.
class PostgresTransaction {
  public:
    explicit PostgresTransaction(PostgresConnection& connection);
    ~PostgresTransaction();
    PostgresTransaction(const PostgresTransaction&) = delete;
    PostgresTransaction& operator=(const PostgresTransaction&) = delete;
    void Commit();

  private:
    PostgresConnection& connection_;
    bool done_ = false;
};
