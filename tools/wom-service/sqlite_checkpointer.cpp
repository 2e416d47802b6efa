#include "sqlite_checkpointer.h"

#include <algorithm>

std::unique_ptr<SqliteCheckpointer> SqliteCheckpointer::start(sqlite3* writer,
                                                              const StoreSettings& settings,
                                                              std::string* error) {
    const char* path = sqlite3_db_filename(writer, "main");
    sqlite3* own = nullptr;
    const int rc = sqlite3_open_v2(path ? path : "", &own,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        *error = std::string("cannot open a checkpoint connection: ") +
                 (own ? sqlite3_errmsg(own) : sqlite3_errstr(rc));
        sqlite3_close(own);
        return nullptr;
    }
    // A checkpoint that must hold the writer off waits for the writer's transaction to end.
    sqlite3_busy_timeout(own,
                         static_cast<int>(std::min<uint32_t>(settings.lock_timeout_ms, INT32_MAX)));
    // The checkpoint syncs the log before it copies and the database file after, as the
    // writer's own would.
    const char* sync = settings.sync == StoreSync::kFull ? "PRAGMA synchronous = FULL"
                                                         : "PRAGMA synchronous = NORMAL";
    if (sqlite3_exec(own, sync, nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = std::string("cannot set up a checkpoint connection: ") + sqlite3_errmsg(own);
        sqlite3_close(own);
        return nullptr;
    }
    std::unique_ptr<SqliteCheckpointer> checkpointer(new SqliteCheckpointer(writer, own));
    checkpointer->thread_ = std::thread(&SqliteCheckpointer::loop, checkpointer.get());
    // A hook of one's own replaces SQLite's automatic checkpoints on this connection.
    sqlite3_wal_hook(writer, &SqliteCheckpointer::log_grew, checkpointer.get());
    return checkpointer;
}

SqliteCheckpointer::~SqliteCheckpointer() {
    sqlite3_wal_hook(writer_, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
    sqlite3_close(db_);
}

int SqliteCheckpointer::log_grew(void* self, sqlite3* db, const char* schema, int frames) {
    (void)db;
    (void)schema;
    auto* checkpointer = static_cast<SqliteCheckpointer*>(self);
    bool due = false;
    {
        std::lock_guard<std::mutex> lock(checkpointer->mutex_);
        if (frames < checkpointer->seen_frames_) {
            checkpointer->next_due_ = kCheckpointFrames;  // the log started again
        }
        checkpointer->seen_frames_ = frames;
        if (frames >= kCheckpointRestartFrames) {
            checkpointer->restart_due_ = true;
        }
        if (frames >= checkpointer->next_due_ && !checkpointer->due_) {
            checkpointer->due_ = due = true;
        }
    }
    if (due) {
        checkpointer->wanted_.notify_one();
    }
    // The commit stands whatever becomes of the checkpoint.
    return SQLITE_OK;
}

void SqliteCheckpointer::wait_for_restart() {
    if (!restart_due_.load()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    due_ = true;
    wanted_.notify_one();
    restarted_.wait(lock, [this] { return !restart_due_.load() || stopping_; });
}

void SqliteCheckpointer::loop() {
    for (;;) {
        bool restart = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wanted_.wait(lock, [this] { return due_ || stopping_; });
            if (stopping_) {
                return;
            }
            due_ = false;
            restart = restart_due_.load();
        }
        // A passive checkpoint copies what is committed while the writer goes on. A restart
        // runs while the writer waits between two batches (wait_for_restart), so it copies all
        // of the log and the writer's next transaction starts the log again.
        int frames = 0;
        int copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(
            db_, nullptr, restart ? SQLITE_CHECKPOINT_RESTART : SQLITE_CHECKPOINT_PASSIVE, &frames,
            &copied);
        {
            // The next one once the log has grown by as much again; one that failed (another
            // process checkpointing or writing) is made again at a later commit, and a failed
            // restart lets the writer go on all the same.
            std::lock_guard<std::mutex> lock(mutex_);
            if (rc == SQLITE_OK) {
                next_due_ = std::max(next_due_, frames + kCheckpointFrames);
            }
            if (restart) {
                restart_due_ = false;
            }
        }
        if (restart) {
            restarted_.notify_all();
        }
        if (rc == SQLITE_OK) {
            passes_.fetch_add(1, std::memory_order_relaxed);
        }
    }
}
