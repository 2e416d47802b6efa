#include "support/tinyproxy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/os/socket.h"
#include "support/files.h"

namespace {

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};
constexpr auto kStartDeadline = std::chrono::seconds(10);
constexpr auto kStopDeadline = std::chrono::seconds(5);

// A port nobody listens on right now; the proxy binds it a moment later.
uint16_t free_port() {
    uint16_t port = 0;
    const OsSocket s = os_socket_listen(kLoopback, 0, &port);
    if (s == kOsInvalidSocket)
        return 0;
    // Only the port was wanted; closing the probe has nothing to tell.
    (void)os_socket_close(s);
    return port;
}

bool accepts_connections(uint16_t port) {
    const OsSocket s = os_socket_open_stream();
    if (s == kOsInvalidSocket)
        return false;
    const bool ok = os_socket_connect(s, kLoopback, port) == 0;
    // Only the port was wanted; closing the probe has nothing to tell.
    (void)os_socket_close(s);
    return ok;
}

}  // namespace

Tinyproxy::Tinyproxy() = default;

Tinyproxy::~Tinyproxy() {
    stop();
}

const char* Tinyproxy::executable() {
    return WOM_TINYPROXY_EXE;
}

bool Tinyproxy::start(const std::string& user, const std::string& password, std::string* why) {
    stop();
    if (access(executable(), X_OK) != 0) {
        *why = std::string("tinyproxy is not installed at ") + executable();
        return false;
    }
    dir_ = std::make_unique<TempDir>("wom-tinyproxy");
    if (dir_->path().empty()) {
        *why = "cannot make a temporary directory";
        return false;
    }
    port_ = free_port();
    if (port_ == 0) {
        *why = "no free loopback port";
        return false;
    }
    const std::string conf = dir_->file("tinyproxy.conf");
    {
        std::ofstream out(conf);
        out << "Port " << port_ << "\n"
            << "Listen 127.0.0.1\n"
            << "Bind 127.0.0.1\n"
            << "Timeout 15\n"
            << "MaxClients 8\n"
            << "Allow 127.0.0.1\n"
            << "BasicAuth " << user << " " << password << "\n"
            << "DisableViaHeader Yes\n"
            << "LogLevel Info\n"
            << "LogFile \"" << dir_->file("tinyproxy.log") << "\"\n"
            << "PidFile \"" << dir_->file("tinyproxy.pid") << "\"\n";
        if (!out) {
            *why = "cannot write " + conf;
            return false;
        }
    }
    const std::string output = dir_->file("output.txt");
    pid_ = fork();
    if (pid_ < 0) {
        *why = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        execl(executable(), "tinyproxy", "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            *why = "tinyproxy exited at once: " + read_file(output) + log();
            return false;
        }
        if (accepts_connections(port_))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *why = "tinyproxy never listened: " + log();
    stop();
    return false;
}

void Tinyproxy::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopDeadline;
        bool reaped = false;
        while (!reaped && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            reaped = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!reaped)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!reaped) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    dir_.reset();
}

std::string Tinyproxy::log() const {
    return dir_ ? read_file(dir_->file("tinyproxy.log")) : "";
}
