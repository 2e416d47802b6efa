// The service's storage as the service sees it: registered users, their sessions, the
// submissions they sent, a journal of the exchanges, the service's key generations and what
// each sender stored this hour, behind one interface that each backend implements
// (sqlite_store.h: one SQLite file, the embedded default; pg_store.h: a PostgreSQL database
// that several service processes share).
//
// Everything is done inside a work handed to Store::run (one transaction, committed before run
// returns) or Store::read (no writes). A work reaches the rows only through the calls of
// StoreTransaction or StoreReader, each of which reports its failure with its result: no store
// keeps a last error that another thread could overwrite. Every value reaches SQL as a bound
// parameter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/checked.h"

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
    std::string remote;  // the client's address, as far as the service could tell it
};

// One generation of the service's key set: the public half in the clear, the private halves
// sealed (key_seal.h) so that the database never holds them readable.
struct KeyGenerationRecord {
    int64_t generation = 0;  // 1 for the first set, one more at each rotation
    std::string created;     // a time text
    int64_t age_s = 0;       // seconds since it was made, by the database's clock
    std::string public_key;
    std::string sealed;
};

// How many rows of each kind the store holds, for the operator's overview.
struct StoreTotals {
    uint64_t submissions = 0;
    uint64_t users = 0;
    uint64_t sessions = 0;
};

// The submissions received in one hour, the hour written as the first 13 characters of the
// time texts ("2026-11-01T14").
struct HourCount {
    std::string hour;
    uint64_t submissions = 0;
};

// How a store call ended: ok, or what failed and why in words.
struct StoreStatus {
    bool ok = true;
    std::string error;

    static StoreStatus failure(std::string why) { return StoreStatus{false, std::move(why)}; }
};

// Rows one page of a listing holds at most, so a listing of any size is read in bounded memory.
inline constexpr uint32_t kStorePageRows = 256;
// Key generations a store keeps: far more than any service accepts bodies for.
inline constexpr int64_t kKeptKeyGenerations = 32;
// trim_exchanges's keep_refused for a trim by age alone, which never walks the refused rows.
inline constexpr uint32_t kKeepEveryRefused = UINT32_MAX;

// What a work may read.
class StoreReader {
  public:
    virtual ~StoreReader() = default;

    WOM_WUR virtual StoreStatus find_user(const std::string& ident,
                                          std::optional<UserRecord>* user) = 0;
    /* *user receives the user registered under ident, or nullopt when there is none (which is
       not a failure). A failure when the store could not be asked. */
    WOM_WUR virtual StoreStatus find_session(const std::string& id,
                                             std::optional<SessionRecord>* session) = 0;
    /* The same for the session named id. */
    WOM_WUR virtual StoreStatus submissions_after(int64_t after_id, uint32_t limit,
                                                  std::vector<SubmissionRecord>* page) = 0;
    /* Appends to *page, in id order, at most limit submissions whose id is above after_id (0
       for the first page; the last id of a page for the next). Fewer than limit: the end. */
    WOM_WUR virtual StoreStatus exchanges_after(int64_t after_id, uint32_t limit,
                                                std::vector<ExchangeRecord>* page) = 0;
    /* The same for the journal's rows. */
    WOM_WUR virtual StoreStatus newest_key_generations(
        uint32_t limit, std::vector<KeyGenerationRecord>* newest_first) = 0;
    /* Appends to *newest_first at most limit key generations, the newest first. */

    // What the operator's pages and the export read. Each reads through an index and stops
    // at its bound, so no argument makes the store walk or hold more than the bound allows,
    // whatever the database's size.
    WOM_WUR virtual StoreStatus count_totals(StoreTotals* totals) = 0;
    /* *totals receives how many submissions, users and sessions are stored. */
    WOM_WUR virtual StoreStatus submissions_per_hour(const std::string& since,
                                                     std::vector<HourCount>* hours) = 0;
    /* Appends to *hours, oldest first, each hour in which submissions received at or after
       since (a time text) arrived, with their count; hours without any are left out. Only the
       rows since then are read. */
    WOM_WUR virtual StoreStatus count_submissions(const std::string& ident, uint64_t cap,
                                                  uint64_t* count) = 0;
    /* *count receives how many submissions have ident as their submit ident or their user
       ident (every submission when ident is empty), counting no further than cap: cap means
       cap or more. */
    WOM_WUR virtual StoreStatus latest_submissions(const std::string& ident, uint64_t skip,
                                                   uint32_t limit,
                                                   std::vector<SubmissionRecord>* page) = 0;
    /* Appends to *page, newest first, at most limit of the submissions count_submissions
       counts, after the skip newest of them. The store walks skip + limit rows of an index at
       most, so the caller bounds skip (by a count with a cap). */
    WOM_WUR virtual StoreStatus find_submission(int64_t id,
                                                std::optional<SubmissionRecord>* submission) = 0;
    /* *submission receives the submission id, or nullopt when there is none. */
    WOM_WUR virtual StoreStatus first_submission_since(const std::string& since, int64_t* id) = 0;
    /* *id receives the lowest id of the submissions received at or after since (a time
       text), or 0 when there are none. */
    WOM_WUR virtual StoreStatus latest_refused(int64_t before_id, uint32_t limit,
                                               std::vector<ExchangeRecord>* page) = 0;
    /* Appends to *page, newest first, at most limit journal rows of refused requests (every
       kind but "key" and "document") whose id is below before_id (0: from the newest). */
};

