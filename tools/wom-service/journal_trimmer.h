// The journal kept within its bounds off the request path: requests count the rows they write,
// and a thread of the trimmer's own trims the store (Store::trim_exchanges) once enough have
// been written, so no request waits for a trim or shares its transaction with one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "store.h"

// Rows written between two trims at most.
inline constexpr uint64_t kTrimEveryRows = 256;

class JournalTrimmer {
  public:
    JournalTrimmer(Store& store, uint32_t keep_refused, uint32_t days);
    /* A trimmer for store (which must outlive it) keeping keep_refused rows of refused requests
       and rows of the last days days (0: of any age), as Store::trim_exchanges does; starts its
       thread, which trims nothing until rows are counted. */
    ~JournalTrimmer();
    /* Lets a trim under way finish, then stops the thread. Rows counted since are trimmed by the
       next run's first trim. */
    JournalTrimmer(const JournalTrimmer&) = delete;
    JournalTrimmer& operator=(const JournalTrimmer&) = delete;

    void count_row(bool refused);
    /* Counts one journal row written (refused: a refused request's); wakes the thread once the
       rows since the last trim call for another: kTrimEveryRows rows, which are trimmed by age,
       or a sixteenth of keep_refused refused ones (at least one, at most kTrimEveryRows) since
       the last cap, which caps the refused rows too, so they never run far past their bound.
       Never waits for the store; safe from any thread. */

    void settle();
    /* Returns once every trim the rows counted so far call for is done (each trim's own
       failure aside: a journal that cannot be trimmed now is trimmed at a later one). For
       tests and for a caller that must see the bounds hold. */

    uint64_t trims() const;
    /* How many trims the thread has carried out (successful or not) so far. */

  private:
    void trim_loop();

    Store& store_;
    const uint32_t keep_refused_;
    const uint32_t days_;
    const uint64_t refused_step_;

    mutable std::mutex mutex_;
    std::condition_variable due_or_stopping_;
    std::condition_variable idle_;
    uint64_t rows_since_ = 0;
    uint64_t refused_since_ = 0;
    bool due_ = false;
    bool trimming_ = false;
    bool stopping_ = false;
    uint64_t trims_ = 0;
    std::thread thread_;
};
