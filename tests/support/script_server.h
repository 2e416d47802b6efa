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
/* Reads one request: its head and the body its Content-Length announces, at most 10 s. It is
   recorded (requests()) whatever arrived; the script ends here when no whole head came before
   the peer closed, the time ran out or the server stopped. */
Action send(std::string bytes);
/* Sends the bytes; "{port}" in them becomes the server's own port, so an answer can point back
   at it. A send the peer refuses ends the script. */
Action send_repeated(char byte, uint64_t count);
/* Sends count copies of byte, in blocks; the client may hang up once it has seen enough, and
   that ends the script. */
Action pause_ms(uint32_t ms);
/* Waits ms milliseconds (less when the server stops, which ends the script). */
Action silent_ms(uint32_t ms);
/* Sends nothing until the time is up or the server stops, whichever comes first. */
Action reset();
/* Ends the connection with a reset instead of an orderly close; the rest of the script is not
   run. */
bool resets_reach_the_peer();
/* Whether this system delivers such a reset to the peer at all: wine closes a socket whose
   linger time is zero in order, so its peer reads an end of stream. Probed once per process. */

Script answer(std::string bytes);
/* The usual opening: read the request, then answer with these bytes at once. */
Script answer_in_pieces(const std::vector<std::string>& pieces, uint32_t pause = 40);
/* The same bytes cut into the given pieces, with a pause (milliseconds) after each so that
   every piece arrives in a receive of its own. */

class ScriptServer {
  public:
    explicit ScriptServer(std::vector<Script> scripts);
    /* Listens on a free loopback port and serves on a thread of its own, one connection at a
       time: connection i runs scripts[i]; connections after the last script run the last one
       again; with no script each is closed at once. ok() tells whether it listens. After its
       script a connection is closed in order (unless it was reset). */
    ~ScriptServer();
    /* Stops the thread, cutting a script short at its next step, and closes the listener. */
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    bool ok() const { return listener_ != kOsInvalidSocket; }
    uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    /* "http://127.0.0.1:<port>" and path. */
    std::vector<std::string> requests() const;
    /* The requests read so far, one per read_request action run, in order: head and announced
       body, or whatever arrived before the read ended. */
    int connections() const { return connections_.load(); }

  private:
    void serve();
    /* The thread: accepts connections and runs each one's script until the server stops. */
    void run(OsSocket peer, const Script& script);
    /* Runs the script's actions on peer until one ends it or the server stops. */
    bool read_one_request(OsSocket peer);
    /* The read_request action; true when a whole head arrived. */
    bool sleep_unless_stopped(uint32_t ms);
    /* Sleeps ms, or less when the server stops; false when it stopped. */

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
