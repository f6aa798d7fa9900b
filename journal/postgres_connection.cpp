/*
 * Wraps libpq so that a failure becomes a thrown PostgresError and a result is freed by its owner.
 * Parameters are gathered as text or raw bytes, Run turns them into the arrays libpq wants, and
 * the PostgresRows it returns reads the answer from the result it owns. Run and Execute hand a
 * failed result to Fail, which frees it and throws. A PostgresTransaction only borrows the
 * connection and must end before it.
 */
#include "journal/postgres_connection.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace {

QString Words(const char* text) {
    // libpq's messages run over lines: one line for the operator.
    return QString::fromUtf8(text).simplified();
}

} // namespace

PostgresParameters& PostgresParameters::Add(int64_t value) {
    values_.push_back({QByteArray::number(qlonglong(value)), false, false});
    return *this;
}

PostgresParameters& PostgresParameters::Add(const QString& text) {
    values_.push_back({text.toUtf8(), false, false});
    return *this;
}

PostgresParameters& PostgresParameters::AddBytes(QByteArrayView bytes) {
    values_.push_back({bytes.toByteArray(), false, true});
    return *this;
}

// An empty text is not a null: constData of an empty QByteArray still points at a terminator, so
// Run needs the flag to pass a null pointer.
PostgresParameters& PostgresParameters::AddNull() {
    values_.push_back({{}, true, false});
    return *this;
}

PostgresRows::PostgresRows(pg_result* result) : result_(result) {}

PostgresRows::~PostgresRows() {
    PQclear(result_);
}

int PostgresRows::Count() const {
    return PQntuples(result_);
}

bool PostgresRows::IsNull(int row, int column) const {
    return PQgetisnull(result_, row, column) != 0;
}

// A SQL null is an empty string here and reads as 0; ask IsNull first where the two differ.
int64_t PostgresRows::Integer(int row, int column) const {
    return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
}

QString PostgresRows::Text(int row, int column) const {
    return QString::fromUtf8(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}

QByteArray PostgresRows::Bytes(int row, int column) const {
    // Text results give bytea in its hex form: \x and two digits a byte.
    const char* value = PQgetvalue(result_, row, column);
    const int length = PQgetlength(result_, row, column);
    if (length < 2)
        return QByteArray("");
    // The prefix is skipped: \x0aff has length 6, leaving four digits and two bytes. fromRawData
    // only borrows the result's memory; fromHex makes new bytes.
    return QByteArray::fromHex(QByteArray::fromRawData(value + 2, length - 2));
}

int64_t PostgresRows::Changed() const {
    return std::strtoll(PQcmdTuples(result_), nullptr, 10);
}

PostgresConnection::PostgresConnection(const PostgresOptions& options) {
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : options) {
        keywords.push_back(keyword.constData());
        values.push_back(value.constData());
    }
    // libpq finds the end of the arrays by the null keyword.
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    connection_ = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (!connection_)
        throw PostgresError{QStringLiteral("out of memory"), {}, true};
    if (PQstatus(connection_) != CONNECTION_OK) {
        // The words are copied before PQfinish frees them. The connection is closed here because
        // no destructor runs when a constructor throws.
        PostgresError error{Words(PQerrorMessage(connection_)), {}, true};
        PQfinish(connection_);
        connection_ = nullptr;
        throw error;
    }
    // The server's notices ("already exists, skipping") are not for the
    // operator: libpq would write them to the program's stderr.
    PQsetNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
}

PostgresConnection::~PostgresConnection() {
    PQfinish(connection_);
}

// Takes ownership of result, which is null when libpq could not make one; the words then come from
// the connection. All that is needed is copied before PQclear.
void PostgresConnection::Fail(pg_result* result) {
    PostgresError error;
    error.message = Words(result ? PQresultErrorMessage(result) : PQerrorMessage(connection_));
    if (error.message.isEmpty())
        error.message = Words(PQerrorMessage(connection_));
    if (result)
        error.state = QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE));
    error.lost = PQstatus(connection_) != CONNECTION_OK;
    PQclear(result);
    throw error;
}

PostgresRows PostgresConnection::Run(const char* sql, const PostgresParameters& parameters) {
    const auto& given = parameters.values_;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const auto& value : given) {
        values.push_back(value.null ? nullptr : value.data.constData());
        lengths.push_back(int(value.data.size()));
        formats.push_back(value.binary ? 1 : 0);
    }
    // With no types given the server infers them, so a number sent as text fits a bigint column.
    // Lengths count only for binary values. The last 0 asks for text results, which PostgresRows
    // relies on. Only a single statement can go this way.
    pg_result* result = PQexecParams(connection_, sql, int(given.size()), nullptr, values.data(),
                                     lengths.data(), formats.data(), 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail(result);
    return PostgresRows(result);
}

void PostgresConnection::Execute(const char* sql) {
    pg_result* result = PQexec(connection_, sql);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail(result);
    PQclear(result);
}

bool PostgresConnection::Lost() const {
    return PQstatus(connection_) != CONNECTION_OK;
}

bool PostgresConnection::Encrypted() const {
    return PQsslInUse(connection_) != 0;
}

PostgresTransaction::PostgresTransaction(PostgresConnection& connection) : connection_(connection) {
    connection_.Execute("BEGIN");
}

PostgresTransaction::~PostgresTransaction() {
    if (done_ || connection_.Lost())
        return;
    // A destructor must not throw, least of all while another exception unwinds the stack.
    try {
        connection_.Execute("ROLLBACK");
    } catch (const PostgresError&) {
        // The connection failed with it: the server rolls back by itself.
    }
}

void PostgresTransaction::Commit() {
    connection_.Execute("COMMIT");
    // Set only after the server took it: if COMMIT throws, the destructor still tries a rollback.
    done_ = true;
}
