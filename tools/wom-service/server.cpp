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
#include "client_address.h"
#include "health_routes.h"
#include "http_front.h"
#include "metrics/metrics_route.h"
#include "metrics/service_metrics.h"
#include "platform/memory.h"
#include "platform/os/heap.h"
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

// Every X-Forwarded-For value of the request, oldest hop first, as one list.
std::string forwarded_for(const httplib::Request& request) {
    std::string joined;
    const size_t count = request.get_header_value_count("X-Forwarded-For");
    for (size_t i = 0; i < count; ++i) {
        if (!joined.empty()) {
            joined += ',';
        }
        joined += request.get_header_value("X-Forwarded-For", i);
    }
    return joined;
}

}  // namespace

int run_service(const ServiceOptions& options) {
    // A burst of large requests is given back to the system once it is over.
    os_heap_limit_caching();
    std::string error;
    std::unique_ptr<Store> store = Store::open(service_store_settings(options), &error);
    if (!store) {
        log_line(error);
        // A URI that names no database the service can reach is a mistaken --db; a SQLite file
        // that cannot be opened is the machine's trouble.
        StoreKind kind = StoreKind::kSqlite;
        return store_kind_of(options.db_path, &kind, &error) && kind == StoreKind::kPostgres ? 2
                                                                                             : 1;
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

    HttpLimits limits;
    limits.max_connections = options.max_connections;
    limits.backlog = options.backlog;
    limits.head_timeout_s = options.head_timeout_s;
    limits.body_timeout_s = options.body_timeout_s;
    limits.read_timeout_s = options.read_timeout_s;
    limits.keep_alive_timeout_s = options.keep_alive_timeout_s;
    limits.thread_idle_s = options.thread_idle_s;
    HttpFront server(limits, &connections);
    // A body announced too long is refused before it is read; one sent in chunks is counted
    // as it arrives, below.
    server.set_payload_max_length(options.max_body);
    // From here on the request's body is being read: its own deadline holds.
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        HttpFront::head_read();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    std::atomic<bool> draining{false};
    add_health_routes(server, *store, service, [&draining] { return draining.load(); });
    const uint32_t max_body = options.max_body;
    server.Post(kServicePath, [&, max_body](const httplib::Request& request,
                                            httplib::Response& response,
                                            const httplib::ContentReader& read_body) {
        const Clock::time_point started = Clock::now();
        WireRequest wire;
        wire.remote = peer(request);
        wire.client = client_address(options, request.remote_addr, forwarded_for(request));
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
            if (response.status == 400) {
                HttpFront::close_after_answer();
            }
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
    int port = 0;
    if (!server.listen_on(options.listen_address, options.port, &port, &error)) {
        log_line(error);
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
        // Not ready from now on: a proxy's checks see that while requests are still taken;
        // then the listener closes and the requests under way finish.
        draining = true;
        const auto drained =
            std::chrono::steady_clock::now() + std::chrono::seconds(options.drain_s);
        while (!finished && std::chrono::steady_clock::now() < drained) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        server.stop_accepting();
    });
    server.serve(log_line);
    finished = true;
    watcher.join();
    if (!server.finish(std::chrono::seconds(options.stop_timeout_s))) {
        log_line("stopped with " + std::to_string(server.open_connections()) +
                 " connections still open after " + std::to_string(options.stop_timeout_s) + " s");
        std::fflush(stderr);
        // What they were doing is either committed or not: the database decides, not this exit.
        std::_Exit(0);
    }
    admin.reset();
    log_line("stopped");
    return 0;
}
