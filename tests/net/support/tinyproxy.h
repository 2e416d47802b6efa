// A real tinyproxy on a free loopback port, requiring Basic authorisation, started in the
// foreground from a generated configuration and stopped (and reaped) by the destructor.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace nettest {

inline constexpr char kTinyproxyPath[] = "/usr/bin/tinyproxy";

class Tinyproxy {
  public:
    Tinyproxy() = default;
    ~Tinyproxy() { stop(); }
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    // False with a reason when the proxy could not be started or never began listening.
    bool start(const std::string& user, const std::string& password, std::string* why);
    void stop();
    uint16_t port() const { return port_; }
    // What the proxy wrote to its log, for failure messages.
    std::string log() const;

  private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string dir_;
};

}  // namespace nettest
