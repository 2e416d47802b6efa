/*
 * Starts wom-service as a child process, waits for the line that names its port, and builds the
 * service's URL from that port.
 */
#include "child_process.h"

#include <cstdlib>

bool ServiceProcess::start(const TempDir& dir, const std::vector<std::string>& switches,
                           std::string* error, uint16_t port) {
    db_path_ = dir.file("service.db");
    log_path_ = dir.file("service.log");
    std::vector<std::string> argv = {
        WOM_SERVICE_EXE, "--db", db_path_, "--listen", "127.0.0.1", "--port", std::to_string(port)};
    argv.insert(argv.end(), switches.begin(), switches.end());
    if (!process_.start(argv, log_path_, error)) {
        return false;
    }
    std::string line;
    const std::string prefix = "listening on 127.0.0.1:";
    // Anything but the prefix at the very start counts as failure, and the process is stopped.
    if (!process_.read_line(&line, 10000) || line.rfind(prefix, 0) != 0) {
        *error = "no listening line; log: " + log();
        process_.stop();
        return false;
    }
    port_ = static_cast<uint16_t>(std::atoi(line.c_str() + prefix.size()));
    return port_ != 0;
}

std::string ServiceProcess::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/vrsp/1.0";
}
