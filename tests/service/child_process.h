// wom-service as a real process for the tests that talk to it over a socket.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_dir.h"

// wom-service on a loopback port with a database in dir, plus the switches given.
class ServiceProcess {
  public:
    // Port 0 lets the service pick a free one; another port is one the caller has chosen (a
    // client may have been pointed at it before the service was there).
    bool start(const TempDir& dir, const std::vector<std::string>& switches, std::string* error,
               uint16_t port = 0);
    int stop() { return process_.stop(); }
    bool running() { return process_.running(); }
    pid_t pid() const { return process_.pid(); }
    uint16_t port() const { return port_; }
    std::string url() const;
    const std::string& db_path() const { return db_path_; }
    std::string log() const { return read_file(log_path_); }

  private:
    ChildProcess process_;
    uint16_t port_ = 0;
    std::string db_path_;
    std::string log_path_;
};
