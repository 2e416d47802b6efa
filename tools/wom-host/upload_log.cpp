/*
 * Follows a growing log file and rebuilds from its lines what became of each track submission.
 * Poll reads the bytes added since the last call, cuts them into whole lines and hands each to
 * TakeLine, which matches the message by its opening words and updates a record. Some lines name
 * neither track nor ident, so their meaning depends on earlier ones: building_track_ and
 * building_generator_ describe the next new record, uploading_ the job that a success or error
 * belongs to. Lines must therefore be taken in file order. Settled, ForWorkOrder and records()
 * show only what the last Poll took in.
 */
#include "upload_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/os/time.h"

namespace {

// The message after "<stamp> LEVEL - ".
std::string message_of(const std::string& line) {
    // Only the first " - " splits the line, so a message may hold others: "S ERROR - a - b" gives
    // "a - b". A line without one is taken whole.
    size_t dash = line.find(" - ");
    return dash == std::string::npos ? line : line.substr(dash + 3);
}

bool starts_with(const std::string& text, const char* prefix, std::string* rest) {
    std::string head(prefix);
    // A text shorter than the prefix compares unequal and does not throw. rest is written only on
    // a match, which lets TakeLine use one variable for all its tests.
    if (text.compare(0, head.size(), head) != 0) {
        return false;
    }
    *rest = text.substr(head.size());
    return true;
}

// "track submit <ident>" up to the first ' ' after the ident's time, or '.' at the end.
std::string ident_after(const std::string& text) {
    std::string ident = text;
    if (!ident.empty() && ident.back() == '.') {
        ident.pop_back();
    }
    // A retry line goes on after the ident: "<ident> (0x...); trying again ..." or
    // "<ident> in 3 attempts; ..."; the ident itself holds exactly one space, inside its time.
    size_t space = ident.find(' ');
    // The first space belongs to the ident, so the cut is at the second: "woid_7:D T in 3
    // attempts" becomes "woid_7:D T". With fewer than two spaces nothing is cut.
    if (space != std::string::npos) {
        size_t next = ident.find(' ', space + 1);
        if (next != std::string::npos) {
            ident.erase(next);
        }
    }
    return ident;
}

}  // namespace

