#include "answer_facts.h"

namespace {

constexpr std::array<const char*, static_cast<size_t>(Refusal::kCount)> kRefusalNames = {
    "none",          "body_too_large", "body_unreadable",   "not_protocol",    "unsupported_suite",
    "bad_key",       "bad_container",  "bad_compression",   "plain_too_large", "bad_document",
    "store_failure", "answer_failed",  "error_form_switch", "unknown_path",    "bad_http",
    "busy",
};

constexpr std::array<const char*, static_cast<size_t>(Refusal::kCount)> kRefusalWords = {
    "not refused",
    "body over --max-body",
    "body unreadable",
    "not a protocol request",
    "cipher suite not spoken",
    "enciphered for a key not the service's",
    "container does not open",
    "body does not decompress",
    "plain text over --max-plain",
    "not a request document",
    "store failure",
    "answer could not be made",
    "answered by --error-form",
    "unknown path or method",
    "not an HTTP request",
    "plain text under way at --max-plain-in-flight",
};

}  // namespace

const char* refusal_words(Refusal refusal) {
    const auto index = static_cast<size_t>(refusal);
    return index < kRefusalWords.size() ? kRefusalWords[index] : kRefusalWords[0];
}

const char* refusal_name(Refusal refusal) {
    const auto index = static_cast<size_t>(refusal);
    return index < kRefusalNames.size() ? kRefusalNames[index] : "none";
}

size_t tallied_command_slot(const std::string& command) {
    for (size_t i = 0; i < kTalliedCommands.size(); ++i) {
        if (command == kTalliedCommands[i]) {
            return i;
        }
    }
    return kTalliedCommands.size();
}

size_t tallied_code_slot(uint32_t code) {
    for (size_t i = 0; i < kTalliedCodes.size(); ++i) {
        if (code == kTalliedCodes[i]) {
            return i;
        }
    }
    return kTalliedCodes.size();
}

void CommandTally::count(const std::string& command, uint32_t code) {
    ++answered[tallied_command_slot(command)][tallied_code_slot(code)];
}
