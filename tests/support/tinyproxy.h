// A real tinyproxy on a free loopback port, requiring Basic authorisation, started in the
// foreground from a generated configuration and stopped (and reaped) by the destructor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

class Tinyproxy {
  public:
    Tinyproxy();
    ~Tinyproxy();
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    // The binary found when the build was configured (or the usual place when it was not).
    static const char* executable();

    // False with a reason when the proxy is missing, could not be started or never began
    // listening.
    bool start(const std::string& user, const std::string& password, std::string* why);
    void stop();
    uint16_t port() const { return port_; }
    // What the proxy wrote to its log so far (it names every connection it opens); empty
    // once stopped.
    std::string log() const;

  private:
    ChildProcess process_;
    uint16_t port_ = 0;
    std::unique_ptr<TempDir> dir_;
};
