// The admin listener: the read-only pages (overview, submissions, one submission, refused
// requests) on an address and port of their own, behind the operator's token, reading the
// store only through its reader calls. Every answer carries a strict Content-Security-Policy:
// the pages load their own stylesheet and nothing else, and run no script at all.
#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "admin/admin_auth.h"
#include "metrics/service_metrics.h"
#include "options.h"
#include "protocol_service.h"
#include "store.h"

inline constexpr const char* kAdminContentSecurityPolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
    "frame-ancestors 'none'; base-uri 'none'";

class AdminServer {
  public:
    WOM_WUR static std::unique_ptr<AdminServer> start(const ServiceOptions& options, Store& store,
                                                      ProtocolService& service,
                                                      ServiceMetrics* metrics, std::string* error);
    /* Listens on options.admin_address:admin_port (port 0: a free one) and serves on a thread of
       its own. store, service and metrics (null when the metrics are off) must outlive it.
       Null with *error set when the token file cannot be used or the address not bound. */
    ~AdminServer();
    /* Stops listening, finishes the requests under way and joins the thread. */
    AdminServer(const AdminServer&) = delete;
    AdminServer& operator=(const AdminServer&) = delete;

    const std::string& address() const { return address_; }
    /* ADDRESS:PORT as bound. */

  private:
    AdminServer(Store& store, ProtocolService& service, ServiceMetrics* metrics,
                std::unique_ptr<AdminAuth> auth)
        : store_(store), service_(service), metrics_(metrics), auth_(std::move(auth)) {}
    void add_routes();

    Store& store_;
    ProtocolService& service_;
    ServiceMetrics* metrics_;
    std::unique_ptr<AdminAuth> auth_;
    httplib::Server server_;
    std::string address_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
};
