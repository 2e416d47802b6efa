// The service's storage: registered users, their sessions, the submissions they sent and a
// journal of the exchanges, in one SQLite file. Every value reaches SQL as a bound parameter.
// One thread at a time: the caller serialises its use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
class StatementCache;

struct UserRecord {
    int64_t id = 0;
    std::string ident;
    std::string tag;
    std::string client_ident;
    std::string client_tag;
    std::string app_version;
    std::string created;
};

struct SessionRecord {
    std::string id;
    int64_t user_id = 0;
    std::string created;
    std::string last_seen;
};

struct SubmissionRecord {
    int64_t id = 0;
    std::string received;
    std::string client_ident;
    std::string user_ident;
    std::string session_id;
    std::string request_ident;
    std::string data_type;
    std::string subtype;
    std::string submit_ident;
    std::string encoding;
    std::string payload;  // bytes exactly as they arrived
};

// One answered request: what it was ("key", "document", "envelope", "refused") and how it
// ended, for operators and for tests that count round trips.
struct ExchangeRecord {
    int64_t id = 0;
    std::string received;
    std::string kind;
    std::string detail;
};

class Store {
  public:
    // Opens or creates the database and its schema. Null with a message on failure.
    static std::optional<Store> open(const std::string& path, std::string* error);

    Store(Store&& other) noexcept;
    Store& operator=(Store&& other) noexcept;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store();

    // Fills id and created on success.
    bool add_user(UserRecord* user);
    std::optional<UserRecord> find_user(const std::string& ident);

    bool add_session(SessionRecord* session);
    std::optional<SessionRecord> find_session(const std::string& id);
    bool touch_session(const std::string& id);

    // Fills id and received on success. The second form stores payload in place of the
    // record's own, read where it lies (it must stay valid for the call).
    bool add_submission(SubmissionRecord* submission);
    bool add_submission(SubmissionRecord* submission, std::string_view payload);
    std::vector<SubmissionRecord> submissions();

    // id, when given, receives the new row's id.
    bool add_exchange(const std::string& kind, const std::string& detail, int64_t* id = nullptr);
    bool set_exchange_detail(int64_t id, const std::string& detail);
    std::vector<ExchangeRecord> exchanges();
    // Bounds the journal: rows received more than days ago go (days 0: none do), and of the
    // refused requests' rows (every kind but "key" and "document") only the newest keep_refused
    // stay.
    bool trim_exchanges(uint32_t keep_refused, uint32_t days);

    // One transaction around several calls: begin takes the write lock at once (waiting for
    // another process as long as a busy store is waited for), commit makes everything since
    // durable or, failing, undoes it. Without a transaction every call is one of its own.
    bool begin();
    bool commit();
    void rollback();

    const std::string& last_error() const { return last_error_; }

  private:
    explicit Store(sqlite3* db);
    bool fail(const char* what);

    sqlite3* db_ = nullptr;
    std::unique_ptr<StatementCache> statements_;
    std::string last_error_;
};

// The current time as UTC text, the form every record carries (so texts order as times do).
std::string store_timestamp();
// The same form for a moment given in seconds since 1970.
std::string store_timestamp_at(int64_t seconds);

// A transaction for the scope it lives in: begun when made, undone when left uncommitted.
class StoreTransaction {
  public:
    explicit StoreTransaction(Store& store) : store_(store), open_(store.begin()) {}
    ~StoreTransaction() {
        if (open_) {
            store_.rollback();
        }
    }
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

    // False when the work could not be made durable (it is undone then). When the transaction
    // could not begin, every call committed on its own and this is true.
    bool commit() {
        bool was_open = open_;
        open_ = false;
        return !was_open || store_.commit();
    }

  private:
    Store& store_;
    bool open_;
};