// What a work inside a transaction may do besides reading.
class StoreTransaction : public StoreReader {
  public:
    WOM_WUR virtual StoreStatus add_user(UserRecord* user) = 0;
    /* Stores *user and fills its id and created. A failure when the ident is taken. */
    WOM_WUR virtual StoreStatus add_session(SessionRecord* session) = 0;
    /* Stores *session (id and user_id set by the caller) and fills created and last_seen. */
    WOM_WUR virtual StoreStatus touch_session(const std::string& id) = 0;
    /* Sets the session's last_seen to now. */
    WOM_WUR virtual StoreStatus add_submission(SubmissionRecord* submission,
                                               std::string_view payload) = 0;
    /* Stores *submission with payload in place of the record's own (read where it lies; it must
       stay valid for the call) and fills its id and received. A submission already stored with
       the same user ident, submit ident and payload is the same upload sent again (its answer
       was lost): it is not stored twice, and *submission receives the stored one's id and
       received. */
    WOM_WUR virtual StoreStatus add_exchange(const std::string& kind, const std::string& detail,
                                             const std::string& remote, int64_t* id) = 0;
    /* Adds a journal row for a request from remote; *id, when id is not null, receives the
       row's id. */
    WOM_WUR virtual StoreStatus set_exchange_detail(int64_t id, const std::string& detail) = 0;
    /* Replaces the detail of the journal row id. */
    WOM_WUR virtual StoreStatus trim_exchanges(uint32_t keep_refused, uint32_t days) = 0;
    /* Bounds the journal: rows received more than days ago go (days 0: none do), and of the
       refused requests' rows (every kind but "key" and "document") only the newest keep_refused
       stay (all of them for kKeepEveryRefused). The counts of stored bytes of hours before the
       current one go too. Each part reads through an index only the rows it removes, and the
       cap the newest keep_refused refused rows besides, whatever else the journal holds. */
    WOM_WUR virtual StoreStatus add_key_generation(const KeyGenerationRecord& record,
                                                   bool* added) = 0;
    /* Stores record (its generation, public key and sealed halves; created and age come from
       the database) unless a generation of that number is stored already: then *added is false,
       which is not a failure (another process rotated first). Generations kKeptKeyGenerations
       or more below it are removed. Other processes hear of it where the backend can tell them
       (Store::watch_key_generations). */
    WOM_WUR virtual StoreStatus add_stored_bytes(const std::string& who, uint64_t bytes,
                                                 uint64_t* this_hour) = 0;
    /* Adds bytes to what who (a user or an address, as the caller names them) has stored in
       the current hour of the database's clock; *this_hour receives the new total. */
    WOM_WUR virtual StoreStatus command(const std::function<StoreStatus()>& calls) = 0;
    /* Runs calls as one command of the transaction. When calls returns a failure, or any call
       inside it fails, everything the command wrote is undone and the transaction goes on
       without it. The result is calls' own, or the failure to set the command apart. */
};

using StoreWork = std::function<StoreStatus(StoreTransaction&)>;
using StoreReadWork = std::function<StoreStatus(StoreReader&)>;

// How durable a commit is before the call that made it returns.
enum class StoreSync {
    kFull,    // on the disk: survives the process being killed and the machine losing power
    kNormal,  // survives the process being killed; a power cut may cost the last commits
};

// Which backend a --db text names.
enum class StoreKind {
    kSqlite,    // a file path (":memory:" for a database in memory)
    kPostgres,  // a postgresql:// or postgres:// URI, as libpq reads it
};

