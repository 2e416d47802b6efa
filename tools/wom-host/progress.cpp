/*
 * Draws a one-line text bar and repaints it in place as a track is fed. The constructor paints an
 * empty bar, Update repaints when the number of filled cells changes, and Finish writes the
 * closing word and the newline. The destructor finishes with "stopped" when no caller did, so the
 * line is closed on an early exit too.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "platform/os/console.h"

namespace {
constexpr int kLabelRoom = 28;
constexpr int kMinBar = 10;
}  // namespace

TrackProgress::TrackProgress(const std::string& label, double seconds)
    : label_(label), seconds_(seconds), shown_(os_stdout_is_terminal()) {
    // An 80-column terminal gives 80 - 28 - 20 = 32 cells; the result stays within 10 to 50.
    width_ = std::max(kMinBar, std::min(50, os_terminal_columns() - kLabelRoom - 20));
    if (label_.size() > kLabelRoom) {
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
    // A track of zero length counts as complete, which also avoids dividing by zero.
    double share = seconds_ > 0 ? std::clamp(done_seconds / seconds_, 0.0, 1.0) : 1.0;
    int filled = static_cast<int>(share * width_);
    if (filled == last_filled_) {
        return;
    }
    last_filled_ = filled;
    char tail[32];
    std::snprintf(tail, sizeof(tail), "%3d%%", static_cast<int>(share * 100));
    Draw(filled, tail);
}

void TrackProgress::Finish(const std::string& outcome) {
    finished_ = true;
    if (!shown_) {
        return;
    }
    Draw(last_filled_ < 0 ? 0 : last_filled_, outcome);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void TrackProgress::Draw(int filled, const std::string& tail) {
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(static_cast<size_t>(width_), '.');
    // \r and a cleared line: the bar is redrawn where it stands.
    std::printf("\r\033[K%-*s [%s] %s", kLabelRoom, label_.c_str(), bar.c_str(), tail.c_str());
    std::fflush(stdout);
}
