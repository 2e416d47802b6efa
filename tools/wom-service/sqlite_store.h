// The SQLite backend: one file (or a database in memory) and one connection, used only by a
// writer thread of the store's own that carries out every work.
//
// Group commit: works that arrive while the writer is busy wait for it, and it takes them all
// at once: one BEGIN IMMEDIATE, a SAVEPOINT for each work so that a work that fails is undone
// alone, one COMMIT (with synchronous=FULL, one sync of the log) for the lot, and only then
// does any caller get its answer. A work during which SQLite rolls the whole transaction back
// fails, and the others are carried out again without it; when the COMMIT itself fails, each
// is carried out again alone, so that only the work that cannot be stored fails.
//
// Each caller waits on a condition of its own, so a commit wakes only the callers it answers.
// The log is copied back into the database by a checkpointer of the store's
// (sqlite_checkpointer.h), never inside a commit.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sqlite_calls.h"
#include "sqlite_checkpointer.h"
#include "store.h"

class SqliteStore final : public Store {
  public:
    WOM_WUR static std::unique_ptr<SqliteStore> open(const StoreSettings& settings,
                                                     std::string* error);
    /* Opens or creates settings.db (WAL mode, settings.sync) with its schema, brought up to
       date from an older version, and starts the writer. Null with *error set when the file
       cannot be opened, is not a database or holds a later schema version. */
    ~SqliteStore() override;
    /* Carries out what is waiting, then stops the writer and closes the database. */

    WOM_WUR StoreStatus run(const StoreWork& work) override;
    WOM_WUR StoreStatus read(const StoreReadWork& work) override;
    void run_later(StoreWork work) override;
    StoreStats stats() const override;
    WOM_WUR StoreStatus ping() override;

  private:
    struct Job;

    explicit SqliteStore(sqlite3* db);
    bool prepare(const StoreSettings& settings, std::string* error);
    bool migrate(const std::string& path, std::string* error);
    StoreStatus carry_out(Job* job);
    void hand_over(Job* job);
    void write_loop();
    StoreStatus begin();
    void rollback();
    void commit_together(std::vector<Job*> jobs, bool begun);
    StoreStatus run_in_savepoint(const StoreWork& work);

    sqlite3* db_;
    std::unique_ptr<SqliteCalls> calls_;  // the writer's alone once it runs

    std::mutex mutex_;
    std::condition_variable work_waiting_;
    std::deque<Job*> waiting_;
    bool stopping_ = false;
    std::thread writer_;
    std::unique_ptr<SqliteCheckpointer> checkpointer_;  // null for a database in memory

    std::atomic<uint64_t> under_way_{0};
    std::atomic<uint64_t> commits_{0};
    std::atomic<uint64_t> works_committed_{0};
};
