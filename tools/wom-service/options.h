// The command line of wom-service: what to run, where to listen and store, and the switches
// that make the service misbehave on purpose so clients can be tested against it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/submission_export.h"
#include "store.h"

enum class ServiceMode { kServe, kList, kExport, kHelp };

// Which check values the answers carry in their compression and encryption headers.
enum class ChecksumMode { kNone, kGood, kBadCompression, kBadEncryption };

// A command answered with a fixed CODE and SCOPE instead of being carried out.
struct AnswerOverride {
    std::string command;
    uint32_t code = 0;
    std::string scope;
};

struct ServiceOptions {
    ServiceMode mode = ServiceMode::kServe;
    std::string listen_address = "127.0.0.1";
    int port = 0;
    std::string db_path;
    // What an acknowledgement promises: stored on the disk (full) or only past the process
    // (normal).
    StoreSync sync = StoreSync::kFull;
    uint32_t max_body = 4u * 1024 * 1024;
    // The largest plain text a compressed body may announce; a larger one is not inflated.
    uint32_t max_plain = 16u * 1024 * 1024;
    // Connections served at once, each on a thread of its own; more wait for a free one.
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
    uint32_t rotate_key_after = 0;  // 0: the key pair lives as long as the process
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

// Fills *options from argv[1..argc-1] ("serve" or "list", then switches, in any order).
// False with a message in *error when the command line cannot be used.
bool parse_service_options(int argc, const char* const* argv, ServiceOptions* options,
                           std::string* error);

// The --help text: the usage, then every switch with its value's name, default and effect.
std::string service_help_text();

// The store the options name.
StoreSettings service_store_settings(const ServiceOptions& options);

// The override for a command, or null.
const AnswerOverride* find_answer_override(const ServiceOptions& options,
                                           const std::string& command);
