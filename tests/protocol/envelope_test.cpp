// Request building and the reading of the service's answer codes.
#include <gtest/gtest.h>

#include <string>

#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "protocol/envelope.h"
#include "protocol/protocol_errors.h"
#include "support/codes.h"
#include "support/mem_session.h"
#include "xml/xml.h"
#include "xml/xml_errors.h"
#include "xml/xml_tree_holder.h"

namespace {

class Envelope : public MemSession {
  protected:
    void TearDown() override {
        doc_.reset();
        MemSession::TearDown();
    }
    uXMLElement* parse(const std::string& text) {
        EXPECT_CODE(uXMLParseStr(text.c_str(), doc_.out()), kXmlOk) << text;
        return doc_.get();
    }
    std::string render(const uXMLElement* e) {
        PlatPtr<char> text(uXMLRenderToStrEx(e, false, false, false));
        return text ? text.get() : "<null>";
    }
    XmlTree doc_;
};

TEST_F(Envelope, RequestsWithoutLanguageHasNoFormat) {
    XmlTree root;
    ASSERT_CODE(svc_new_requests(root.out(), nullptr), kSvcOk);
    EXPECT_EQ(render(root.get()), "<REQUESTS></REQUESTS>");
    ASSERT_CODE(svc_new_requests(root.out(), ""), kSvcOk);
    EXPECT_EQ(render(root.get()), "<REQUESTS></REQUESTS>");
    ASSERT_CODE(svc_new_requests(root.out(), "de"), kSvcOk);
    EXPECT_EQ(render(root.get()), "<REQUESTS><FORMAT><LANG>de</LANG></FORMAT></REQUESTS>");
}

TEST_F(Envelope, RequestAttributesInFixedOrderSkippingAbsentOnes) {
    XmlTree request;
    ASSERT_CODE(
        svc_new_request(request.out(), "HELLO", nullptr, "SESSION_ID", "SESSION_ID", "hello5"),
        kSvcOk);
    EXPECT_EQ(render(request.get()),
              "<REQUEST CMD=\"HELLO\" IDENT=\"hello5\" INPUT=\"SESSION_ID\" "
              "OUTPUT=\"SESSION_ID\"></REQUEST>");
    ASSERT_CODE(svc_new_request(request.out(), "SUBMIT", "OPAQUE", "DATA", "", "s1"), kSvcOk);
    EXPECT_EQ(render(request.get()),
              "<REQUEST CMD=\"SUBMIT\" IDENT=\"s1\" TYPE=\"OPAQUE\" INPUT=\"DATA\"></REQUEST>");
    EXPECT_CODE(svc_new_request(nullptr, "X", nullptr, nullptr, nullptr, nullptr), kXmlBadArgument);
}

#ifdef WOM_TEST_HOOKS
TEST_F(Envelope, AllocationFailuresReleaseTheHolder) {
    for (uint32_t n = 1; n <= 6; ++n) {
        uXMLElement* root = reinterpret_cast<uXMLElement*>(1);
        plat_test_fail_allocation(n, false);
        uint32_t result = svc_new_requests(&root, "en");
        plat_test_clear_allocation_failure();
        if (result != 0) {
            EXPECT_CODE(result, kSvcNoMemory) << n;
            EXPECT_EQ(root, nullptr) << n;
        }
        uXMLReleaseElement(&root);
        XmlTree request;
        plat_test_fail_allocation(n, false);
        result = svc_new_request(request.out(), "SUBMIT", "OPAQUE", "DATA", nullptr, "id");
        plat_test_clear_allocation_failure();
        if (result != 0) {
            EXPECT_TRUE(result == kSvcNoMemory || result == kXmlNoMemory) << n;
            EXPECT_EQ(request.get(), nullptr) << n;
        }
    }
}
#endif

struct CodeCase {
    const char* code;
    const char* scope;
    uint32_t expected;
    int64_t kind;  // -1: the result kind is left alone
};

TEST_F(Envelope, ResponseCodesAndScopes) {
    const CodeCase cases[] = {
        {"10000", "X", kSvcOk, 0},
        {"10001", "X", kSvcOk, 1},
        {"10002", "X", kSvcOk, 2},
        {"10003", "X", kSvcOk, 3},
        {"10004", "X", kSvcOk, 4},
        {"10005", "X", kSvcOk, 5},
        {"10006", "X", kSvcOk, 6},
        {"10007", "X", kSvcOk, 12},
        {"30001", "X", kSvcCommandFailed30001, 8},
        {"50002", "X", kSvcCommandFailed50002, 10},
        {"50005", "X", kSvcCommandFailed50005, 7},
        {"50006", "X", kSvcCommandFailed50006, 6},
        {"50007", "X", kSvcCommandFailed50007, 11},
        {"50011", "X", kSvcCommandFailed50011, 9},
        {"50003", "X", kSvcOk, 50003},
        {"abc", "X", kSvcOk, 0},
        {"10006", "command", kSvcCommandRefused, -1},
        {"10006", "Request", kSvcRequestRefused, -1},
        {"10000", "REQUEST", kSvcRequestRefused, -1},
        {"150004", "X", kSvcRefused150004, -1},
        {"240000", "REQUEST", kSvcRefused240000, -1},
        {"240009", "X", kSvcRefused240009, -1},
        {"250000", "COMMAND", kSvcRefused250000, -1},
        {"250000", "X", kSvcRefused250000, -1},
        {"250002", "X", kSvcRefused250002, -1},
        {"250008", "X", kSvcRefused250008, -1},
        {"250011", "X", kSvcRefused250011, -1},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " / " + c.scope);
        uXMLElement* root = parse(std::string("<RESPONSES><RESPONSE IDENT=\"a1\" CODE=\"") +
                                  c.code + "\" SCOPE=\"" + c.scope + "\"/></RESPONSES>");
        uXMLElement* match = nullptr;
        uint32_t kind = 0xDEADBEEF;
        EXPECT_CODE(svc_check_response(root, &match, "a1", &kind), c.expected);
        EXPECT_EQ(match, uXMLGetChildAt(root, 0));
        EXPECT_EQ(kind, c.kind < 0 ? 0xDEADBEEFu : static_cast<uint32_t>(c.kind));
    }
}

