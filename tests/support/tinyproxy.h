// A real tinyproxy on a free loopback port, requiring Basic authorisation, started in the
// foreground from a generated configuration and stopped (and reaped) by the destructor. The
// Windows tree starts the Linux one too: wine programs reach it over loopback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/native_process.h"
#include "support/temp_dir.h"

class Tinyproxy {
  public:
    Tinyproxy();
    /* Not started. */
    ~Tinyproxy();
    /* stop(). */
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    static const char* executable();
    /* The binary found when the build was configured (or the usual place when it was not), a
       Linux path. The text is static. */

    bool start(const std::string& user, const std::string& password, std::string* why);
    /* Stops one already started, then starts the proxy on a free loopback port, requiring
       Basic authorisation as user with password (neither with a space or a line break), and
       waits at most 10 s for it to accept connections. False with a reason in *why when the
       proxy is missing, could not be started, exited at once (its output and log in the
       reason) or never began listening. */
    void stop();
    /* Stops the proxy (SIGTERM, then SIGKILL), reaps it and removes its folder; nothing when
       none runs. */
    uint16_t port() const { return port_; }
    // What the proxy wrote to its log so far (it names every connection it opens); empty
    // once stopped.
    std::string log() const;

  private:
    NativeProcess process_;
    uint16_t port_ = 0;
    std::unique_ptr<TempDir> dir_;
};
