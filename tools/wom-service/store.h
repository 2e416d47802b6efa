// The service's storage: registered users, their sessions, the submissions they sent and a
// journal of the exchanges, in one SQLite file. Every value reaches SQL as a bound parameter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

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

    bool add_exchange(const std::string& kind, const std::string& detail);
    std::vector<ExchangeRecord> exchanges();
    // Bounds the journal: rows received more than days ago go (days 0: none do), and of the
    // refused requests' rows (every kind but "key" and "document") only the newest keep_refused
    // stay.
    bool trim_exchanges(uint32_t keep_refused, uint32_t days);

    const std::string& last_error() const { return last_error_; }

  private:
    explicit Store(sqlite3* db) : db_(db) {}
    bool fail(const char* what);

    sqlite3* db_ = nullptr;
    std::string last_error_;
};

// The current time as UTC text, the form every record carries (so texts order as times do).
std::string store_timestamp();
// The same form for a moment given in seconds since 1970.
std::string store_timestamp_at(int64_t seconds);
