// The service's own keys: one key pair for "qv-crypt-3" and one key string for "qv-crypt-2",
// numbered by their generation. They are wiped when released and never written to a log; the
// database holds the private halves only sealed (key_ring.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "crypto/crypt.h"
#include "platform/checked.h"

class ServiceKeys {
  public:
    WOM_WUR static std::unique_ptr<ServiceKeys> make(uint64_t generation, std::string* error);
    /* A fresh key pair and key string, numbered generation (1 for the first set). Null with
     *error set (naming the cipher library's code) when either cannot be made. */
    WOM_WUR static std::unique_ptr<ServiceKeys> from_texts(uint64_t generation, std::string made,
                                                           const std::string& public_text,
                                                           const std::string& private_halves,
                                                           std::string* error);
    /* The set of that generation, made at made (a time text), from its public key text and
       what private_halves() gave for it. Null with *error set when the texts are not of their
       lengths. */
    ServiceKeys(const ServiceKeys&) = delete;
    ServiceKeys& operator=(const ServiceKeys&) = delete;
    ~ServiceKeys() { wipe(); }

    // The key text clients encipher for under suite ("qv-crypt-2" or "qv-crypt-3"), or null
    // for any other suite.
    const char* public_text(const char* suite) const;
    // The key text that opens bodies enciphered under suite, or null.
    const char* private_text(const char* suite) const;
    // The private key and the key string as one text, for sealing; the caller wipes it.
    std::string private_halves() const;

    // Which set this is, and when it was made (a time text); neither is secret.
    uint64_t generation() const { return generation_; }
    const std::string& made() const { return made_; }

  private:
    ServiceKeys() = default;
    void wipe();

    char public_[kPublicKeyTextLength + 1] = {};
    char private_[kPrivateKeyTextLength + 1] = {};
    char key_string_[kKeyStringLength + 1] = {};
    uint64_t generation_ = 0;
    std::string made_;
};

// Whether suite names one of the two suites the service speaks (letter case ignored).
bool service_suite_supported(const char* suite);
