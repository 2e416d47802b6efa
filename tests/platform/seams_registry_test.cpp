#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/registry.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/user_registry.h"

namespace {

constexpr const char* kSubkey = "Software\\Murlowick";

std::string dword_bytes(uint32_t value) {
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

struct ValueCase {
    const char* name;  // nullptr: the default value, as "" is
    int32_t result;
    uint32_t type;
    std::string data;  // bytes as stored, the terminator included for texts
};

// Each value queried from the open key: what it answers, and a miss leaving type, size and
// buffer as they were.
template <size_t N>
void expect_values(OsRegKey key, const ValueCase (&cases)[N]) {
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name == nullptr ? "(null)" : c.name);
        uint8_t buffer[64];
        std::memset(buffer, 0xAB, sizeof buffer);
        uint32_t type = 99;
        uint32_t size = sizeof buffer;
        EXPECT_EQ(os_reg_query_value(key, c.name, &type, buffer, &size), c.result);
        EXPECT_EQ(type, c.type);
        if (c.result == kRegOk) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), c.data);
        } else {
            EXPECT_EQ(size, sizeof buffer);
            EXPECT_EQ(buffer[0], 0xAB);
        }
    }
}

#ifdef _WIN32

// The real registry: values written with RegSetValueExA under a current user of this process's
// own, read back through the seam.
class Registry : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(user_.ok()); }
    int32_t open(OsRegKey* key, const char* subkey = kSubkey) {
        return os_reg_open_key(os_reg_current_user(), subkey, 0, kRegKeyRead, key);
    }

    PrivateCurrentUser user_;
};

TEST_F(Registry, ValuesWrittenBySetValueAreQueriedAsStored) {
    ASSERT_TRUE(PrivateCurrentUser::set_dword(kSubkey, "sonotype_sdk_logging", 10));
    ASSERT_TRUE(PrivateCurrentUser::set_dword(kSubkey, "all_ones", 0xFFFFFFFF));
    ASSERT_TRUE(
        PrivateCurrentUser::set_string(kSubkey, "opaque_override_url", "http://a\\b/\"q\""));
    ASSERT_TRUE(PrivateCurrentUser::set_string(kSubkey, "empty", ""));
    ASSERT_TRUE(PrivateCurrentUser::set_string(kSubkey, "", "the default"));
    ASSERT_TRUE(PrivateCurrentUser::set_dword(kSubkey, "Mixed_Case", 1));
    ASSERT_TRUE(PrivateCurrentUser::set_string("Software\\Other", "elsewhere", "hidden"));
    const ValueCase cases[] = {
        {"sonotype_sdk_logging", kRegOk, kRegTypeDword, dword_bytes(10)},
        {"all_ones", kRegOk, kRegTypeDword, dword_bytes(0xFFFFFFFF)},
        {"opaque_override_url", kRegOk, kRegTypeString, std::string("http://a\\b/\"q\"\0", 15)},
        {"empty", kRegOk, kRegTypeString, std::string("\0", 1)},
        {"", kRegOk, kRegTypeString, std::string("the default\0", 12)},
        {nullptr, kRegOk, kRegTypeString, std::string("the default\0", 12)},
        {"MIXED_case", kRegOk, kRegTypeDword, dword_bytes(1)},
        {"elsewhere", kRegNotFound, 99, ""},
        {"missing", kRegNotFound, 99, ""},
    };
    OsRegKey key = nullptr;
    ASSERT_EQ(open(&key), kRegOk);
    expect_values(key, cases);
    EXPECT_EQ(os_reg_close_key(key), kRegOk);
}

TEST_F(Registry, TooSmallBufferGivesMoreDataAndWritesNothing) {
    ASSERT_TRUE(PrivateCurrentUser::set_string(kSubkey, "url", "http://host/"));
    ASSERT_TRUE(PrivateCurrentUser::set_dword(kSubkey, "n", 7));
    OsRegKey key = nullptr;
    ASSERT_EQ(open(&key), kRegOk);
    uint32_t size = 0;
    uint32_t type = 0;
    EXPECT_EQ(os_reg_query_value(key, "url", &type, nullptr, &size), kRegOk);
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(type, kRegTypeString);

    uint8_t buffer[32];
    std::memset(buffer, 0xAB, sizeof buffer);
    size = 12;  // all but the terminator
    EXPECT_EQ(os_reg_query_value(key, "url", nullptr, buffer, &size), kRegMoreData);
    EXPECT_EQ(size, 13u);
    for (uint8_t byte : buffer) {
        ASSERT_EQ(byte, 0xAB);
    }
    size = 3;
    EXPECT_EQ(os_reg_query_value(key, "n", nullptr, buffer, &size), kRegMoreData);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(os_reg_query_value(key, "url", nullptr, buffer, nullptr), kRegInvalidParameter);
    EXPECT_EQ(os_reg_query_value(key, "url", nullptr, nullptr, nullptr), kRegOk);
    EXPECT_EQ(os_reg_close_key(key), kRegOk);
}

