// The command line of wom-service: what to run, where to listen and store, and the switches
// that make the service misbehave on purpose so clients can be tested against it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/submission_export.h"
#include "store.h"

enum class ServiceMode { kServe, kList, kExport, kNewKeyFile, kHelp };

// Which check values the answers carry in their compression and encryption headers.
enum class ChecksumMode { kNone, kGood, kBadCompression, kBadEncryption };

// A command answered with a fixed CODE and SCOPE instead of being carried out.
struct AnswerOverride {
    std::string command;
    uint32_t code = 0;
    std::string scope;
};

// An address (or a block of them) whose X-Forwarded-For header the service believes.
struct TrustedProxy {
    uint32_t address = 0;  // IPv4, host order
    uint32_t prefix = 32;  // leading bits that must match
};

struct ServiceOptions {
    ServiceMode mode = ServiceMode::kServe;
    std::string listen_address = "127.0.0.1";
    int port = 0;
    std::string db_path;  // a SQLite file or a postgresql:// URI
    // PostgreSQL: connections this process keeps at most, and the longest a statement runs.
    uint32_t pool_size = 16;
    uint32_t statement_timeout_ms = 10000;
    // The key that seals the private halves of the key set in the database; empty: for
    // SQLite, DB.key beside the file (made on first start), for PostgreSQL none (refused).
    std::string key_file;
    // What an acknowledgement promises: stored on the disk (full) or only past the process
    // (normal).
    StoreSync sync = StoreSync::kFull;
    uint32_t max_body = 4u * 1024 * 1024;
    // The largest plain text a compressed body may announce; a larger one is not inflated.
    uint32_t max_plain = 16u * 1024 * 1024;
    // Connections served at once, each on a thread of its own; more are refused at once.
    uint32_t max_connections = 1024;
    // Connections the listener holds before they are accepted.
    uint32_t backlog = 512;
    // How long one read of a request may wait for bytes, and an open connection for its next
    // request, in seconds.
    uint32_t read_timeout_s = 5;
    uint32_t keep_alive_timeout_s = 2;
    // Journal rows older than this many days are removed (0: kept for ever); of the requests
    // that were refused, only the newest journal_refused_rows keep their rows.
    uint32_t journal_days = 30;
    uint32_t journal_refused_rows = 10000;
    // Key rotation: after every N-th request this process answers, and when the newest
    // generation is so many seconds old (0: neither). Bodies enciphered for any of the newest
    // key_generations are opened; the key set is read from the database every key_poll_s.
    uint32_t rotate_key_after = 0;
    uint32_t rotate_key_every_s = 0;
    uint32_t key_generations = 3;
    uint32_t key_poll_s = 5;
    // On SIGTERM: how long /readyz says 503 while requests are still taken (so a proxy's
    // checks see it first), then how long requests under way may take to finish.
    uint32_t drain_s = 0;
    uint32_t stop_timeout_s = 15;
    std::vector<TrustedProxy> trusted_proxies;
    // Bounds on the whole process: plain text under way, bytes stored per hour by one user or
    // one address (0: none), the whole request head and body, and how long an idle connection
    // thread is kept.
    uint64_t max_plain_in_flight = 256u * 1024 * 1024;
    uint64_t max_stored_per_hour = 64u * 1024 * 1024;
    uint32_t head_timeout_s = 10;
    uint32_t body_timeout_s = 60;
    uint32_t thread_idle_s = 10;
    // GET /metrics and the counting behind it.
    bool metrics = true;
    // The admin listener: off unless an address is given; without a token file only a
    // loopback address is taken.
    std::string admin_address;
    int admin_port = 0;
    std::string admin_token_file;
    // export: which submissions, and in which form.
    ExportRequest export_request;
    std::vector<AnswerOverride> answer_overrides;
    std::optional<uint32_t> error_form_code;
    ChecksumMode checksums = ChecksumMode::kNone;
    std::string send_rnd;
    uint32_t delay_ms = 0;
    bool close_early = false;
};

// Fills *options from argv[1..argc-1] ("serve", "list" or "new-key-file", then switches, in any
// order).
// False with a message in *error when the command line cannot be used.
bool parse_service_options(int argc, const char* const* argv, ServiceOptions* options,
                           std::string* error);

// The --help text: the usage, then every switch with its value's name, default and effect.
std::string service_help_text();

// The store the options name.
StoreSettings service_store_settings(const ServiceOptions& options);

// Whether address (an IPv4 text) is one of the trusted proxies.
bool is_trusted_proxy(const ServiceOptions& options, const std::string& address);

// The override for a command, or null.
const AnswerOverride* find_answer_override(const ServiceOptions& options,
                                           const std::string& command);
