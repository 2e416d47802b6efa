#include "key_ring.h"

#include <algorithm>

#include "crypto/wipe.h"
#include "platform/strings.h"
#include "protocol/transfer.h"

const ServiceKeys* KeySet::find(const char* suite, const char* service_key) const {
    if (!suite || !service_key) {
        return nullptr;
    }
    for (const std::shared_ptr<const ServiceKeys>& keys : newest_first_) {
        const char* text = keys->public_text(suite);
        if (text && plat_stricmp(text, service_key) == 0) {
            return keys.get();
        }
    }
    return nullptr;
}

std::unique_ptr<KeyRing> KeyRing::open(Store& store, std::unique_ptr<SealKey> seal,
                                       const KeyRingSettings& settings, std::string* error) {
    std::unique_ptr<KeyRing> ring(new KeyRing(store, std::move(seal), settings));
    if (!ring->reload(error)) {
        return nullptr;
    }
    if (!ring->current_) {
        // A database without keys: the first process makes generation 1, the others take it.
        bool added = false;
        if (!ring->store_generation(1, &added, error) || !ring->reload(error)) {
            return nullptr;
        }
        if (!ring->current_) {
            *error = "the key set was stored but cannot be read back";
            return nullptr;
        }
    }
    store.watch_key_generations([wake = ring->wake_] {
        std::lock_guard<std::mutex> lock(wake->mutex);
        wake->noticed = true;
        wake->changed.notify_all();
    });
    ring->watcher_ = std::thread(&KeyRing::watch, ring.get());
    return ring;
}

KeyRing::~KeyRing() {
    {
        std::lock_guard<std::mutex> lock(wake_->mutex);
        wake_->stopping = true;
    }
    wake_->changed.notify_all();
    if (watcher_.joinable()) {
        watcher_.join();
    }
}

std::shared_ptr<const KeySet> KeyRing::current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

bool KeyRing::reload(std::string* error) {
    std::vector<KeyGenerationRecord> rows;
    StoreStatus read = store_.newest_key_generations(settings_.generations, &rows);
    if (!read.ok) {
        *error = "cannot read the key set: " + read.error;
        return false;
    }
    if (rows.empty()) {
        return true;  // none yet
    }
    std::shared_ptr<const KeySet> held = current();
    std::vector<std::shared_ptr<const ServiceKeys>> newest_first;
    for (KeyGenerationRecord& row : rows) {
        std::shared_ptr<const ServiceKeys> keys;
        if (held) {
            // A generation held already is not opened again.
            for (const auto& known : held->generations()) {
                if (known->generation() == static_cast<uint64_t>(row.generation)) {
                    keys = known;
                }
            }
        }
        if (!keys) {
            std::string halves;
            if (!seal_->open(row.generation, row.sealed, &halves, error)) {
                return false;
            }
            keys = ServiceKeys::from_texts(static_cast<uint64_t>(row.generation), row.created,
                                           row.public_key, halves, error);
            crypt_wipe(halves.data(), static_cast<uint32_t>(halves.size()));
            if (!keys) {
                return false;
            }
        }
        newest_first.push_back(std::move(keys));
    }
    auto fresh = std::make_shared<const KeySet>(std::move(newest_first));
    std::lock_guard<std::mutex> lock(mutex_);
    // A read that raced with a newer one (the watcher's and a request's) never goes back.
    if (!current_ || current_->newest().generation() <= fresh->newest().generation()) {
        current_ = std::move(fresh);
        newest_age_s_ = rows.front().age_s;
        read_at_ = std::chrono::steady_clock::now();
    }
    return true;
}

bool KeyRing::store_generation(int64_t generation, bool* added, std::string* error) {
    std::unique_ptr<ServiceKeys> keys = ServiceKeys::make(static_cast<uint64_t>(generation), error);
    if (!keys) {
        return false;
    }
    KeyGenerationRecord record;
    record.generation = generation;
    record.public_key = keys->public_text(kSuiteQvCrypt3);
    std::string halves = keys->private_halves();
    const bool sealed = seal_->seal(generation, halves, &record.sealed, error);
    crypt_wipe(halves.data(), static_cast<uint32_t>(halves.size()));
    if (!sealed) {
        return false;
    }
    StoreStatus stored = store_.run(
        [&](StoreTransaction& store) { return store.add_key_generation(record, added); });
    if (!stored.ok) {
        *error = "cannot store the key set: " + stored.error;
        return false;
    }
    return true;
}

bool KeyRing::rotate(std::string* error) {
    std::lock_guard<std::mutex> rotating(rotate_mutex_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int64_t next = static_cast<int64_t>(current()->newest().generation()) + 1;
        bool added = false;
        if (!store_generation(next, &added, error) || !reload(error)) {
            return false;
        }
        if (added) {
            return true;
        }
        // Another process stored that generation first: its set is held now.
    }
    *error = "other processes kept rotating first";
    return false;
}

std::shared_ptr<const KeySet> KeyRing::refresh() {
    std::string error;
    // When the store cannot be read the body is judged by what is held.
    (void)reload(&error);
    return current();
}

void KeyRing::watch() {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        Clock::duration wait = std::chrono::seconds(settings_.poll_s);
        if (settings_.rotate_every_s != 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto due =
                read_at_ +
                std::chrono::seconds(settings_.rotate_every_s -
                                     std::min<int64_t>(newest_age_s_, settings_.rotate_every_s));
            wait = std::min(wait, std::max<Clock::duration>(due - Clock::now(), Clock::duration{}));
        }
        {
            std::unique_lock<std::mutex> lock(wake_->mutex);
            wake_->changed.wait_for(lock, wait,
                                    [this] { return wake_->stopping || wake_->noticed; });
            if (wake_->stopping) {
                return;
            }
            wake_->noticed = false;
        }
        std::string error;
        // A store that cannot be read now is read at the next turn.
        if (!reload(&error) || settings_.rotate_every_s == 0) {
            continue;
        }
        std::shared_ptr<const KeySet> held = current();
        int64_t age = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            age = newest_age_s_ +
                  std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - read_at_).count();
        }
        if (age < settings_.rotate_every_s) {
            continue;
        }
        // Every process finds the set due at about the same time; the compare-and-set lets one
        // of them make it, and the others take that one rather than rotating again.
        std::lock_guard<std::mutex> rotating(rotate_mutex_);
        if (current()->newest().generation() != held->newest().generation()) {
            continue;
        }
        bool added = false;
        if (store_generation(static_cast<int64_t>(held->newest().generation()) + 1, &added,
                             &error)) {
            (void)reload(&error);  // read again at the next turn when it fails now
        }
    }
}
