#include "server.h"

#include <httplib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/memory.h"
#include "platform/os/socket.h"
#include "protocol_service.h"
#include "store.h"

namespace {

std::atomic<bool> g_stop_requested{false};

extern "C" void on_stop_signal(int) {
    g_stop_requested = true;
}

void log_line(const std::string& line) {
    std::fprintf(stderr, "wom-service: %s\n", line.c_str());
    std::fflush(stderr);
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
    os_socket_close(probe);
    return answered;
}

}  // namespace

int run_service(const ServiceOptions& options) {
    std::string error;
    std::optional<Store> store = Store::open(options.db_path, &error);
    if (!store) {
        log_line(error);
        return 1;
    }
    ProtocolService service(options, *store);
    uint32_t rc = service.start();
    if (rc != 0) {
        log_line("cannot make the service keys: code " + std::to_string(rc));
        return 1;
    }

    httplib::Server server;
    server.set_payload_max_length(options.max_body);
    server.Post(kServicePath, [&](const httplib::Request& request, httplib::Response& response) {
        WireRequest wire;
        wire.remote = peer(request);
        for (const auto& [name, value] : request.headers) {
            wire.headers.emplace_back(name, value);
        }
        wire.body = request.body;
        WireAnswer answer = service.handle(wire);
        log_line(wire.remote + " " + answer.summary);
        send_answer(answer, response);
    });
    // Whatever never reached the handler (unknown path, over-long body, unreadable request
    // line) is still answered and logged.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& request, httplib::Response& response) {
            if (!response.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;  // our own refusal, logged
            }
            log_line(peer(request) + " " + request.method + " " + request.path + " refused: HTTP " +
                     std::to_string(response.status));
            response.set_content("refused\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr) {
            log_line(peer(request) + " failed inside the handler");
            response.status = 500;
            response.set_content("internal error\n", "text/plain");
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
    std::printf("listening on %s:%d\n", options.listen_address.c_str(), port);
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
    log_line(g_stop_requested ? "stopped" : "listener ended");
    return ok || g_stop_requested ? 0 : 1;
}
