/*
 * Plays scripted connections to a client over real loopback sockets, so tests can choose exactly
 * what bytes, delays and endings it meets. A script is a list of actions built by the small
 * factory functions. One background thread accepts connections in turn, runs a script on each and
 * then closes the socket, so a second client waits until the first script ends. The thread checks
 * the stop flag in its waits and between actions, and shares the recorded requests with the test
 * under a mutex.
 */
#include "support/script_server.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace nettest {
namespace {

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};
// Each socket wait lasts at most 20 ms, which bounds how long such a wait delays noticing stop_.
constexpr uint32_t kPollMicros = 20'000;
// No request takes longer than this to arrive from a client on the same machine.
constexpr auto kRequestDeadline = std::chrono::seconds(10);

using Clock = std::chrono::steady_clock;

// The leading line break in the search text keeps a header such as X-Content-Length from matching.
// The 17 skips that text: 2 characters of line break and 15 of "content-length:". strtoull passes
// over blanks before the number and gives 0 when there is none.
uint64_t announced_length(const std::string& head) {
    std::string lower(head);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    return std::strtoull(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

Action read_request() {
    return Action{Action::kReadRequest, {}, 0, 0};
}
Action send(std::string bytes) {
    return Action{Action::kSend, std::move(bytes), 0, 0};
}
Action send_repeated(char byte, uint64_t count) {
    return Action{Action::kSendRepeated, std::string(1, byte), count, 0};
}
Action pause_ms(uint32_t ms) {
    return Action{Action::kPause, {}, 0, ms};
}
Action silent_ms(uint32_t ms) {
    return Action{Action::kSilent, {}, 0, ms};
}
Action reset() {
    return Action{Action::kReset, {}, 0, 0};
}

bool resets_reach_the_peer() {
    // A static local is initialised once, so the probe runs on the first call and later calls
    // reuse its answer.
    static const bool reaches = [] {
        uint16_t port = 0;
        const OsSocket listener = os_socket_listen(kLoopback, 0, &port);
        const OsSocket client = os_socket_open_stream();
        bool reset_seen = false;
        if (listener != kOsInvalidSocket && client != kOsInvalidSocket &&
            os_socket_connect(client, kLoopback, port) == 0) {
            // The connection completes in the listener's queue, which lets one thread connect
            // first and accept afterwards.
            const OsSocket peer = os_socket_accept(listener);
            if (peer != kOsInvalidSocket) {
                // A refused option or close shows as no reset, which is the answer then.
                (void)os_socket_set_abortive_close(peer);
                (void)os_socket_close(peer);
                char byte;
                // An orderly close makes the socket readable too, but recv then returns 0; only a
                // negative result counts as a reset.
                reset_seen = os_socket_wait(client, true, 2'000'000) > 0 &&
                             os_socket_recv(client, &byte, 1) < 0;
            }
        }
        // The probe's sockets have nothing more to tell.
        if (client != kOsInvalidSocket)
            (void)os_socket_close(client);
        if (listener != kOsInvalidSocket)
            (void)os_socket_close(listener);
        return reset_seen;
    }();
    return reaches;
}

Script answer(std::string bytes) {
    return {read_request(), send(std::move(bytes))};
}

Script answer_in_pieces(const std::vector<std::string>& pieces, uint32_t pause) {
    Script s{read_request()};
    for (const std::string& p : pieces) {
        s.push_back(send(p));
        // The last piece is followed by a pause as well, which holds the connection open that much
        // longer.
        s.push_back(pause_ms(pause));
    }
    return s;
}

ScriptServer::ScriptServer(std::vector<Script> scripts) : scripts_(std::move(scripts)) {
    // Listening starts before the thread does, so port_ is settled by the time the thread or url()
    // reads it. When listening fails no thread is started.
    listener_ = os_socket_listen(kLoopback, 0, &port_);
    if (listener_ != kOsInvalidSocket)
        thread_ = std::thread([this] { serve(); });
}

ScriptServer::~ScriptServer() {
    // The order matters: the flag lets the thread finish, the join waits for it, and only then is
    // the listener it was using closed.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ != kOsInvalidSocket)
        // Closing the script's own socket has nothing to tell the test.
        (void)os_socket_close(listener_);
}

std::string ScriptServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ScriptServer::requests() const {
    // The caller gets a copy made under the lock, as the server thread may be appending meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Sleeps in 5 ms slices so that a long pause does not hold up the destructor. False means the
// server is stopping and the script should end.
bool ScriptServer::sleep_unless_stopped(uint32_t ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !stop_;
}

void ScriptServer::serve() {
    while (!stop_) {
        if (os_socket_wait(listener_, true, kPollMicros) <= 0)
            continue;
        const OsSocket peer = os_socket_accept(listener_);
        if (peer == kOsInvalidSocket)
            continue;
        // Connections beyond the list repeat the last script: with two scripts, connections 0, 1,
        // 2 and 3 get scripts 0, 1, 1 and 1. With no scripts a connection is counted and closed at
        // once.
        const size_t index = static_cast<size_t>(connections_.fetch_add(1));
        if (!scripts_.empty())
            run(peer, scripts_[index < scripts_.size() ? index : scripts_.size() - 1]);
        // Closing the script's own socket has nothing to tell the test.
        (void)os_socket_close(peer);
    }
}

// Reads until the head and its announced body are in: a 100-byte head announcing 20 bytes needs
// 120. If the peer closes, the deadline passes or the server stops first, what arrived is still
// recorded, even when empty; only a failed wait records nothing. The result tells whether the head
// was complete.
bool ScriptServer::read_one_request(OsSocket peer) {
    std::string request;
    const auto deadline = Clock::now() + kRequestDeadline;
    size_t head_end = std::string::npos;
    uint64_t wanted = 0;
    char chunk[4096];
    while (!stop_ && Clock::now() < deadline) {
        if (head_end != std::string::npos && request.size() >= head_end + wanted)
            break;
        const int32_t ready = os_socket_wait(peer, true, kPollMicros);
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;
        const int32_t n = os_socket_recv(peer, chunk, sizeof(chunk));
        if (n <= 0)
            break;
        request.append(chunk, static_cast<size_t>(n));
        if (head_end == std::string::npos) {
            const size_t at = request.find("\r\n\r\n");
            if (at != std::string::npos) {
                head_end = at + 4;
                wanted = announced_length(request.substr(0, head_end));
            }
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    return head_end != std::string::npos;
}

void ScriptServer::run(OsSocket peer, const Script& script) {
    for (const Action& a : script) {
        if (stop_)
            return;
        switch (a.kind) {
            case Action::kReadRequest:
                if (!read_one_request(peer))
                    return;
                break;
            case Action::kSend: {
                // Works on a copy because the script may serve further connections. The port is
                // known only once the server listens, so scripts write the mark instead; the
                // digits may change the length, as 54321 is one character shorter than the mark.
                std::string bytes = a.bytes;
                const std::string mark = "{port}";
                for (size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark)) {
                    bytes.replace(at, mark.size(), std::to_string(port_));
                }
                if (os_socket_send(peer, bytes.data(), static_cast<uint32_t>(bytes.size())) < 0)
                    return;
                break;
            }
            case Action::kSendRepeated: {
                // One 64 KiB block is sent again and again, so a huge count needs little memory:
                // 150,000 bytes go as 65,536, 65,536 and 18,928.
                const std::string block(64 * 1024, a.bytes[0]);
                for (uint64_t left = a.count; left > 0 && !stop_;) {
                    const uint32_t n =
                        static_cast<uint32_t>(left < block.size() ? left : block.size());
                    // The client may hang up once it has seen enough; that ends the script.
                    if (os_socket_send(peer, block.data(), n) < 0)
                        return;
                    left -= n;
                }
                break;
            }
            // Both kinds do the same here: nothing is sent and the socket stays open for the given
            // time.
            case Action::kPause:
            case Action::kSilent:
                if (!sleep_unless_stopped(a.ms))
                    return;
                break;
            case Action::kReset:
                // A socket that keeps its orderly close only changes how the peer sees the end.
                (void)os_socket_set_abortive_close(peer);
                // The reset itself comes from serve() closing the socket after this return, so
                // actions after a reset never run.
                return;
        }
    }
}

}  // namespace nettest
