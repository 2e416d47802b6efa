// The store's calls over one SQLite connection, made by one work at a time on the store's
// writer thread (sqlite_store.h).
//
// Inside the writer's transaction a failed call checks whether SQLite rolled the whole
// transaction back by itself (a trigger's RAISE(ROLLBACK), some I/O, full-disk and out-of-memory
// errors): the transaction is then lost (backend_calls.h).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "backend_calls.h"
#include "sqlite_statement.h"

// A query's parameters, bound in order.
using SqlParams = std::vector<std::variant<std::string, int64_t>>;

class SqliteCalls final : public BackendCalls {
  public:
    explicit SqliteCalls(sqlite3* db) : db_(db), statements_(db) {}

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
    // Runs sql with params bound in order and hands each row to take; what names the call in
    // its failure.
    StoreStatus query(const std::string& sql, const SqlParams& params,
                      const std::function<void(StoreRow&)>& take, const char* what);
    // The first column of the first row sql gives, as a number (0 when there is no row).
    StoreStatus query_number(const std::string& sql, const SqlParams& params, int64_t* value,
                             const char* what);
    template <typename Record>
    StoreStatus find_one(const std::string& sql, const SqlParams& params, Record (*read)(StoreRow&),
                         std::optional<Record>* found, const char* what);
    template <typename Record>
    StoreStatus read_page(const std::string& sql, const SqlParams& params,
                          Record (*read)(StoreRow&), std::vector<Record>* page, const char* what);

    sqlite3* db_;
    StatementCache statements_;
};
