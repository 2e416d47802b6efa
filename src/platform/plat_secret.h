// Owns one zero-terminated secret from plat_alloc (a password, a key text) for a scope: wiped up
// to its terminator and freed with plat_free_secret when it goes, moved but never copied, so the
// secret is not left in the heap (or a core dump) once it is out of use.
#pragma once

#include <utility>

#include "platform/memory.h"

class PlatSecret {
  public:
    PlatSecret() = default;
    explicit PlatSecret(char* text) : text_(text) {}
    ~PlatSecret() { reset(); }
    PlatSecret(PlatSecret&& other) noexcept : text_(other.release()) {}
    PlatSecret& operator=(PlatSecret&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    PlatSecret(const PlatSecret&) = delete;
    PlatSecret& operator=(const PlatSecret&) = delete;

    char* get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }
    // Hands the text to the caller, who frees it with plat_free_secret from then on.
    char* release() { return std::exchange(text_, nullptr); }
    void reset(char* text = nullptr) { plat_free_secret(std::exchange(text_, text)); }

  private:
    char* text_ = nullptr;
};
