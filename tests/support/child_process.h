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

    bool start(const std::vector<std::string>& argv, const std::string& stderr_path,
               std::string* error, bool output_to_file = false);
    /* Starts argv (argv[0] is the program's path; none may run yet) with this process's
       environment. Standard error is appended to stderr_path (made when missing); standard
       output goes to a pipe read by read_line or, with output_to_file, to stderr_path as
       well. False with a reason in *error when the pipe cannot be made or the program cannot
       be started. */
    bool read_line(std::string* line, int timeout_ms);
    /* The next line of standard output without its line end; false after timeout_ms or at the
       end of the output (an unterminated last piece stays for read_rest). */
    std::string read_rest(int timeout_ms);
    /* Everything left on standard output until the process closes it, each line waited for
       at most timeout_ms. */
    bool running();
    /* Whether the process still runs; once it has ended it is reaped and its exit status kept
       (-1 for a death by a signal). */
    // The process id while it runs, -1 otherwise.
    pid_t pid() const { return pid_; }
    int stop();
    /* Stops the process (SIGTERM, then SIGKILL after 5 s), reaps it, closes the pipe and
       returns its exit status (-1 when killed or never started; the status kept when it had
       ended already). */
    int wait_exit(int timeout_ms);
    /* Waits for the process to end by itself; its exit status (-1 for a death by a signal or
       when none was started), or -1 after timeout_ms with the process still running. */
    // The largest resident set the process had, in KiB, once it has ended by itself; -1 before.
    long peak_memory_kb() const { return peak_memory_kb_; }

  private:
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    std::string pending_;
    int status_ = -1;
    long peak_memory_kb_ = -1;
};
