#include "server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "admin/admin_server.h"
#include "connection_queue.h"
#include "metrics/metrics_route.h"
#include "metrics/service_metrics.h"
#include "platform/memory.h"
#include "platform/os/socket.h"
#include "protocol_service.h"
#include "service_log.h"
#include "store.h"

namespace {

std::atomic<bool> g_stop_requested{false};

extern "C" void on_stop_signal(int) {
    g_stop_requested = true;
}

constexpr const char* kContentTypeText = "text/plain";

void log_line(const std::string& line) {
    service_log(line);
}

std::string logged_path(const std::string& path) {
    return service_logged_path(path);
}

std::string peer(const httplib::Request& request) {
    return request.remote_addr + ":" + std::to_string(request.remote_port);
}

void send_answer(const WireAnswer& answer, httplib::Response& response) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        response.set_header(name, value);
    }
    if (!answer.close_early) {
        response.set_content(answer.body, answer.content_type);
        return;
    }
    // Announce the whole body, send half of it and give up: the client sees the connection
    // end before the answer does.
    auto body = std::make_shared<std::string>(answer.body);
    response.set_content_provider(body->size(), answer.content_type,
                                  [body](size_t offset, size_t, httplib::DataSink& sink) {
                                      size_t half = body->size() / 2;
                                      if (offset < half) {
                                          sink.write(body->data() + offset, half - offset);
                                          return true;
                                      }
                                      return false;
                                  });
}

using Clock = std::chrono::steady_clock;

// Counts one answer when the metrics are on; since, when given, is when the request began.
void count(ServiceMetrics* metrics, const AnswerFacts& facts, int status,
           std::optional<Clock::time_point> since) {
    if (metrics) {
        metrics->count(facts, status,
                       since ? std::chrono::duration<double>(Clock::now() - *since).count() : -1);
    }
}

AnswerFacts refused_facts(const char* kind, Refusal refusal) {
    AnswerFacts facts;
    facts.kind = kind;
    facts.refusal = refusal;
    return facts;
}

// Why the library refused a request that reached no handler.
Refusal unrouted_refusal(int status) {
    if (status == 404 || status == 405) {
        return Refusal::kUnknownPath;
    }
    return status == 413 ? Refusal::kBodyTooLarge : Refusal::kBadHttp;
}

// The library binds with SO_REUSEPORT, so a second service on a taken port would start and
// quietly take part of the traffic. Whether someone already listens there is asked the plain
// way, by connecting; connections still winding down from an earlier run do not answer.
bool someone_listens(const std::string& address, uint16_t port) {
    uint8_t bytes[4] = {};
    uint32_t length = 0;
    if (!os_socket_resolve(address.c_str(), bytes, sizeof bytes, &length) || length != 4) {
        return false;
    }
    OsSocket probe = os_socket_open_stream();
    if (probe == kOsInvalidSocket) {
        return false;
    }
    bool answered = os_socket_connect(probe, bytes, port) == 0;
    // Only the port was wanted; closing the probe has nothing to tell.
    (void)os_socket_close(probe);
    return answered;
}

}  // namespace

