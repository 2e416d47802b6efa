#include "http_front.h"

#include <cstring>

#include "platform/os/heap.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kAcceptWaitUs = 100000;  // how often the accept loop looks at its stop flag
// Requests one connection carries at most, as the library's own loop does.
constexpr int kRequestsPerConnection = 5;
// Refused connections waiting for their peer to close, and how long each may wait.
constexpr size_t kRefusedKept = 64;
constexpr auto kRefusedLinger = std::chrono::milliseconds(500);
constexpr char kBusyAnswer[] =
    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Type: text/plain\r\n"
    "Content-Length: 5\r\n\r\nbusy\n";

std::string address_text(const uint8_t address[4]) {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
           std::to_string(address[2]) + "." + std::to_string(address[3]);
}

uint32_t micros_until(Clock::time_point end, Clock::duration most) {
    const auto left = std::min<Clock::duration>(end - Clock::now(), most);
    return left.count() <= 0
               ? 0
               : static_cast<uint32_t>(
                     std::chrono::duration_cast<std::chrono::microseconds>(left).count() + 1);
}

// One connection's bytes for the library, each read bounded by the read time-out and by the
// deadline of the part of the request it belongs to.
class DeadlineStream final : public httplib::Stream {
  public:
    DeadlineStream(OsSocket socket, std::string peer, int peer_port, std::string local,
                   int local_port, const HttpLimits& limits)
        : socket_(socket),
          peer_(std::move(peer)),
          peer_port_(peer_port),
          local_(std::move(local)),
          local_port_(local_port),
          limits_(limits) {}

    void start_head() { deadline_ = Clock::now() + std::chrono::seconds(limits_.head_timeout_s); }
    // Whether a read ran into the part's deadline: what is left of the request is not read,
    // so the connection cannot carry another.
    bool ran_out() const { return ran_out_; }
    void close_after_answer() { closing_ = true; }
    bool closing() const { return closing_; }
    void start_body() { deadline_ = Clock::now() + std::chrono::seconds(limits_.body_timeout_s); }

    // Whether a byte arrives within seconds (a request begun); false for none or a closed peer.
    bool wait_for_request(uint32_t seconds) {
        return held_ > taken_ || os_socket_wait(socket_, true, seconds * 1000000u) > 0;
    }

    bool is_readable() const override { return held_ > taken_ || wait(true); }
    bool is_writable() const override { return wait(false); }

    // The library reads a head a byte at a time: what one receive brought is handed out from
    // here, so a request costs a few system calls, not one per byte. A receive is tried before
    // any wait, since the bytes have mostly arrived already.
    ssize_t read(char* ptr, size_t size) override {
        if (held_ == taken_) {
            // Whatever the answer holds so far goes first: the peer may wait for it (an
            // interim answer) before it sends more.
            if (!flush()) {
                return -1;
            }
            held_ = taken_ = 0;
            for (bool waited = false;; waited = true) {
                if (waited ? !wait(true) : out_of_time()) {
                    return -1;
                }
                const int32_t got = os_socket_recv(socket_, buffer_, sizeof buffer_);
                if (got > 0) {
                    held_ = static_cast<size_t>(got);
                    break;
                }
                if (got == 0 || os_socket_last_error() != kWsaWouldBlock) {
                    return got;
                }
            }
        }
        const size_t n = std::min(size, held_ - taken_);
        std::memcpy(ptr, buffer_ + taken_, n);
        taken_ += n;
        return static_cast<ssize_t>(n);
    }

    // The library writes an answer's head and body apart: both are gathered here and sent
    // together (flush), so a small answer is one send and one segment, not two.
    ssize_t write(const char* ptr, size_t size) override {
        if (pending_.size() + size <= kGatherBytes) {
            pending_.append(ptr, size);
            return static_cast<ssize_t>(size);
        }
        if (!flush() || !send_all(ptr, size)) {
            return -1;
        }
        return static_cast<ssize_t>(size);
    }

    // Sends what write gathered; false when the peer could not take it in time.
    bool flush() {
        if (pending_.empty()) {
            return true;
        }
        const bool sent = send_all(pending_.data(), pending_.size());
        pending_.clear();
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = peer_;
        port = peer_port_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = local_;
        port = local_port_;
    }
    socket_t socket() const override { return static_cast<socket_t>(socket_); }

