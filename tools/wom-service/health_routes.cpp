/*
 * Registers two GET handlers on the server: one answers without touching any state, the other asks
 * the stop flag, the store and the key set on each request.
 */
#include "health_routes.h"

#include <string>
#include <utility>

namespace {

constexpr const char* kContentTypeText = "text/plain";

}  // namespace

void add_health_routes(httplib::Server& server, Store& store, ProtocolService& service,
                       std::function<bool()> stopping) {
    server.Get(kHealthPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_content("alive\n", kContentTypeText);
    });
    server.Get(kReadyPath, [&store, &service, stopping = std::move(stopping)](
                               const httplib::Request&, httplib::Response& response) {
        // The first check to fail gives the reason, and an empty why means ready. Stopping comes
        // first, so a service on its way out no longer pings the database.
        std::string why;
        if (stopping()) {
            why = "stopping";
        } else if (StoreStatus answers = store.ping(); !answers.ok) {
            why = "the database does not answer: " + answers.error;
        } else if (service.key_status().generation == 0) {
            why = "no key set";
        }
        response.status = why.empty() ? 200 : 503;
        response.set_content(why.empty() ? "ready\n" : "not ready: " + why + "\n",
                             kContentTypeText);
    });
}
