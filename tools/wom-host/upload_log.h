// What the module's diagnostics log says about this run's submissions. The module tells its
// host nothing about uploads, which happen later on its own thread; its log does, line by line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class UploadState { kQueued, kUploading, kUploaded, kFailed, kDropped };

struct UploadRecord {
    std::string submit_ident;  // "woid_<id>:<time>" as the module made it
    int32_t track = 0;         // the track and generator the module built it for
    std::string generator;
    UploadState state = UploadState::kQueued;
    std::string detail;  // what went wrong, in words, when something did
    // Attempts that got no answer, and the wait before the next one.
    int32_t unanswered = 0;
    uint32_t next_wait_ms = 0;
    bool refused_by_queue = false;  // never queued: the module's upload queue was full
};

class UploadLog {
  public:
    // Reads only what is written to path from now on.
    explicit UploadLog(std::string path);

    // Takes in the lines written since the last call.
    void Poll();

    // The submissions produced so far, in the order the module made them.
    const std::vector<UploadRecord>& records() const { return records_; }
    // The record whose ident begins "woid_<work_order_id>:", the newest one; null when none.
    const UploadRecord* ForWorkOrder(const std::string& work_order_id) const;
    // True when every submission has reached kUploaded, kFailed or kDropped.
    bool Settled() const;
    // True when the module could not write its log: a directory in its place, no permission.
    bool Unwritable() const;
    const std::string& path() const { return path_; }

  private:
    void TakeLine(const std::string& line);
    UploadRecord* Find(const std::string& ident);

    std::string path_;
    uint64_t offset_ = 0;
    std::string partial_;
    std::vector<UploadRecord> records_;
    std::string uploading_;       // ident of the job the worker is on
    int32_t building_track_ = 0;  // what the host thread is producing now
    std::string building_generator_;
};

// Where the module writes its log for a plug-in directory this month.
std::string module_log_path(const std::string& plugin_directory);
