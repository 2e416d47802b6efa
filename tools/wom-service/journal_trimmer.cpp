#include "journal_trimmer.h"

#include <algorithm>

JournalTrimmer::JournalTrimmer(Store& store, uint32_t keep_refused, uint32_t days)
    : store_(store),
      keep_refused_(keep_refused),
      days_(days),
      refused_step_(std::clamp<uint64_t>(keep_refused / 16, 1, kTrimEveryRows)) {
    thread_ = std::thread(&JournalTrimmer::trim_loop, this);
}

JournalTrimmer::~JournalTrimmer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    due_or_stopping_.notify_all();
    thread_.join();
}

void JournalTrimmer::count_row(bool refused) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++rows_since_;
        refused_since_ += refused ? 1 : 0;
        if (due_ || (rows_since_ < kTrimEveryRows && refused_since_ < refused_step_)) {
            return;
        }
        due_ = true;
    }
    due_or_stopping_.notify_one();
}

void JournalTrimmer::settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return stopping_ || (!due_ && !trimming_); });
}

uint64_t JournalTrimmer::trims() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return trims_;
}

void JournalTrimmer::trim_loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        due_or_stopping_.wait(lock, [this] { return stopping_ || due_; });
        if (stopping_) {
            break;
        }
        // The refused rows are walked only once enough of them came: a journal of requests
        // that were answered is trimmed by age alone, which reads only the rows that go.
        const bool cap = refused_since_ >= refused_step_;
        // Rows counted from here on are the next trim's.
        due_ = false;
        rows_since_ = 0;
        refused_since_ = cap ? 0 : refused_since_;
        trimming_ = true;
        lock.unlock();
        // A journal that cannot be trimmed now is trimmed at the next try.
        (void)store_.trim_exchanges(cap ? keep_refused_ : kKeepEveryRefused, days_);
        lock.lock();
        trimming_ = false;
        ++trims_;
        idle_.notify_all();
    }
    idle_.notify_all();
}
