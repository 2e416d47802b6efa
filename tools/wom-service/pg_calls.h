// The store's calls over one PostgreSQL connection of the pool, made by one work at a time
// (pg_store.h), and the statements every connection prepares for them.
//
// PostgreSQL ends a transaction's use at the first statement that fails outside a savepoint,
// and a command's failure is undone with its savepoint; so a failure outside any command, or a
// lost connection, loses the transaction (backend_calls.h). Times come from the database's
// clock, ids from RETURNING; a registration and an upload sent again meet their earlier rows
// through INSERT ... ON CONFLICT, which waits for a concurrent insert of the same key instead
// of failing.
#pragma once

#include <string>
#include <vector>

#include "backend_calls.h"
#include "pg_connection.h"

// The statements of the calls below, prepared on every connection.
const std::vector<PgStatement>& pg_store_statements();

// The channel a rotation notifies and the store's watcher listens on.
inline constexpr const char* kPgKeyChannel = "wom_key_generations";

class PgCalls final : public BackendCalls {
  public:
    explicit PgCalls(PgConnection& connection) : connection_(connection) {}

    WOM_WUR bool execute(const char* sql) override;
    StoreStatus failure(const char* what) const override;

    WOM_WUR StoreStatus find_user(const std::string& ident,
                                  std::optional<UserRecord>* user) override;
    WOM_WUR StoreStatus find_session(const std::string& id,
                                     std::optional<SessionRecord>* session) override;
    WOM_WUR StoreStatus submissions_after(int64_t after_id, uint32_t limit,
                                          std::vector<SubmissionRecord>* page) override;
    WOM_WUR StoreStatus exchanges_after(int64_t after_id, uint32_t limit,
                                        std::vector<ExchangeRecord>* page) override;
    WOM_WUR StoreStatus
    newest_key_generations(uint32_t limit, std::vector<KeyGenerationRecord>* newest_first) override;
    WOM_WUR StoreStatus count_totals(StoreTotals* totals) override;
    WOM_WUR StoreStatus submissions_per_hour(const std::string& since,
                                             std::vector<HourCount>* hours) override;
    WOM_WUR StoreStatus count_submissions(const std::string& ident, uint64_t cap,
                                          uint64_t* count) override;
    WOM_WUR StoreStatus latest_submissions(const std::string& ident, uint64_t skip, uint32_t limit,
                                           std::vector<SubmissionRecord>* page) override;
    WOM_WUR StoreStatus find_submission(int64_t id,
                                        std::optional<SubmissionRecord>* submission) override;
    WOM_WUR StoreStatus first_submission_since(const std::string& since, int64_t* id) override;
    WOM_WUR StoreStatus latest_refused(int64_t before_id, uint32_t limit,
                                       std::vector<ExchangeRecord>* page) override;
    WOM_WUR StoreStatus add_user(UserRecord* user) override;
    WOM_WUR StoreStatus add_session(SessionRecord* session) override;
    WOM_WUR StoreStatus touch_session(const std::string& id) override;
    WOM_WUR StoreStatus add_submission(SubmissionRecord* submission,
                                       std::string_view payload) override;
    WOM_WUR StoreStatus add_exchange(const std::string& kind, const std::string& detail,
                                     const std::string& remote, int64_t* id) override;
    WOM_WUR StoreStatus set_exchange_detail(int64_t id, const std::string& detail) override;
    WOM_WUR StoreStatus trim_exchanges(uint32_t keep_refused, uint32_t days) override;
    WOM_WUR StoreStatus add_key_generation(const KeyGenerationRecord& record, bool* added) override;
    WOM_WUR StoreStatus add_stored_bytes(const std::string& who, uint64_t bytes,
                                         uint64_t* this_hour) override;

  private:
    bool transaction_went_down() const override;
    // Runs statement; a failure (noted as fail() notes it) when it fails or the transaction is
    // lost already.
    StoreStatus run(const PgStatement& statement, const PgParams& params, const char* what,
                    PgResult* result);
    template <typename Record>
    StoreStatus read_rows(const PgStatement& statement, const PgParams& params,
                          Record (*read)(StoreRow&), std::vector<Record>* rows, const char* what);
    StoreStatus fail_with(const char* what, const std::string& why);
    // The first column of the first row statement gives, as a number (0 when there is none).
    StoreStatus run_number(const PgStatement& statement, const PgParams& params, int64_t* value,
                           const char* what);

    PgConnection& connection_;
    std::string last_error_;
};
