// The opaque submit interface: one piece of data, named by type and encoding, sent to the
// service as a SUBMIT command with HELLO (and REGISTER first when no user is known). The state
// is process-wide and unguarded: one thread from QVOSIFInitialize to QVOSIFShutdown.
#pragma once

#include <cstdint>

#include "platform/checked.h"

// QVOSIFSetProxyInfo's answer when a copy cannot be made.
inline constexpr uint32_t kQvosifCopyFailed = 1;

inline constexpr const char* kQvosifUserAgent = "eZELT Online Protocol";
inline constexpr const char* kQvosifContentType = "application/x-qv-message";

WOM_WUR uint32_t QVOSIFInitialize();

// Replaces the proxy settings; a null or empty host means none. Absent user and password are
// stored as empty texts.
WOM_WUR uint32_t QVOSIFSetProxyInfo(const char* host, uint16_t port, const char* user,
                            const char* password);

// Clears the identity (session and registered user included) and stores copies of the five.
WOM_WUR uint32_t QVOSIFSetValidationInfo(const char* user_ident, const char* user_ident_tag,
                                 const char* client_ident, const char* client_ident_tag,
                                 const char* app_version);

// Sends payload and writes the service's result kind to *result_code. When response_text is
// given it receives the rendered response document (plat_free) whenever the service answered
// with one, failures included.
WOM_WUR uint32_t QVOSIFSubmit(const char* data_type, const char* subtype, const char* submit_ident,
                      const char* encoding, const char* payload, uint32_t payload_length,
                      const char* override_url, uint32_t* result_code, char** response_text);

WOM_WUR uint32_t QVOSIFShutdown();