int run_service(const ServiceOptions& options) {
    std::string error;
    std::unique_ptr<Store> store = Store::open(service_store_settings(options), &error);
    if (!store) {
        log_line(error);
        return 1;
    }
    std::unique_ptr<ProtocolService> protocol = ProtocolService::create(options, *store, &error);
    if (!protocol) {
        log_line(error);
        return 1;
    }
    ProtocolService& service = *protocol;
    std::unique_ptr<ServiceMetrics> metrics =
        options.metrics ? std::make_unique<ServiceMetrics>() : nullptr;
    ServiceMetrics* counted = metrics.get();
    ConnectionGauges connections;

    httplib::Server server;
    // A body announced too long is refused before it is read; one sent in chunks is counted
    // as it arrives, below.
    server.set_payload_max_length(options.max_body);
    server.set_read_timeout(static_cast<time_t>(options.read_timeout_s));
    server.set_keep_alive_timeout(static_cast<time_t>(options.keep_alive_timeout_s));
    const size_t max_connections = options.max_connections;
    server.new_task_queue = [max_connections, &connections] {
        return new ConnectionQueue(max_connections, &connections);
    };
    // The library's own options would add SO_REUSEPORT, letting a second service share the
    // port unnoticed; the listening socket is also wanted for its backlog.
    OsSocket listener = kOsInvalidSocket;
    server.set_socket_options([&listener](socket_t socket) {
        listener = static_cast<OsSocket>(socket);
        // Lets a restart bind while the last run's connections still wind down; should it
        // fail, the bind says so.
        (void)os_socket_set_reuse_address(listener);
    });
    const uint32_t max_body = options.max_body;
    server.Post(kServicePath, [&, max_body](const httplib::Request& request,
                                            httplib::Response& response,
                                            const httplib::ContentReader& read_body) {
        const Clock::time_point started = Clock::now();
        WireRequest wire;
        wire.remote = peer(request);
        // An announced length over the bound is refused before this; one within it sizes the
        // body once instead of letting it grow by doubling.
        const uint64_t announced =
            std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10);
        if (announced <= max_body) {
            wire.body.reserve(static_cast<size_t>(announced));
        }
        bool too_long = false;
        bool complete = read_body([&](const char* data, size_t length) {
            if (length > max_body - wire.body.size()) {
                too_long = true;
                return false;
            }
            wire.body.append(data, length);
            return true;
        });
        if (!complete) {
            // The library says 413 itself for an announced length over the bound.
            const bool over = too_long || response.status == 413;
            response.status = over ? 413 : 400;
            // What is left of the body is never read, so the connection cannot carry another
            // request.
            response.set_header("Connection", "close");
            response.set_content(over ? "body too large\n" : "body unreadable\n", kContentTypeText);
            log_line(wire.remote + " refused: HTTP " + std::to_string(response.status) +
                     (over ? " (body over " + std::to_string(max_body) + " bytes)"
                           : std::string(" (body unreadable)")));
            count(counted,
                  refused_facts(kKindRefused,
                                over ? Refusal::kBodyTooLarge : Refusal::kBodyUnreadable),
                  response.status, started);
            return;
        }
        for (const auto& [name, value] : request.headers) {
            wire.headers.emplace_back(name, value);
        }
        WireAnswer answer = service.handle(wire);
        log_line(wire.remote + " " + answer.summary);
        count(counted, answer.facts, answer.status, started);
        send_answer(answer, response);
    });
    if (metrics) {
        add_metrics_route(server, *metrics, [&] {
            LiveReadings live;
            live.connections_open = connections.running.load(std::memory_order_relaxed);
            live.connections_queued = connections.queued.load(std::memory_order_relaxed);
            live.key_generation = service.key_status().generation;
            live.store = store->stats();
            return live;
        });
    }
    // Whatever never reached the handler (unknown path, over-long body, unreadable request
    // line) is still answered and logged.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [counted](const httplib::Request& request, httplib::Response& response) {
            if (!response.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;  // our own refusal, logged
            }
            log_line(peer(request) + " " + request.method + " " + logged_path(request.path) +
                     " refused: HTTP " + std::to_string(response.status));
            // Not timed: the library gives no moment at which the request began.
            count(counted, refused_facts(kRequestKindOther, unrouted_refusal(response.status)),
                  response.status, std::nullopt);
            response.set_content("refused\n", kContentTypeText);
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr) {
            log_line(peer(request) + " failed inside the handler");
            response.status = 500;
            response.set_content("internal error\n", kContentTypeText);
        });

    // Before the listening line, so a stop sent as soon as it is read is an orderly one.
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port(options.listen_address);
        if (port < 0) {
            port = 0;
        }
    } else if (someone_listens(options.listen_address, static_cast<uint16_t>(port)) ||
               !server.bind_to_port(options.listen_address, port)) {
        port = 0;
    }
    if (port == 0) {
        log_line("cannot listen on " + options.listen_address + ":" + std::to_string(options.port));
        return 1;
    }
    // The library listens with a backlog of 5; a burst of connections would see refusals and
    // retransmissions before the accept loop gets to them.
    if (listener == kOsInvalidSocket ||
        os_socket_set_backlog(listener, static_cast<int32_t>(options.backlog)) != 0) {
        log_line("cannot set the listen backlog to " + std::to_string(options.backlog));
        return 1;
    }
    // Bound before the service says it listens, so a caller that reads the lines finds both
    // ports taken; stopped before the store it reads goes.
    std::unique_ptr<AdminServer> admin;
    if (!options.admin_address.empty()) {
        admin = AdminServer::start(options, *store, service, counted, &error);
        if (!admin) {
            log_line(error);
            return 1;
        }
    }
    std::printf("listening on %s:%d\n", options.listen_address.c_str(), port);
    if (admin) {
        std::printf("admin listening on %s\n", admin->address().c_str());
    }
    std::fflush(stdout);

    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        while (!finished && !g_stop_requested) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        server.stop();
    });
    bool ok = server.listen_after_bind();
    finished = true;
    watcher.join();
    admin.reset();
    log_line(g_stop_requested ? "stopped" : "listener ended");
    return ok || g_stop_requested ? 0 : 1;
}
