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

// zlib's state kept by a caller that uploads many times, one cycle after another on one thread
// (the upload worker), so that no request sets zlib up afresh.
struct QvZipStreams;

WOM_WUR uint32_t QVOSIFNewStreams(QvZipStreams** streams);
/* A new pair of kept streams into *streams, the caller's to free with QVOSIFFreeStreams; zlib
   is set up on first use. kSvcBadArgument for a null argument, kSvcNoMemory, else 0. */
void QVOSIFFreeStreams(QvZipStreams** streams);
/* Frees kept streams and nulls *streams; a null pointer or record is allowed. */
uint32_t QVOSIFSetStreams(QvZipStreams* streams);
/* Lends the cycle started last kept streams for every body it compresses or decompresses, until
   QVOSIFShutdown forgets them (they stay the caller's); null: each body sets zlib up afresh.
   The bytes on the wire are the same either way. Always 0. */

WOM_WUR uint32_t QVOSIFInitialize();
/* Starts a cycle: the keys of its first submission are kept for the rest of it. Always 0. */

WOM_WUR uint32_t QVOSIFSetProxyInfo(const char* host, uint16_t port, const char* user,
                                    const char* password);
/* Replaces the proxy settings with copies; a null or empty host means none. Absent user and
   password are stored as empty texts. kQvosifCopyFailed when a copy cannot be made (the
   settings copied so far stay, without credentials), else 0. */

WOM_WUR uint32_t QVOSIFSetValidationInfo(const char* user_ident, const char* user_ident_tag,
                                         const char* client_ident, const char* client_ident_tag,
                                         const char* app_version);
/* Clears the identity (session and registered user included) and stores copies of the five,
   any of which may be null. kSvcNoMemory (no identity kept at all), else 0. */

WOM_WUR uint32_t QVOSIFSubmit(const char* data_type, const char* subtype, const char* submit_ident,
                              const char* encoding, const char* payload, uint32_t payload_length,
                              const char* override_url, uint32_t* result_code,
                              char** response_text);
/* Sends payload_length bytes of payload as a SUBMIT of data_type (subtype and submit_ident
   may be null) in encoding, to override_url or else the service address of the client, with
   REGISTER first when no user is known and HELLO; the keys of a successful submission are kept
   for the cycle. *result_code gets the service's result kind for the SUBMIT once it was read.
   When response_text is given it receives the rendered response document, the caller's to
   free with plat_free, whenever the service answered with one, failures included.
   kSvcBadArgument for a null data_type, encoding, payload or result_code or an empty payload
   (nothing is sent), kSvcNoMemory, or a code of the exchange (protocol/protocol_errors.h);
   else 0. */

WOM_WUR uint32_t QVOSIFShutdown();
/* Ends the cycle: proxy settings, kept keys and identity are dropped, lent streams forgotten.
   Nothing else happens when no cycle was started. Always 0. */
