// The key that seals the private halves of the service's key set before they reach the
// database, and the sealing itself: AES-256-GCM under a fresh random nonce, bound to the
// generation it belongs to, so the database holds nothing that opens a client's body and a
// sealed row cannot be passed off as another generation's or altered unnoticed.
//
// The key lives in a file of 64 hex digits (and a line end) that only its owner may read or
// write: --key-file, the same file on every machine of one service, or, for a SQLite database
// when none is named, DB.key beside it, made on first start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/checked.h"

inline constexpr size_t kSealKeyBytes = 32;

class SealKey {
  public:
    WOM_WUR static std::unique_ptr<SealKey> load(const std::string& path, std::string* error);
    /* The key in the file at path. Null with *error set (one line) when it cannot be read, is
       not 64 hex digits, or may be read or written by others than its owner (group or world
       read, write or execute; group read is allowed, for a service group). A file too short
       is read again for a moment: another process may be writing it. */
    WOM_WUR static bool make_file(const std::string& path, std::string* error);
    /* Makes the file path anew (mode 0600) holding a fresh random key and syncs it. False with
     *error set when it exists already (it is never overwritten) or cannot be written. */
    WOM_WUR static std::unique_ptr<SealKey> for_database(const std::string& db,
                                                         const std::string& named,
                                                         std::string* error);
    /* The key for the database db: the file named, else (for a SQLite file) db + ".key", made
       when missing, or (for ":memory:") a fresh key that lives as long as the process. Null
       with *error set as load() says. */
    WOM_WUR static std::unique_ptr<SealKey> fresh(std::string* error);
    /* A key from the random source, kept in memory only. */

    ~SealKey();
    SealKey(const SealKey&) = delete;
    SealKey& operator=(const SealKey&) = delete;

    WOM_WUR bool seal(int64_t generation, const std::string& plain, std::string* sealed,
                      std::string* error) const;
    /* *sealed receives nonce, ciphertext and tag for plain, bound to generation. */
    WOM_WUR bool open(int64_t generation, const std::string& sealed, std::string* plain,
                      std::string* error) const;
    /* *plain receives what seal() sealed for generation; false with *error set when sealed is
       not that (another key, another generation, altered or cut short). */

  private:
    SealKey() = default;
    uint8_t key_[kSealKeyBytes] = {};
};
