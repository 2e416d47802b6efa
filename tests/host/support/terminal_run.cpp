/*
 * Forks a child on a new pseudo-terminal and gathers what it writes there until reading ends, then
 * reaps it for its exit status.
 */
#include "host/support/terminal_run.h"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>

TerminalRun run_on_terminal(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment,
                            const std::string& stdout_file) {
    TerminalRun run;
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = 100;
    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid < 0) {
        return run;
    }
    if (pid == 0) {
        if (!stdout_file.empty()) {
            int file = open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (file < 0 || dup2(file, STDOUT_FILENO) < 0) {
                // _exit skips the exit handlers and stdio buffers copied from the parent, which
                // would otherwise run or flush twice.
                _exit(126);
            }
            close(file);
        }
        for (const std::string& entry : environment) {
            // putenv keeps the pointer itself, so the entries must live until execv; the caller's
            // vector does.
            putenv(const_cast<char*>(entry.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails, as success never returns.
        _exit(127);
    }
    char buffer[4096];
    for (;;) {
        ssize_t got = read(terminal, buffer, sizeof(buffer));
        if (got > 0) {
            run.output.append(buffer, static_cast<size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the child has closed its side
        }
    }
    close(terminal);
    int status = 0;
    // A child ended by a signal fails WIFEXITED and leaves status at -1.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}
