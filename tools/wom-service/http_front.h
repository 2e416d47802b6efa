// The service's HTTP front: an accept loop of its own over the listening socket, each
// connection on a thread of the connection queue, each request read through a stream with a
// deadline for its whole head and one for its whole body, however slowly the bytes drip, and
// then handed to the HTTP library's own request handling (parsing, routing, the handlers).
//
// A connection past --max-connections is answered 503 and closed at once, never queued. An
// orderly stop closes the listener, lets each connection finish the request it is on (and take
// no other), and waits for them within a bound.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "connection_queue.h"
#include "platform/os/socket.h"

struct HttpLimits {
    uint32_t max_connections = 1024;
    uint32_t backlog = 512;
    uint32_t head_timeout_s = 10;
    uint32_t body_timeout_s = 60;
    uint32_t read_timeout_s = 5;
    uint32_t keep_alive_timeout_s = 2;
    uint32_t thread_idle_s = 10;
};

class HttpFront : public httplib::Server {
  public:
    // gauges, when not null, receive the connections served and waiting (the metrics read
    // them) and must outlive the front.
    explicit HttpFront(const HttpLimits& limits, ConnectionGauges* gauges = nullptr);
    ~HttpFront() override;
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    WOM_WUR bool listen_on(const std::string& address, int port, int* bound, std::string* error);
    /* Binds and listens (port 0: a free one, given in *bound), refusing a port another process
       listens on already. False with *error set. */
    void serve(const std::function<void(const std::string&)>& log);
    /* Accepts connections until stop_accepting(); log receives one line per refused one. */
    void stop_accepting() { stopping_ = true; }
    /* Safe from any thread, a signal's watcher's included: serve() closes the listener and
       returns, and connections take no further request. */
    bool stopping() const { return stopping_; }
    WOM_WUR bool finish(std::chrono::milliseconds bound);
    /* Waits, after serve() returned, for the connections under way to end; false when some are
       still open after bound. */
    size_t open_connections() const;

    // The pre-routing hook calls this on a request's thread once its head is read: from then on
    // the body's deadline holds.
    static void head_read();
    // Called on a request's thread: its connection ends after this answer (a request that could
    // not be read leaves the stream at no known place).
    static void close_after_answer();

  private:
    void serve_connection(OsSocket socket, const std::string& peer, uint16_t port);
    void refuse(OsSocket socket);
    /* Answers 503 and keeps the socket among the refused ones until its peer closes. */
    void settle_refused(bool all);
    /* Reads what the refused peers sent and closes those that closed, failed or had their
       time; every one when all. */

    // A refused connection is closed only once its peer has read the answer and closed, or
    // after a short while: a close with request bytes still to come would reset it, and the
    // reset can take the answer from the client before it reads it. The accept loop's alone.
    struct Refused {
        OsSocket socket;
        std::chrono::steady_clock::time_point until;
    };
    std::vector<Refused> refused_;

    const HttpLimits limits_;
    ConnectionQueue queue_;
    OsSocket listener_ = kOsInvalidSocket;
    std::string address_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};

    mutable std::mutex open_mutex_;
    std::condition_variable all_closed_;
    size_t open_ = 0;
};