namespace {

// What the file holds from offset on; empty when it is not a file that can be read (a
// directory in its place, no permission), which the library reports by throwing.
std::string read_from(const std::string& path, uint64_t offset) {
    std::error_code failed;
    if (!std::filesystem::is_regular_file(path, failed)) {
        return {};
    }
    try {
        // Binary mode keeps the count of characters read equal to the bytes in the file, which
        // Poll relies on when it advances its offset.
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return {};
        }
        file.seekg(static_cast<std::streamoff>(offset));
        return std::string((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

}  // namespace

UploadLog::UploadLog(std::string path) : path_(std::move(path)) {
    std::error_code failed;
    const uintmax_t size = std::filesystem::file_size(path_, failed);
    // A log that does not exist yet counts as empty, so once it is created it is read from its
    // first byte.
    offset_ = failed ? 0 : static_cast<uint64_t>(size);
}

void UploadLog::Poll() {
    std::string chunk = read_from(path_, offset_);
    offset_ += chunk.size();
    partial_ += chunk;
    size_t start = 0;
    // The text after the last newline stays in partial_ until the rest of its line arrives:
    // "ab\ncd" hands on "ab" and keeps "cd".
    for (size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
        TakeLine(partial_.substr(start, end - start));
    }
    partial_.erase(0, start);
}

UploadRecord* UploadLog::Find(const std::string& ident) {
    // Newest first, so a repeated ident means its latest record. The pointer is good only until
    // records_ next grows.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (it->submit_ident == ident) {
            return &*it;
        }
    }
    return nullptr;
}

void UploadLog::TakeLine(const std::string& line) {
    std::string message = message_of(line);
    std::string rest;
    if (starts_with(message, "Building track submit for track ", &rest)) {
        // "<track>'s <generator> data."
        size_t mark = rest.find("'s ");
        building_track_ = std::atoi(rest.substr(0, mark).c_str());
        building_generator_.clear();
        // The 3 is the length of "'s " and the 6 that of " data.". For "12's abc data." the mark
        // is 2 and the size 14, so 14 - 5 - 6 leaves the 3 letters of "abc". The size check keeps
        // that subtraction from wrapping round.
        if (mark != std::string::npos && rest.size() >= mark + 3 + 6) {
            building_generator_ = rest.substr(mark + 3, rest.size() - (mark + 3) - 6);
        }
        return;
    }
    // This line opens a record, in state kQueued. Track and generator come from the "Building"
    // line before it, so that one must have been taken first.
    if (starts_with(message, "Setting submit ident: ", &rest)) {
        UploadRecord record;
        record.submit_ident = rest;
        record.track = building_track_;
        record.generator = building_generator_;
        records_.push_back(std::move(record));
        return;
    }
    if (starts_with(message, "Submitting track submit ", &rest)) {
        // The previous job's outcome is final once the worker has moved on.
        uploading_ = ident_after(rest);
        if (UploadRecord* record = Find(uploading_)) {
            record->state = UploadState::kUploading;
        }
        return;
    }
    if (starts_with(message, "No answer for track submit ", &rest)) {
        UploadRecord* record = Find(ident_after(rest));
        if (record == nullptr) {
            return;
        }
        ++record->unanswered;
        // Whether another try is announced decides the state: without it this was the last attempt
        // and the record is final, with it the record goes back to waiting.
        const size_t again = message.find("trying again in ");
        if (again == std::string::npos) {
            record->state = UploadState::kFailed;
            record->next_wait_ms = 0;
            record->detail = "no answer from the service after " +
                             std::to_string(record->unanswered) + " attempts";
        } else {
            record->state = UploadState::kQueued;
            // strtoul stops at the first character that is not a digit, so whatever follows the
            // number does no harm.
            record->next_wait_ms = static_cast<uint32_t>(std::strtoul(
                message.c_str() + again + std::strlen("trying again in "), nullptr, 10));
            record->detail = "no answer from the service";
        }
        return;
    }
    if (starts_with(message, "Stopping: track submit ", &rest) ||
        starts_with(message, "Shutting down: track submit ", &rest)) {
        if (UploadRecord* record = Find(ident_after(rest))) {
            record->state = UploadState::kDropped;
            record->detail = "dropped unuploaded at shut-down";
        }
        return;
    }
    if (starts_with(message, "Track submit for track ", &rest) &&
        message.find(" not queued") != std::string::npos) {
        const int32_t track = std::atoi(rest.c_str());
        // The line gives a track but no ident, so the newest record of that track is taken to be
        // the one turned away; earlier ones keep their state.
        for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
            if (it->track == track) {
                it->state = UploadState::kFailed;
                it->refused_by_queue = true;
                it->detail = "not queued: the module's upload queue was full";
                break;
            }
        }
        return;
    }
    // The messages below carry no ident and are put down to the job last announced by
    // "Submitting". Before any such line, or when its ident has no record, they are ignored.
    UploadRecord* current = uploading_.empty() ? nullptr : Find(uploading_);
    if (current == nullptr) {
        return;
    }
    if (starts_with(message, "Successfully, opaquely submitted", &rest)) {
        current->state = UploadState::kUploaded;
        current->detail.clear();
    } else if ((starts_with(message, "Error (", &rest) &&
                message.find("QVOSIFShutdown") == std::string::npos) ||
               starts_with(message, "TrackSubmit's uXMLRenderToStr failed", &rest)) {
        // A failed shut-down after the upload does not undo it; every other error ends it.
        current->state = UploadState::kFailed;
        current->detail = message;
    }
}

const UploadRecord* UploadLog::ForWorkOrder(const std::string& work_order_id) const {
    // The colon closes the id, so that work order 1 does not match "woid_12:".
    const std::string prefix = "woid_" + work_order_id + ":";
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (it->submit_ident.compare(0, prefix.size(), prefix) == 0) {
            return &*it;
        }
    }
    return nullptr;
}

// Also true while there are no records at all, so true does not show that anything was submitted.
bool UploadLog::Settled() const {
    for (const UploadRecord& record : records_) {
        if (record.state == UploadState::kQueued || record.state == UploadState::kUploading) {
            return false;
        }
    }
    return true;
}

bool UploadLog::Unwritable() const {
    std::error_code failed;
    if (std::filesystem::is_directory(path_, failed)) {
        return true;
    }
    // A log that exists can be written unless its permissions say otherwise.
    std::ofstream probe(path_, std::ios::binary | std::ios::app);
    return !probe;
}

std::string module_log_path(const std::string& plugin_directory) {
    OsSystemTime now = os_local_time();
    char name[32];
    std::snprintf(name, sizeof(name), "wom_log_%04u%02u.txt", unsigned{now.year},
                  unsigned{now.month});
    // Without a directory the bare name is returned, which is relative to the current directory.
    if (plugin_directory.empty()) {
        return name;
    }
    return plugin_directory.back() == '/' ? plugin_directory + name : plugin_directory + "/" + name;
}
