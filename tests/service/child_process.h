// Real processes for the service tests: started with arguments, one line of their standard
// output read with a time limit, stopped with SIGTERM (SIGKILL when they linger).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_dir.h"

class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // Standard error goes to stderr_path; standard output to a pipe read by read_line.
    bool start(const std::vector<std::string>& argv, const std::string& stderr_path,
               std::string* error);
    // The next line of standard output without its line end; false after timeout_ms or EOF.
    bool read_line(std::string* line, int timeout_ms);
    // Everything left on standard output until the process closes it.
    std::string read_rest(int timeout_ms);
    bool running();
    // The process id while it runs, -1 otherwise.
    pid_t pid() const { return pid_; }
    // Stops the process and returns its exit status (-1 when killed or never started).
    int stop();
    // Waits for the process to end by itself; its exit status, or -1 after timeout_ms.
    int wait_exit(int timeout_ms);

  private:
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    std::string pending_;
    int status_ = -1;
};

// A loopback port nobody listens on right now.
uint16_t free_loopback_port();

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
