/*
 * Keeps users, sessions, submissions and the exchange journal in one SQLite connection owned by a
 * Store. Opening runs in a fixed order: connect, create tables, check the version, set the journal
 * mode. After that a call borrows a prepared statement from the cache through a Statement, binds
 * values, steps it, and hands it back reset when the scope ends. A failed write records SQLite's
 * message through fail and returns false, while a lookup just comes back empty. The cached
 * statements depend on the connection, so they are released before it is closed.
 */
#include "store.h"

#include <sqlite3.h>

#include <ctime>
#include <memory>
#include <unordered_map>
#include <utility>

// Every statement the store runs is prepared once per connection and kept: the texts are
// constants, so their addresses name them.
class StatementCache {
  public:
    // Borrows the connection: the owner closes it, and only after this cache is gone.
    explicit StatementCache(sqlite3* db) : db_(db) {}
    ~StatementCache() {
        for (auto& [sql, stmt] : statements_) {
            sqlite3_finalize(stmt);
        }
    }
    // A copy would finalize the same statements a second time.
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The statement for sql, or null when it cannot be prepared.
    sqlite3_stmt* get(const char* sql) {
        // The lookup compares addresses, not characters. A text built at run time must not come
        // here: its buffer could be reused for other SQL and would then find the wrong statement.
        auto found = statements_.find(sql);
        if (found != statements_.end()) {
            return found->second;
        }
        sqlite3_stmt* stmt = nullptr;
        // The persistent flag tells SQLite that the statement will be kept for long; -1 makes it
        // read the text up to its terminating zero.
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK) {
            // A failure is not cached, so the next call with this text tries to prepare it again.
            sqlite3_finalize(stmt);
            return nullptr;
        }
        statements_.emplace(sql, stmt);
        return stmt;
    }

  private:
    sqlite3* db_;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

