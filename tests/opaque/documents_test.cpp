// What an opaque submission puts on the wire, byte for byte: the SUBMIT + HELLO document and the
// header block of a normal request, and the service address.
#include <gtest/gtest.h>

#include <string>

#include "opaque/service_address.h"
#include "opaque/submit_request.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "platform/strings.h"
#include "protocol/envelope.h"
#include "protocol/protocol_errors.h"
#include "protocol/session.h"
#include "protocol/transfer.h"
#include "support/codes.h"
#include "support/files.h"
#include "support/mem_session.h"
#include "xml/xml.h"
#include "xml/xml_tree_holder.h"

namespace {

// Builds request documents, a header block and service addresses in memory, without a connection,
// and compares the resulting text with fixtures or literals. Documents start from an empty
// REQUESTS root to which the builders add their requests, and are then rendered. The payload mixes
// markup, quotes, an ampersand and two-byte UTF-8 letters, so that a change in escaping or
// encoding shows up.
const std::string kPayload =
    "<TRACK_SUBMIT a=\"1\">Caf\xc3\xa9 & \"Cr\xc3\xa8me\" 'x' > y</TRACK_SUBMIT>";

class Documents : public MemSession {};

TEST_F(Documents, SubmitWithHelloMatchesFixture) {
    XmlTree root;
    ASSERT_CODE(svc_new_requests(root.out(), nullptr), kSvcOk);
    ASSERT_CODE(qvosif_build_submit(root.get(), "opaquesubmit1234", "TRACK_SUBMIT", "",
                                    "sub-2024-1", "PREDEF-ENTITY", kPayload.data(),
                                    static_cast<uint32_t>(kPayload.size())),
                kSvcOk);
    ASSERT_CODE(svc_hello_request(nullptr, root.get(), "hello77", "8124", "ctag", "u-31", "utag-31",
                                  nullptr, "11.0.5", nullptr),
                kSvcOk);
    PlatPtr<char> text(uXMLRenderToStrEx(root.get(), true, true, true));
    ASSERT_NE(text.get(), nullptr);
    EXPECT_EQ(std::string(text.get()), read_fixture("protocol/submit_hello_request.xml"));
}

TEST_F(Documents, SubtypeIsWrittenWhenGiven) {
    XmlTree root;
    ASSERT_CODE(svc_new_requests(root.out(), nullptr), kSvcOk);
    ASSERT_CODE(qvosif_build_submit(root.get(), "o1", "T", "S", "", "E", "p", 1), kSvcOk);
    PlatPtr<char> text(uXMLRenderToStrEx(root.get(), false, false, false));
    EXPECT_STREQ(text.get(),
                 "<REQUESTS><REQUEST CMD=\"SUBMIT\" IDENT=\"o1\" TYPE=\"OPAQUE\" INPUT=\"DATA\">"
                 "<DATA TYPE=\"T\" SUBTYPE=\"S\" ENCODING=\"E\">p</DATA></REQUEST></REQUESTS>");
}

TEST_F(Documents, HeaderBlockOfANormalRequestMatchesFixture) {
    TransferInfo info{};
    ASSERT_CODE(qvosif_transfer_defaults(&info), kSvcOk);
    std::string service_key, own_key;
    while (service_key.size() < 216) service_key += "0123456789ABCDEF";
    while (own_key.size() < 216) own_key += "FEDCBA9876543210";
    service_key.resize(216);
    own_key.resize(216);
    info.service_key = plat_strdup(service_key.c_str());
    info.own_public_key = plat_strdup(own_key.c_str());
    info.own_private_key = plat_strdup("never on the wire");
    PlatPtr<char> block;
    uint32_t written = svc_write_headers(&info, block.out());
    svc_transfer_clear(&info);
    ASSERT_EQ(written, 0u);
    EXPECT_EQ(std::string(block.get()), read_fixture("protocol/request_headers.txt"));
}

TEST_F(Documents, ServiceAddress) {
    // The client ident is joined to the "c" of the first host label; null or empty leaves the bare
    // "c". A non-empty override replaces the whole address, client included, while an empty one
    // counts as absent.
    const std::string host = ".opaque.submit.vrsp.murlowick.example:80/vrsp/1.0";
    const struct {
        const char* override_url;
        const char* client;
        std::string address;
    } rows[] = {
        {nullptr, "8124", "http://c8124" + host},
        {"", nullptr, "http://c" + host},
        {nullptr, "", "http://c" + host},
        {"http://127.0.0.1:9/x", "8124", "http://127.0.0.1:9/x"},
    };
    for (const auto& row : rows) {
        PlatPtr<char> address(qvosif_service_address(row.override_url, row.client));
        ASSERT_NE(address.get(), nullptr);
        EXPECT_EQ(std::string(address.get()), row.address);
    }
    // An over-long client ident is cut at 255 characters, terminated.
    std::string long_ident(400, '7');
    PlatPtr<char> address(qvosif_service_address(nullptr, long_ident.c_str()));
    ASSERT_NE(address.get(), nullptr);
    EXPECT_EQ(std::string(address.get()), ("http://c" + long_ident).substr(0, 255));
}

}  // namespace
