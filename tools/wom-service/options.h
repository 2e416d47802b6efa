// The command line of wom-service: what to run, where to listen and store, and the switches
// that make the service misbehave on purpose so clients can be tested against it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class ServiceMode { kServe, kList, kHelp };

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
    uint32_t max_body = 4u * 1024 * 1024;
    uint32_t rotate_key_after = 0;  // 0: the key pair lives as long as the process
    std::vector<AnswerOverride> answer_overrides;
    std::optional<uint32_t> error_form_code;
    ChecksumMode checksums = ChecksumMode::kNone;
    std::string send_rnd;
    uint32_t delay_ms = 0;
    bool close_early = false;
};

// False with a message when the command line cannot be used.
bool parse_service_options(int argc, const char* const* argv, ServiceOptions* options,
                           std::string* error);

std::string service_help_text();

// The override for a command, or null.
const AnswerOverride* find_answer_override(const ServiceOptions& options,
                                           const std::string& command);