namespace {

// Raise this when kSchema changes. CREATE TABLE IF NOT EXISTS leaves an existing table as it is,
// so without a new number an old file would be accepted with its old columns.
constexpr int kSchemaVersion = 1;

// An INTEGER PRIMARY KEY is the table's rowid, which is why the add methods can read a new id from
// sqlite3_last_insert_rowid. The index on received serves the deletion by age in trim_exchanges.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY,
    ident TEXT NOT NULL UNIQUE,
    tag TEXT NOT NULL,
    client_ident TEXT NOT NULL,
    client_tag TEXT NOT NULL,
    app_version TEXT NOT NULL,
    created TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
    id TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id),
    created TEXT NOT NULL,
    last_seen TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS submissions (
    id INTEGER PRIMARY KEY,
    received TEXT NOT NULL,
    client_ident TEXT NOT NULL,
    user_ident TEXT NOT NULL,
    session_id TEXT NOT NULL,
    request_ident TEXT NOT NULL,
    data_type TEXT NOT NULL,
    subtype TEXT NOT NULL,
    submit_ident TEXT NOT NULL,
    encoding TEXT NOT NULL,
    payload BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS exchanges (
    id INTEGER PRIMARY KEY,
    received TEXT NOT NULL,
    kind TEXT NOT NULL,
    detail TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS exchanges_by_time ON exchanges(received);
)";

// A prepared statement borrowed from the store's cache for one use: reset and unbound again
// when it goes out of scope. Binding goes by position, 1-based.
class Statement {
  public:
    // Two live objects made from the same sql pointer would share one sqlite3_stmt, and each would
    // disturb the other's bindings and position. Let one go out of scope before making the next.
    Statement(StatementCache& cache, const char* sql) : stmt_(cache.get(sql)) {}
    ~Statement() {
        if (stmt_) {
            // A failed step reports its error from reset as well; the step already said so.
            (void)sqlite3_reset(stmt_);
            (void)sqlite3_clear_bindings(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Callers test this first in their || chains, so a statement that failed to prepare is never
    // bound or stepped.
    bool ok() const { return stmt_ != nullptr; }
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary such as the result of
    // store_timestamp() may be passed.
    bool bind(int index, const std::string& text) {
        return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }
    // Read where they lie, not copied: the bytes must outlast the statement's step.
    bool bind_blob_in_place(int index, std::string_view bytes) {
        // The size test comes first because SQLite takes an int length: a larger size would not
        // survive the cast.
        return bytes.size() <= static_cast<size_t>(INT32_MAX) &&
               sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                                 SQLITE_STATIC) == SQLITE_OK;
    }
    bool bind(int index, int64_t number) {
        return sqlite3_bind_int64(stmt_, index, number) == SQLITE_OK;
    }
    // Hands back SQLite's own code: SQLITE_ROW while there is a row to read, SQLITE_DONE at the
    // end, anything else for a failure.
    int step() { return sqlite3_step(stmt_); }
    // Columns count from 0, unlike bindings. Reading as a blob with an explicit length keeps
    // embedded zero bytes, so this serves the payload as well as text. SQLite gives a null pointer
    // for NULL and for a zero-length blob; both become an empty string.
    std::string text(int column) {
        const void* bytes = sqlite3_column_blob(stmt_, column);
        int length = sqlite3_column_bytes(stmt_, column);
        return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(length))
                     : std::string();
    }
    int64_t number(int column) { return sqlite3_column_int64(stmt_, column); }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs a statement that returns no rows; false when it fails.
bool execute(StatementCache& cache, const char* sql) {
    Statement statement(cache, sql);
    return statement.ok() && statement.step() == SQLITE_DONE;
}

}  // namespace

std::string store_timestamp() {
    return store_timestamp_at(static_cast<int64_t>(std::time(nullptr)));
}

// Fixed-width fields, largest unit first, let SQL compare times as plain text. For example, 86400
// gives "1970-01-02T00:00:00Z", 20 characters and a terminator, well within the buffer.
std::string store_timestamp_at(int64_t seconds) {
    std::time_t now = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::optional<Store> Store::open(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // SQLite usually hands back a handle even when opening fails, and it must still be closed.
        // The message above is read first because it belongs to that handle.
        sqlite3_close(db);
        return std::nullopt;
    }
    // Several service processes may share a file in tests; wait rather than fail on a lock.
    sqlite3_busy_timeout(db, 5000);
    // From here the Store owns the connection, so the early returns below close it through the
    // destructor.
    Store store(db);
    char* message = nullptr;
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        *error = "cannot create the schema in " + path + ": " + (message ? message : "?");
        sqlite3_free(message);
        return std::nullopt;
    }
    // Stays -1 when the version cannot be read, which matches neither accepted case and so refuses
    // the file.
    int64_t found = -1;
    {
        Statement version(*store.statements_, "PRAGMA user_version");
        found = version.ok() && version.step() == SQLITE_ROW ? version.number(0) : -1;
    }
    // SQLite reports 0 for a file whose version was never set, so a new file is stamped with 1. A
    // file already at 1 passes both tests, and one at 2 is refused with "holds schema version 2,
    // not 1".
    if (found == 0) {
        std::string pragma = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
        sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
    } else if (found != kSchemaVersion) {
        *error = path + " holds schema version " + std::to_string(found) + ", not " +
                 std::to_string(kSchemaVersion);
        return std::nullopt;
    }
    // A commit goes to the write-ahead log without waiting for the disk: what is committed
    // survives the process being killed, and only a power cut could cost the last commits.
    // A database in memory keeps its own journal mode; the pragma then answers "memory".
    if (sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr,
                     &message) != SQLITE_OK) {
        *error = "cannot set the journal mode of " + path + ": " + (message ? message : "?");
        sqlite3_free(message);
        return std::nullopt;
    }
    return store;
}

Store::Store(sqlite3* db) : db_(db), statements_(std::make_unique<StatementCache>(db)) {}