TEST_F(Registry, KeysThatDoNotExistAndSubkeys) {
    OsRegKey key = reinterpret_cast<OsRegKey>(&key);
    EXPECT_EQ(open(&key), kRegNotFound);
    EXPECT_EQ(key, nullptr);

    ASSERT_TRUE(PrivateCurrentUser::set_dword("Software\\Murlowick\\Deeper", "v", 7));
    // The key exists once a subkey does, without values of its own; names ignore case.
    ASSERT_EQ(open(&key, "SOFTWARE\\murlowick"), kRegOk);
    uint32_t size = 0;
    EXPECT_EQ(os_reg_query_value(key, "v", nullptr, nullptr, &size), kRegNotFound);
    EXPECT_EQ(os_reg_close_key(key), kRegOk);
    EXPECT_EQ(open(&key, "Software\\Murlow"), kRegNotFound);

    OsRegKey parent = nullptr;
    ASSERT_EQ(open(&parent, "Software"), kRegOk);
    ASSERT_EQ(os_reg_open_key(parent, "Murlowick\\deeper", 0, kRegKeyRead, &key), kRegOk);
    EXPECT_EQ(os_reg_query_value(key, "v", nullptr, nullptr, &size), kRegOk);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(os_reg_close_key(key), kRegOk);
    EXPECT_EQ(os_reg_close_key(parent), kRegOk);

    EXPECT_EQ(os_reg_open_key(nullptr, kSubkey, 0, kRegKeyRead, &key), kRegInvalidHandle);
    EXPECT_EQ(os_reg_open_key(os_reg_current_user(), kSubkey, 0, kRegKeyRead, nullptr),
              kRegInvalidParameter);
    EXPECT_EQ(os_reg_query_value(nullptr, "v", nullptr, nullptr, &size), kRegInvalidHandle);
    EXPECT_EQ(os_reg_close_key(os_reg_current_user()), kRegOk);  // the root is not ours to close
}

#else

// A registry text with every kind of line the reader meets, good and bad.
constexpr const char* kRegistryText =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; settings of the work order manager\r\n"
    "[HKEY_CURRENT_USER\\Software\\Murlowick]\r\n"
    "\"sonotype_sdk_logging\"=dword:0000000a\r\n"
    "\"opaque_override_url\"=\"http://a\\\\b/\\\"q\\\"\"\r\n"
    "\"empty\"=\"\"\r\n"
    "\"unterminated\"=\"no end\r\n"
    "\"bad_escape\"=\"a\\nb\"\r\n"
    "\"nine_digits\"=dword:123456789\r\n"
    "\"no_digits\"=dword:\r\n"
    "\"hex_value\"=hex:01,02\r\n"
    "\"trailing\"=\"x\" junk\r\n"
    "this line is junk\r\n"
    "\"all_ones\"=dword:FFFFFFFF\r\n"
    "\"after_junk\"=\"still read\"\r\n"
    "\"Mixed_Case\"=dword:1\r\n"
    "\"twice\"=\"first\"\r\n"
    "\"twice\"=\"second\"\r\n"
    "@=\"the default\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
    "\"elsewhere\"=\"hidden\"\r\n";

class Registry : public ::testing::Test {
  protected:
    // Points the registry at a file with this text (or at a missing file for nullopt).
    void use(const std::optional<std::string>& text) {
        std::string path = text ? dir_.write("registry.reg", *text) : dir_.file("absent.reg");
        env_.emplace("ZELT_REGISTRY", path);
    }
    int32_t open(OsRegKey* key, const char* subkey = kSubkey) {
        return os_reg_open_key(os_reg_current_user(), subkey, 0, kRegKeyRead, key);
    }

    TempDir dir_{"seams"};
    std::optional<ScopedEnv> env_;
};

