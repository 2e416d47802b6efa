// The service's own keys: one key pair for "qv-crypt-3" and one key string for "qv-crypt-2".
// They live in memory only, are wiped when replaced, and are never written to a log.
#pragma once

#include <cstdint>
#include <string>

#include "crypto/crypt.h"

class ServiceKeys {
  public:
    ServiceKeys() = default;
    ServiceKeys(const ServiceKeys&) = delete;
    ServiceKeys& operator=(const ServiceKeys&) = delete;
    ~ServiceKeys() { wipe(); }

    // Makes a fresh pair and key string, replacing the old ones. 0 or the cipher code.
    uint32_t rotate();

    // The key text clients encipher for under suite ("qv-crypt-2" or "qv-crypt-3"), or null
    // for any other suite.
    const char* public_text(const char* suite) const;
    // The key text that opens bodies enciphered under suite, or null.
    const char* private_text(const char* suite) const;

    // How many key sets have been made so far.
    uint32_t generation() const { return generation_; }

  private:
    void wipe();

    char public_[kPublicKeyTextLength + 1] = {};
    char private_[kPrivateKeyTextLength + 1] = {};
    char key_string_[kKeyStringLength + 1] = {};
    uint32_t generation_ = 0;
};

// Whether suite names one of the two suites the service speaks (letter case ignored).
bool service_suite_supported(const char* suite);