// The source is left with a null connection and no cache, so its destructor has nothing to close.
// The cache stays valid because the connection itself does not move.
Store::Store(Store&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statements_(std::move(other.statements_)) {}

Store& Store::operator=(Store&& other) noexcept {
    // Without this test, assigning a store to itself would close the connection it is meant to
    // keep.
    if (this != &other) {
        // Same order as in the destructor: the old statements go before the old connection.
        statements_.reset();
        sqlite3_close(db_);
        db_ = std::exchange(other.db_, nullptr);
        statements_ = std::move(other.statements_);
    }
    return *this;
}

Store::~Store() {
    // Statements first: a connection with statements left open is not closed.
    statements_.reset();
    sqlite3_close(db_);
}

// IMMEDIATE takes the write lock here, so waiting for another writer happens before any work and
// not halfway through it. SQLite does not nest transactions: a begin inside an open one fails.
bool Store::begin() {
    if (!execute(*statements_, "BEGIN IMMEDIATE")) {
        return fail("begin");
    }
    return true;
}

bool Store::commit() {
    if (!execute(*statements_, "COMMIT")) {
        // Recorded before the rollback, whose own statement would replace the connection's error
        // message. A failed COMMIT can leave the transaction open, hence the rollback.
        fail("commit");
        rollback();
        return false;
    }
    return true;
}

// Can be called with no transaction open, and leaves last_error_ alone, so the reason for an
// earlier failure survives it.
void Store::rollback() {
    // Nothing to undo once an error has ended the transaction by itself.
    if (!sqlite3_get_autocommit(db_)) {
        (void)execute(*statements_, "ROLLBACK");
    }
}

// Call it right after the failing step, before another SQLite call changes the message. In "return
// fail(...)" it runs before the Statement is reset. Success does not clear last_error_, so the
// text means something only after a false return.
bool Store::fail(const char* what) {
    last_error_ = std::string(what) + ": " + sqlite3_errmsg(db_);
    return false;
}

// An ident already in the table breaks the UNIQUE rule, so the step fails and this returns false.
// By then created has been overwritten, but id is untouched.
bool Store::add_user(UserRecord* user) {
    user->created = store_timestamp();
    Statement insert(*statements_,
                     "INSERT INTO users (ident, tag, client_ident, client_tag, app_version, "
                     "created) VALUES (?, ?, ?, ?, ?, ?)");
    if (!insert.ok() || !insert.bind(1, user->ident) || !insert.bind(2, user->tag) ||
        !insert.bind(3, user->client_ident) || !insert.bind(4, user->client_tag) ||
        !insert.bind(5, user->app_version) || !insert.bind(6, user->created) ||
        insert.step() != SQLITE_DONE) {
        return fail("add user");
    }
    // The value belongs to the connection and changes with the next insert, so it is read at once;
    // this relies on callers taking turns.
    user->id = sqlite3_last_insert_rowid(db_);
    return true;
}

// One step is enough because ident is unique. An absent user and a failed read both give an empty
// result, and last_error_ is not set.
std::optional<UserRecord> Store::find_user(const std::string& ident) {
    Statement query(*statements_,
                    "SELECT id, ident, tag, client_ident, client_tag, app_version, created "
                    "FROM users WHERE ident = ?");
    if (!query.ok() || !query.bind(1, ident) || query.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    UserRecord user;
    user.id = query.number(0);
    user.ident = query.text(1);
    user.tag = query.text(2);
    user.client_ident = query.text(3);
    user.client_tag = query.text(4);
    user.app_version = query.text(5);
    user.created = query.text(6);
    return user;
}

bool Store::add_session(SessionRecord* session) {
    // One clock reading for both fields, so a new session starts with them equal even when a
    // second passes meanwhile.
    session->created = session->last_seen = store_timestamp();
    Statement insert(*statements_,
                     "INSERT INTO sessions (id, user_id, created, last_seen) VALUES (?, ?, ?, ?)");
    if (!insert.ok() || !insert.bind(1, session->id) || !insert.bind(2, session->user_id) ||
        !insert.bind(3, session->created) || !insert.bind(4, session->last_seen) ||
        insert.step() != SQLITE_DONE) {
        return fail("add session");
    }
    return true;
}

std::optional<SessionRecord> Store::find_session(const std::string& id) {
    Statement query(*statements_,
                    "SELECT id, user_id, created, last_seen FROM sessions WHERE id = ?");
    if (!query.ok() || !query.bind(1, id) || query.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    SessionRecord session;
    session.id = query.text(0);
    session.user_id = query.number(1);
    session.created = query.text(2);
    session.last_seen = query.text(3);
    return session;
}

// An unknown id updates no row yet still ends in SQLITE_DONE, so true does not prove that the
// session exists.
bool Store::touch_session(const std::string& id) {
    Statement update(*statements_, "UPDATE sessions SET last_seen = ? WHERE id = ?");
    if (!update.ok() || !update.bind(1, store_timestamp()) || !update.bind(2, id) ||
        update.step() != SQLITE_DONE) {
        return fail("touch session");
    }
    return true;
}

bool Store::add_submission(SubmissionRecord* submission) {
    // The view points into the record itself; this holds because the other form changes only
    // received before the insert and id after it.
    return add_submission(submission, submission->payload);
}

// Only the row gets the given payload: submission->payload is neither read nor changed here.
bool Store::add_submission(SubmissionRecord* submission, std::string_view payload) {
    submission->received = store_timestamp();
    Statement insert(*statements_,
                     "INSERT INTO submissions (received, client_ident, user_ident, session_id, "
                     "request_ident, data_type, subtype, submit_ident, encoding, payload) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const SubmissionRecord& s = *submission;
    if (!insert.ok() || !insert.bind(1, s.received) || !insert.bind(2, s.client_ident) ||
        !insert.bind(3, s.user_ident) || !insert.bind(4, s.session_id) ||
        !insert.bind(5, s.request_ident) || !insert.bind(6, s.data_type) ||
        !insert.bind(7, s.subtype) || !insert.bind(8, s.submit_ident) ||
        !insert.bind(9, s.encoding) || !insert.bind_blob_in_place(10, payload) ||
        insert.step() != SQLITE_DONE) {
        return fail("add submission");
    }
    submission->id = sqlite3_last_insert_rowid(db_);
    return true;
}

// Loads all rows with their payloads into memory, oldest first. The loop ends at the first result
// that is not a row.
std::vector<SubmissionRecord> Store::submissions() {
    std::vector<SubmissionRecord> found;
    Statement query(*statements_,
                    "SELECT id, received, client_ident, user_ident, session_id, request_ident, "
                    "data_type, subtype, submit_ident, encoding, payload FROM submissions "
                    "ORDER BY id");
    while (query.ok() && query.step() == SQLITE_ROW) {
        SubmissionRecord s;
        // These numbers follow the column order in the SELECT above; a column added in the middle
        // shifts those after it.
        s.id = query.number(0);
        s.received = query.text(1);
        s.client_ident = query.text(2);
        s.user_ident = query.text(3);
        s.session_id = query.text(4);
        s.request_ident = query.text(5);
        s.data_type = query.text(6);
        s.subtype = query.text(7);
        s.submit_ident = query.text(8);
        s.encoding = query.text(9);
        s.payload = query.text(10);
        found.push_back(std::move(s));
    }
    return found;
}

bool Store::add_exchange(const std::string& kind, const std::string& detail, int64_t* id) {
    Statement insert(*statements_,
                     "INSERT INTO exchanges (received, kind, detail) VALUES (?, ?, ?)");
    if (!insert.ok() || !insert.bind(1, store_timestamp()) || !insert.bind(2, kind) ||
        !insert.bind(3, detail) || insert.step() != SQLITE_DONE) {
        return fail("add exchange");
    }
    // Callers that will not amend the row pass null; the others keep the id for
    // set_exchange_detail.
    if (id) {
        *id = sqlite3_last_insert_rowid(db_);
    }
    return true;
}

// Replaces the whole detail text. An id that trim_exchanges has already removed matches nothing,
// and the call still returns true.
bool Store::set_exchange_detail(int64_t id, const std::string& detail) {
    Statement update(*statements_, "UPDATE exchanges SET detail = ? WHERE id = ?");
    if (!update.ok() || !update.bind(1, detail) || !update.bind(2, id) ||
        update.step() != SQLITE_DONE) {
        return fail("set exchange detail");
    }
    return true;
}

// Two separate deletions, age first and then count. Without a surrounding transaction, the first
// stays in force when the second fails.
bool Store::trim_exchanges(uint32_t keep_refused, uint32_t days) {
    constexpr int64_t kSecondsPerDay = 24 * 60 * 60;
    if (days != 0) {
        Statement expire(*statements_, "DELETE FROM exchanges WHERE received < ?");
        // With days 7 the cutoff lies 604800 seconds back. Rows of every kind older than that go;
        // one received exactly at the cutoff stays, as the comparison is strict.
        std::string cutoff = store_timestamp_at(static_cast<int64_t>(std::time(nullptr)) -
                                                static_cast<int64_t>(days) * kSecondsPerDay);
        if (!expire.ok() || !expire.bind(1, cutoff) || expire.step() != SQLITE_DONE) {
            return fail("expire exchanges");
        }
    }
    // Everything at or below the id of the first refused row past the newest keep_refused.
    Statement cap(*statements_,
                  "DELETE FROM exchanges WHERE kind NOT IN ('key', 'document') AND id <= "
                  "(SELECT id FROM exchanges WHERE kind NOT IN ('key', 'document') "
                  "ORDER BY id DESC LIMIT 1 OFFSET ?)");
    // With refused ids 3, 5, 8, 9 and keep_refused 2, the subquery skips 9 and 8 and yields 5, so
    // 5 and 3 go. With no more than keep_refused such rows it yields NULL, the comparison is never
    // true and nothing goes. With 0 it yields the newest, so all of them go.
    if (!cap.ok() || !cap.bind(1, static_cast<int64_t>(keep_refused)) ||
        cap.step() != SQLITE_DONE) {
        return fail("cap exchanges");
    }
    return true;
}

// Ordered by id, which is the order of insertion, so rows sharing one second still keep their
// sequence.
std::vector<ExchangeRecord> Store::exchanges() {
    std::vector<ExchangeRecord> found;
    Statement query(*statements_, "SELECT id, received, kind, detail FROM exchanges ORDER BY id");
    while (query.ok() && query.step() == SQLITE_ROW) {
        ExchangeRecord e;
        e.id = query.number(0);
        e.received = query.text(1);
        e.kind = query.text(2);
        e.detail = query.text(3);
        found.push_back(std::move(e));
    }
    return found;
}
