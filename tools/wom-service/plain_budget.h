// The process-wide budget of plain text under way (--max-plain-in-flight): a request takes
// its plain text's size before it inflates or parses anything and gives it back when it is
// answered. One that would pass the budget waits a short while for room, then is turned away
// (503, which clients try again later). A request larger than the whole budget is let through
// alone, once nothing else is under way. When the budget is all given back after a large
// burst, the heap's free memory goes back to the system.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/checked.h"

class PlainBudget {
  public:
    explicit PlainBudget(uint64_t total) : total_(total) {}

    // bytes taken for as long as it lives, or nothing when no room came.
    class Lease {
      public:
        Lease() = default;
        ~Lease() { release(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&& other) noexcept;
        void release();
        bool held() const { return budget_ != nullptr; }

      private:
        friend class PlainBudget;
        PlainBudget* budget_ = nullptr;
        uint64_t bytes_ = 0;
    };

    WOM_WUR bool take(uint64_t bytes, std::chrono::milliseconds wait, Lease* lease);
    /* Takes bytes into *lease (which gives back what it held before), waiting up to wait for
       room; false, *lease left empty, when none came. */
    uint64_t in_use() const;

  private:
    void give_back(uint64_t bytes);

    const uint64_t total_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    uint64_t used_ = 0;
    uint64_t peak_ = 0;  // since the budget was last all free
};
