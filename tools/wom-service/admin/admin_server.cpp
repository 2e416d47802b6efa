#include "admin/admin_server.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <optional>

#include "admin/admin_pages.h"
#include "admin/hour_chart.h"
#include "connection_queue.h"
#include "platform/os/socket.h"
#include "service_log.h"

namespace {

// Connections the admin pages serve at once; a person or two, a script or two.
constexpr size_t kAdminConnections = 8;
// The largest body taken: the login form's.
constexpr size_t kAdminMaxBody = 4096;
constexpr time_t kAdminTimeoutS = 5;
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kCss = "text/css; charset=utf-8";

bool public_path(const std::string& path) {
    return path == "/login" || path == "/style.css" || path == "/favicon.ico";
}

std::string peer(const httplib::Request& request) {
    return request.remote_addr + ":" + std::to_string(request.remote_port);
}

void answer(httplib::Response& response, int status, const std::string& html) {
    response.status = status;
    response.set_content(html, kHtml);
}

// A whole number from 1 in a query parameter: nullopt for anything else; one too large to
// hold is past every page there is.
std::optional<uint64_t> page_number(const httplib::Request& request, const char* name) {
    if (!request.has_param(name)) {
        return 1;
    }
    const std::string text = request.get_param_value(name);
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range) ||
        (ec == std::errc() && value == 0)) {
        return std::nullopt;
    }
    return ec == std::errc::result_out_of_range ? UINT64_MAX : value;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::unique_ptr<AdminServer> AdminServer::start(const ServiceOptions& options, Store& store,
                                                ProtocolService& service, ServiceMetrics* metrics,
                                                std::string* error) {
    std::unique_ptr<AdminAuth> auth = AdminAuth::create(options.admin_token_file, error);
    if (!auth) {
        return nullptr;
    }
    std::unique_ptr<AdminServer> admin(new AdminServer(store, service, metrics, std::move(auth)));
    httplib::Server& server = admin->server_;
    server.set_payload_max_length(kAdminMaxBody);
    server.set_read_timeout(kAdminTimeoutS);
    server.set_keep_alive_timeout(kAdminTimeoutS);
    server.new_task_queue = [] { return new ConnectionQueue(kAdminConnections); };
    // As on the service's port: no SO_REUSEPORT, so a taken port fails the bind.
    server.set_socket_options([](socket_t socket) {
        // Should it fail, the bind says so.
        (void)os_socket_set_reuse_address(static_cast<OsSocket>(socket));
    });
    admin->add_routes();
    int port = options.admin_port;
    if (port == 0) {
        port = server.bind_to_any_port(options.admin_address);
    } else if (!server.bind_to_port(options.admin_address, port)) {
        port = -1;
    }
    if (port <= 0) {
        *error = "cannot listen for the admin pages on " + options.admin_address + ":" +
                 std::to_string(options.admin_port);
        return nullptr;
    }
    admin->address_ = options.admin_address + ":" + std::to_string(port);
    if (admin->auth_->open()) {
        service_log("admin pages on " + admin->address_ +
                    " ask for no token: every local user can read them");
    }
    AdminServer* self = admin.get();
    admin->thread_ = std::thread([self] {
        if (!self->server_.listen_after_bind()) {
            service_log("admin listener ended");
        }
        self->ended_ = true;
    });
    return admin;
}

