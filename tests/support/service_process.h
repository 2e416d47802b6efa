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
    bool start(const TempDir& dir, const std::vector<std::string>& switches, std::string* error,
               uint16_t port = 0);
    /* Starts wom-service on 127.0.0.1 with its database (dir's service.db unless set_db named
       another) and its output in dir's service.log, and waits at most 10 s for its listening
       line. Port 0 lets the service pick a free one; another port is one the caller has chosen
       (a client may have been pointed at it before the service was there). With
       --admin-listen among the switches, outside the Windows tree, its admin listening line
       is waited for too (admin_port). False with a reason (the service's log in it) in *error
       when it does not start, never says it listens or names no port (0) in a listening line;
       it is stopped then. */
    // The --db the starts that follow pass, in place of service.db in their folder.
    void set_db(std::string db) { db_ = std::move(db); }
    // The --key-file the starts that follow pass (a PostgreSQL database needs one).
    void set_key_file(std::string path) { key_file_ = std::move(path); }
    // The program the starts that follow run in place of wom-service (a stand-in whose output a
    // test writes); empty for wom-service.
    void set_program(std::string program) { program_ = std::move(program); }
    // Stops the service: its exit status (ChildProcess::stop, NativeProcess::stop).
    int stop() { return process_.stop(); }
    bool running() { return process_.running(); }
    uint16_t port() const { return port_; }
    // The admin listener's port, when the switches asked for one (--admin-listen); else 0.
    uint16_t admin_port() const { return admin_port_; }
    std::string url() const;
    /* The service's address as a client is pointed at it: "http://127.0.0.1:<port>/vrsp/1.0". */
    const std::string& db_path() const { return db_path_; }
    std::string log() const { return read_file(log_path_); }
    // The store read and written while the service runs: through the store library on Linux;
    // in the Windows tree, where that library is not built, through "wom-service list" and
    // wom-store-probe. A store that cannot be read or written fails the running test (a
    // non-fatal failure with the reason), and the call then gives nothing (or false).
    std::vector<SubmissionRecord> submissions() const;
    /* The submissions stored so far, oldest first. */
    std::vector<std::string> exchange_kinds() const;
    /* The kinds of the journal's exchanges, oldest first. */
    bool add_user(const UserRecord& user) const;
    /* Adds a user as a registration by an earlier run would have left it; false when the store
       refuses it. */
#ifndef _WIN32
    pid_t pid() const;
    /* The service's process id while it runs, -1 otherwise. */
#endif

  private:
#ifdef _WIN32
    NativeProcess process_;
#else
    ChildProcess process_;
#endif
    uint16_t port_ = 0;
    uint16_t admin_port_ = 0;
    std::string program_;
    std::string db_;
    std::string key_file_;
    std::string db_path_;
    std::string log_path_;
};

#ifndef _WIN32
std::vector<SubmissionRecord> all_submissions(Store& store);
/* Every submission store holds, oldest first, read through the store library; a store that
   cannot be read fails the running test, which gets what was read. */
std::vector<ExchangeRecord> all_exchanges(Store& store);
/* Every journal row, the same way. */
#endif

std::optional<std::vector<SubmissionRecord>> parse_submission_listing(const std::string& text);
/* The records "wom-service list" printed, payloads byte for byte; nullopt when the text is not
   such a listing (cut short, anything after the count line, or a count that does not
   match). */
