// wom-service as a real process for the tests that talk to it over a socket. The Windows tree
// starts the Linux service through wine (see support/native_process.h); wine programs reach it
// on loopback.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store.h"
#include "support/files.h"
#include "support/temp_dir.h"
#ifdef _WIN32
#include "support/native_process.h"
#else
#include <sys/types.h>

#include "support/child_process.h"
#endif

// wom-service on a loopback port with a database in dir, plus the switches given.
class ServiceProcess {
  public:
    // Port 0 lets the service pick a free one; another port is one the caller has chosen (a
    // client may have been pointed at it before the service was there).
    bool start(const TempDir& dir, const std::vector<std::string>& switches, std::string* error,
               uint16_t port = 0);
    // The --db the starts that follow pass, in place of service.db in their folder.
    void set_db(std::string db) { db_ = std::move(db); }
    int stop() { return process_.stop(); }
    bool running() { return process_.running(); }
    uint16_t port() const { return port_; }
    std::string url() const;
    const std::string& db_path() const { return db_path_; }
    std::string log() const { return read_file(log_path_); }
    // The store read and written while the service runs: through the store library on Linux;
    // in the Windows tree, where that library is not built, through "wom-service list" and
    // wom-store-probe. A store that cannot be read or written fails the running test (a
    // non-fatal failure with the reason), and the call then gives nothing (or false).
    //
    // The submissions stored so far, oldest first.
    std::vector<SubmissionRecord> submissions() const;
    // The kinds of the journal's exchanges, oldest first.
    std::vector<std::string> exchange_kinds() const;
    // A user as a registration by an earlier run would have left it.
    bool add_user(const UserRecord& user) const;
#ifndef _WIN32
    pid_t pid() const;
#endif

  private:
#ifdef _WIN32
    NativeProcess process_;
#else
    ChildProcess process_;
#endif
    uint16_t port_ = 0;
    std::string db_;
    std::string db_path_;
    std::string log_path_;
};

#ifndef _WIN32
// Every submission and every journal row store holds, oldest first, read through the store
// library; a store that cannot be read fails the running test, which gets what was read.
std::vector<SubmissionRecord> all_submissions(Store& store);
std::vector<ExchangeRecord> all_exchanges(Store& store);
#endif

// The records "wom-service list" printed, payloads byte for byte; nullopt when the text is not
// such a listing (cut short, or a count that does not match).
std::optional<std::vector<SubmissionRecord>> parse_submission_listing(const std::string& text);
