// What an answer tells the service's counters besides its status: which kind of exchange it
// was, why a request was refused, what its commands came to and how long its transaction
// took. The protocol side fills these in; the metrics (metrics/service_metrics.h) count them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "answer_codes.h"

// Why a request was refused as a whole. Each has a fixed name, so the metrics' label values
// stay a small known set whatever a client sends.
enum class Refusal : uint8_t {
    kNone,
    kBodyTooLarge,      // over --max-body
    kBodyUnreadable,    // the body could not be read off the connection
    kNotProtocol,       // no or unreadable protocol headers
    kUnsupportedSuite,  // a cipher suite the service does not speak
    kKeyNotOurs,        // enciphered for a key that is not (or no longer) the service's
    kBadContainer,      // the cipher container does not open
    kBadCompression,    // the body does not decompress
    kPlainTooLarge,     // the plain text is over --max-plain
    kBadDocument,       // empty, not XML, not a REQUESTS document, or no REQUEST in it
    kStoreFailure,      // the document's transaction could not be committed
    kAnswerFailed,      // the answer could not be made (memory, an unusable announced key)
    kErrorFormSwitch,   // --error-form answers every document with an ERROR document
    kUnknownPath,       // not the protocol's path or method
    kBadHttp,           // not a request the HTTP library could read
    kBusy,              // the plain text under way fills --max-plain-in-flight
    kCount,
};

const char* refusal_name(Refusal refusal);
/* The reason's label value ("body_too_large", ...); "none" for kNone. */
const char* refusal_words(Refusal refusal);
/* The reason as a person reads it ("body over --max-body", ...). */

// The commands a tally tells apart; any other name is "other".
inline constexpr std::array<const char*, 3> kTalliedCommands = {"REGISTER", "HELLO", "SUBMIT"};
inline constexpr size_t kTalliedCommandSlots = kTalliedCommands.size() + 1;
// The answer codes a tally tells apart; any other (an --answer-code override) is "other".
inline constexpr std::array<uint32_t, 6> kTalliedCodes = {
    kAnswerOk,          kAnswerUnknownCommand, kAnswerBadInput,
    kAnswerUnknownUser, kAnswerUnknownClient,  kAnswerStoreFailure};
inline constexpr size_t kTalliedCodeSlots = kTalliedCodes.size() + 1;

// What one document's commands came to.
struct CommandTally {
    uint32_t registrations = 0;       // users registered
    uint32_t submissions_stored = 0;  // SUBMITs whose DATA was stored
    // Commands answered, by command slot and code slot (the last of each: other).
    std::array<std::array<uint32_t, kTalliedCodeSlots>, kTalliedCommandSlots> answered{};

    void count(const std::string& command, uint32_t code);
    /* Counts one command answered with code. */
};

size_t tallied_command_slot(const std::string& command);
/* The slot of command in kTalliedCommands, or the last slot for any other. */
size_t tallied_code_slot(uint32_t code);
/* The slot of code in kTalliedCodes, or the last slot for any other. */

struct AnswerFacts {
    std::string kind;  // the journal's kind of the exchange (protocol_service.h), or empty
    Refusal refusal = Refusal::kNone;
    CommandTally commands;      // counted only when the document's transaction was committed
    double store_seconds = -1;  // how long the store took to commit the document; -1: none
};