TEST_F(Registry, ValuesOfTheFileAsTheyAreQueried) {
    use(std::string(kRegistryText));
    const ValueCase cases[] = {
        {"sonotype_sdk_logging", kRegOk, kRegTypeDword, dword_bytes(10)},
        {"opaque_override_url", kRegOk, kRegTypeString, std::string("http://a\\b/\"q\"\0", 15)},
        {"empty", kRegOk, kRegTypeString, std::string("\0", 1)},
        {"all_ones", kRegOk, kRegTypeDword, dword_bytes(0xFFFFFFFF)},
        {"after_junk", kRegOk, kRegTypeString, std::string("still read\0", 11)},
        {"MIXED_case", kRegOk, kRegTypeDword, dword_bytes(1)},  // names ignore case
        {"twice", kRegOk, kRegTypeString, std::string("second\0", 7)},
        {"", kRegOk, kRegTypeString, std::string("the default\0", 12)},
        // Malformed or foreign lines read as absent.
        {"unterminated", kRegNotFound, 99, ""},
        {"bad_escape", kRegNotFound, 99, ""},
        {"nine_digits", kRegNotFound, 99, ""},
        {"no_digits", kRegNotFound, 99, ""},
        {"hex_value", kRegNotFound, 99, ""},
        {"trailing", kRegNotFound, 99, ""},
        {"elsewhere", kRegNotFound, 99, ""},  // another key's value
        {"missing", kRegNotFound, 99, ""},
    };
    OsRegKey key = nullptr;
    ASSERT_EQ(open(&key), kRegOk);
    expect_values(key, cases);
    EXPECT_EQ(os_reg_close_key(key), kRegOk);
}

TEST_F(Registry, TooSmallBufferGivesMoreDataAndWritesNothing) {
    use(std::string(kRegistryText));
    OsRegKey key = nullptr;
    ASSERT_EQ(open(&key), kRegOk);
    const uint32_t needed = 15;  // "http://a\b/"q"" and its terminator

    uint32_t size = 0;
    uint32_t type = 0;
    EXPECT_EQ(os_reg_query_value(key, "opaque_override_url", &type, nullptr, &size), kRegOk);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(type, kRegTypeString);

    uint8_t buffer[32];
    std::memset(buffer, 0xAB, sizeof buffer);
    size = needed - 1;  // room for everything but the terminator is still too small
    EXPECT_EQ(os_reg_query_value(key, "opaque_override_url", nullptr, buffer, &size), kRegMoreData);
    EXPECT_EQ(size, needed);
    for (uint8_t byte : buffer) {
        ASSERT_EQ(byte, 0xAB);
    }

    size = needed;  // exactly enough
    EXPECT_EQ(os_reg_query_value(key, "opaque_override_url", nullptr, buffer, &size), kRegOk);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(buffer[needed - 1], 0);
    EXPECT_EQ(buffer[needed], 0xAB);

    size = 3;
    EXPECT_EQ(os_reg_query_value(key, "sonotype_sdk_logging", nullptr, buffer, &size),
              kRegMoreData);
    EXPECT_EQ(size, 4u);

    EXPECT_EQ(os_reg_query_value(key, "empty", nullptr, buffer, nullptr), kRegInvalidParameter);
    EXPECT_EQ(os_reg_query_value(key, "empty", nullptr, nullptr, nullptr), kRegOk);
    // The case checks what was written; closing the key tells it nothing more.
    (void)os_reg_close_key(key);
}

TEST_F(Registry, KeysThatDoNotExist) {
    // Missing file, a folder in place of the file, no such section.
    use(std::nullopt);
    OsRegKey key = reinterpret_cast<OsRegKey>(&key);
    EXPECT_EQ(open(&key), kRegNotFound);
    EXPECT_EQ(key, nullptr);

    env_.emplace("ZELT_REGISTRY", dir_.path());
    EXPECT_EQ(open(&key), kRegNotFound);

    use(std::string("[HKEY_CURRENT_USER\\Software\\Other]\n\"sonotype_sdk_logging\"=dword:1\n"));
    EXPECT_EQ(open(&key), kRegNotFound);

    // A section whose header is broken does not lend its lines to the key before it.
    use(
        std::string("[HKEY_CURRENT_USER\\Software\\Murlowick]\n\"a\"=dword:1\n"
                    "[HKEY_CURRENT_USER\\Software\\Other\n\"b\"=dword:2\n"));
    ASSERT_EQ(open(&key), kRegOk);
    uint32_t size = 0;
    EXPECT_EQ(os_reg_query_value(key, "a", nullptr, nullptr, &size), kRegOk);
    EXPECT_EQ(os_reg_query_value(key, "b", nullptr, nullptr, &size), kRegNotFound);
    // The case checks what was written; closing the key tells it nothing more.
    (void)os_reg_close_key(key);

    EXPECT_EQ(os_reg_open_key(nullptr, kSubkey, 0, kRegKeyRead, &key), kRegInvalidHandle);
    EXPECT_EQ(os_reg_open_key(os_reg_current_user(), kSubkey, 0, kRegKeyRead, nullptr),
              kRegInvalidParameter);
    EXPECT_EQ(os_reg_query_value(nullptr, "a", nullptr, nullptr, &size), kRegInvalidHandle);
}

