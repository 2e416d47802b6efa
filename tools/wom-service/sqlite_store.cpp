#include "sqlite_store.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Works one transaction carries at most, so a long queue still sees answers come back.
constexpr size_t kMaxBatch = 256;

// The schema, one step per version: a file of version N gets the steps after N, in one
// transaction, so processes that open a file at once never see half a step.
constexpr const char* kMigrations[] = {
    // 1
    R"(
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
)",
    // 2: the indexes the operator's pages read through (a file of version 1 may have them
    // already), the key set shared by the processes of one file, uploads sent again found by
    // their sender, the journal's client addresses and the stored bytes of the hour.
    R"(
CREATE INDEX IF NOT EXISTS submissions_by_time ON submissions(received);
CREATE INDEX IF NOT EXISTS submissions_by_ident ON submissions(submit_ident);
CREATE INDEX IF NOT EXISTS submissions_by_user ON submissions(user_ident);
CREATE INDEX IF NOT EXISTS exchanges_refused ON exchanges(id)
    WHERE kind NOT IN ('key', 'document');
ALTER TABLE exchanges ADD COLUMN remote TEXT NOT NULL DEFAULT '';
CREATE INDEX submissions_by_sender ON submissions(user_ident, submit_ident);
CREATE TABLE key_generations (
    generation INTEGER PRIMARY KEY,
    created TEXT NOT NULL,
    created_s INTEGER NOT NULL,
    public_key TEXT NOT NULL,
    sealed BLOB NOT NULL);
CREATE TABLE stored_bytes (
    hour TEXT NOT NULL,
    who TEXT NOT NULL,
    bytes INTEGER NOT NULL,
    PRIMARY KEY (hour, who));
)",
};
constexpr int64_t kSchemaVersion = static_cast<int64_t>(std::size(kMigrations));

// Runs sql (several statements, no rows wanted); false with "what: why" in *error.
bool exec_or_say(sqlite3* db, const char* sql, const std::string& what, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) {
        return true;
    }
    *error = what + ": " + (message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

// The schema version the file records; -1 when it cannot be read.
int64_t user_version(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    int64_t version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        version = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return version;
}

// Whether the database keeps a write-ahead log (a file does; one in memory answers "memory").
bool in_wal_mode(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* mode = sqlite3_column_text(stmt, 0);
        wal = mode && std::string(reinterpret_cast<const char*>(mode)) == "wal";
    }
    sqlite3_finalize(stmt);
    return wal;
}

}  // namespace

// One call of run or read, waiting in the queue until the writer has carried it out, or a work
// of run_later's, which the job holds and nobody waits for (the writer deletes it once done).
struct SqliteStore::Job {
    const StoreWork* write = nullptr;  // exactly one of these two
    const StoreReadWork* read = nullptr;
    StoreWork later;
    StoreStatus result;
    bool done = false;
    std::condition_variable woken;  // the caller's alone, so a commit wakes only its own
};

