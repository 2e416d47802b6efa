// Requests made by hand rather than by the client library, for tests that send the service
// what no client would: bodies sealed for a chosen key, bytes that are not HTTP.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <string>

// The X-QV-* headers of a plain compressed body and the service's path.
inline constexpr const char* kProtocolHeader = "vrsp; version=2";

std::string offered_key(httplib::Client& client);
/* The key the service offers now, from a key request; empty (with a test failure) when none
   comes back. */
std::string sealed_body(const std::string& key, const std::string& plain);
/* plain compressed with qv-zip and enciphered under qv-crypt-3 for key; a step that fails
   fails the test and gives an empty body. Needs the memory layer started. */
std::string zipped_body(const std::string& plain);
/* plain compressed with qv-zip only, the same way. */
bool raw_exchange(uint16_t port, const std::string& bytes, std::string* answer);
/* Sends bytes on a connection of its own to the loopback port, ends the sending side and
   appends what comes back to *answer until the service closes; false when no connection could
   be made or 10 s pass without a byte or the close. */
