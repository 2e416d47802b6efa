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
#include "xml/xml.h"
#include "xml/xml_tree_holder.h"

namespace {

class ServiceAsPeer : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        start_service();
        url_ = service_.url();
        request_.method = kSvcMethodPost;
        request_.user_agent = "service test";
        request_.content_type = "application/x-qv-message";
        request_.url = url_.c_str();
        identity_.client_ident = plat_strdup(kClientIdent);
        identity_.client_ident_tag = plat_strdup(kClientTag);
        identity_.app_version = plat_strdup(kAppVersion);
    }
    void TearDown() override {
        svc_transfer_clear(&info_);
        svc_identity_clear(&identity_);
        ServiceTest::TearDown();
    }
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
    ASSERT_EQ(svc_register(&request_, &info_, holder.out(), &identity_), 0u);
    holder.reset();
    ASSERT_NE(identity_.user_ident, nullptr);
    ASSERT_NE(identity_.user_ident_tag, nullptr);
    // The service offered its key string, not a public key text.
    ASSERT_NE(info_.service_key, nullptr);
    EXPECT_EQ(plat_strlen(info_.service_key), 50u);

    ASSERT_EQ(svc_hello(&request_, &info_, &identity_, nullptr, holder.out()), 0u);
    holder.reset();
    EXPECT_NE(identity_.session_id, nullptr);

    std::string error;
    std::optional<Store> store = Store::open(service_.db_path(), &error);
    ASSERT_TRUE(store) << error;
    EXPECT_TRUE(store->find_user(identity_.user_ident));
    EXPECT_TRUE(store->find_session(identity_.session_id));
}

TEST_F(ServiceAsPeer, MixedSuitesAreAnsweredUnderTheAnnouncedOne) {
    use_suites("qv-crypt-3", "qv-crypt-2");
    XmlTree holder;
    ASSERT_EQ(svc_register(&request_, &info_, holder.out(), &identity_), 0u);
    holder.reset();
    EXPECT_NE(identity_.user_ident, nullptr);
}

TEST_F(ServiceAsPeer, UnknownCommandGetsItsFailureCode) {
    use_suites("qv-crypt-3", "qv-crypt-3");
    XmlTree document;
    uXMLElement* command = nullptr;
    ASSERT_EQ(svc_new_requests(document.out(), nullptr), 0u);
    ASSERT_EQ(svc_new_request(&command, "FROBNICATE", nullptr, nullptr, nullptr, "frob1"), 0u);
    ASSERT_EQ(uXMLAddChild(document.get(), command), 0u);
    XmlTree response;
    ASSERT_EQ(svc_exchange_document(&request_, &info_, document.get(), response.out()), 0u);
    document.reset();
    ASSERT_NE(response.get(), nullptr);
    uXMLElement* match = nullptr;
    uint32_t kind = 0;
    EXPECT_EQ(svc_check_response(response.get(), &match, "frob1", &kind), 0x90170547u);
    EXPECT_EQ(kind, 8u);
}

TEST_F(ServiceAsPeer, SubmitWithoutHelloIsRefused) {
    use_suites("qv-crypt-3", "qv-crypt-3");
    XmlTree document;
    uXMLElement* command = nullptr;
    ASSERT_EQ(svc_new_requests(document.out(), nullptr), 0u);
    ASSERT_EQ(svc_new_request(&command, "SUBMIT", "OPAQUE", "DATA", nullptr, "s1"), 0u);
    ASSERT_EQ(uXMLAddNewChildIfOk(command, 0, "DATA", "payload", nullptr), 0u);
    ASSERT_EQ(uXMLAddChild(document.get(), command), 0u);
    XmlTree response;
    ASSERT_EQ(svc_exchange_document(&request_, &info_, document.get(), response.out()), 0u);
    document.reset();
    uXMLElement* match = nullptr;
    uint32_t kind = 0;
    // Nobody vouched for the sender.
    EXPECT_EQ(svc_check_response(response.get(), &match, "s1", &kind), 0x90170556u);
    EXPECT_TRUE(stored().empty());
}

}  // namespace