TEST_F(Envelope, ErrorDocumentCodes) {
    const struct {
        const char* doc;
        uint32_t expected;
    } rows[] = {
        {"<ERROR><CODE>40000</CODE></ERROR>", kSvcErrorDocument40000},
        {"<ERROR><CODE>50002</CODE></ERROR>", kSvcErrorDocument50002},
        {"<ERROR><CODE>50010</CODE></ERROR>", kSvcErrorDocument50010},
        {"<ERROR><CODE>50003</CODE></ERROR>", kSvcErrorDocument},
        {"<ERROR><CODE></CODE></ERROR>", kSvcErrorDocument},
        {"<ERROR></ERROR>", kSvcErrorDocument},
    };
    for (const auto& row : rows) {
        uXMLElement* match = nullptr;
        uint32_t kind = 7;
        EXPECT_CODE(svc_check_response(parse(row.doc), &match, "a1", &kind), row.expected)
            << row.doc;
        EXPECT_EQ(match, nullptr);
        EXPECT_EQ(kind, 7u);
    }
}

TEST_F(Envelope, MalformedDocuments) {
    const struct {
        const char* doc;
        uint32_t expected;
    } rows[] = {
        {"<responses><RESPONSE IDENT=\"a1\" CODE=\"10000\" SCOPE=\"X\"/></responses>",
         kSvcMalformedResponse},
        {"<RESPONSES></RESPONSES>", kSvcMalformedResponse},
        {"<OTHER><RESPONSE IDENT=\"a1\" CODE=\"10000\" SCOPE=\"X\"/></OTHER>",
         kSvcMalformedResponse},
        {"<RESPONSES><RESPONSE IDENT=\"a1\" SCOPE=\"X\"/></RESPONSES>", kSvcMalformedResponse},
        {"<RESPONSES><RESPONSE IDENT=\"a1\" CODE=\"10000\"/></RESPONSES>", kSvcMalformedResponse},
        {"<RESPONSES><RESPONSE IDENT=\"A1\" CODE=\"10000\" SCOPE=\"X\"/></RESPONSES>",
         kSvcNoMatchingResponse},
        {"<RESPONSES><OTHER IDENT=\"a1\" CODE=\"10000\" SCOPE=\"X\"/></RESPONSES>",
         kSvcNoMatchingResponse},
    };
    for (const auto& row : rows) {
        uXMLElement* match = nullptr;
        EXPECT_CODE(svc_check_response(parse(row.doc), &match, "a1", nullptr), row.expected)
            << row.doc;
    }
    uXMLElement* match = nullptr;
    EXPECT_CODE(svc_check_response(nullptr, &match, "a1", nullptr), kSvcBadArgument);
    EXPECT_CODE(svc_check_response(parse("<RESPONSES><X/></RESPONSES>"), nullptr, "a1", nullptr),
                kSvcBadArgument);
    XmlTree unnamed(uXMLCreateEmptyElement());
    EXPECT_CODE(svc_check_response(unnamed.get(), &match, "a1", nullptr), kSvcMalformedResponse);
}

TEST_F(Envelope, FirstMatchWinsAndFailedSearchLeavesLastResponse) {
    uXMLElement* root = parse(
        "<RESPONSES>"
        "<RESPONSE CODE=\"30001\" SCOPE=\"X\"/>"
        "<RESPONSE IDENT=\"a1\" CODE=\"10002\" SCOPE=\"X\"/>"
        "<SKIPPED IDENT=\"b2\"/>"
        "<RESPONSE IDENT=\"a1\" CODE=\"30001\" SCOPE=\"X\"/>"
        "<RESPONSE IDENT=\"b2\" CODE=\"10003\" SCOPE=\"X\"/>"
        "</RESPONSES>");
    uXMLElement* match = nullptr;
    uint32_t kind = 99;
    EXPECT_CODE(svc_check_response(root, &match, "a1", &kind), kSvcOk);
    EXPECT_EQ(match, uXMLGetChildAt(root, 1));
    EXPECT_EQ(kind, 2u);
    EXPECT_CODE(svc_check_response(root, &match, "zz", &kind), kSvcNoMatchingResponse);
    EXPECT_EQ(match, uXMLGetChildAt(root, 4));
}

TEST_F(Envelope, IdentsCarryPrefixAndANumberBelow32768) {
    char ident[kSvcIdentRoom];
    for (int i = 0; i < 50; ++i) {
        svc_make_ident(ident, "hello");
        std::string s = ident;
        ASSERT_EQ(s.rfind("hello", 0), 0u);
        // Drops the five letters of "hello". The digits must not be empty, because std::stol
        // throws when it finds no number.
        std::string digits = s.substr(5);
        ASSERT_FALSE(digits.empty());
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_LT(std::stol(digits), 32768);
    }
}

}  // namespace
