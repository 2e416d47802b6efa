// Real processes for the tests: started with arguments, one line of their standard output read
// with a time limit, stopped with SIGTERM (SIGKILL when they linger) and always reaped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/loopback_port.h"

class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // argv[0] is the program's path. Standard error goes to stderr_path; standard output to a
    // pipe read by read_line or, with output_to_file, to stderr_path as well.
    bool start(const std::vector<std::string>& argv, const std::string& stderr_path,
               std::string* error, bool output_to_file = false);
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
    // The largest resident set the process had, in KiB, once it has ended by itself; -1 before.
    long peak_memory_kb() const { return peak_memory_kb_; }

  private:
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    std::string pending_;
    int status_ = -1;
    long peak_memory_kb_ = -1;
};
