// The PostgreSQL backend: a database that several service processes, on one machine or many,
// share. Each process keeps a fixed pool of connections (made as they are first needed, up to
// settings.pool_size); a work takes one for its transaction and gives it back. There is no
// group commit of the store's own: each document is one transaction, committed with
// synchronous_commit on, and the server flushes the commits that arrive together in one write
// of its log, so throughput grows with the connections in use.
//
// A connection found lost is made again (and its statements prepared again) when it is next
// taken; a transaction that could not begin on a connection lost while idle is begun once more
// on a fresh one, since nothing of it was sent. A commit whose outcome cannot be known (the
// connection went during COMMIT) fails: the caller answers 500, never OK.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pg_connection.h"
#include "store.h"

class PgCalls;

class PgStore final : public Store {
  public:
    WOM_WUR static std::unique_ptr<PgStore> open(const StoreSettings& settings, std::string* error);
    /* Connects to the database settings.db names and brings its schema up to date. Null with
       *error set (one line) when no server answers there, it refuses the login, or the schema
       cannot be made. */
    ~PgStore() override;
    /* Stops the key watcher; the callers of run and read must have returned. */

    WOM_WUR StoreStatus run(const StoreWork& work) override;
    WOM_WUR StoreStatus read(const StoreReadWork& work) override;
    StoreStats stats() const override;
    WOM_WUR StoreStatus ping() override;
    void watch_key_generations(std::function<void()> notice) override;

  private:
    explicit PgStore(const StoreSettings& settings) : settings_(settings) {}
    // A connection of the pool for one work, waiting while all are in use.
    std::unique_ptr<PgConnection> take();
    void give_back(std::unique_ptr<PgConnection> connection);
    StoreStatus transact(PgConnection& connection, const StoreWork& work);
    StoreStatus begin(PgConnection& connection, PgCalls& calls);
    void watch(std::function<void()> notice);
    // Waits up to ms or until the store stops; false once it stops.
    bool pause(uint32_t ms);

    const StoreSettings settings_;

    std::mutex pool_mutex_;
    std::condition_variable pool_free_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    size_t made_ = 0;

    std::mutex watch_mutex_;
    std::condition_variable watch_stop_;
    bool stopping_ = false;
    std::thread watcher_;

    std::atomic<uint64_t> under_way_{0};
    std::atomic<uint64_t> commits_{0};
    std::atomic<uint64_t> works_committed_{0};
    std::atomic<uint64_t> pool_waits_{0};
};
