/*
 * Launches haproxy as a child process and holds the caller until it serves requests. The bind
 * address and the service addresses go in as environment assignments on the command line, then
 * /readyz is polled until it returns 200. The port chosen in start is what url later reports, so
 * start has to come first.
 */
#include "service/support/haproxy_process.h"

#include <httplib.h>

#include <chrono>
#include <thread>

#include "support/files.h"
#include "support/loopback_port.h"

namespace {

constexpr int kStartTimeoutMs = 10000;

}  // namespace

bool HaproxyProcess::start(const TempDir& dir, const std::vector<uint16_t>& ports,
                           std::string* error) {
    port_ = free_loopback_port();
    // The configuration reads its addresses from the environment, which env sets for it alone.
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "WOM_PROXY_BIND=127.0.0.1:" + std::to_string(port_)};
    for (size_t i = 0; i < ports.size(); ++i) {
        argv.push_back("WOM_SERVICE_" + std::to_string(i + 1) +
                       "=127.0.0.1:" + std::to_string(ports[i]));
    }
    argv.insert(argv.end(), {"haproxy", "-db", "-f", WOM_HAPROXY_CONFIG});
    const std::string log = dir.file("haproxy.log");
    if (port_ == 0 || !process_.start(argv, log, error, true)) {
        return false;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // Checking running() ends the wait early when haproxy exits, instead of using up the whole
    // timeout.
    while (std::chrono::steady_clock::now() < deadline && process_.running()) {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(1);
        if (httplib::Result answer = client.Get("/readyz"); answer && answer->status == 200) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *error = "haproxy did not answer; its log: " + read_file(log);
    process_.stop();
    return false;
}

std::string HaproxyProcess::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/vrsp/1.0";
}
