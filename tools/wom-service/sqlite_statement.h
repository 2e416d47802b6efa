// Prepared SQLite statements: each text prepared once per connection and kept, and borrowed for
// one use at a time with its parameters bound by position.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "store_rows.h"

class StatementCache {
  public:
    explicit StatementCache(sqlite3* db) : db_(db) {}
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    sqlite3_stmt* get(const std::string& sql);
    /* The statement for sql, prepared on first use; null when it cannot be prepared (the
       connection's error message says why). The cache keeps it until it is destroyed. */

  private:
    sqlite3* db_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// A statement borrowed from the cache for one use: reset and unbound again when it goes out of
// scope. Binding goes by position, 1-based; the columns of a row it stepped to read from 0.
class Statement final : public StoreRow {
  public:
    Statement(StatementCache& cache, const std::string& sql) : stmt_(cache.get(sql)) {}
    ~Statement() override;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    /* Whether the statement could be prepared. */
    bool bind(int index, const std::string& text);
    bool bind(int index, int64_t number);
    bool bind_blob_in_place(int index, std::string_view bytes);
    /* Bound where they lie, not copied: the bytes must outlast the statement's step. */
    int step();
    /* sqlite3_step's result: SQLITE_ROW, SQLITE_DONE or an error. */

    std::string text(int column) override;
    int64_t number(int column) override;

  private:
    sqlite3_stmt* stmt_ = nullptr;
};
