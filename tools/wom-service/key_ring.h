// The service's key sets as every process of one service sees them: generations in the
// database (public half in the clear, private halves sealed with the key file's key), of which
// a process holds the newest few. A key request is answered with the newest; a body enciphered
// for any generation held is opened. A rotation stores the next generation with a
// compare-and-set insert, so of processes rotating at once one wins and the others take its
// set. A process learns of another's rotation when the store tells it (PostgreSQL's
// LISTEN/NOTIFY), when it polls, and when a body names a key it does not hold.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "key_seal.h"
#include "keys.h"
#include "store.h"

// The generations a process holds at one moment, the newest first; never empty.
class KeySet {
  public:
    explicit KeySet(std::vector<std::shared_ptr<const ServiceKeys>> newest_first)
        : newest_first_(std::move(newest_first)) {}

    const ServiceKeys& newest() const { return *newest_first_.front(); }
    // The generation whose key text for suite is service_key, or null.
    const ServiceKeys* find(const char* suite, const char* service_key) const;
    const std::vector<std::shared_ptr<const ServiceKeys>>& generations() const {
        return newest_first_;
    }

  private:
    std::vector<std::shared_ptr<const ServiceKeys>> newest_first_;
};

struct KeyRingSettings {
    uint32_t generations = 3;     // held, and so accepted, at once
    uint32_t rotate_every_s = 0;  // 0: no rotation by time
    uint32_t poll_s = 5;
};

class KeyRing {
  public:
    WOM_WUR static std::unique_ptr<KeyRing> open(Store& store, std::unique_ptr<SealKey> seal,
                                                 const KeyRingSettings& settings,
                                                 std::string* error);
    /* The key sets in store (which must outlive the ring), the first generation made when
       there is none, and a thread that keeps them up to date (and rotates by time). Null with
       *error set when the store cannot be read or written, or its sets do not open with seal. */
    ~KeyRing();
    KeyRing(const KeyRing&) = delete;
    KeyRing& operator=(const KeyRing&) = delete;

    std::shared_ptr<const KeySet> current() const;
    /* What requests are answered with now. Safe from any thread. */
    WOM_WUR bool rotate(std::string* error);
    /* Stores a fresh generation after the newest this process holds and holds it; when
       another process stored that generation first, takes its sets and tries once more after
       them. False with *error set when the store refuses or the keys cannot be made. */
    WOM_WUR std::shared_ptr<const KeySet> refresh();
    /* The sets read from the store again (for a body whose key is not held: another process
       may have rotated a moment ago); the current ones when the store cannot be read. */

  private:
    KeyRing(Store& store, std::unique_ptr<SealKey> seal, const KeyRingSettings& settings)
        : store_(store), seal_(std::move(seal)), settings_(settings) {}
    bool reload(std::string* error);
    // Stores generation (the one after the newest held); *added false when it was taken.
    bool store_generation(int64_t generation, bool* added, std::string* error);
    void watch();

    Store& store_;
    const std::unique_ptr<SealKey> seal_;
    const KeyRingSettings settings_;

    mutable std::mutex mutex_;
    std::shared_ptr<const KeySet> current_;
    int64_t newest_age_s_ = 0;  // the newest generation's age when it was read
    std::chrono::steady_clock::time_point read_at_;

    std::mutex rotate_mutex_;  // one rotation at a time in this process

    // Shared with the store's notice, which may come after the ring is gone.
    struct Wake {
        std::mutex mutex;
        std::condition_variable changed;
        bool noticed = false;
        bool stopping = false;
    };
    const std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();
    std::thread watcher_;
};
