#include "plain_budget.h"

#include "platform/os/heap.h"

namespace {

// A burst whose peak reached this is worth handing the heap's free memory back for.
constexpr uint64_t kTrimAfterPeak = 32u * 1024 * 1024;

}  // namespace

PlainBudget::Lease& PlainBudget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = other.budget_;
        bytes_ = other.bytes_;
        other.budget_ = nullptr;
    }
    return *this;
}

void PlainBudget::Lease::release() {
    if (budget_) {
        budget_->give_back(bytes_);
        budget_ = nullptr;
    }
}

bool PlainBudget::take(uint64_t bytes, std::chrono::milliseconds wait, Lease* lease) {
    lease->release();
    std::unique_lock<std::mutex> lock(mutex_);
    const auto room = [&] { return used_ == 0 || bytes <= total_ - std::min(used_, total_); };
    if (!freed_.wait_for(lock, wait, room)) {
        return false;
    }
    used_ += bytes;
    peak_ = std::max(peak_, used_);
    lease->budget_ = this;
    lease->bytes_ = bytes;
    return true;
}

uint64_t PlainBudget::in_use() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return used_;
}

void PlainBudget::give_back(uint64_t bytes) {
    bool trim = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        used_ -= bytes;
        if (used_ == 0) {
            trim = peak_ >= kTrimAfterPeak;
            peak_ = 0;
        }
    }
    freed_.notify_all();
    if (trim) {
        os_heap_release_free();
    }
}
