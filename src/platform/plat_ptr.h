// Owns one plat_alloc block for a scope: freed with plat_free in the destructor, moved but
// never copied. The lower layers keep handing plain blocks through out-parameters; this only
// keeps a function's own blocks from leaking on an early return.
#pragma once

#include <utility>

#include "platform/memory.h"

template <typename T>
class PlatPtr {
  public:
    PlatPtr() = default;
    explicit PlatPtr(T* block) : block_(block) {}
    ~PlatPtr() { reset(); }
    PlatPtr(PlatPtr&& other) noexcept : block_(other.release()) {}
    PlatPtr& operator=(PlatPtr&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    PlatPtr(const PlatPtr&) = delete;
    PlatPtr& operator=(const PlatPtr&) = delete;

    T* get() const { return block_; }
    explicit operator bool() const { return block_ != nullptr; }
    // Hands the block to the caller, who frees it with plat_free from then on.
    T* release() { return std::exchange(block_, nullptr); }
    void reset(T* block = nullptr) {
        // A block made by plat_alloc can only fail to free once the layer has stopped, and
        // then nothing is left to give it back to.
        (void)plat_free(std::exchange(block_, block));
    }
    // For an out-parameter: frees what is held and lets the callee store a new block.
    T** out() {
        reset();
        return &block_;
    }

  private:
    T* block_ = nullptr;
};
