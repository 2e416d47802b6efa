// The service as a peer of the protocol library's own operations, for what the opaque submit
// client never sends: the shared-key suite and a command the service does not know.
#include <gtest/gtest.h>

#include "platform/memory.h"
#include "platform/strings.h"
#include "protocol/envelope.h"
#include "protocol/exchange.h"
#include "protocol/identity.h"
#include "protocol/protocol_errors.h"
#include "protocol/session.h"
#include "protocol/transfer.h"
#include "service/support/service_fixture.h"
#include "support/codes.h"
#include "xml/xml.h"
#include "xml/xml_errors.h"
#include "xml/xml_tree_holder.h"

namespace {

// Each test drives the protocol functions directly with one request, transfer and identity record.
// Calls pass results on through info_ and identity_, so their order within a test matters: a hello
// relies on what the register before it filled in.
class ServiceAsPeer : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        start_service();
        // request_.url points into this string, so url_ is a member and must not change while
        // request_ is in use.
        url_ = service_.url();
        request_.method = kSvcMethodPost;
        request_.user_agent = "service test";
        request_.content_type = "application/x-qv-message";
        request_.url = url_.c_str();
        // The identity's strings are heap copies because svc_identity_clear releases them in
        // TearDown, along with those the service's answers add. The literals in request_ are not
        // cleared.
        identity_.client_ident = plat_strdup(kClientIdent);
        identity_.client_ident_tag = plat_strdup(kClientTag);
        identity_.app_version = plat_strdup(kAppVersion);
    }
    void TearDown() override {
        // Both records are released before the base TearDown, which closes the memory layer they
        // were allocated from.
        svc_transfer_clear(&info_);
        svc_identity_clear(&identity_);
        ServiceTest::TearDown();
    }
    // body_suite names the encryption of what is sent, answer_suite the one announced for the
    // reply. Call it once per test, before the first exchange: a second call would overwrite the
    // copied strings without releasing them.
    void use_suites(const char* body_suite, const char* answer_suite) {
        info_.protocol = plat_strdup(kProtocolName);
        info_.protocol_version = plat_strdup(kProtocolVersion);
        info_.compression = plat_strdup("qv-zip");
        info_.encryption = plat_strdup(body_suite);
        info_.accept_encryption = plat_strdup(answer_suite);
    }

    std::string url_;
    ServiceRequest request_{};
    TransferInfo info_{};
    ClientIdentity identity_{};
};

TEST_F(ServiceAsPeer, SharedKeySuiteCarriesRegisterAndHello) {
    use_suites("qv-crypt-2", "qv-crypt-2");
    XmlTree holder;
    ASSERT_CODE(svc_register(&request_, &info_, holder.out(), &identity_), kSvcOk);
    holder.reset();
    ASSERT_NE(identity_.user_ident, nullptr);
    ASSERT_NE(identity_.user_ident_tag, nullptr);
    // The service offered its key string, not a public key text.
    ASSERT_NE(info_.service_key, nullptr);
    EXPECT_EQ(plat_strlen(info_.service_key), 50u);

    ASSERT_CODE(svc_hello(&request_, &info_, &identity_, nullptr, holder.out()), kSvcOk);
    holder.reset();
    EXPECT_NE(identity_.session_id, nullptr);

    std::string error;
    std::unique_ptr<Store> store = Store::open({.db = service_.db_path()}, &error);
    ASSERT_TRUE(store) << error;
    std::optional<UserRecord> user;
    std::optional<SessionRecord> session;
    EXPECT_TRUE(store->find_user(identity_.user_ident, &user).ok);
    EXPECT_TRUE(store->find_session(identity_.session_id, &session).ok);
    EXPECT_TRUE(user);
    EXPECT_TRUE(session);
}

TEST_F(ServiceAsPeer, MixedSuitesAreAnsweredUnderTheAnnouncedOne) {
    use_suites("qv-crypt-3", "qv-crypt-2");
    XmlTree holder;
    ASSERT_CODE(svc_register(&request_, &info_, holder.out(), &identity_), kSvcOk);
    holder.reset();
    EXPECT_NE(identity_.user_ident, nullptr);
}

TEST_F(ServiceAsPeer, UnknownCommandGetsItsFailureCode) {
    use_suites("qv-crypt-3", "qv-crypt-3");
    XmlTree document;
    uXMLElement* command = nullptr;
    ASSERT_CODE(svc_new_requests(document.out(), nullptr), kSvcOk);
    ASSERT_CODE(svc_new_request(&command, "FROBNICATE", nullptr, nullptr, nullptr, "frob1"),
                kSvcOk);
    ASSERT_CODE(uXMLAddChild(document.get(), command), kXmlOk);
    XmlTree response;
    ASSERT_CODE(svc_exchange_document(&request_, &info_, document.get(), response.out()), kSvcOk);
    document.reset();
    ASSERT_NE(response.get(), nullptr);
    uXMLElement* match = nullptr;
    uint32_t kind = 0;
    EXPECT_CODE(svc_check_response(response.get(), &match, "frob1", &kind), kSvcCommandFailed30001);
    EXPECT_EQ(kind, 8u);
}

TEST_F(ServiceAsPeer, SubmitWithoutHelloIsRefused) {
    use_suites("qv-crypt-3", "qv-crypt-3");
    XmlTree document;
    uXMLElement* command = nullptr;
    ASSERT_CODE(svc_new_requests(document.out(), nullptr), kSvcOk);
    ASSERT_CODE(svc_new_request(&command, "SUBMIT", "OPAQUE", "DATA", nullptr, "s1"), kSvcOk);
    ASSERT_CODE(uXMLAddNewChildIfOk(command, 0, "DATA", "payload", nullptr), kXmlOk);
    ASSERT_CODE(uXMLAddChild(document.get(), command), kXmlOk);
    XmlTree response;
    ASSERT_CODE(svc_exchange_document(&request_, &info_, document.get(), response.out()), kSvcOk);
    document.reset();
    uXMLElement* match = nullptr;
    uint32_t kind = 0;
    // Nobody vouched for the sender.
    EXPECT_CODE(svc_check_response(response.get(), &match, "s1", &kind), kSvcCommandFailed50006);
    EXPECT_TRUE(stored().empty());
}

}  // namespace
