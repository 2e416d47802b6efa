/*
 * Draws one track's progress line on standard error and redraws it in place. Update, Complete and
 * Finish all draw through Draw, while last_filled_ and last_percent_ remember what is on screen,
 * so that Update can skip equal redraws and Finish can keep the bar as it stood.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "platform/os/console.h"

namespace {
constexpr int kLabelRoom = 28;
constexpr int kMinBar = 10;
constexpr int kMaxBar = 50;
// Room for the brackets, the percentage or outcome and the spaces between.
constexpr int kTailRoom = 20;
}  // namespace

TrackProgress::TrackProgress(const std::string& label, double seconds)
    : label_(label), seconds_(seconds), shown_(os_stderr_is_terminal()) {
    // 80 columns leave 32 cells for the bar; 40 would leave -8 and get the minimum of 10.
    width_ = std::clamp(os_terminal_columns() - kLabelRoom - kTailRoom, kMinBar, kMaxBar);
    if (label_.size() > kLabelRoom) {
        // Three dots and the last 25 bytes fill the 28 of the label's room.
        label_ = "..." + label_.substr(label_.size() - (kLabelRoom - 3));
    }
    Update(0);
}

TrackProgress::~TrackProgress() {
    if (!finished_) {
        Finish("stopped");
    }
}

void TrackProgress::Update(double done_seconds) {
    if (!shown_) {
        return;
    }
    constexpr double kShortOfFull = 0.99;
    // 100 of 200 seconds on 32 cells fills 16 and shows 50%; an unknown length stays at 0.
    double share = seconds_ > 0 ? std::clamp(done_seconds / seconds_, 0.0, kShortOfFull) : 0.0;
    int filled = static_cast<int>(share * width_);
    int percent = static_cast<int>(share * 100);
    if (filled == last_filled_ && percent == last_percent_) {
        return;
    }
    last_filled_ = filled;
    last_percent_ = percent;
    char tail[32];
    std::snprintf(tail, sizeof(tail), "%3d%%", percent);
    Draw(filled, tail);
}

void TrackProgress::Complete() {
    if (!shown_) {
        return;
    }
    last_filled_ = width_;
    last_percent_ = 100;
    Draw(width_, "100%");
}

void TrackProgress::Finish(const std::string& outcome) {
    finished_ = true;
    if (!shown_) {
        return;
    }
    Draw(std::max(last_filled_, 0), outcome);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void TrackProgress::Draw(int filled, const std::string& tail) {
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(static_cast<size_t>(width_), '.');
    // \r and a cleared line: the bar is redrawn where it stands.
    std::fprintf(stderr, "\r\033[K%-*s [%s] %s", kLabelRoom, label_.c_str(), bar.c_str(),
                 tail.c_str());
    std::fflush(stderr);
}
