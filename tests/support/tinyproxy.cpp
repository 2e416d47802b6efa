#include "support/tinyproxy.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/os/socket.h"
#include "support/files.h"

namespace {

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};
constexpr auto kStartDeadline = std::chrono::seconds(10);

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
    // Nobody listens on it now; the proxy binds it a moment later.
    port_ = free_loopback_port();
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
    if (!process_.start({executable(), "-d", "-c", conf}, output, why, true)) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!process_.running()) {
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
    // The proxy's exit status after SIGTERM says nothing about the test.
    (void)process_.stop();
    dir_.reset();
}

std::string Tinyproxy::log() const {
    return dir_ ? read_file(dir_->file("tinyproxy.log")) : "";
}
