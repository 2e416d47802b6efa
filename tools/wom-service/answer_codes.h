// The codes and scopes this service answers with. Success kinds and failure codes are the ones
// clients map (RESPONSE CODE, ERROR form, error envelope); what each failure means here is ours.
#pragma once

#include <cstdint>

// RESPONSE CODE values.
inline constexpr uint32_t kAnswerOk = 10000;
inline constexpr uint32_t kAnswerUnknownCommand = 30001;
inline constexpr uint32_t kAnswerBadInput = 50002;
inline constexpr uint32_t kAnswerUnknownUser = 50005;
inline constexpr uint32_t kAnswerUnknownClient = 50006;
inline constexpr uint32_t kAnswerStoreFailure = 50011;

// A command refused outright (SCOPE COMMAND): clients take it as final. The service says it
// for a SUBMIT past the bound on what one user or address stores in an hour.
inline constexpr uint32_t kAnswerRefused = 10006;

// A SCOPE that is neither REQUEST nor COMMAND: the CODE itself carries the outcome.
inline constexpr const char* kScopeResult = "RESULT";
inline constexpr const char* kScopeCommand = "COMMAND";

// ERROR form CODE for a document that cannot be read as a request.
inline constexpr uint32_t kErrorFormUnreadable = 40000;
// ERROR form CODE for a body the service will not read: its plain text is over the limit.
inline constexpr uint32_t kErrorFormBadInput = 50002;

// Error envelope ("vemp") CODE values, with the header they name.
inline constexpr uint32_t kEnvelopeUnreadable = 50001;
inline constexpr uint32_t kEnvelopeKeyRefused = 50003;
inline constexpr uint32_t kEnvelopeUnsupported = 50004;