  private:
    static constexpr size_t kGatherBytes = 16384;

    // A send is tried before any wait; the socket mostly has room.
    bool send_all(const char* ptr, size_t size) {
        size_t done = 0;
        while (done < size) {
            const int32_t sent = os_socket_send_some(
                socket_, ptr + done, static_cast<uint32_t>(std::min<size_t>(size - done, 65536)));
            if (sent > 0) {
                done += static_cast<size_t>(sent);
                continue;
            }
            if ((sent < 0 && os_socket_last_error() != kWsaWouldBlock) ||
                os_socket_wait(socket_, false, limits_.read_timeout_s * 1000000u) <= 0) {
                return false;
            }
        }
        return true;
    }

    // Whether the part's deadline has passed, marked as a wait that ran into it would be.
    bool out_of_time() const {
        ran_out_ = ran_out_ || Clock::now() >= deadline_;
        return ran_out_;
    }

    // Waits for the socket within the read time-out and the part's deadline.
    bool wait(bool for_reading) const {
        const uint32_t us = micros_until(deadline_, std::chrono::seconds(limits_.read_timeout_s));
        if (us != 0 && os_socket_wait(socket_, for_reading, us) > 0) {
            return true;
        }
        ran_out_ = ran_out_ || Clock::now() >= deadline_;
        return false;
    }

    OsSocket socket_;
    std::string peer_;
    int peer_port_;
    std::string local_;
    int local_port_;
    const HttpLimits& limits_;
    Clock::time_point deadline_ = Clock::now();
    mutable bool ran_out_ = false;
    bool closing_ = false;
    char buffer_[4096];
    size_t held_ = 0;      // bytes the last receive brought
    size_t taken_ = 0;     // of them, handed out
    std::string pending_;  // written, not yet sent
};

thread_local DeadlineStream* t_stream = nullptr;

}  // namespace

HttpFront::HttpFront(const HttpLimits& limits, ConnectionGauges* gauges)
    : limits_(limits),
      queue_(limits.max_connections, std::chrono::seconds(limits.thread_idle_s), gauges) {}

HttpFront::~HttpFront() {
    queue_.shutdown();
    if (listener_ != kOsInvalidSocket) {
        (void)os_socket_close(listener_);  // nothing to tell at the end
    }
}

void HttpFront::head_read() {
    if (t_stream) {
        t_stream->start_body();
    }
}

void HttpFront::close_after_answer() {
    if (t_stream) {
        t_stream->close_after_answer();
    }
}

bool HttpFront::listen_on(const std::string& address, int port, int* bound, std::string* error) {
    uint8_t bytes[4] = {};
    uint32_t length = 0;
    if (!os_socket_resolve(address.c_str(), bytes, sizeof bytes, &length) || length != 4) {
        *error = "cannot listen on " + address + ": not an IPv4 address";
        return false;
    }
    // Connecting first tells a port someone listens on from one an earlier run's connections
    // still wind down on, which a restart may take.
    if (port != 0) {
        OsSocket probe = os_socket_open_stream();
        const bool answered = probe != kOsInvalidSocket &&
                              os_socket_connect(probe, bytes, static_cast<uint16_t>(port)) == 0;
        if (probe != kOsInvalidSocket) {
            (void)os_socket_close(probe);  // only the port was wanted
        }
        if (answered) {
            *error = "cannot listen on " + address + ":" + std::to_string(port) +
                     ": another process listens there";
            return false;
        }
    }
    uint16_t taken = 0;
    listener_ = os_socket_listen(bytes, static_cast<uint16_t>(port), &taken);
    if (listener_ == kOsInvalidSocket ||
        os_socket_set_backlog(listener_, static_cast<int32_t>(limits_.backlog)) != 0) {
        *error = "cannot listen on " + address + ":" + std::to_string(port);
        return false;
    }
    address_ = address;
    port_ = taken;
    // The library's writers stop early once this reads as no socket (its own stop); it stays
    // set while requests under way finish.
    svr_sock_ = static_cast<socket_t>(listener_);
    *bound = taken;
    return true;
}

