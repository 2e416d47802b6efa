// HELLO and REGISTER: which exchanges run, what each document holds, what the identity keeps
// and what the response holder is left with.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "platform/strings.h"
#include "protocol/envelope.h"
#include "protocol/protocol_errors.h"
#include "protocol/session.h"
#include "support/canned_session.h"
#include "support/codes.h"
#include "support/files.h"
#include "support/mem_session.h"
#include "xml/xml.h"
#include "xml/xml_errors.h"
#include "xml/xml_tree_holder.h"

namespace {

std::string render(const uXMLElement* e) {
    PlatPtr<char> text(uXMLRenderToStrEx(e, false, false, false));
    return text ? std::string(text.get()) : "<none>";
}

class Session : public CannedServiceTest {
  protected:
    void SetUp() override {
        CannedServiceTest::SetUp();
        request_.method = kSvcMethodPost;
        request_.url = url_.c_str();
        use_client_suites(&info_);
        identity_.client_ident = plat_strdup("8124");
        identity_.client_ident_tag = plat_strdup("ctag");
        identity_.app_version = plat_strdup("11.0.5");
    }
    void TearDown() override {
        svc_transfer_clear(&info_);
        svc_identity_clear(&identity_);
        // Before the base class counts the blocks still alive.
        document_.reset();
        holder_.reset();
        CannedServiceTest::TearDown();
    }
    void with_user(const char* ident, const char* tag) {
        identity_.user_ident = ident ? plat_strdup(ident) : nullptr;
        identity_.user_ident_tag = tag ? plat_strdup(tag) : nullptr;
    }
    // The caller's own command, as the opaque client puts it first.
    void caller_document() {
        ASSERT_CODE(svc_new_requests(document_.out(), nullptr), kSvcOk);
        uXMLElement* own = nullptr;
        ASSERT_CODE(svc_new_request(&own, "SUBMIT", "OPAQUE", "DATA", nullptr, "mine1"), kSvcOk);
        uXMLAddChild(document_.get(), own);
    }
    // The documents that reached the script, in order (key requests left out).
    std::vector<std::string> documents() const {
        std::vector<std::string> out;
        for (const Received& r : service_->received()) {
            if (!r.key_request)
                out.push_back(r.document);
        }
        return out;
    }

    ServiceRequest request_{};
    TransferInfo info_{};
    ClientIdentity identity_{};
    XmlTree document_;
    XmlTree holder_;
};

TEST_F(Session, KnownUserSkipsRegisterAndHelloComesLast) {
    with_user("u1", "t1");
    caller_document();
    ASSERT_CODE(svc_hello(&request_, &info_, &identity_, document_.get(), holder_.out()), kSvcOk);
    auto docs = documents();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(service_->key_requests(), 1);
    // The caller's REQUEST first, HELLO with the identity blocks after it.
    std::string hello = request_ident(docs[0], "HELLO");
    EXPECT_EQ(docs[0].find("<REQUEST CMD=\"SUBMIT\" IDENT=\"mine1\""), 53u);
    EXPECT_NE(docs[0].find("<REQUEST CMD=\"HELLO\" IDENT=\"" + hello +
                           "\" INPUT=\"SESSION_ID\" OUTPUT=\"SESSION_ID\">\n"
                           "    <CLIENT>\n      <IDENT>8124</IDENT>\n"
                           "      <IDENT_TAG>ctag</IDENT_TAG>\n      <APP_VER>11.0.5</APP_VER>\n"
                           "    </CLIENT>\n    <USER>\n      <IDENT>u1</IDENT>\n"
                           "      <IDENT_TAG>t1</IDENT_TAG>\n    </USER>\n  </REQUEST>\n"
                           "</REQUESTS>\n"),
              std::string::npos)
        << docs[0];
    EXPECT_STREQ(identity_.session_id, "session-1");
    // The holder keeps the answer to the caller's command, the HELLO RESPONSE is gone.
    ASSERT_NE(holder_.get(), nullptr);
    EXPECT_EQ(render(holder_.get()),
              "<RESPONSES><RESPONSE IDENT=\"mine1\" CODE=\"10000\" SCOPE=\"ITEM\"></RESPONSE>"
              "</RESPONSES>");
    // The caller's document now ends with the HELLO REQUEST.
    EXPECT_EQ(uXMLGetChildCount(document_.get()), 2u);
    EXPECT_STREQ(uXMLGetAttr(uXMLGetChildAt(document_.get(), 1), "CMD"), "HELLO");
}

TEST_F(Session, NextHelloPresentsTheSessionAndAMissingOneKeepsIt) {
    with_user("u1", "t1");
    ASSERT_CODE(svc_hello(&request_, &info_, &identity_, nullptr, holder_.out()), kSvcOk);
    holder_.reset();
    AnswerPlan no_session;
    no_session.hello_session = false;
    plan(no_session);
    ASSERT_CODE(svc_hello(&request_, &info_, &identity_, nullptr, holder_.out()), kSvcOk);
    auto docs = documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].find("SESSION_ID>"), std::string::npos);
    EXPECT_NE(docs[1].find("    <SESSION_ID>session-1</SESSION_ID>\n"), std::string::npos);
    EXPECT_STREQ(identity_.session_id, "session-1");
    EXPECT_EQ(service_->key_requests(), 1) << "the second exchange reuses the service key";
}