std::unique_ptr<SqliteStore> SqliteStore::open(const StoreSettings& settings, std::string* error) {
    sqlite3* db = nullptr;
    // No locking inside the connection: only the writer uses it, once it is open.
    int rc =
        sqlite3_open_v2(settings.db.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        *error =
            "cannot open " + settings.db + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<SqliteStore> store(new SqliteStore(db));
    if (!store->prepare(settings, error)) {
        return nullptr;
    }
    // A database in memory has no log to copy back.
    const char* file = sqlite3_db_filename(db, "main");
    if (file && *file && in_wal_mode(db)) {
        store->checkpointer_ = SqliteCheckpointer::start(db, settings, error);
        if (!store->checkpointer_) {
            return nullptr;
        }
    }
    store->writer_ = std::thread(&SqliteStore::write_loop, store.get());
    return store;
}

SqliteStore::SqliteStore(sqlite3* db) : db_(db), calls_(std::make_unique<SqliteCalls>(db)) {}

bool SqliteStore::prepare(const StoreSettings& settings, std::string* error) {
    const std::string& path = settings.db;
    // Several service processes may share a file; wait rather than fail on their lock.
    sqlite3_busy_timeout(db_,
                         static_cast<int>(std::min<uint32_t>(settings.lock_timeout_ms, INT32_MAX)));
    // In WAL mode a commit is in the log once COMMIT returns, so it survives the process being
    // killed; FULL syncs the log at every commit as well, so it survives a power cut too, and
    // NORMAL leaves that sync to the checkpoints. A database in memory keeps its own journal
    // mode; the pragma then answers "memory".
    const char* pragmas = settings.sync == StoreSync::kFull
                              ? "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL"
                              : "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL";
    if (!exec_or_say(db_, pragmas, "cannot set the journal mode of " + path, error) ||
        !exec_or_say(db_, "BEGIN IMMEDIATE", "cannot open " + path, error)) {
        return false;
    }
    if (!migrate(path, error)) {
        // Nothing of a step that failed stays; the file is as it was.
        std::string ignored;
        (void)exec_or_say(db_, "ROLLBACK", "", &ignored);
        return false;
    }
    return exec_or_say(db_, "COMMIT", "cannot record the schema of " + path, error);
}

bool SqliteStore::migrate(const std::string& path, std::string* error) {
    const int64_t found = user_version(db_);
    if (found < 0 || found > kSchemaVersion) {
        *error = found < 0 ? "cannot read the schema version of " + path
                           : path + " holds schema version " + std::to_string(found) + ", not " +
                                 std::to_string(kSchemaVersion);
        return false;
    }
    for (int64_t version = found + 1; version <= kSchemaVersion; ++version) {
        if (!exec_or_say(db_, kMigrations[version - 1],
                         "cannot bring " + path + " to schema version " + std::to_string(version),
                         error)) {
            return false;
        }
    }
    const std::string pragma = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
    return exec_or_say(db_, pragma.c_str(), "cannot record the schema version of " + path, error);
}

SqliteStore::~SqliteStore() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_waiting_.notify_all();
    if (writer_.joinable()) {
        writer_.join();
    }
    checkpointer_.reset();
    // Statements first: a connection with statements left open is not closed.
    calls_.reset();
    sqlite3_close(db_);
}

StoreStatus SqliteStore::run(const StoreWork& work) {
    Job job;
    job.write = &work;
    return carry_out(&job);
}

StoreStatus SqliteStore::read(const StoreReadWork& work) {
    Job job;
    job.read = &work;
    return carry_out(&job);
}

void SqliteStore::run_later(StoreWork work) {
    auto job = std::make_unique<Job>();
    job->later = std::move(work);
    job->write = &job->later;
    hand_over(job.release());  // the writer's from here on
}

StoreStats SqliteStore::stats() const {
    StoreStats stats;
    stats.checkpoints = checkpointer_ ? checkpointer_->passes() : 0;
    stats.works_under_way = under_way_.load();
    stats.commits = commits_.load();
    stats.works_committed = works_committed_.load();
    return stats;
}

StoreStatus SqliteStore::ping() {
    return read([](StoreReader& reader) {
        // The writer's connection reads the file's schema: a file gone bad says so here.
        std::vector<KeyGenerationRecord> newest;
        return reader.newest_key_generations(1, &newest);
    });
}

void SqliteStore::hand_over(Job* job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(job);
    }
    work_waiting_.notify_one();
}

StoreStatus SqliteStore::carry_out(Job* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_.push_back(job);
    // Counted once it waits, so a caller that sees the count knows the writer will find it.
    ++under_way_;
    // The writer is woken with the lock let go, so it does not wait for it at once.
    lock.unlock();
    work_waiting_.notify_one();
    lock.lock();
    job->woken.wait(lock, [job] { return job->done; });
    --under_way_;
    return std::move(job->result);
}

StoreStatus SqliteStore::begin() {
    if (!calls_->execute("BEGIN IMMEDIATE")) {
        return calls_->failure("begin");
    }
    calls_->enter_transaction();
    return {};
}

void SqliteStore::rollback() {
    // Nothing to undo once SQLite has ended the transaction by itself.
    if (!sqlite3_get_autocommit(db_)) {
        // Should even the rollback fail, SQLite undoes the transaction when the next BEGIN finds
        // it still open; there is nothing better to do here.
        (void)calls_->execute("ROLLBACK");
    }
    calls_->leave_transaction();
}