WOM_WUR bool store_kind_of(const std::string& db, StoreKind* kind, std::string* error);
/* Which backend db names. False with *error set (one line) for a URI of a scheme no backend
   speaks, for a PostgreSQL URI that libpq cannot read, and for one that carries a password:
   a command line is seen by every user of the machine, so a password comes only through
   libpq's own means (a password file, PGPASSFILE, PGPASSWORD). */

struct StoreSettings {
    std::string db;  // a SQLite file (":memory:" for a database in memory) or a PostgreSQL URI
    StoreSync sync = StoreSync::kFull;
    // How long a transaction waits for another process that holds the write lock before it
    // fails (and its works with it).
    uint32_t lock_timeout_ms = 5000;
    // PostgreSQL: connections the process keeps at most, the longest a statement may run, and
    // the longest a connection may take to be made (unless the URI says otherwise).
    uint32_t pool_size = 16;
    uint32_t statement_timeout_ms = 10000;
    uint32_t connect_timeout_s = 5;
};

// What a store has done, for tests and operators.
struct StoreStats {
    uint64_t works_under_way = 0;  // in run or read, not yet answered
    uint64_t commits = 0;          // transactions committed
    uint64_t works_committed = 0;  // works those transactions carried
    // Works that had to wait for a free database connection (0 for a backend with one
    // connection, such as SQLite's, whose works queue for its writer instead).
    uint64_t pool_waits = 0;
    // Checkpoints of the write-ahead log made off the writer (SQLite; 0 for the others).
    uint64_t checkpoints = 0;
};

class Store {
  public:
    WOM_WUR static std::unique_ptr<Store> open(const StoreSettings& settings, std::string* error);
    /* Opens or creates the database named by settings.db with its schema and picks its backend.
       Null with *error set (one line: what and why) when it cannot be used. */

    virtual ~Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    WOM_WUR virtual StoreStatus run(const StoreWork& work) = 0;
    /* Carries out work in one transaction and returns once that is committed, as durably as the
       settings' sync promises, or undone. ok only when work returned ok and the commit
       succeeded; otherwise nothing work wrote is stored, and error says why: work's own failure,
       a call that failed outside a command, a failed begin, a transaction lost or a commit that
       failed (or whose outcome is unknown). Safe from several threads at once; works that wait
       together may share one transaction, each undone alone when it fails. work may therefore be
       called more than once (when a shared transaction must be carried out again without another
       work): each call must start afresh, what an earlier call wrote being undone already. work
       may run on another thread than the caller's and must not call the store itself; an
       exception it lets out is its failure. */

    WOM_WUR virtual StoreStatus read(const StoreReadWork& work) = 0;
    /* Runs work, which only reads, outside any transaction; its result. */

    virtual void run_later(StoreWork work);
    /* Carries out work as run does, but the caller need not wait for it: for writes whose loss
       costs only a journal line, which need not be on the disk before an answer goes out.
       Whatever work returns is dropped. A backend may carry it out with the next transaction
       (SQLite's writer takes it with the works waiting, without a caller waiting on it); it is
       carried out before every work handed to the store after it (so a read that follows sees
       it) and before the store closes. This default calls run at once. */

    virtual StoreStats stats() const = 0;

    WOM_WUR virtual StoreStatus ping() = 0;
    /* Whether the database answers now: a failure saying why when it does not. */

    virtual void watch_key_generations(std::function<void()> notice) { (void)notice; }
    /* From now on, notice is called (on a thread of the store's) whenever another process may
       have stored a key generation, until the store goes; a backend that cannot tell (SQLite)
       never calls it, and its service polls. Only the first call's notice is kept. */

    // Single calls, each in a transaction of its own, for tools and tests.
    WOM_WUR StoreStatus add_user(UserRecord* user);
    WOM_WUR StoreStatus find_user(const std::string& ident, std::optional<UserRecord>* user);
    WOM_WUR StoreStatus find_session(const std::string& id, std::optional<SessionRecord>* session);
    WOM_WUR StoreStatus trim_exchanges(uint32_t keep_refused, uint32_t days);
    WOM_WUR StoreStatus newest_key_generations(uint32_t limit,
                                               std::vector<KeyGenerationRecord>* newest_first);

    WOM_WUR StoreStatus each_submission(const std::function<void(const SubmissionRecord&)>& visit);
    /* Calls visit for every stored submission in id order, page by page, outside the store. */
    WOM_WUR StoreStatus each_exchange(const std::function<void(const ExchangeRecord&)>& visit);
    /* The same for the journal's rows. */

  protected:
    Store() = default;
};

// The current time as UTC text, the form every record carries (so texts order as times do).
std::string store_timestamp();
// The same form for a moment given in seconds since 1970.
std::string store_timestamp_at(int64_t seconds);
