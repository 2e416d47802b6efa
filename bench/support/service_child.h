// wom-service as a child of a benchmark: started on a free loopback port with a fresh
// database in a folder of its own, told to stop and waited for at the end. Header-only and
// needing nothing of the test tree, so benchmarks that talk to a service build in a product
// tree too. Any failure to start aborts: a benchmark with a broken setup measures nothing.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/exec_argv.h"

namespace wombench {

class ServiceChild {
  public:
    // exe with --db, --listen 127.0.0.1 --port 0 and the switches given; its standard error goes
    // to service.log in its folder.
    ServiceChild(const std::string& exe, const std::vector<std::string>& switches) {
        char pattern[] = "/tmp/wom-bench-service-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            die("cannot make a folder for the service");
        }
        dir_ = pattern;
        db_ = dir_ + "/service.db";
        std::vector<std::string> argv = {exe, "--db", db_, "--listen", "127.0.0.1", "--port", "0"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        int out[2];
        if (pipe(out) != 0) {
            die("pipe failed");
        }
        const std::string log = dir_ + "/service.log";
        pid_ = fork();
        if (pid_ < 0) {
            die("fork failed");
        }
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            if (std::FILE* err = std::freopen(log.c_str(), "a", stderr); err == nullptr) {
                _exit(126);
            }
            exec_argv(argv);
        }
        close(out[1]);
        // "listening on ADDRESS:PORT" once it serves.
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        close(out[0]);
        const std::string prefix = "listening on ";
        if (line.rfind(prefix, 0) != 0) {
            die("wom-service did not start (its log: " + log + ")");
        }
        url_ = "http://" + line.substr(prefix.size()) + "/vrsp/1.0";
    }
    ~ServiceChild() {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ServiceChild(const ServiceChild&) = delete;
    ServiceChild& operator=(const ServiceChild&) = delete;

    const std::string& url() const { return url_; }
    const std::string& db_path() const { return db_; }

  private:
    [[noreturn]] static void die(const std::string& why) {
        std::fprintf(stderr, "benchmark setup failed: %s\n", why.c_str());
        std::abort();
    }

    std::string dir_;
    std::string db_;
    std::string url_;
    pid_t pid_ = -1;
};

}  // namespace wombench
