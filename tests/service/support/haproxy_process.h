// haproxy run with the shipped configuration (deploy/haproxy.cfg) in front of services on this
// machine, listening on a free loopback port, for the tests of several processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

class HaproxyProcess {
  public:
    // Starts haproxy over the services on 127.0.0.1 at ports and waits until it answers; false
    // with *error (and its log) when it does not.
    bool start(const TempDir& dir, const std::vector<uint16_t>& ports, std::string* error);
    int stop() { return process_.stop(); }
    std::string url() const;
    uint16_t port() const { return port_; }

  private:
    ChildProcess process_;
    uint16_t port_ = 0;
};
