// The SQLite store's checkpoints, off its writer: a thread with a connection of its own copies
// the write-ahead log back into the database file once the log has grown, so that no commit
// waits for the database file's writes and sync (SQLite's own checkpoint runs inside the
// COMMIT that passes its bound, and every work of that batch waits for it).
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/checked.h"
#include "store.h"

// Frames the log grows by between two checkpoints: SQLite's own default bound.
inline constexpr int kCheckpointFrames = 1000;
// A checkpoint copies what was committed when it began; the log starts again from its beginning
// only when the writer begins with all of it copied, which commits landing meanwhile prevent
// under load. Past this many frames the writer waits, between two batches, while a checkpoint
// copies the rest, so the log stays bounded under any load, with one short wait of the writer
// in so many frames.
inline constexpr int kCheckpointRestartFrames = 8 * kCheckpointFrames;

class SqliteCheckpointer {
  public:
    WOM_WUR static std::unique_ptr<SqliteCheckpointer> start(sqlite3* writer,
                                                             const StoreSettings& settings,
                                                             std::string* error);
    /* Takes over the checkpoints of writer's database (a file in WAL mode): writer's own are
       switched off and a connection and thread of the checkpointer's carry them out, with the
       sync that settings ask for. writer must outlive the checkpointer and be used by one
       thread at a time, as the store's writer does. Null with *error set (one line) when the
       second connection cannot be opened; writer is then left as it was. */
    ~SqliteCheckpointer();
    /* Gives writer its hook back (none), stops the thread and closes the connection; the log
       is left for the next checkpoint (SQLite's last connection makes one as it closes). */
    SqliteCheckpointer(const SqliteCheckpointer&) = delete;
    SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

    void wait_for_restart();
    /* For the writer, between two transactions: returns at once unless the log has grown past
       kCheckpointRestartFrames, else once a checkpoint has copied all of it (or failed to), so
       that the writer's next transaction starts the log again. */

    uint64_t passes() const { return passes_.load(std::memory_order_relaxed); }
    // Checkpoints carried out so far, for tests and operators.

  private:
    SqliteCheckpointer(sqlite3* writer, sqlite3* own) : writer_(writer), db_(own) {}
    static int log_grew(void* self, sqlite3* db, const char* schema, int frames);
    void loop();

    sqlite3* writer_;
    sqlite3* db_;  // the thread's alone
    std::mutex mutex_;
    std::condition_variable wanted_;
    std::condition_variable restarted_;
    bool due_ = false;
    std::atomic<bool> restart_due_{false};  // set by the writer's commit, cleared by the thread
    int seen_frames_ = 0;                   // the log's length at the last commit
    int next_due_ = kCheckpointFrames;      // the length at which the next checkpoint is due
    bool stopping_ = false;
    std::atomic<uint64_t> passes_{0};
    std::thread thread_;
};
