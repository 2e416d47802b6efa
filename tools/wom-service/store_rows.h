// The rows of the store's tables as records: which columns a query selects, in which order, and
// how a row of them becomes a record, written once for every query and every backend.
#pragma once

#include <cstdint>
#include <string>

#include "store.h"

// One result row of a query, as a backend hands it over; columns count from 0.
class StoreRow {
  public:
    virtual ~StoreRow() = default;
    virtual std::string text(int column) = 0;
    /* The column's bytes as they are stored (a payload may hold NUL bytes); empty for NULL. */
    virtual int64_t number(int column) = 0;
    /* The column as an integer; 0 for NULL. */
};

// The columns a query selects for each record, in the order its reader takes them.
inline constexpr const char* kUserColumns =
    "id, ident, tag, client_ident, client_tag, app_version, created";
inline constexpr const char* kSessionColumns = "id, user_id, created, last_seen";
inline constexpr const char* kSubmissionColumns =
    "id, received, client_ident, user_ident, session_id, request_ident, data_type, subtype, "
    "submit_ident, encoding, payload";
inline constexpr const char* kExchangeColumns = "id, received, kind, detail, remote";
// A key generation's age is the backend's own expression, so it comes last.
inline constexpr const char* kKeyGenerationColumns = "generation, created, public_key, sealed";

// "SELECT columns rest": a query of one of the column lists above.
inline std::string select_sql(const char* columns, const char* rest) {
    return std::string("SELECT ") + columns + " " + rest;
}

UserRecord read_user(StoreRow& row);
/* The record of a row selected with kUserColumns. */
SessionRecord read_session(StoreRow& row);
/* The record of a row selected with kSessionColumns. */
SubmissionRecord read_submission(StoreRow& row);
/* The record of a row selected with kSubmissionColumns. */
ExchangeRecord read_exchange(StoreRow& row);
/* The record of a row selected with kExchangeColumns. */
KeyGenerationRecord read_key_generation(StoreRow& row);
/* The record of a row selected with kKeyGenerationColumns and then its age in seconds. */
