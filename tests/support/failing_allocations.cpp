/*
 * Replaces the global allocation operators with malloc and free behind a per-thread countdown. A
 * FailingAllocations object arms the countdown, served steps it at each allocation, and the
 * throwing and nothrow forms turn a refusal into std::bad_alloc or null.
 */
#include "support/failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations to go before the one that fails (0: none armed), and whether it came.
thread_local uint32_t t_countdown = 0;
thread_local bool t_failed = false;

// False for the one allocation chosen to fail.
bool served() {
    // With nth 3 the count goes 3 to 2 and 2 to 1, both served, then 1 to 0, which fails; at 0 it
    // stays disarmed.
    if (t_countdown == 0) {
        return true;
    }
    if (--t_countdown > 0) {
        return true;
    }
    t_failed = true;
    return false;
}

void* allocate(std::size_t size) {
    if (!served()) {
        return nullptr;
    }
    // malloc may answer null for size 0, which the callers would take for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

FailingAllocations::FailingAllocations(uint32_t nth) {
    t_failed = false;
    t_countdown = nth;
}

FailingAllocations::~FailingAllocations() {
    t_countdown = 0;
}

bool FailingAllocations::failed() const {
    // Reads the calling thread's flag, so ask on the thread that made the object.
    return t_failed;
}

void* operator new(std::size_t size) {
    void* block = allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](std::size_t size) {
    // Goes through the single form, so an array counts as one allocation.
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
