// A full service's database for service_bench --stored: a SQLite file (or a PostgreSQL
// database) holding as many submissions as a long-running service gathers, with the users,
// sessions and journal rows that came with them, written by direct SQL in one go (a million
// rows take seconds, not the hours uploads would), so a round can start from a copy of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Users the stored submissions are spread over.
inline constexpr int64_t kFullStoreUsers = 10000;
// Refused requests' journal rows the file holds: the service's default bound, so every trim
// walks as many as it ever keeps.
inline constexpr int64_t kFullStoreRefused = 10000;

bool fill_full_store(const std::string& path, int64_t submissions, std::string* error);
/* Makes path (which must not exist) a service database of the current schema holding
   submissions submissions (payloads the size an upload of a three-minute track stores, each
   from one of kFullStoreUsers users, received one a second up to now), a session and a key
   request and a document row in the journal for each, and kFullStoreRefused refused rows among
   them. No key set: the service makes its own on its first start. False with *error set (one
   line) when the file cannot be made. */

bool fill_full_postgres(const std::string& uri, int64_t submissions, std::string* error);
/* The same in the PostgreSQL database uri names (which must be empty), its rows numbered so the
   service's own go on after them, then vacuumed and analysed as a server's tables are once
   they have run for a while. */

struct PeakMemory {
    bool ok = false;      // the program ran and exited 0
    uint64_t rss_kb = 0;  // its peak resident set, in KiB (its VmHWM)
    double wall_s = 0;    // how long it ran
};

PeakMemory run_for_peak_memory(const std::vector<std::string>& argv);
/* Runs argv (the program's path first) with its standard output to /dev/null, waits for it and
   returns its peak resident set (read every 2 ms while it runs, so a peak in its last
   milliseconds may be missed) and running time. ok is false when it could not be started or
   did not exit 0. */
