// A work stack for walking trees without recursion: trees built through the API can be nested
// arbitrarily deep. The first frames live inside the object, so ordinary documents walk
// without allocating; deeper ones grow through plat_alloc, and a failed growth is reported.
#pragma once

#include <cstdint>

#include "platform/memory.h"

template <typename Frame, uint32_t InlineFrames>
class XmlStack {
  public:
    XmlStack() = default;
    XmlStack(const XmlStack&) = delete;
    XmlStack& operator=(const XmlStack&) = delete;
    ~XmlStack() {
        if (frames_ != inline_) {
            plat_free(frames_);
        }
    }

    [[nodiscard]] bool push(const Frame& frame) {
        if (size_ == capacity_ && !grow()) {
            return false;
        }
        frames_[size_++] = frame;
        return true;
    }
    Frame& top() { return frames_[size_ - 1]; }
    Frame& operator[](uint32_t index) { return frames_[index]; }
    void pop() { --size_; }
    bool empty() const { return size_ == 0; }
    uint32_t size() const { return size_; }

  private:
    bool grow() {
        if (capacity_ > UINT32_MAX / 2 / sizeof(Frame)) {
            return false;
        }
        uint32_t capacity = capacity_ * 2;
        auto* frames = static_cast<Frame*>(plat_alloc(capacity * sizeof(Frame)));
        if (!frames) {
            return false;
        }
        plat_mem_copy(frames, frames_, size_ * sizeof(Frame));
        if (frames_ != inline_) {
            plat_free(frames_);
        }
        frames_ = frames;
        capacity_ = capacity;
        return true;
    }

    Frame inline_[InlineFrames];
    Frame* frames_ = inline_;
    uint32_t size_ = 0;
    uint32_t capacity_ = InlineFrames;
};
