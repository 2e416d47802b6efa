// wom-service: the reference online service. See --help.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "export/submission_export.h"
#include "key_seal.h"
#include "listing.h"
#include "options.h"
#include "platform/memory.h"
#include "server.h"
#include "store.h"
#include "wom_version.h"

namespace {

// main prints this instead of the general help when the first argument is list.
constexpr char kListHelp[] =
    R"(usage: wom-service list --db FILE|URI

Prints the submissions stored in the service's database, oldest first: when each was
received, the client, user, session and request, its type and ident, and its payload.
  --db FILE|URI           the service's SQLite database, which must exist, or its PostgreSQL
                          database as a postgresql:// URI
)";

// Printed for export in the same way; the switches named here are parsed in options.cpp, so a
// change there has to be made here too.
constexpr char kExportHelp[] =
    R"(usage: wom-service export --db FILE|URI [--format jsonl|xml] [--since TIME] [--after ID]
                          [--limit N]

Writes the submissions stored in the service's database to standard output in
id order, read a page at a time. jsonl (the default) writes one JSON object per submission and
line, then {"cursor":ID,"count":N}; xml writes one <SUBMISSIONS> document with a <SUBMISSION>
per submission, then <CURSOR AFTER="ID" COUNT="N"/>. A field whose bytes the format cannot
carry as text is written in Base64 ("NAME_base64", FORM="base64"). The cursor is the last id
written: --after takes it to go on from there in the next run.
  --db FILE|URI           the service's SQLite database, which must exist, or its PostgreSQL
                          database as a postgresql:// URI
  --format FORMAT         jsonl (the default) or xml
  --since TIME            only submissions received at or after TIME (YYYY-MM-DD or
                          YYYY-MM-DDTHH:MM:SSZ, UTC)
  --after ID              only submissions whose id is above ID
  --limit N               at most N submissions in this run (default: all)
)";

// One line for a command line that cannot be used; the help says the rest.
int usage_error(std::string message) {
    // The parser's messages may span lines; joined with spaces they fit the one line printed
    // below.
    for (char& c : message) {
        c = c == '\n' ? ' ' : c;
    }
    // "; see wom-service --help" follows directly, so a closing full stop or space would read
    // badly: "unknown switch. " becomes "unknown switch".
    while (!message.empty() && (message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    std::fprintf(stderr, "wom-service: %s; see wom-service --help\n", message.c_str());
    // 2 marks a command line that cannot be used; the failures reported in read_out and main give
    // 1.
    return 2;
}

// list and export: the store read to stdout.
int read_out(const ServiceOptions& options) {
    // Opening would make a new, empty database where a mistyped file name points.
    std::error_code failed;
    std::string error;
    // Only a starting value: store_kind_of sets the kind that the test below relies on.
    StoreKind kind = StoreKind::kSqlite;
    // Only a SQLite path is looked for on disk; a PostgreSQL URI goes straight to Store::open. The
    // error_code overload of exists() does not throw, and a path that cannot be examined counts as
    // absent.
    if (store_kind_of(options.db_path, &kind, &error) && kind == StoreKind::kSqlite &&
        !std::filesystem::exists(options.db_path, failed)) {
        std::fprintf(stderr, "wom-service: no database at %s; %s reads one the service made\n",
                     options.db_path.c_str(),
                     options.mode == ServiceMode::kList ? "list" : "export");
        return 1;
    }
    // The unique_ptr closes the store on every return below, before main reaches
    // plat_mem_shutdown().
    std::unique_ptr<Store> store = Store::open(service_store_settings(options), &error);
    if (!store) {
        std::fprintf(stderr, "wom-service: %s\n", error.c_str());
        return 1;
    }
    if (options.mode == ServiceMode::kList) {
        StoreStatus listed = print_submissions(*store, stdout);
        if (!listed.ok) {
            // Messages go to stderr, so a redirected stdout holds only the listing or the export.
            std::fprintf(stderr, "wom-service: cannot list the submissions: %s\n",
                         listed.error.c_str());
            return 1;
        }
        return 0;
    }
    // Passed by address and read after a failure as well: written then tells how far the run came.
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
    // Looked for before the parse, so the version is printed even when --db is missing or another
    // switch is wrong.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("wom-service " WOM_VERSION);
            return 0;
        }
    }
    ServiceOptions options;
    std::string error;
    if (!parse_service_options(argc, argv, &options, &error)) {
        return usage_error(error);
    }
    if (options.mode == ServiceMode::kHelp) {
        // The mode comes first where the usage shows it.
        const bool list = argc > 1 && std::strcmp(argv[1], "list") == 0;
        const bool exporting = argc > 1 && std::strcmp(argv[1], "export") == 0;
        // The temporary string from service_help_text() lives until the whole call ends, so its
        // c_str() is still good while fputs reads it.
        std::fputs(list        ? kListHelp
                   : exporting ? kExportHelp
                               : service_help_text().c_str(),
                   stdout);
        return 0;
    }
    // Handled ahead of the memory start and without a store: this mode needs nothing but the file
    // name, which parse_service_options has already required.
    if (options.mode == ServiceMode::kNewKeyFile) {
        if (!SealKey::make_file(options.key_file, &error)) {
            std::fprintf(stderr, "wom-service: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    // Started once at the start of the process: it cannot be started already.
    (void)plat_mem_init();
    // kHelp and kNewKeyFile have returned by now, so whatever is not kServe is list or export.
    // Both functions finish before the shutdown below, and their locals are gone by then.
    int status = options.mode == ServiceMode::kServe ? run_service(options) : read_out(options);
    // Stopped once at the end, after the start above.
    (void)plat_mem_shutdown();
    return status;
}
