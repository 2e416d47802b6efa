#include "key_seal.h"

#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "crypto/rand.h"
#include "crypto/wipe.h"
#include "platform/bytes.h"
#include "platform/encoding.h"
#include "platform/os/files.h"

namespace {

constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
constexpr size_t kKeyTextLength = 2 * kSealKeyBytes;
// How long a key file too short to be whole is read again (another process may be writing it).
constexpr int kShortFileRetries = 10;
constexpr int kShortFileWaitMs = 50;

// What a sealed row is bound to besides its key.
std::string binding(int64_t generation) {
    return "wom-service key generation " + std::to_string(generation);
}

// The file's text with one line end (LF or CR LF) taken off; false when it cannot be read.
bool read_text(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!text->empty() && text->back() == '\n') {
        text->pop_back();
    }
    if (!text->empty() && text->back() == '\r') {
        text->pop_back();
    }
    return true;
}

// The RAII holder of an OpenSSL cipher context.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

SealKey::~SealKey() {
    crypt_wipe(key_, sizeof key_);
}

std::unique_ptr<SealKey> SealKey::fresh(std::string* error) {
    std::unique_ptr<SealKey> key(new SealKey());
    if (rand_bytes(key->key_, kSealKeyBytes) != 0) {
        *error = "no random bytes for a key";
        return nullptr;
    }
    return key;
}

std::unique_ptr<SealKey> SealKey::load(const std::string& path, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::perms perms = fs::status(path, code).permissions();
    if (code) {
        *error = "cannot read the key file " + path + ": " + code.message();
        return nullptr;
    }
    const fs::perms foreign =
        fs::perms::others_all | fs::perms::group_write | fs::perms::group_exec;
    if ((perms & foreign) != fs::perms::none) {
        *error = "the key file " + path +
                 " may be read or written by other users; make it the service user's alone "
                 "(chmod 600)";
        return nullptr;
    }
    std::string text;
    for (int attempt = 0;; ++attempt) {
        if (!read_text(path, &text)) {
            *error = "cannot read the key file " + path;
            return nullptr;
        }
        if (text.size() >= kKeyTextLength || attempt == kShortFileRetries) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kShortFileWaitMs));
    }
    std::unique_ptr<SealKey> key(new SealKey());
    bool good = text.size() == kKeyTextLength;
    for (size_t i = 0; good && i < kSealKeyBytes; ++i) {
        const int high = hex_digit_value(text[2 * i]);
        const int low = hex_digit_value(text[2 * i + 1]);
        good = high >= 0 && low >= 0;
        key->key_[i] = static_cast<uint8_t>(high << 4 | (low < 0 ? 0 : low));
    }
    crypt_wipe(text.data(), text.size());
    if (!good) {
        *error = "the key file " + path + " does not hold 64 hex digits";
        return nullptr;
    }
    return key;
}

bool SealKey::make_file(const std::string& path, std::string* error) {
    uint8_t bytes[kSealKeyBytes];
    char text[kKeyTextLength + 2];
    if (rand_bytes(bytes, kSealKeyBytes) != 0) {
        *error = "no random bytes for a key";
        return false;
    }
    plat_hex_encode(bytes, kSealKeyBytes, text, sizeof text);
    crypt_wipe(bytes, sizeof bytes);
    text[kKeyTextLength] = '\n';
    const int32_t file =
        os_file_open(path.c_str(), kFileOpenWrite | kFileOpenCreate | kFileOpenExclusive,
                     kFilePermRead | kFilePermWrite | kFilePermOwnerOnly);
    const bool written =
        file >= 0 && os_file_write(file, text, static_cast<uint32_t>(kKeyTextLength + 1)) >= 0 &&
        os_file_commit(file) == 0;
    crypt_wipe(text, sizeof text);
    if (file >= 0 && os_file_close(file) != 0) {
        *error = "cannot write the key file " + path;
        return false;
    }
    if (!written) {
        *error = file < 0 ? "cannot make the key file " + path + " (it may exist already)"
                          : "cannot write the key file " + path;
        return false;
    }
    return true;
}

std::unique_ptr<SealKey> SealKey::for_database(const std::string& db, const std::string& named,
                                               std::string* error) {
    if (!named.empty()) {
        return load(named, error);
    }
    if (db == ":memory:") {
        return fresh(error);
    }
    const std::string path = db + ".key";
    std::error_code code;
    // Two processes starting at once both try; the one that loses reads the winner's file.
    if (!std::filesystem::exists(path, code) && !make_file(path, error) &&
        !std::filesystem::exists(path, code)) {
        return nullptr;
    }
    return load(path, error);
}

bool SealKey::seal(int64_t generation, const std::string& plain, std::string* sealed,
                   std::string* error) const {
    const std::string aad = binding(generation);
    std::vector<uint8_t> out(kNonceBytes + plain.size() + kTagBytes);
    CipherContext cipher;
    int length = 0;
    int tail = 0;
    const bool ok =
        cipher.ctx && rand_bytes(out.data(), kNonceBytes) == 0 &&
        EVP_EncryptInit_ex(cipher.ctx, EVP_aes_256_gcm(), nullptr, key_, out.data()) == 1 &&
        EVP_EncryptUpdate(cipher.ctx, nullptr, &length,
                          reinterpret_cast<const uint8_t*>(aad.data()),
                          static_cast<int>(aad.size())) == 1 &&
        EVP_EncryptUpdate(cipher.ctx, out.data() + kNonceBytes, &length,
                          reinterpret_cast<const uint8_t*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(cipher.ctx, out.data() + kNonceBytes + length, &tail) == 1 &&
        EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                            out.data() + kNonceBytes + plain.size()) == 1;
    if (!ok) {
        *error = "cannot seal the key set";
        return false;
    }
    sealed->assign(reinterpret_cast<const char*>(out.data()), out.size());
    return true;
}

bool SealKey::open(int64_t generation, const std::string& sealed, std::string* plain,
                   std::string* error) const {
    if (sealed.size() < kNonceBytes + kTagBytes) {
        *error = "the sealed key set of generation " + std::to_string(generation) + " is cut short";
        return false;
    }
    const std::string aad = binding(generation);
    const auto* bytes = reinterpret_cast<const uint8_t*>(sealed.data());
    const size_t body = sealed.size() - kNonceBytes - kTagBytes;
    std::vector<uint8_t> tag(bytes + kNonceBytes + body, bytes + sealed.size());
    std::string out(body, '\0');
    CipherContext cipher;
    int length = 0;
    int tail = 0;
    const bool ok = cipher.ctx &&
                    EVP_DecryptInit_ex(cipher.ctx, EVP_aes_256_gcm(), nullptr, key_, bytes) == 1 &&
                    EVP_DecryptUpdate(cipher.ctx, nullptr, &length,
                                      reinterpret_cast<const uint8_t*>(aad.data()),
                                      static_cast<int>(aad.size())) == 1 &&
                    EVP_DecryptUpdate(cipher.ctx, reinterpret_cast<uint8_t*>(out.data()), &length,
                                      bytes + kNonceBytes, static_cast<int>(body)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_SET_TAG,
                                        static_cast<int>(kTagBytes), tag.data()) == 1 &&
                    EVP_DecryptFinal_ex(cipher.ctx, reinterpret_cast<uint8_t*>(out.data()) + length,
                                        &tail) == 1;
    if (!ok) {
        crypt_wipe(out.data(), out.size());
        *error = "the key set of generation " + std::to_string(generation) +
                 " does not open with this key file: it was sealed with another (every process "
                 "of one service needs the same --key-file)";
        return false;
    }
    *plain = std::move(out);
    return true;
}