TEST_F(Session, UserWithoutTagRegistersFirst) {
    with_user("u1", nullptr);
    ASSERT_CODE(svc_hello(&request_, &info_, &identity_, nullptr, holder_.out()), kSvcOk);
    auto docs = documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(service_->key_requests(), 1);
    std::string register_ident = request_ident(docs[0], "REGISTER");
    ASSERT_FALSE(register_ident.empty());
    // Apart from its ident, the REGISTER document is exactly the fixture's.
    std::string expected = read_fixture("protocol/register_request.xml");
    expected = std::regex_replace(expected, std::regex("register4711"), register_ident);
    expected = std::regex_replace(expected, std::regex("ctag-&amp;-1"), "ctag");
    EXPECT_EQ(docs[0], expected);
    EXPECT_STREQ(identity_.user_ident, "user-9");
    EXPECT_STREQ(identity_.user_ident_tag, "tag-9");
    EXPECT_NE(docs[1].find("<IDENT>user-9</IDENT>\n      <IDENT_TAG>tag-9</IDENT_TAG>"),
              std::string::npos);
}

TEST_F(Session, RegisterWithoutTagStoresNothing) {
    AnswerPlan no_tag;
    no_tag.register_tag = false;
    plan(no_tag);
    with_user("given", nullptr);
    ASSERT_CODE(svc_hello(&request_, &info_, &identity_, nullptr, holder_.out()), kSvcOk);
    EXPECT_STREQ(identity_.user_ident, "given");
    EXPECT_EQ(identity_.user_ident_tag, nullptr);
    auto docs = documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_NE(docs[1].find("<USER>\n      <IDENT>given</IDENT>\n      <IDENT_TAG></IDENT_TAG>"),
              std::string::npos)
        << docs[1];
}

TEST_F(Session, RegisterWithoutUserBlockFailsAndKeepsItsResponse) {
    AnswerPlan no_user;
    no_user.register_user = false;
    plan(no_user);
    EXPECT_CODE(svc_hello(&request_, &info_, &identity_, nullptr, holder_.out()),
                kSvcMalformedResponse);
    ASSERT_NE(holder_.get(), nullptr);
    EXPECT_STREQ(uXMLGetName(holder_.get()), "RESPONSE");
    EXPECT_EQ(documents().size(), 1u) << "no HELLO after a failed registration";
}

TEST_F(Session, RefusedRegisterHandsBackTheRegisterResponse) {
    AnswerPlan refused;
    refused.codes = {{"REGISTER", "250008"}};
    plan(refused);
    EXPECT_CODE(svc_hello(&request_, &info_, &identity_, nullptr, holder_.out()),
                kSvcRefused250008);
    ASSERT_NE(holder_.get(), nullptr);
    EXPECT_STREQ(uXMLGetAttr(holder_.get(), "CODE"), "250008");
    EXPECT_EQ(identity_.user_ident, nullptr);
}

