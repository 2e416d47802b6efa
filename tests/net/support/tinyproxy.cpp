/*
 * Runs a real tinyproxy as a child process. start() makes a temporary directory, writes a
 * configuration with a free port and one user, forks, and then tries the port until it accepts a
 * connection or the child exits. pid_ and dir_ hold what has to be undone; stop() ends and reaps
 * the child, deletes the files and resets both, so a second call does nothing. The log lives in
 * that directory, so log() has to be called before stop().
 */
#include "net/support/tinyproxy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/os/socket.h"

namespace nettest {
namespace {

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};
constexpr auto kStartDeadline = std::chrono::seconds(10);
constexpr auto kStopDeadline = std::chrono::seconds(5);

// A port nobody listens on right now; the proxy binds it a moment later.
uint16_t free_port() {
    // Port 0 asks the system for a free port; a result of 0 tells start() that none could be had.
    uint16_t port = 0;
    const OsSocket s = os_socket_listen(kLoopback, 0, &port);
    if (s == kOsInvalidSocket)
        return 0;
    os_socket_close(s);
    return port;
}

// A completed connect is the sign that the proxy is ready; the connection is closed again without
// sending anything.
bool accepts_connections(uint16_t port) {
    const OsSocket s = os_socket_open_stream();
    if (s == kOsInvalidSocket)
        return false;
    const bool ok = os_socket_connect(s, kLoopback, port) == 0;
    os_socket_close(s);
    return ok;
}

// A file that cannot be opened gives an empty string, so a log that does not exist yet is no
// error.
std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool Tinyproxy::start(const std::string& user, const std::string& password, std::string* why) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/wom-tinyproxy-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and
    // pattern then holds the real name. dir_ is set only after success.
    if (mkdtemp(pattern.data()) == nullptr) {
        *why = "cannot make a temporary directory";
        return false;
    }
    dir_ = pattern;
    port_ = free_port();
    if (port_ == 0) {
        *why = "no free loopback port";
        return false;
    }
    const std::string conf = dir_ + "/tinyproxy.conf";
    {
        // The stream is closed at the end of this block, so the whole configuration is in the file
        // before the child reads it.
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
            << "LogFile \"" << dir_ << "/tinyproxy.log\"\n"
            << "PidFile \"" << dir_ << "/tinyproxy.pid\"\n";
        if (!out) {
            *why = "cannot write " + conf;
            return false;
        }
    }
    const std::string output = dir_ + "/output.txt";
    pid_ = fork();
    if (pid_ < 0) {
        *why = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        // The child's output goes to a file so that an early complaint, such as one about the
        // configuration, can be quoted in *why.
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        // With -d tinyproxy stays in the foreground, so pid_ is the proxy itself and can be
        // signalled and waited for.
        execl(kTinyproxyPath, "tinyproxy", "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves at once, without running the exit handlers
        // the child inherited from the test program.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG makes this a check and not a wait. A child that has exited is reaped here, so
        // pid_ is reset to keep stop() from signalling a number that may be in use again.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            *why = "tinyproxy exited at once: " + read_all(output) + log();
            return false;
        }
        if (accepts_connections(port_))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *why = "tinyproxy never listened: " + log();
    // Comes after *why is filled, because stop() deletes the log quoted there.
    stop();
    return false;
}

void Tinyproxy::stop() {
    if (pid_ > 0) {
        // SIGTERM gives the proxy up to five seconds to end by itself, checked every 10 ms.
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
            // SIGKILL cannot be caught or ignored, so the wait after it may block without a
            // deadline.
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (!dir_.empty()) {
        // rmdir removes only an empty directory, so each file created there must be listed.
        // Unlinking one that was never written fails harmlessly.
        for (const char* name :
             {"/tinyproxy.conf", "/tinyproxy.log", "/tinyproxy.pid", "/output.txt"}) {
            unlink((dir_ + name).c_str());
        }
        rmdir(dir_.c_str());
        dir_.clear();
    }
}

std::string Tinyproxy::log() const {
    return dir_.empty() ? "" : read_all(dir_ + "/tinyproxy.log");
}

}  // namespace nettest
