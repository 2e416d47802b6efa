/*
 * Wraps libpq: PgConnection opens a session and prepares its statements, PgParams lays out the
 * bound values, and PgResult owns and reads what comes back. open() has to succeed before run(),
 * which refers to statements by the names prepared there. Results are requested as text, and the
 * readers of PgResult rely on that.
 */
#include "pg_connection.h"

#include <cstdlib>
#include <cstring>

namespace {

// The types the letters of PgStatement::types stand for.
constexpr Oid kTextType = 25;
constexpr Oid kByteaType = 17;
constexpr Oid kInt8Type = 20;
constexpr int kTextFormat = 0;
constexpr int kBinaryFormat = 1;

Oid type_of(char letter) {
    return letter == 'b' ? kByteaType : letter == 'n' ? kInt8Type : kTextType;
}

}  // namespace

// Makes a libpq message fit one line: "ERROR: x\nDETAIL: y\n" becomes "ERROR: x DETAIL: y". A null
// text gives an empty line.
std::string pg_one_line(const char* text) {
    std::string line = text ? text : "";
    for (char& c : line) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

PgParams& PgParams::text(const std::string& value) {
    return bytes(value);
}

// Keeps the address, not a copy, so the value must outlive the run() it is bound for. Its size
// must fit an int.
PgParams& PgParams::bytes(std::string_view value) {
    // An empty value still needs an address: libpq reads a null one as SQL NULL.
    values_.push_back(value.empty() ? "" : value.data());
    lengths_.push_back(static_cast<int>(value.size()));
    formats_.push_back(kBinaryFormat);
    return *this;
}

// values_ points into the string kept in numbers_, so those strings must stay where they are as
// more are added. The length is 0 because libpq ignores it for text format.
PgParams& PgParams::number(int64_t value) {
    numbers_.push_back(std::to_string(value));
    values_.push_back(numbers_.back().c_str());
    lengths_.push_back(0);
    formats_.push_back(kTextFormat);
    return *this;
}

// Frees the rows held so far and takes over the other's, leaving it null so that the two do not
// free the same result.
PgResult& PgResult::operator=(PgResult&& other) noexcept {
    if (this != &other) {
        PQclear(result_);
        result_ = other.result_;
        row_ = other.row_;
        other.result_ = nullptr;
    }
    return *this;
}

// A query that finds no rows is still ok; a missing result counts as a fatal error.
bool PgResult::ok() const {
    const ExecStatusType status = result_ ? PQresultStatus(result_) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string PgResult::message() const {
    return result_ ? pg_one_line(PQresultErrorMessage(result_)) : std::string();
}

// SQL NULL reads as an empty string. A bytea column arrives escaped, "\x4142" for the bytes AB,
// and is decoded into a buffer that libpq allocates and PQfreemem releases.
std::string PgResult::text(int column) {
    if (!result_ || PQgetisnull(result_, row_, column)) {
        return {};
    }
    const char* value = PQgetvalue(result_, row_, column);
    if (PQftype(result_, column) != kByteaType) {
        return std::string(value, static_cast<size_t>(PQgetlength(result_, row_, column)));
    }
    size_t length = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &length);
    std::string out = bytes ? std::string(reinterpret_cast<char*>(bytes), length) : std::string();
    PQfreemem(bytes);
    return out;
}

int64_t PgResult::number(int column) {
    if (!result_ || PQgetisnull(result_, row_, column)) {
        return 0;
    }
    return std::strtoll(PQgetvalue(result_, row_, column), nullptr, 10);
}

// Reports the state libpq last saw without asking the server, so a dropped connection shows after
// an exchange has failed.
bool PgConnection::broken() const {
    return !conn_ || PQstatus(conn_) != CONNECTION_OK;
}

void PgConnection::close() {
    PQfinish(conn_);
    conn_ = nullptr;
}

std::string PgConnection::message() const {
    return conn_ ? pg_one_line(PQerrorMessage(conn_)) : std::string("not connected");
}

// Returns at once if the connection stands, else starts afresh. A failure at any step closes it
// again, so a half-prepared session is not kept; the error text is taken first, as message() needs
// conn_.
bool PgConnection::open(std::string* error) {
    if (!broken()) {
        return true;
    }
    close();
    const std::string timeout = std::to_string(settings_.connect_timeout_s);
    // Keywords before dbname are defaults the URI may override.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char* values[] = {timeout.c_str(), "wom-service", settings_.db.c_str(), nullptr};
    conn_ = PQconnectdbParams(keywords, values, 1);
    if (broken()) {
        *error = "cannot connect to the PostgreSQL server: " + message();
        close();
        return false;
    }
    const std::string session = "SET synchronous_commit = on; SET statement_timeout = " +
                                std::to_string(settings_.statement_timeout_ms) +
                                "; SET client_min_messages = warning";
    // PQexec stops at the first failing command and returns its error, so one check covers all
    // three settings.
    PgResult set(PQexec(conn_, session.c_str()));
    if (!set.ok()) {
        *error = "cannot set up the PostgreSQL session: " + set.message();
        close();
        return false;
    }
    for (const PgStatement& statement : statements_) {
        // One type per letter: "tnn" declares $1 as text, $2 and $3 as int8.
        std::vector<Oid> types;
        for (const char* letter = statement.types; *letter; ++letter) {
            types.push_back(type_of(*letter));
        }
        PgResult prepared(PQprepare(conn_, statement.name, statement.sql,
                                    static_cast<int>(types.size()), types.data()));
        if (!prepared.ok()) {
            *error = std::string("cannot prepare ") + statement.name + ": " + prepared.message();
            close();
            return false;
        }
    }
    return true;
}

PgResult PgConnection::execute(const char* sql) {
    return PgResult(conn_ ? PQexec(conn_, sql) : nullptr);
}

PgResult PgConnection::run(const PgStatement& statement, const PgParams& params) {
    if (!conn_) {
        return PgResult();
    }
    return PgResult(PQexecPrepared(conn_, statement.name, static_cast<int>(params.values_.size()),
                                   params.values_.data(), params.lengths_.data(),
                                   params.formats_.data(), kTextFormat));
}
