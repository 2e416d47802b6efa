// A loopback HTTP peer that misbehaves on request: every connection it accepts runs a script of
// actions (read the request, send bytes, pause, go silent, reset), so a test can build the
// exact byte stream and timing a bad server would produce.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/socket.h"

namespace nettest {

struct Action {
    enum Kind { kReadRequest, kSend, kSendRepeated, kPause, kSilent, kReset };
    Kind kind;
    std::string bytes;
    uint64_t count = 0;  // kSendRepeated: how many bytes of bytes[0]
    uint32_t ms = 0;     // kPause, kSilent
};
using Script = std::vector<Action>;

Action read_request();
// "{port}" in the bytes becomes the server's own port, so an answer can point back at it.
Action send(std::string bytes);
Action send_repeated(char byte, uint64_t count);
Action pause_ms(uint32_t ms);
// Sends nothing until the time is up or the server stops, whichever comes first.
Action silent_ms(uint32_t ms);
// Ends the connection with a reset instead of an orderly close.
Action reset();
// Whether this system delivers such a reset to the peer at all: wine closes a socket whose
// linger time is zero in order, so its peer reads an end of stream. Probed once per process.
bool resets_reach_the_peer();

// The usual opening: read the request, then answer with these bytes at once.
Script answer(std::string bytes);
// The same bytes cut into the given pieces, with a pause after each so that every piece
// arrives in a receive of its own.
Script answer_in_pieces(const std::vector<std::string>& pieces, uint32_t pause = 40);

class ScriptServer {
  public:
    // Connection i runs scripts[i]; connections after the last script run the last one again.
    explicit ScriptServer(std::vector<Script> scripts);
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    bool ok() const { return listener_ != kOsInvalidSocket; }
    uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    // Requests read so far (head and announced body), one per connection that read one.
    std::vector<std::string> requests() const;
    int connections() const { return connections_.load(); }

  private:
    void serve();
    void run(OsSocket peer, const Script& script);
    bool read_one_request(OsSocket peer);
    bool sleep_unless_stopped(uint32_t ms);

    std::vector<Script> scripts_;
    OsSocket listener_ = kOsInvalidSocket;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace nettest
