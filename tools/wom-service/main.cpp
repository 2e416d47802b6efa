// wom-service: the reference online service. See --help.
#include <cstdio>
#include <string>

#include "export/submission_export.h"
#include "listing.h"
#include "options.h"
#include "platform/memory.h"
#include "server.h"
#include "store.h"

namespace {

// list and export: the store read to stdout.
int read_out(const ServiceOptions& options) {
    std::string error;
    std::unique_ptr<Store> store = Store::open(service_store_settings(options), &error);
    if (!store) {
        std::fprintf(stderr, "wom-service: %s\n", error.c_str());
        return 1;
    }
    if (options.mode == ServiceMode::kList) {
        StoreStatus listed = print_submissions(*store, stdout);
        if (!listed.ok) {
            std::fprintf(stderr, "wom-service: cannot list the submissions: %s\n",
                         listed.error.c_str());
            return 1;
        }
        return 0;
    }
    ExportResult result;
    StoreStatus exported = export_submissions(*store, options.export_request, stdout, &result);
    if (!exported.ok) {
        std::fprintf(stderr,
                     "wom-service: export stopped after %llu submissions: %s (the cursor before "
                     "this run still holds)\n",
                     static_cast<unsigned long long>(result.written), exported.error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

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
    // Started once at the start of the process: it cannot be started already.
    (void)plat_mem_init();
    int status = options.mode == ServiceMode::kServe ? run_service(options) : read_out(options);
    // Stopped once at the end, after the start above.
    (void)plat_mem_shutdown();
    return status;
}
