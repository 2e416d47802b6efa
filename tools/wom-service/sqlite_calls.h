// The store's calls over one SQLite connection, made by one work at a time on the store's
// writer thread (sqlite_store.h).
//
// Inside the writer's transaction a failed call checks whether SQLite rolled the whole
// transaction back by itself (a trigger's RAISE(ROLLBACK), some I/O, full-disk and out-of-memory
// errors): the transaction is then lost (backend_calls.h).
#pragma once

#include <sqlite3.h>

#include <string>

#include "backend_calls.h"
#include "sqlite_statement.h"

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
    template <typename Record>
    StoreStatus find_one(const std::string& sql, const std::string& key, Record (*read)(StoreRow&),
                         std::optional<Record>* found, const char* what);
    template <typename Record>
    StoreStatus read_rows(Statement& query, Record (*read)(StoreRow&), std::vector<Record>* rows,
                          const char* what);

    sqlite3* db_;
    StatementCache statements_;
};
