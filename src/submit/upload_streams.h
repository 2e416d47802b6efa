// zlib's state kept by whoever uploads one job after another on one thread (the upload worker),
// lent to each upload so that none of its requests sets zlib up afresh.
#pragma once

struct QvZipStreams;

class UploadStreams {
  public:
    // Holds none when memory runs out: uploads then set zlib up for each body, as without.
    UploadStreams();
    ~UploadStreams();
    UploadStreams(const UploadStreams&) = delete;
    UploadStreams& operator=(const UploadStreams&) = delete;

    QvZipStreams* get() const { return streams_; }

  private:
    QvZipStreams* streams_ = nullptr;
};
