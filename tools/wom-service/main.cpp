// wom-service: the reference online service. See --help.
#include <cstdio>
#include <string>

#include "listing.h"
#include "options.h"
#include "platform/memory.h"
#include "server.h"
#include "store.h"

int main(int argc, char** argv) {
    ServiceOptions options;
    std::string error;
    if (!parse_service_options(argc, argv, &options, &error)) {
        std::fprintf(stderr, "wom-service: %s\n%s", error.c_str(), service_help_text().c_str());
        return 2;
    }
    if (options.mode == ServiceMode::kHelp) {
        std::fputs(service_help_text().c_str(), stdout);
        return 0;
    }
    if (options.mode == ServiceMode::kList) {
        std::unique_ptr<Store> store = Store::open(service_store_settings(options), &error);
        if (!store) {
            std::fprintf(stderr, "wom-service: %s\n", error.c_str());
            return 1;
        }
        StoreStatus listed = print_submissions(*store, stdout);
        if (!listed.ok) {
            std::fprintf(stderr, "wom-service: cannot list the submissions: %s\n",
                         listed.error.c_str());
            return 1;
        }
        return 0;
    }
    // Started once at the start of the process: it cannot be started already.
    (void)plat_mem_init();
    int status = run_service(options);
    // Stopped once at the end, after the start above.
    (void)plat_mem_shutdown();
    return status;
}
