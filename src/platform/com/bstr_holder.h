// Owns one BSTR for a scope: freed in the destructor, moved but never copied.
#pragma once

#include <utility>

#include "platform/com/bstr.h"

class BstrHolder {
  public:
    BstrHolder() = default;
    explicit BstrHolder(BSTR text) : text_(text) {}
    ~BstrHolder() { SysFreeString(text_); }
    BstrHolder(BstrHolder&& other) noexcept : text_(other.release()) {}
    BstrHolder& operator=(BstrHolder&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    BstrHolder(const BstrHolder&) = delete;
    BstrHolder& operator=(const BstrHolder&) = delete;

    BSTR get() const { return text_; }
    uint32_t length() const { return SysStringLen(text_); }
    explicit operator bool() const { return text_ != nullptr; }
    // Hands the text to the caller, who frees it from then on.
    BSTR release() { return std::exchange(text_, nullptr); }
    void reset(BSTR text = nullptr) { SysFreeString(std::exchange(text_, text)); }
    // For an out-parameter: frees what is held and lets the callee store a new text.
    BSTR* out() {
        reset();
        return &text_;
    }

  private:
    BSTR text_ = nullptr;
};
