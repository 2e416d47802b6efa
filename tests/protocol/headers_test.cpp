// The X-QV-* header block: writing, parsing in place, and the keys that go with it.
#include <gtest/gtest.h>

#include <string>

#include "crypto/crypt.h"
#include "crypto/crypto_errors.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "platform/strings.h"
#include "protocol/protocol_errors.h"
#include "protocol/transfer.h"
#include "support/codes.h"
#include "support/freed_secrets.h"
#include "support/mem_session.h"

namespace {

class Headers : public MemSession {
  protected:
    std::string write(const TransferInfo& info) {
        PlatPtr<char> block;
        EXPECT_CODE(svc_write_headers(&info, block.out()), kSvcOk);
        return block ? std::string(block.get()) : "<null>";
    }
};

// Shorthand for a borrowed record; only the fields named are set.
TransferInfo info_of(std::initializer_list<std::pair<char * TransferInfo::*, const char*>> f) {
    // The braces zero the record, so a field left out of the list is null, which the writer takes
    // as absent.
    TransferInfo info{};
    for (const auto& [member, value] : f) {
        // The cast only fits the member's type. Literals lie behind these pointers, so nothing may
        // write to them or free them.
        info.*member = const_cast<char*>(value);
    }
    return info;
}

TEST_F(Headers, WrittenLines) {
    using T = TransferInfo;
    // A line needs its main value, and a parameter needs what it depends on: version 2 without a
    // protocol gives no line, and a check type without a check value drops out of the line. The
    // last row sets own_private_key and status as well, and neither may show up in the block.
    const struct {
        const char* label;
        TransferInfo info;
        const char* block;
    } rows[] = {
        {"empty record", info_of({}), ""},
        {"protocol alone", info_of({{&T::protocol, "vrsp"}}), "X-QV-Protocol: vrsp\r\n"},
        {"version without protocol", info_of({{&T::protocol_version, "2"}}), ""},
        {"suite without key: the key request",
         info_of(
             {{&T::protocol, "vrsp"}, {&T::protocol_version, "2"}, {&T::encryption, "qv-crypt-3"}}),
         "X-QV-Protocol: vrsp; version=2\r\nX-QV-Encryption: qv-crypt-3\r\n"},
        {"accept needs suite and key",
         info_of({{&T::accept_encryption, "qv-crypt-3"}, {&T::compression_accept, "qv-zip"}}),
         "X-QV-Compression-Accept: qv-zip\r\n"},
        {"accept key without suite", info_of({{&T::own_public_key, "PUB"}}), ""},
        {"checks need both type and value",
         info_of({{&T::compression, "qv-zip"},
                  {&T::compression_check_type, "qv-crc32"},
                  {&T::encryption, "qv-crypt-2"},
                  {&T::service_key, "K"},
                  {&T::encryption_check, "c"}}),
         "X-QV-Compression: qv-zip\r\nX-QV-Encryption: qv-crypt-2; key=K\r\n"},
        {"every field",
         info_of({{&T::protocol, "vrsp"},
                  {&T::protocol_version, "2"},
                  {&T::compression, "qv-zip"},
                  {&T::compression_check_type, "qv-crc32"},
                  {&T::compression_check, "c1"},
                  {&T::compression_accept, "qv-zip"},
                  {&T::encryption, "qv-crypt-3"},
                  {&T::service_key, "SK"},
                  {&T::encryption_check_type, "qv-md5"},
                  {&T::encryption_check, "c2"},
                  {&T::accept_encryption, "qv-crypt-3"},
                  {&T::own_public_key, "PK"},
                  {&T::own_private_key, "never sent"},
                  {&T::status, "200 OK"}}),
         "X-QV-Protocol: vrsp; version=2\r\n"
         "X-QV-Compression: qv-zip; cksum-type=qv-crc32; cksum=c1\r\n"
         "X-QV-Compression-Accept: qv-zip\r\n"
         "X-QV-Encryption: qv-crypt-3; key=SK; cksum-type=qv-md5; cksum=c2\r\n"
         "X-QV-Encryption-Accept: qv-crypt-3; key=PK\r\n"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(write(row.info), row.block) << row.label;
    }
}

TEST_F(Headers, WriteArgumentsAndMemory) {
    TransferInfo info = info_of({{&TransferInfo::protocol, "vrsp"}});
    char* block = nullptr;
    EXPECT_CODE(svc_write_headers(nullptr, &block), kSvcBadArgument);
    EXPECT_CODE(svc_write_headers(&info, nullptr), kSvcBadArgument);
#ifdef WOM_TEST_HOOKS
    plat_test_fail_allocation(1, false);
    EXPECT_CODE(svc_write_headers(&info, &block), kSvcNoMemory);
    EXPECT_EQ(block, nullptr);
#endif
}

// The pointers in info lead into text, so a test has to hold on to the whole object while it reads
// the fields.
struct Parsed {
    uint32_t result;
    TransferInfo info;
    std::string text;  // keeps the parsed-into text alive
};

Parsed parse(const std::string& text) {
    // Parsing in place changes the text it is given, so it runs on this copy and the caller's
    // string stays as it was.
    Parsed p{0, {}, text};
    p.result = svc_parse_headers(p.text.data(), &p.info);
    return p;
}

// The brackets make trailing blanks visible in a failure message and keep an empty value, shown as
// [], apart from null.
std::string field(const char* s) {
    return s ? std::string("[") + s + "]" : "null";
}

TEST_F(Headers, ParsedFields) {
    Parsed p = parse(
        "HTTP/1.0   200 OK\r\n"
        "Server: x\r\n"
        "x-qv-protocol:vrsp; version=2\r\n"
        "X-QV-COMPRESSION: qv-zip ; cksum-type=qv-crc32;cksum=checksum type qv-crc32 \r\n"
        "X-QV-Compression-Accept: qv-zip\r\n"
        "X-QV-Encryption: qv-crypt-3; KEY=upper; key=first; key=second;  cksum=e\r\n"
        "X-QV-Encryption-Accept: \t qv-crypt-2; key=SERVICE; other=1\r\n"
        "tail without line end: ignored");
    ASSERT_CODE(p.result, kSvcOk);
    const TransferInfo& i = p.info;
    EXPECT_EQ(field(i.status), "[200 OK]");
    EXPECT_EQ(field(i.protocol), "[vrsp]");
    EXPECT_EQ(field(i.protocol_version), "[2]");
    EXPECT_EQ(field(i.compression), "[qv-zip ]");  // trailing space before ";" kept
    EXPECT_EQ(field(i.compression_check_type), "[qv-crc32]");
    EXPECT_EQ(field(i.compression_check), "[checksum type qv-crc32 ]");
    EXPECT_EQ(field(i.compression_accept), "null");
    EXPECT_EQ(field(i.encryption), "[qv-crypt-3]");
    EXPECT_EQ(field(i.service_key), "[second]");  // later wins, KEY= is not key=
    EXPECT_EQ(field(i.encryption_check_type), "null");
    EXPECT_EQ(field(i.encryption_check), "[e]");
    EXPECT_EQ(field(i.accept_encryption), "[qv-crypt-2]");
    EXPECT_EQ(field(i.own_public_key), "[SERVICE]");
    EXPECT_EQ(field(i.own_private_key), "null");
}

TEST_F(Headers, ParseStopsAtALineWithoutColon) {
    const struct {
        const char* text;
        uint32_t result;
        const char* protocol;
    } rows[] = {
        {"X-QV-Protocol: vrsp\r\n\r\nX-QV-Compression: qv-zip\r\n", kSvcNotProtocolAnswer,
         "[vrsp]"},
        {"X-QV-Protocol: vrsp\r\nhttp/1.0 200 OK\r\n", kSvcNotProtocolAnswer, "[vrsp]"},
        {"garbage\r\nX-QV-Protocol: vrsp\r\n", kSvcNotProtocolAnswer, "null"},
        {"HTTPX\r\nX-QV-Protocol: vemp\r\n", kSvcOk, "[vemp]"},
        {"X-QV-Protocol: vrsp", kSvcOk, "null"},
        {"", kSvcOk, "null"},
    };
    for (const auto& row : rows) {
        Parsed p = parse(row.text);
        EXPECT_CODE(p.result, row.result) << row.text;
        EXPECT_EQ(field(p.info.protocol), row.protocol) << row.text;
    }
    TransferInfo info{};
    EXPECT_CODE(svc_parse_headers(nullptr, &info), kSvcBadArgument);
    char text[] = "";
    EXPECT_CODE(svc_parse_headers(text, nullptr), kSvcBadArgument);
}

TEST_F(Headers, StatusLineWithoutSpaceHasNoStatus) {
    Parsed p = parse("HTTP/1.0\r\n");
    EXPECT_CODE(p.result, kSvcOk);
    EXPECT_EQ(p.info.status, nullptr);
}

TEST_F(Headers, RandomParameterIsStirredAndEmptyOneIgnored) {
    Parsed p = parse("X-QV-Encryption-Accept: qv-crypt-3; rnd=; key=K; rnd=abcdef\r\n");
    EXPECT_CODE(p.result, kSvcOk);
    EXPECT_EQ(field(p.info.own_public_key), "[K]");
}

TEST_F(Headers, WrittenBlockParsesBack) {
    TransferInfo info = info_of({{&TransferInfo::protocol, "vrsp"},
                                 {&TransferInfo::protocol_version, "2"},
                                 {&TransferInfo::compression, "qv-zip"},
                                 {&TransferInfo::encryption, "qv-crypt-3"},
                                 {&TransferInfo::service_key, "SK"},
                                 {&TransferInfo::accept_encryption, "qv-crypt-3"},
                                 {&TransferInfo::own_public_key, "PK"}});
    Parsed p = parse(write(info));
    ASSERT_CODE(p.result, kSvcOk);
    EXPECT_EQ(field(p.info.protocol_version), "[2]");
    EXPECT_EQ(field(p.info.service_key), "[SK]");
    EXPECT_EQ(field(p.info.own_public_key), "[PK]");
}

class Keys : public MemSession {
  protected:
    // The records are released before the base class cleans up, so whatever it takes down is still
    // there for these calls.
    void TearDown() override {
        svc_transfer_clear(&a_);
        svc_transfer_clear(&b_);
        MemSession::TearDown();
    }
    TransferInfo a_{};
    TransferInfo b_{};
};

TEST_F(Keys, OwnKeysBySuite) {
    const struct {
        const char* suite;
        uint32_t result;
        uint32_t public_length;
        uint32_t private_length;
    } rows[] = {
        {"qv-crypt-3", kSvcOk, 216, 420},        {"QV-CRYPT-3", kSvcOk, 216, 420},
        {"qv-crypt-2", kSvcOk, 50, 50},          {"qv-crypt-1", kCryptUnsupportedSuite, 0, 0},
        {"rot13", kCryptUnsupportedSuite, 0, 0},
    };
    for (const auto& row : rows) {
        TransferInfo info{};
        info.accept_encryption = plat_strdup(row.suite);
        EXPECT_CODE(svc_make_own_keys(&info), row.result) << row.suite;
        if (row.result == kSvcOk) {
            ASSERT_NE(info.own_public_key, nullptr);
            ASSERT_NE(info.own_private_key, nullptr);
            EXPECT_EQ(plat_strlen(info.own_public_key), row.public_length) << row.suite;
            EXPECT_EQ(plat_strlen(info.own_private_key), row.private_length) << row.suite;
        } else {
            EXPECT_EQ(info.own_public_key, nullptr);
            EXPECT_EQ(info.own_private_key, nullptr);
        }
        svc_transfer_clear(&info);
    }
    TransferInfo shared{};
    shared.accept_encryption = plat_strdup("qv-crypt-2");
    ASSERT_CODE(svc_make_own_keys(&shared), kSvcOk);
    // The shared-key suite announces exactly the key it deciphers with, and it checks.
    EXPECT_STREQ(shared.own_public_key, shared.own_private_key);
    uint8_t key[16];
    EXPECT_CODE(crypt_check_key_string(shared.own_public_key, key), kCryptOk);
    svc_transfer_clear(&shared);
}

TEST_F(Keys, MadeOnceAndRefusedWithoutSuite) {
    EXPECT_CODE(svc_make_own_keys(nullptr), kSvcBadArgument);
    EXPECT_CODE(svc_make_own_keys(&a_), kSvcBadArgument);
    a_.own_private_key = plat_strdup("kept");
    EXPECT_CODE(svc_make_own_keys(&a_), kSvcOk);
    EXPECT_STREQ(a_.own_private_key, "kept");
    EXPECT_EQ(a_.own_public_key, nullptr);
    EXPECT_EQ(a_.accept_encryption, nullptr);
}

TEST_F(Keys, InheritTakesServiceKeyAndOwnKeysOnlyWhereFreshHasNone) {
    TransferInfo& kept = a_;
    TransferInfo& fresh = b_;
    kept.encryption = plat_strdup("qv-crypt-2");
    kept.service_key = plat_strdup("SK");
    kept.accept_encryption = plat_strdup("qv-crypt-3");
    kept.own_public_key = plat_strdup("PK");
    kept.own_private_key = plat_strdup("PRIV");
    fresh.encryption = plat_strdup("qv-crypt-3");
    ASSERT_CODE(svc_inherit_keys(&kept, &fresh), kSvcOk);
    EXPECT_STREQ(fresh.encryption, "qv-crypt-2");
    EXPECT_STREQ(fresh.service_key, "SK");
    EXPECT_STREQ(fresh.own_private_key, "PRIV");
    EXPECT_STREQ(fresh.own_public_key, "PK");

    // A fresh record that names its own accept suite makes its own pair.
    TransferInfo other{};
    other.accept_encryption = plat_strdup("qv-crypt-3");
    other.service_key = plat_strdup("MINE");
    ASSERT_CODE(svc_inherit_keys(&kept, &other), kSvcOk);
    EXPECT_STREQ(other.service_key, "MINE");
    EXPECT_EQ(other.encryption, nullptr);
    EXPECT_EQ(other.own_private_key, nullptr);
    svc_transfer_clear(&other);
    EXPECT_CODE(svc_inherit_keys(nullptr, &fresh), kSvcBadArgument);
    EXPECT_CODE(svc_inherit_keys(&kept, nullptr), kSvcBadArgument);
}

TEST_F(Keys, KeepCopiesSuitesAndKeysOnly) {
    TransferInfo& kept = a_;
    TransferInfo& source = b_;
    kept.protocol = plat_strdup("old");
    kept.service_key = plat_strdup("old key");
    source.protocol = plat_strdup("vrsp");
    source.compression = plat_strdup("qv-zip");
    source.encryption = plat_strdup("qv-crypt-3");
    source.service_key = plat_strdup("SK");
    source.accept_encryption = plat_strdup("qv-crypt-3");
    source.own_public_key = plat_strdup("PK");
    source.own_private_key = plat_strdup("PRIV");
    ASSERT_CODE(svc_keep_keys(&kept, &source), kSvcOk);
    EXPECT_EQ(kept.protocol, nullptr);
    EXPECT_EQ(kept.compression, nullptr);
    EXPECT_STREQ(kept.encryption, "qv-crypt-3");
    EXPECT_STREQ(kept.service_key, "SK");
    EXPECT_STREQ(kept.accept_encryption, "qv-crypt-3");
    EXPECT_STREQ(kept.own_public_key, "PK");
    EXPECT_STREQ(kept.own_private_key, "PRIV");
    EXPECT_NE(kept.service_key, source.service_key);
    EXPECT_CODE(svc_keep_keys(nullptr, &source), kSvcBadArgument);
    EXPECT_CODE(svc_transfer_clear(nullptr), kSvcOk);
}

}  // namespace

#ifdef WOM_TEST_HOOKS
// Our own keys made, kept for the next submission, inherited by it and cleared: no block the
// memory layer gets back holds the private key text (with the shared-key suite, the key).
TEST_F(Keys, OwnKeysAreWipedBeforeTheirMemoryGoes) {
    for (const char* suite : {"qv-crypt-3", "qv-crypt-2"}) {
        SCOPED_TRACE(suite);
        TransferInfo made{};
        made.accept_encryption = plat_strdup(suite);
        ASSERT_CODE(svc_make_own_keys(&made), kSvcOk);
        const std::string private_key = made.own_private_key;
        // Its middle, so a wipe that stopped short would still be caught.
        FreedSecrets watch({private_key.substr(8, 32)});
        TransferInfo kept{};
        TransferInfo next{};
        ASSERT_CODE(svc_keep_keys(&kept, &made), kSvcOk);
        ASSERT_CODE(svc_inherit_keys(&kept, &next), kSvcOk);
        EXPECT_STREQ(next.own_private_key, private_key.c_str());
        EXPECT_CODE(svc_transfer_clear(&made), kSvcOk);
        EXPECT_CODE(svc_transfer_clear(&kept), kSvcOk);
        EXPECT_CODE(svc_transfer_clear(&next), kSvcOk);
        EXPECT_GE(watch.blocks_seen(), 9u);
        EXPECT_TRUE(watch.found().empty()) << watch.found().size() << " freed blocks held it";
    }
}
#endif
