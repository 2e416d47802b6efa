/*
 * Writes a configuration into a temporary directory, starts tinyproxy on it and polls the port
 * until a connection succeeds. The process and the directory live and die together: start() first
 * ends any earlier run, and stop() ends the process before it deletes the files that process uses.
 * Diagnostics come from those files, so they must be read before stop().
 */
#include "support/tinyproxy.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/os/socket.h"
#include "support/files.h"
#include "support/loopback_port.h"

namespace {

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};
constexpr auto kStartDeadline = std::chrono::seconds(10);

// A completed connect is the proof that the proxy listens; nothing is sent over the probe.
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
    // The binary is the Linux side's, so the Windows tree looks at it through wine's mapping.
    if (!std::filesystem::exists(std::string("Z:") + executable()) &&
        !std::filesystem::exists(executable())) {
        *why = std::string("tinyproxy is not installed at ") + executable();
        return false;
    }
    dir_ = std::make_unique<TempDir>("wom-tinyproxy");
    if (dir_->path().empty()) {
        *why = "cannot make a temporary directory";
        return false;
    }
    port_ = free_loopback_port();
    if (port_ == 0) {
        *why = "no free loopback port";
        return false;
    }
    const std::string conf = dir_->file("tinyproxy.conf");
    {
        // Plain line feeds: a Windows text stream would end lines the way tinyproxy refuses.
        std::ofstream out(conf, std::ios::binary);
        // The enclosing block closes the stream, which flushes the configuration to disk before
        // tinyproxy is started on it.
        out << "Port " << port_ << "\n"
            << "Listen 127.0.0.1\n"
            << "Bind 127.0.0.1\n"
            << "Timeout 15\n"
            << "MaxClients 8\n"
            << "Allow 127.0.0.1\n"
            << "BasicAuth " << user << " " << password << "\n"
            << "DisableViaHeader Yes\n"
            << "LogLevel Info\n"
            << "LogFile \"" << native_path(dir_->file("tinyproxy.log")) << "\"\n"
            << "PidFile \"" << native_path(dir_->file("tinyproxy.pid")) << "\"\n";
        if (!out) {
            *why = "cannot write " + conf;
            return false;
        }
    }
    const std::string output = dir_->file("output.txt");
    // With -d tinyproxy stays in the foreground, so process_ follows the proxy itself and not a
    // parent that exits after forking.
    if (!process_.start({executable(), "-d", "-c", native_path(conf)}, output, output, why)) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked before the port, so a proxy that refuses its configuration is reported with its
        // output at once and not after the full ten seconds. dir_ is kept on this path, so log()
        // still answers.
        if (!process_.running()) {
            *why = "tinyproxy exited at once: " + read_file(output) + log();
            return false;
        }
        if (accepts_connections(port_))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *why = "tinyproxy never listened: " + log();
    // The reason is already built at this point; after stop() the directory is gone and log()
    // would give an empty string.
    stop();
    return false;
}

void Tinyproxy::stop() {
    process_.stop();
    dir_.reset();
}

std::string Tinyproxy::log() const {
    return dir_ ? read_file(dir_->file("tinyproxy.log")) : "";
}
