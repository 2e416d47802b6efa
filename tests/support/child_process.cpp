/*
 * Spawns a program with its output wired up, buffers what arrives through the pipe and reaps the
 * program once it has ended. start fills pid_ and stdout_fd_; a -1 in either means there is no
 * process or no pipe, and the other methods test for that first. wait_exit polls through running,
 * and stop builds on both.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& stderr_path,
                         std::string* error, bool output_to_file) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        *error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in the order added: the pipe's write end becomes its standard
    // output first, and only then are both original descriptors closed.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (output_to_file) {
        // Has to follow the open above, as it copies that descriptor. No writer of the pipe is
        // then left in the child, so read_line soon meets the end of the output.
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // Only pointers are stored, so argv must outlive the spawn call; the null added after the
        // loop ends the list.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end itself, read would never report the end of the output.
    close(pipe_fds[1]);
    if (rc != 0) {
        close(pipe_fds[0]);
        // A failed spawn may leave pid_ unspecified; -1 keeps running and stop from acting on it.
        pid_ = -1;
        *error = "cannot start " + argv[0];
        return false;
    }
    stdout_fd_ = pipe_fds[0];
    return true;
}

bool ChildProcess::read_line(std::string* line, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Buffered text is looked at before the clock, so a line that has already arrived is
        // returned even with a timeout of 0.
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            *line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (stdout_fd_ < 0 || left.count() <= 0) {
            return false;
        }
        pollfd fd{stdout_fd_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        ssize_t got = read(stdout_fd_, buffer, sizeof buffer);
        // End of output and a read error both close the pipe; the next round then returns false
        // through the stdout_fd_ test.
        if (got <= 0) {
            close(stdout_fd_);
            stdout_fd_ = -1;
            continue;
        }
        pending_.append(buffer, static_cast<size_t>(got));
    }
}

std::string ChildProcess::read_rest(int timeout_ms) {
    std::string line;
    std::string all;
    while (read_line(&line, timeout_ms)) {
        all += line + "\n";
    }
    all += pending_;
    pending_.clear();
    return all;
}

bool ChildProcess::running() {
    if (pid_ < 0) {
        return false;
    }
    int status = 0;
    rusage usage{};
    pid_t done = wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) {
        // Status, peak memory and pid_ are set together, since a process can be reaped only once.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        peak_memory_kb_ = usage.ru_maxrss;
        pid_ = -1;
        return false;
    }
    return true;
}

int ChildProcess::wait_exit(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

int ChildProcess::stop() {
    if (running()) {
        kill(pid_, SIGTERM);
        // wait_exit also gives -1 for a death by SIGTERM, but then running has already set pid_ to
        // -1; a pid_ still above 0 means the time ran out.
        if (wait_exit(5000) < 0 && pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            status_ = -1;
        }
    }
    if (stdout_fd_ >= 0) {
        close(stdout_fd_);
        stdout_fd_ = -1;
    }
    return status_;
}
