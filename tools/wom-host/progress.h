// A progress bar per track, drawn in place on standard error when that is a terminal and left
// out on a pipe or a file, so it never mixes with what goes to standard output.
#pragma once

#include <string>

class TrackProgress {
  public:
    // seconds: the track's stated length, 0 when unknown. Draws nothing at all unless
    // standard error is a terminal.
    TrackProgress(const std::string& label, double seconds);
    ~TrackProgress();
    TrackProgress(const TrackProgress&) = delete;
    TrackProgress& operator=(const TrackProgress&) = delete;

    // done_seconds of the track fed so far; redraws only when the bar would change. Stays
    // short of 100% until Complete, since a file may hold more than it states.
    void Update(double done_seconds);
    // The track needs no more audio: the bar is full.
    void Complete();
    // Ends the line with a closing word ("fed", "no work", ...).
    void Finish(const std::string& outcome);

  private:
    void Draw(int filled, const std::string& tail);

    std::string label_;
    double seconds_;
    bool shown_;
    bool finished_ = false;
    int width_;
    int last_filled_ = -1;
    int last_percent_ = -1;
};
