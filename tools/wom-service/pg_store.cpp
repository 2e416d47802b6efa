#include "pg_store.h"

#include <chrono>
#include <utility>

#include "backend_calls.h"
#include "pg_calls.h"
#include "pg_schema.h"
#include "platform/os/socket.h"

namespace {

// How long the key watcher waits for a notice before it looks at its connection again, and
// before it tries once more to connect after a failure.
constexpr uint32_t kWatchWaitMs = 500;
constexpr uint32_t kWatchRetryMs = 1000;

const std::vector<PgStatement> kNoStatements;

// Counts a work as under way for as long as it lives.
class UnderWay {
  public:
    explicit UnderWay(std::atomic<uint64_t>& count) : count_(count) { ++count_; }
    ~UnderWay() { --count_; }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;

  private:
    std::atomic<uint64_t>& count_;
};

}  // namespace

std::unique_ptr<PgStore> PgStore::open(const StoreSettings& settings, std::string* error) {
    std::unique_ptr<PgStore> store(new PgStore(settings));
    auto first = std::make_unique<PgConnection>(store->settings_, pg_store_statements());
    // The schema first, on a connection that prepares nothing: the statements need its tables.
    PgConnection schema(store->settings_, kNoStatements);
    if (!schema.open(error) || !pg_migrate(schema, error) || !first->open(error)) {
        return nullptr;
    }
    store->made_ = 1;
    store->idle_.push_back(std::move(first));
    return store;
}

PgStore::~PgStore() {
    {
        std::lock_guard<std::mutex> lock(watch_mutex_);
        stopping_ = true;
    }
    watch_stop_.notify_all();
    if (watcher_.joinable()) {
        watcher_.join();
    }
}

std::unique_ptr<PgConnection> PgStore::take() {
    std::unique_lock<std::mutex> lock(pool_mutex_);
    if (idle_.empty() && made_ < settings_.pool_size) {
        ++made_;
        // Connected when first used, outside the pool's lock.
        return std::make_unique<PgConnection>(settings_, pg_store_statements());
    }
    if (idle_.empty()) {
        ++pool_waits_;
        pool_free_.wait(lock, [this] { return !idle_.empty(); });
    }
    std::unique_ptr<PgConnection> connection = std::move(idle_.back());
    idle_.pop_back();
    return connection;
}

void PgStore::give_back(std::unique_ptr<PgConnection> connection) {
    {
        std::lock_guard<std::mutex> lock(pool_mutex_);
        idle_.push_back(std::move(connection));
    }
    pool_free_.notify_one();
}

StoreStats PgStore::stats() const {
    StoreStats stats;
    stats.works_under_way = under_way_.load();
    stats.commits = commits_.load();
    stats.works_committed = works_committed_.load();
    stats.pool_waits = pool_waits_.load();
    return stats;
}

StoreStatus PgStore::run(const StoreWork& work) {
    UnderWay counted(under_way_);
    std::unique_ptr<PgConnection> connection = take();
    StoreStatus result = transact(*connection, work);
    give_back(std::move(connection));
    return result;
}

StoreStatus PgStore::read(const StoreReadWork& work) {
    UnderWay counted(under_way_);
    std::unique_ptr<PgConnection> connection = take();
    std::string error;
    StoreStatus result;
    if (!connection->open(&error)) {
        result = StoreStatus::failure("read: " + error);
    } else {
        PgCalls calls(*connection);
        calls.start_work();
        result = call_work(work, calls);
        if (result.ok && !calls.stray_failure().ok) {
            result = calls.stray_failure();
        }
    }
    give_back(std::move(connection));
    return result;
}

StoreStatus PgStore::ping() {
    return read([](StoreReader& reader) {
        std::vector<KeyGenerationRecord> newest;
        return reader.newest_key_generations(1, &newest);
    });
}

StoreStatus PgStore::begin(PgConnection& connection, PgCalls& calls) {
    std::string error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connection.open(&error)) {
            return StoreStatus::failure("begin: " + error);
        }
        if (calls.execute("BEGIN")) {
            calls.enter_transaction();
            return {};
        }
        if (!connection.broken()) {
            break;
        }
        // Lost while idle (the server restarted, say): nothing was sent, so a fresh connection
        // may begin it.
    }
    return calls.failure("begin");
}

StoreStatus PgStore::transact(PgConnection& connection, const StoreWork& work) {
    PgCalls calls(connection);
    StoreStatus begun = begin(connection, calls);
    if (!begun.ok) {
        return begun;
    }
    calls.start_work();
    StoreStatus status = call_work(work, calls);
    if (calls.lost()) {
        status = calls.lost_failure();
    } else if (status.ok && !calls.stray_failure().ok) {
        status = calls.stray_failure();
    }
    if (!status.ok) {
        // A connection that cannot even roll back is dropped; the server undoes the rest.
        if (!calls.execute("ROLLBACK")) {
            connection.close();
        }
        calls.leave_transaction();
        return status;
    }
    PgResult committed = connection.execute("COMMIT");
    calls.leave_transaction();
    // A transaction the server had already given up answers COMMIT with ROLLBACK.
    if (committed.ok() && committed.command_tag() == "COMMIT") {
        ++commits_;
        ++works_committed_;
        return {};
    }
    if (connection.broken()) {
        return StoreStatus::failure(
            "commit: the connection was lost, so whether it was committed is unknown: " +
            connection.message());
    }
    return StoreStatus::failure(
        "commit: " + (committed.ok() ? std::string("the server rolled the transaction back")
                                     : committed.message()));
}

void PgStore::watch_key_generations(std::function<void()> notice) {
    if (!watcher_.joinable()) {
        watcher_ = std::thread(&PgStore::watch, this, std::move(notice));
    }
}

bool PgStore::pause(uint32_t ms) {
    std::unique_lock<std::mutex> lock(watch_mutex_);
    return !watch_stop_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void PgStore::watch(std::function<void()> notice) {
    PgConnection connection(settings_, kNoStatements);
    const std::string listen = std::string("LISTEN ") + kPgKeyChannel;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(watch_mutex_);
            if (stopping_) {
                return;
            }
        }
        if (connection.broken()) {
            std::string error;
            if (!connection.open(&error) || !connection.execute(listen.c_str()).ok()) {
                connection.close();
                if (!pause(kWatchRetryMs)) {
                    return;
                }
                continue;
            }
            // Whatever was announced while no one listened.
            notice();
        }
        const int socket = PQsocket(connection.raw());
        const int32_t ready =
            socket < 0 ? -1
                       : os_socket_wait(static_cast<OsSocket>(socket), true, kWatchWaitMs * 1000);
        if (ready < 0 || (ready > 0 && PQconsumeInput(connection.raw()) == 0)) {
            connection.close();
            continue;
        }
        bool announced = false;
        while (PGnotify* note = PQnotifies(connection.raw())) {
            announced = true;
            PQfreemem(note);
        }
        if (announced) {
            notice();
        }
    }
}