void SqliteStore::write_loop() {
    for (;;) {
        bool writes = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_waiting_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) {
                return;
            }
            writes = std::any_of(waiting_.begin(), waiting_.end(),
                                 [](const Job* job) { return job->write != nullptr; });
        }
        // A log grown long is copied back while nothing is under way; works that arrive
        // meanwhile join this batch.
        if (checkpointer_) {
            checkpointer_->wait_for_restart();
        }
        // Begun before the works are taken: those that arrive while BEGIN waits for another
        // process's lock join this transaction rather than wait for the next.
        StoreStatus begun;
        if (writes) {
            begun = begin();
        }
        std::vector<Job*> batch;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto end =
                waiting_.begin() + static_cast<ptrdiff_t>(std::min(waiting_.size(), kMaxBatch));
            batch.assign(waiting_.begin(), end);
            waiting_.erase(waiting_.begin(), end);
        }
        std::vector<Job*> write_jobs;
        for (Job* job : batch) {
            if (job->write) {
                write_jobs.push_back(job);
            }
        }
        // A write that arrived after the look above and before the take is in the batch too;
        // outside a transaction its savepoint would commit it alone.
        if (!writes && !write_jobs.empty()) {
            writes = true;
            begun = begin();
        }
        if (write_jobs.empty()) {
            if (writes && begun.ok) {
                rollback();  // the writes seen lie past this batch's bound
            }
        } else if (!begun.ok) {
            for (Job* job : write_jobs) {
                job->result = begun;
            }
        } else {
            commit_together(std::move(write_jobs), true);
        }
        // Reads go after the commit, so they never see what a failed commit then undid.
        for (Job* job : batch) {
            if (job->read) {
                calls_->start_work();
                job->result = call_work(*job->read, *calls_);
                if (job->result.ok && !calls_->stray_failure().ok) {
                    job->result = calls_->stray_failure();
                }
            }
        }
        std::vector<Job*> finished_later;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (Job* job : batch) {
                if (job->write == &job->later) {
                    finished_later.push_back(job);
                    continue;
                }
                job->done = true;
                // Under the lock: the caller cannot see done, return and take its job (and the
                // condition with it) away before this call is through.
                job->woken.notify_one();
            }
        }
        for (Job* job : finished_later) {
            delete job;
        }
    }
}

void SqliteStore::commit_together(std::vector<Job*> jobs, bool begun) {
    while (!jobs.empty()) {
        if (!begun) {
            const StoreStatus status = begin();
            if (!status.ok) {
                for (Job* job : jobs) {
                    job->result = status;
                }
                return;
            }
        }
        begun = false;
        std::vector<Job*> standing;
        auto culprit = jobs.end();
        for (auto it = jobs.begin(); it != jobs.end(); ++it) {
            (*it)->result = run_in_savepoint(*(*it)->write);
            if (calls_->lost()) {
                culprit = it;
                break;
            }
            if ((*it)->result.ok) {
                standing.push_back(*it);
            }
        }
        if (culprit != jobs.end()) {
            // The transaction went down during this work: it fails with what brought it down,
            // and the others, undone with it, go again without it.
            rollback();
            jobs.erase(culprit);
            continue;
        }
        if (calls_->execute("COMMIT")) {
            calls_->leave_transaction();
            ++commits_;
            works_committed_ += standing.size();
            return;
        }
        const StoreStatus failed = calls_->failure("commit");
        rollback();
        if (jobs.size() == 1) {
            if (jobs.front()->result.ok) {
                jobs.front()->result = failed;
            }
            return;
        }
        // Which work the commit failed over cannot be told: each that stood goes again alone.
        for (Job* job : standing) {
            commit_together({job}, false);
        }
        return;
    }
}

StoreStatus SqliteStore::run_in_savepoint(const StoreWork& work) {
    if (!calls_->execute("SAVEPOINT work")) {
        const StoreStatus failed = calls_->failure("begin a work");
        // Whatever state that left, this transaction is not to be committed.
        calls_->abandon(failed);
        return failed;
    }
    calls_->start_work();
    StoreStatus status = call_work(work, *calls_);
    if (calls_->lost()) {
        return calls_->lost_failure();
    }
    if (status.ok && !calls_->stray_failure().ok) {
        status = calls_->stray_failure();
    }
    if (status.ok) {
        if (calls_->execute("RELEASE work")) {
            return status;
        }
        status = calls_->failure("end a work");
    }
    if (!calls_->execute("ROLLBACK TO work") || !calls_->execute("RELEASE work")) {
        // The work's writes could not be taken out: nothing of this transaction may stand.
        calls_->abandon(calls_->failure("undo a work"));
    }
    return status;
}
