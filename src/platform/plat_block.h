// Records made with new and growable arrays of plain values, kept in memory-layer blocks, so
// exhausting that layer reaches every allocation of the code that uses them and a test can see
// any record it leaves behind. The manager makes its own records this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "platform/memory.h"

// Base of a record made with new (std::nothrow) and freed with delete.
struct PlatBlock {
    // Null when the layer is not started or memory is exhausted.
    static void* operator new(size_t size, const std::nothrow_t&) noexcept {
        return size > UINT32_MAX ? nullptr : plat_alloc(static_cast<uint32_t>(size));
    }
    static void operator delete(void* block) noexcept {
        // Only a stopped layer refuses, and then there is nothing left to give the block to.
        (void)plat_free(block);
    }
    // The matching delete for a constructor that would throw; none of ours does.
    static void operator delete(void* block, const std::nothrow_t&) noexcept {
        (void)plat_free(block);
    }
};

// A growable array of plain values in one memory-layer block; grows by doubling.
template <typename T>
class PlatArray : public PlatBlock {
    static_assert(std::is_trivially_copyable_v<T>, "kept as raw bytes");

  public:
    PlatArray() = default;
    ~PlatArray() { (void)plat_free(items_); }  // a stopped layer keeps it: see PlatBlock
    PlatArray(const PlatArray&) = delete;
    PlatArray& operator=(const PlatArray&) = delete;

    // False (array unchanged) when it cannot grow.
    bool Append(const T& item) {
        if (count_ == capacity_ && !Grow()) {
            return false;
        }
        items_[count_++] = item;
        return true;
    }
    // Forgets every item; the room stays.
    void Clear() { count_ = 0; }
    uint32_t size() const { return count_; }
    T& operator[](uint32_t index) { return items_[index]; }
    const T& operator[](uint32_t index) const { return items_[index]; }
    T* begin() { return items_; }
    T* end() { return items_ + count_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + count_; }

  private:
    bool Grow() {
        uint32_t wanted = capacity_ == 0 ? 4 : capacity_ * 2;
        if (wanted < capacity_ || wanted > UINT32_MAX / sizeof(T)) {
            return false;
        }
        void* grown = plat_realloc(items_, wanted * static_cast<uint32_t>(sizeof(T)));
        if (grown == nullptr) {
            return false;
        }
        items_ = static_cast<T*>(grown);
        capacity_ = wanted;
        return true;
    }

    T* items_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};