AdminServer::~AdminServer() {
    // A stop before the listener runs would be lost, and the join wait for ever.
    while (!server_.is_running() && !ended_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void AdminServer::add_routes() {
    const auto chrome = [this](const httplib::Request& request) {
        PageChrome chrome;
        chrome.open_to_local_users = auth_->open();
        chrome.logout = auth_->check(request.get_header_value("Authorization"),
                                     request.get_header_value("Cookie")) == AdminAccess::kSession;
        return chrome;
    };
    const auto store_failure = [chrome](const httplib::Request& request,
                                        httplib::Response& response, const StoreStatus& status) {
        service_log("admin " + peer(request) + " " + service_logged_path(request.path) +
                    ": the store could not be read: " + status.error);
        answer(response, 500,
               message_page(chrome(request), "The store could not be read", status.error));
    };

    // Nothing but the login form and the stylesheet without the token; checked before any
    // route, so no page can forget it.
    server_.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            if (auth_->open() && !loopback_host(request.get_header_value("Host"))) {
                answer(response, 403,
                       message_page(PageChrome{false, false, true}, "Not for this host",
                                    "These pages answer only requests made to this machine's "
                                    "loopback address."));
                return httplib::Server::HandlerResponse::Handled;
            }
            if (public_path(request.path)) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            const std::string authorization = request.get_header_value("Authorization");
            const std::string cookies = request.get_header_value("Cookie");
            if (auth_->check(authorization, cookies) != AdminAccess::kDenied) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            service_log("admin " + peer(request) + " " + request.method + " " +
                        service_logged_path(request.path) +
                        " refused: " + (authorization.empty() ? "no token" : "a wrong token"));
            response.set_header("WWW-Authenticate", "Bearer realm=\"wom-service admin\"");
            answer(response, 401,
                   login_page(!authorization.empty() ? "That is not the admin token."
                              : !cookie_value(cookies, kSessionCookie).empty()
                                  ? "The session has ended: log in again."
                                  : "Log in with the admin token to see these pages."));
            return httplib::Server::HandlerResponse::Handled;
        });
    server_.set_post_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Content-Security-Policy", kAdminContentSecurityPolicy);
            response.set_header("X-Content-Type-Options", "nosniff");
            response.set_header("X-Frame-Options", "DENY");
            response.set_header("Referrer-Policy", "no-referrer");
            response.set_header("Cross-Origin-Resource-Policy", "same-origin");
            if (request.path != "/style.css") {
                response.set_header("Cache-Control", "no-store");
            }
            if (metrics_) {
                metrics_->count_admin(response.status);
            }
        });
    server_.set_error_handler(httplib::Server::HandlerWithResponse(
        [chrome](const httplib::Request& request, httplib::Response& response) {
            if (!response.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            answer(response, response.status,
                   message_page(chrome(request), "Not found", "There is no such page here."));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_.set_exception_handler(
        [chrome](const httplib::Request& request, httplib::Response& response, std::exception_ptr) {
            service_log("admin " + peer(request) + " failed inside the handler");
            answer(response, 500,
                   message_page(chrome(request), "Something went wrong",
                                "The page could not be made; the service's log says more."));
        });

    server_.Get("/style.css", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kAdminStylesheet, kCss);
        response.set_header("Cache-Control", "private, max-age=300");
    });
    // Browsers ask for it on their own; answered so that they do not report a failed load.
    server_.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& response) {
        response.status = 204;
    });
    server_.Get("/login", [this](const httplib::Request&, httplib::Response& response) {
        if (auth_->open()) {
            response.set_redirect("/", 303);
            return;
        }
        answer(response, 200, login_page(""));
    });
    server_.Post("/login", [this](const httplib::Request& request, httplib::Response& response) {
        if (auth_->open()) {
            response.set_redirect("/", 303);
            return;
        }
        if (!auth_->token_matches(request.get_param_value("token"))) {
            service_log("admin " + peer(request) + " login refused: a wrong token");
            answer(response, 401, login_page("That is not the admin token."));
            return;
        }
        const std::string session = auth_->open_session();
        if (session.empty()) {
            answer(response, 500, login_page("No session could be made: try again."));
            return;
        }
        service_log("admin " + peer(request) + " logged in");
        // HttpOnly: no script of any page reads it; SameSite=Strict: no other site's page
        // makes the browser send it.
        response.set_header("Set-Cookie",
                            std::string(kSessionCookie) + "=" + session +
                                "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                                std::to_string(std::chrono::seconds(kSessionLifetime).count()));
        response.set_redirect("/", 303);
    });
    server_.Post("/logout", [this](const httplib::Request& request, httplib::Response& response) {
        auth_->close_session(request.get_header_value("Cookie"));
        response.set_header("Set-Cookie", std::string(kSessionCookie) +
                                              "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
        response.set_redirect(auth_->open() ? "/" : "/login", 303);
    });

    server_.Get("/", [this, chrome, store_failure](const httplib::Request& request,
                                                   httplib::Response& response) {
        OverviewView view;
        view.now = static_cast<int64_t>(std::time(nullptr));
        const std::string since = chart_since(view.now);
        StoreStatus status = store_.read([&](StoreReader& reader) {
            StoreStatus counted = reader.count_totals(&view.totals);
            return counted.ok ? reader.submissions_per_hour(since, &view.hours) : counted;
        });
        if (!status.ok) {
            store_failure(request, response, status);
            return;
        }
        view.metrics_on = metrics_ != nullptr;
        if (metrics_) {
            view.started = store_timestamp_at(metrics_->started());
            for (size_t reason = 1; reason < static_cast<size_t>(Refusal::kCount); ++reason) {
                const auto refusal = static_cast<Refusal>(reason);
                view.refused.emplace_back(refusal_words(refusal), metrics_->refused(refusal));
            }
        }
        view.key = service_.key_status();
        answer(response, 200, overview_page(chrome(request), view));
    });

    server_.Get("/submissions", [this, chrome, store_failure](const httplib::Request& request,
                                                              httplib::Response& response) {
        ListView view;
        view.query = trimmed(request.get_param_value("q"));
        const std::optional<uint64_t> page = page_number(request, "page");
        if (view.query.size() > kAdminSearchBytes || !page) {
            answer(response, 400,
                   message_page(chrome(request), "Bad request",
                                !page ? "The page is a whole number from 1."
                                      : "A search text is at most " +
                                            std::to_string(kAdminSearchBytes) + " bytes long."));
            return;
        }
        view.page = *page;
        bool past_the_end = false;
        StoreStatus status = store_.read([&](StoreReader& reader) {
            // Counted no further than the list pages, so the page number is checked without
            // the store walking more than that.
            StoreStatus counted =
                reader.count_submissions(view.query, kAdminPagedRows + 1, &view.matches);
            past_the_end = counted.ok && view.page > last_page(view.matches);
            if (!counted.ok || past_the_end) {
                return counted;
            }
            return reader.latest_submissions(view.query, (view.page - 1) * kAdminPageRows,
                                             kAdminPageRows, &view.rows);
        });
        if (!status.ok) {
            store_failure(request, response, status);
            return;
        }
        if (past_the_end) {
            const uint64_t last = last_page(view.matches);
            answer(response, 404,
                   message_page(chrome(request), "No such page",
                                "The list has " + std::to_string(last) +
                                    (last == 1 ? " page." : " pages.")));
            return;
        }
        answer(response, 200, submissions_page(chrome(request), view));
    });

    server_.Get(R"(/submissions/(\d{1,18}))", [this, chrome, store_failure](
                                                  const httplib::Request& request,
                                                  httplib::Response& response) {
        const int64_t id = std::stoll(request.matches[1].str());
        std::optional<SubmissionRecord> found;
        StoreStatus status =
            store_.read([&](StoreReader& reader) { return reader.find_submission(id, &found); });
        if (!status.ok) {
            store_failure(request, response, status);
            return;
        }
        if (!found) {
            answer(response, 404,
                   message_page(chrome(request), "Not found",
                                "No submission " + std::to_string(id) + " is stored."));
            return;
        }
        answer(response, 200, submission_page(chrome(request), *found));
    });

    server_.Get("/refused", [this, chrome, store_failure](const httplib::Request& request,
                                                          httplib::Response& response) {
        const std::optional<uint64_t> before = page_number(request, "before");
        if (!before || *before > static_cast<uint64_t>(INT64_MAX)) {
            answer(response, 400,
                   message_page(chrome(request), "Bad request",
                                "before is the id of a journal row, a whole number from 1."));
            return;
        }
        RefusedView view;
        const int64_t below = request.has_param("before") ? static_cast<int64_t>(*before) : 0;
        StoreStatus status = store_.read([&](StoreReader& reader) {
            return reader.latest_refused(below, kRefusedPageRows + 1, &view.rows);
        });
        if (!status.ok) {
            store_failure(request, response, status);
            return;
        }
        view.more = view.rows.size() > kRefusedPageRows;
        if (view.more) {
            view.rows.pop_back();
        }
        answer(response, 200, refused_page(chrome(request), view));
    });
}