TEST_F(Session, MissingHelloAnswerGivesACopyOfTheLastResponse) {
    with_user("u1", "t1");
    AnswerPlan no_hello;
    no_hello.answer_hello = false;
    plan(no_hello);
    caller_document();
    EXPECT_CODE(svc_hello(&request_, &info_, &identity_, document_.get(), holder_.out()),
                kSvcNoMatchingResponse);
    ASSERT_NE(holder_.get(), nullptr);
    EXPECT_EQ(render(holder_.get()),
              "<RESPONSE IDENT=\"mine1\" CODE=\"10000\" SCOPE=\"ITEM\"></RESPONSE>");
    EXPECT_EQ(identity_.session_id, nullptr);
}

TEST_F(Session, ErrorDocumentForHelloLeavesTheHolderEmpty) {
    with_user("u1", "t1");
    service_->set_script([this](const Received& r) {
        return service_->document_answer(r, "<ERROR><CODE>40000</CODE></ERROR>");
    });
    EXPECT_CODE(svc_hello(&request_, &info_, &identity_, nullptr, holder_.out()),
                kSvcErrorDocument40000);
    EXPECT_EQ(holder_.get(), nullptr);
}

TEST_F(Session, FailedExchangeHandsBackNoDocument) {
    with_user("u1", "t1");
    service_->set_script([](const Received&) {
        CannedAnswer a;
        a.status = 404;
        a.body = "<RESPONSES/>";
        return a;
    });
    EXPECT_CODE(svc_hello(&request_, &info_, &identity_, nullptr, holder_.out()),
                kNetHttpClientError);
    EXPECT_EQ(holder_.get(), nullptr);
}

TEST_F(Session, Arguments) {
    EXPECT_CODE(svc_hello(&request_, &info_, &identity_, nullptr, nullptr), kSvcBadArgument);
    EXPECT_CODE(svc_hello_request(nullptr, nullptr, "h", "c", "t", "u", "ut", nullptr, "v", "s"),
                kXmlBadArgument);
    EXPECT_CODE(
        svc_register_request(nullptr, nullptr, "r", "c", "t", nullptr, nullptr, nullptr, "v"),
        kXmlBadArgument);
    EXPECT_CODE(svc_read_hello_response(nullptr, "h", nullptr, &identity_), kXmlBadArgument);
    EXPECT_CODE(svc_read_register_response(nullptr, "r", nullptr, &identity_), kXmlBadArgument);
    EXPECT_EQ(service_->requests(), 0);
}

TEST_F(Session, RegisterDocumentMatchesFixture) {
    plat_free(identity_.client_ident_tag);
    identity_.client_ident_tag = plat_strdup("ctag-&-1");
    ASSERT_CODE(svc_new_requests(document_.out(), nullptr), kSvcOk);
    ASSERT_CODE(svc_register_request(nullptr, document_.get(), "register4711",
                                     identity_.client_ident, identity_.client_ident_tag, nullptr,
                                     nullptr, nullptr, identity_.app_version),
                kSvcOk);
    PlatPtr<char> text(uXMLRenderToStrEx(document_.get(), true, true, true));
    ASSERT_NE(text.get(), nullptr);
    EXPECT_EQ(std::string(text.get()), read_fixture("protocol/register_request.xml"));
}

TEST_F(Session, ReadHelloResponseDetachesTheMatch) {
    XmlTree doc;
    ASSERT_CODE(uXMLParseStr("<RESPONSES><RESPONSE IDENT=\"o\" CODE=\"10000\" SCOPE=\"I\"/>"
                             "<RESPONSE IDENT=\"h1\" CODE=\"10000\" SCOPE=\"I\">"
                             "<SESSION_ID>s-2</SESSION_ID></RESPONSE></RESPONSES>",
                             doc.out()),
                kXmlOk);
    XmlTree match;
    ASSERT_CODE(svc_read_hello_response(doc.get(), "h1", match.out(), &identity_), kSvcOk);
    EXPECT_EQ(uXMLGetChildCount(doc.get()), 1u);
    EXPECT_EQ(match.get()->next_sibling, nullptr);
    EXPECT_STREQ(identity_.session_id, "s-2");
}

}  // namespace