TEST_F(Registry, SectionNamesIgnoreCaseAndSubkeysMakeTheKey) {
    use(std::string("\xEF\xBB\xBF[hkey_current_user\\SOFTWARE\\murlowick]\n\"v\"=dword:7\n"));
    OsRegKey key = nullptr;
    ASSERT_EQ(open(&key), kRegOk);
    uint8_t buffer[4];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(os_reg_query_value(key, "v", nullptr, buffer, &size), kRegOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), dword_bytes(7));
    // The case checks what was written; closing the key tells it nothing more.
    (void)os_reg_close_key(key);

    // Only a subkey is listed: the key exists but holds no values; its sibling does not exist.
    use(std::string("[HKEY_CURRENT_USER\\Software\\Murlowick\\Deeper]\n\"v\"=dword:7\n"));
    ASSERT_EQ(open(&key), kRegOk);
    EXPECT_EQ(os_reg_query_value(key, "v", nullptr, nullptr, &size), kRegNotFound);
    // The case checks what was written; closing the key tells it nothing more.
    (void)os_reg_close_key(key);
    EXPECT_EQ(open(&key, "Software\\Murlow"), kRegNotFound);

    // A subkey opened below an open key.
    OsRegKey parent = nullptr;
    ASSERT_EQ(open(&parent, "Software"), kRegOk);
    ASSERT_EQ(os_reg_open_key(parent, "Murlowick\\deeper", 0, kRegKeyRead, &key), kRegOk);
    EXPECT_EQ(os_reg_query_value(key, "v", nullptr, nullptr, &size), kRegOk);
    // The case checks what was written; closing the keys tells it nothing more.
    (void)os_reg_close_key(key);
    (void)os_reg_close_key(parent);
}

TEST_F(Registry, FileIsReadOnEveryOpen) {
    use(std::string("[HKEY_CURRENT_USER\\Software\\Murlowick]\n\"v\"=dword:1\n"));
    OsRegKey first = nullptr;
    ASSERT_EQ(open(&first), kRegOk);
    use(std::string("[HKEY_CURRENT_USER\\Software\\Murlowick]\n\"v\"=dword:2\n"));
    OsRegKey second = nullptr;
    ASSERT_EQ(open(&second), kRegOk);

    uint32_t one = 0;
    uint32_t two = 0;
    uint32_t size = 4;
    EXPECT_EQ(os_reg_query_value(first, "v", nullptr, reinterpret_cast<uint8_t*>(&one), &size),
              kRegOk);
    size = 4;
    EXPECT_EQ(os_reg_query_value(second, "v", nullptr, reinterpret_cast<uint8_t*>(&two), &size),
              kRegOk);
    EXPECT_EQ(one, 1u);  // an open key keeps what it read
    EXPECT_EQ(two, 2u);
    // The case checks what was written; closing the keys tells it nothing more.
    (void)os_reg_close_key(first);
    (void)os_reg_close_key(second);
}

TEST_F(Registry, FileLocationFallsBackToTheConfigFolders) {
    const std::string text = "[HKEY_CURRENT_USER\\Software\\Murlowick]\n\"where\"=\"xdg\"\n";
    dir_.write("xdg/murlowick/registry.reg", text);
    dir_.write("home/.config/murlowick/registry.reg",
               "[HKEY_CURRENT_USER\\Software\\Murlowick]\n\"where\"=\"home\"\n");
    ScopedEnv no_explicit("ZELT_REGISTRY", std::nullopt);
    ScopedEnv home("HOME", dir_.file("home"));

    auto where = [this]() {
        OsRegKey key = nullptr;
        if (open(&key) != kRegOk) {
            return std::string("none");
        }
        char buffer[16] = {};
        uint32_t size = sizeof buffer;
        int32_t result =
            os_reg_query_value(key, "where", nullptr, reinterpret_cast<uint8_t*>(buffer), &size);
        // The case checks what was written; closing the key tells it nothing more.
        (void)os_reg_close_key(key);
        return result == kRegOk ? std::string(buffer) : std::string("none");
    };
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", dir_.file("xdg"));
        EXPECT_EQ(where(), "xdg");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", std::string("relative/xdg"));  // ignored
        EXPECT_EQ(where(), "home");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(where(), "home");
        ScopedEnv explicit_path("ZELT_REGISTRY", dir_.file("xdg/murlowick/registry.reg"));
        EXPECT_EQ(where(), "xdg");
    }
}

#endif  // _WIN32

}  // namespace