size_t HttpFront::open_connections() const {
    std::lock_guard<std::mutex> lock(open_mutex_);
    return open_;
}

void HttpFront::refuse(OsSocket socket) {
    (void)os_socket_send_some(socket, kBusyAnswer, sizeof kBusyAnswer - 1);
    (void)os_socket_shutdown_send(socket);
    if (refused_.size() >= kRefusedKept) {
        (void)os_socket_close(refused_.front().socket);  // the oldest has had the most time
        refused_.erase(refused_.begin());
    }
    refused_.push_back({socket, Clock::now() + kRefusedLinger});  // settled by the loop
}

void HttpFront::settle_refused(bool all) {
    const auto now = Clock::now();
    size_t kept = 0;
    for (Refused& refused : refused_) {
        bool done = all || now >= refused.until;
        // A request's worth at most: the loop must not be held by a client that keeps sending.
        char unread[4096];
        for (int i = 0; i < 16 && !done; ++i) {
            const int32_t got = os_socket_recv(refused.socket, unread, sizeof unread);
            if (got < 0 && os_socket_last_error() == kWsaWouldBlock) {
                break;  // nothing more yet: the peer has not closed
            }
            done = got <= 0;  // closed by the peer, or failed
        }
        if (done) {
            (void)os_socket_close(refused.socket);  // refused connections have nothing more to say
        } else {
            refused_[kept++] = refused;
        }
    }
    refused_.resize(kept);
}

void HttpFront::serve(const std::function<void(const std::string&)>& log) {
    while (!stopping_) {
        settle_refused(false);
        const int32_t ready = os_socket_wait(listener_, true, kAcceptWaitUs);
        if (ready <= 0 || stopping_) {
            // Threads that ended for idleness took their caches with them; the heap gives
            // what they freed back to the system.
            if (queue_.reap() > 0) {
                os_heap_release_free();
            }
            continue;
        }
        uint8_t peer[4] = {};
        uint16_t peer_port = 0;
        // Reads and writes wait for the socket themselves, with their deadlines.
        OsSocket socket = os_socket_accept_nonblocking_peer(listener_, peer, &peer_port);
        if (socket == kOsInvalidSocket) {
            continue;  // the peer gave up before it was accepted, or no descriptor was left
        }
        const std::string from = address_text(peer);
        {
            std::lock_guard<std::mutex> lock(open_mutex_);
            ++open_;
        }
        if (!queue_.try_enqueue(
                [this, socket, from, peer_port] { serve_connection(socket, from, peer_port); })) {
            // Answered without a thread: the client is told to come back, nothing waits.
            refuse(socket);
            log(from + ":" + std::to_string(peer_port) + " refused: HTTP 503 (" +
                std::to_string(limits_.max_connections) + " connections served already)");
            std::lock_guard<std::mutex> lock(open_mutex_);
            --open_;
        }
    }
    settle_refused(true);
    (void)os_socket_close(listener_);  // new connections are refused from here on
    listener_ = kOsInvalidSocket;
}

void HttpFront::serve_connection(OsSocket socket, const std::string& peer, uint16_t port) {
    DeadlineStream stream(socket, peer, port, address_, port_, limits_);
    t_stream = &stream;
    for (int request = 0; request < kRequestsPerConnection; ++request) {
        if (request > 0 && (stopping_ || !stream.wait_for_request(limits_.keep_alive_timeout_s))) {
            break;
        }
        stream.start_head();
        bool closed = false;
        const bool last = request + 1 == kRequestsPerConnection || stopping_;
        const bool served = process_request(stream, last, closed, nullptr);
        if (!stream.flush() || !served || closed || stream.ran_out() || stream.closing()) {
            break;
        }
    }
    t_stream = nullptr;
    (void)os_socket_shutdown_send(socket);
    (void)os_socket_close(socket);  // the connection is over whatever the close says
    {
        std::lock_guard<std::mutex> lock(open_mutex_);
        --open_;
    }
    all_closed_.notify_all();
}

bool HttpFront::finish(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(open_mutex_);
    return all_closed_.wait_for(lock, bound, [this] { return open_ == 0; });
}
