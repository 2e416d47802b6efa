// Programs of the machine's own system (Linux) started from a test, whichever tree the test
// belongs to: directly on Linux, and from the Windows tree through wine, which starts a Linux
// program when asked to run one. Wine gives no handle for such a program, so there it runs
// under a small shell script that records its process number and exit status in files.
#pragma once

#include <string>
#include <vector>

std::string native_path(const std::string& path);
/* The path as the Linux side names it: unchanged on Linux; a Windows path (C:\..., or a
   drive-relative one such as "/tmp/x" on the current drive) through wine's own mapping. Empty
   when it has no Linux name (or is empty). */

class NativeProcess {
  public:
    NativeProcess() = default;
    NativeProcess(const NativeProcess&) = delete;
    NativeProcess& operator=(const NativeProcess&) = delete;
    ~NativeProcess() { stop(); }

    bool start(const std::vector<std::string>& argv, const std::string& stdout_path,
               const std::string& stderr_path, std::string* why);
    /* Stops a program already started, then starts argv: argv[0] is the program's Linux path;
       the other arguments go as they are. Standard input is empty; standard output and error
       are appended to the files (Windows paths in the Windows tree), which are made when
       missing. False with a reason in *why for an empty argv or a program that could not be
       started (in the Windows tree also one whose start the shell did not report within
       10 s). */
    bool running();
    /* Whether the program still runs; once it has ended it is reaped and its exit status
       kept (-1 for a death by a signal). */
    int stop();
    /* SIGTERM, then SIGKILL when it has not ended within 5 s. The exit status, or -1 when it
       was killed by a signal or never started; the status kept when it had ended already. */
    int wait_exit(int timeout_ms);
    /* The exit status once it has ended by itself (-1 for a death by a signal or when none
       was started), or -1 after timeout_ms with the program still running. */

  private:
    int pid_ = -1;
    int status_ = -1;
    std::string state_dir_;  // Windows tree: where the script leaves its files
};
