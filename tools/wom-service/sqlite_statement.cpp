#include "sqlite_statement.h"

StatementCache::~StatementCache() {
    for (auto& [sql, stmt] : statements_) {
        sqlite3_finalize(stmt);
    }
}

sqlite3_stmt* StatementCache::get(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
        return found->second;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

Statement::~Statement() {
    if (stmt_) {
        // A failed step reports its error from reset as well; the step already said so.
        (void)sqlite3_reset(stmt_);
        (void)sqlite3_clear_bindings(stmt_);
    }
}

bool Statement::bind(int index, const std::string& text) {
    return text.size() <= static_cast<size_t>(INT32_MAX) &&
           sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Statement::bind(int index, int64_t number) {
    return sqlite3_bind_int64(stmt_, index, number) == SQLITE_OK;
}

bool Statement::bind_blob_in_place(int index, std::string_view bytes) {
    return bytes.size() <= static_cast<size_t>(INT32_MAX) &&
           sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                             SQLITE_STATIC) == SQLITE_OK;
}

int Statement::step() {
    return sqlite3_step(stmt_);
}

std::string Statement::text(int column) {
    const void* bytes = sqlite3_column_blob(stmt_, column);
    int length = sqlite3_column_bytes(stmt_, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(length))
                 : std::string();
}

int64_t Statement::number(int column) {
    return sqlite3_column_int64(stmt_, column);
}
