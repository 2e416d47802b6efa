// One libpq connection of the PostgreSQL store: made from the --db URI with the session settings
// every transaction relies on (synchronous_commit on, the statement time-out) and the store's
// statements prepared once; made and prepared again when it was lost. Statements take their
// texts and byte strings as binary parameters (never spliced into SQL, never cut at a NUL) and
// give their rows as text.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "store.h"
#include "store_rows.h"

// A statement the store prepares on every connection: its name, its SQL and its parameters'
// types, one letter each ('t' text, 'b' bytes, 'n' a 64-bit number).
struct PgStatement {
    const char* name;
    const char* sql;
    const char* types;
};

// The parameters of one statement, in order.
class PgParams {
  public:
    PgParams& text(const std::string& value);
    PgParams& bytes(std::string_view value);
    /* Sent where they lie: value must outlive the statement's run. */
    PgParams& number(int64_t value);

  private:
    friend class PgConnection;
    std::deque<std::string> numbers_;  // stable addresses for the texts of the numbers
    std::vector<const char*> values_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
};

// A statement's result, freed with it; its rows as StoreRows.
class PgResult final : public StoreRow {
  public:
    explicit PgResult(PGresult* result = nullptr) : result_(result) {}
    ~PgResult() override { PQclear(result_); }
    PgResult(PgResult&& other) noexcept : result_(other.result_), row_(other.row_) {
        other.result_ = nullptr;
    }
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    bool ok() const;
    /* Whether the statement succeeded (with or without rows). */
    int rows() const { return result_ ? PQntuples(result_) : 0; }
    void at(int row) { row_ = row; }
    /* The row text() and number() read from; 0 until moved. */
    std::string command_tag() const { return result_ ? PQcmdStatus(result_) : ""; }
    std::string message() const;
    /* The server's or libpq's error text on one line; empty when none. */

    std::string text(int column) override;
    int64_t number(int column) override;

  private:
    PGresult* result_;
    int row_ = 0;
};

class PgConnection {
  public:
    // settings and statements must outlive the connection, which is not made until open().
    PgConnection(const StoreSettings& settings, const std::vector<PgStatement>& statements)
        : settings_(settings), statements_(statements) {}
    ~PgConnection() { close(); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    WOM_WUR bool open(std::string* error);
    /* Connects, sets the session and prepares the statements unless connected and well
       already. False with *error (one line, naming the server's or libpq's reason) when it
       cannot; the connection then stays closed. */
    bool broken() const;
    /* Whether there is no usable connection (never made, closed or lost). */
    void close();

    PgResult execute(const char* sql);
    /* Runs one statement without parameters. */
    PgResult run(const PgStatement& statement, const PgParams& params);
    /* Runs a prepared statement with params, which must match its types. */
    std::string message() const;
    /* The connection's last error text on one line. */
    PGconn* raw() { return conn_; }

  private:
    const StoreSettings& settings_;
    const std::vector<PgStatement>& statements_;
    PGconn* conn_ = nullptr;
};

// libpq's text of an error, its line ends turned to spaces and trimmed.
std::string pg_one_line(const char* text);
