// Identity blocks under a REQUEST and the clearing of the record.
#include <gtest/gtest.h>

#include <string>

#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "platform/strings.h"
#include "protocol/identity.h"
#include "protocol/protocol_errors.h"
#include "support/codes.h"
#include "support/mem_session.h"
#include "xml/xml.h"
#include "xml/xml_errors.h"
#include "xml/xml_tree_holder.h"

namespace {

class Identity : public MemSession {
  protected:
    std::string blocks(const char* client, const char* client_tag, const char* user,
                       const char* user_tag, const char* user_type, const char* app_version,
                       const char* session, uint32_t expected = 0) {
        const XmlTree parent(uXMLCreateElement("P", nullptr));
        EXPECT_CODE(svc_add_identity(parent.get(), client, client_tag, user, user_tag, user_type,
                                     app_version, session),
                    expected);
        const PlatPtr<char> text(uXMLRenderToStrEx(parent.get(), false, false, false));
        return text ? std::string(text.get()) : "<null>";
    }
};

TEST_F(Identity, BlockLayouts) {
    // An ident decides whether its element is written: with an empty client ident the app version
    // 2.0 is lost too, because it sits inside CLIENT. Within a written element a null tag still
    // gives an empty IDENT_TAG, while APP_VER is left out for null and written for an empty
    // string.
    const struct {
        const char* label;
        const char* client;
        const char* client_tag;
        const char* user;
        const char* user_tag;
        const char* user_type;
        const char* app;
        const char* session;
        const char* rendered;
    } rows[] = {
        {"all three", "1234", "ct", "u1", "ut", nullptr, "2.0", "s9",
         "<P><CLIENT><IDENT>1234</IDENT><IDENT_TAG>ct</IDENT_TAG><APP_VER>2.0</APP_VER></CLIENT>"
         "<USER><IDENT>u1</IDENT><IDENT_TAG>ut</IDENT_TAG></USER>"
         "<SESSION_ID>s9</SESSION_ID></P>"},
        {"client without tag", "1234", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         "<P><CLIENT><IDENT>1234</IDENT><IDENT_TAG></IDENT_TAG></CLIENT></P>"},
        {"empty app version still written", "1234", "ct", nullptr, nullptr, nullptr, "", nullptr,
         "<P><CLIENT><IDENT>1234</IDENT><IDENT_TAG>ct</IDENT_TAG><APP_VER></APP_VER></CLIENT>"
         "</P>"},
        {"empty idents write nothing", "", "ct", "", "ut", nullptr, "2.0", "", "<P></P>"},
        {"user with type, no tag", nullptr, nullptr, "u1", nullptr, "guest", nullptr, nullptr,
         "<P><USER TYPE=\"guest\"><IDENT>u1</IDENT><IDENT_TAG></IDENT_TAG></USER></P>"},
        {"session alone", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "s1",
         "<P><SESSION_ID>s1</SESSION_ID></P>"},
        {"texts unchanged, escaped on rendering", "a<b", "&", nullptr, nullptr, nullptr, nullptr,
         nullptr, "<P><CLIENT><IDENT>a&lt;b</IDENT><IDENT_TAG>&amp;</IDENT_TAG></CLIENT></P>"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(blocks(row.client, row.client_tag, row.user, row.user_tag, row.user_type, row.app,
                         row.session),
                  row.rendered)
            << row.label;
    }
}

TEST_F(Identity, NullParent) {
    EXPECT_CODE(svc_add_identity(nullptr, "1", "2", "3", "4", nullptr, "5", "6"), kXmlBadArgument);
}

#ifdef WOM_TEST_HOOKS
TEST_F(Identity, AllocationFailuresGiveACodeAndLeaveATreeToRelease) {
    bool failed_somewhere = false;
    for (uint32_t n = 1; n <= 30; ++n) {
        const XmlTree parent(uXMLCreateElement("P", nullptr));
        plat_test_fail_allocation(n, false);
        uint32_t result =
            svc_add_identity(parent.get(), "1234", "ct", "u1", "ut", nullptr, "2.0", "s9");
        plat_test_clear_allocation_failure();
        if (result != 0) {
            failed_somewhere = true;
            EXPECT_TRUE(result == kSvcNoMemory || result == kXmlNoMemory) << n;
        }
    }
    EXPECT_TRUE(failed_somewhere);
}
#endif

TEST_F(Identity, ClearFreesEverythingAndAcceptsNull) {
    ClientIdentity identity{};
    identity.client_ident = plat_strdup("c");
    identity.client_ident_tag = plat_strdup("ct");
    identity.user_ident = plat_strdup("u");
    identity.user_ident_tag = plat_strdup("ut");
    identity.app_version = plat_strdup("v");
    identity.session_id = plat_strdup("s");
    identity.extra_count = 2;
    identity.extra_elements = static_cast<uXMLElement**>(plat_alloc(2 * sizeof(uXMLElement*)));
    identity.extra_elements[0] = uXMLCreateElement("X", "1");
    identity.extra_elements[1] = uXMLCreateElement("Y", nullptr);
    EXPECT_TRUE(svc_identity_has_user(&identity));
    EXPECT_CODE(svc_identity_clear(&identity), kSvcOk);
    EXPECT_EQ(identity.client_ident, nullptr);
    EXPECT_EQ(identity.session_id, nullptr);
    EXPECT_EQ(identity.extra_elements, nullptr);
    EXPECT_EQ(identity.extra_count, 0);
    EXPECT_FALSE(svc_identity_has_user(&identity));
    EXPECT_CODE(svc_identity_clear(nullptr), kSvcOk);
}

}  // namespace
