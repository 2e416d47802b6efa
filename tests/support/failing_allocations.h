// Memory running out, on demand: linking this helper replaces the program's global operator new
// and delete, so a test can make one chosen allocation of its own thread throw std::bad_alloc
// and watch what the code under test does with it. Allocations go to malloc and free otherwise.
#pragma once

#include <cstdint>

class FailingAllocations {
  public:
    explicit FailingAllocations(uint32_t nth);
    /* From now until this object goes, the nth allocation through operator new on this thread
       (1: the next one; 0: none) fails, throwing std::bad_alloc (a nothrow form answers null);
       every other allocation, and every one of other threads, is served. One at a time per
       thread. */
    ~FailingAllocations();
    /* Allocations are all served again. */
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    bool failed() const;
    /* Whether the chosen allocation has come (and failed) yet. */
};
