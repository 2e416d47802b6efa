// A progress bar per track, drawn in place on a terminal and left out on a pipe or a file.
#pragma once

#include <string>

class TrackProgress {
  public:
    // Draws nothing at all unless standard output is a terminal.
    TrackProgress(const std::string& label, double seconds);
    ~TrackProgress();
    TrackProgress(const TrackProgress&) = delete;
    TrackProgress& operator=(const TrackProgress&) = delete;

    // done_seconds of the track fed so far; redraws only when the bar would change.
    void Update(double done_seconds);
    // Ends the line with a closing word ("submitted", "no work", ...).
    void Finish(const std::string& outcome);

  private:
    void Draw(int filled, const std::string& tail);

    std::string label_;
    double seconds_;
    bool shown_;
    bool finished_ = false;
    int width_;
    int last_filled_ = -1;
};
