// A progress bar per track, drawn in place on standard error when that is a terminal and left
// out on a pipe or a file, so it never mixes with what goes to standard output.
#pragma once

#include <string>

class TrackProgress {
  public:
    TrackProgress(const std::string& label, double seconds);
    /* A bar for the track labelled label (cut at the front to fit), drawn at 0% at once.
       seconds: the track's stated length, 0 when unknown (the bar then stays empty until
       Complete). Draws nothing at all unless standard error is a terminal. */
    ~TrackProgress();
    /* Finish("stopped") unless Finish was called. */
    TrackProgress(const TrackProgress&) = delete;
    TrackProgress& operator=(const TrackProgress&) = delete;

    void Update(double done_seconds);
    /* done_seconds of the track fed so far; redraws only when the bar or its percentage would
       change. Stays short of 100% until Complete, since a file may hold more than it states. */
    void Complete();
    /* The track needs no more audio: the bar is drawn full. */
    void Finish(const std::string& outcome);
    /* Draws the bar as it stands with a closing word in place of the percentage ("fed", "no
       work", ...) and ends the line. */

  private:
    void Draw(int filled, const std::string& tail);
    /* The line again from its start: label, filled of the bar's width, tail. */

    std::string label_;
    double seconds_;
    bool shown_;
    bool finished_ = false;
    int width_;
    int last_filled_ = -1;
    int last_percent_ = -1;
};
