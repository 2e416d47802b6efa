// Reading back the CODE the service said no with, from the answer texts an upload keeps.
#include <gtest/gtest.h>

#include "submit/service_answer.h"
#include "support/mem_session.h"

namespace {

class ServiceAnswer : public MemSession {};

TEST_F(ServiceAnswer, TheFirstCodeThatIsNoSuccessIsTheAnswer) {
    const struct {
        const char* text;
        int32_t code;
    } cases[] = {
        {"<ERROR><CODE>50010</CODE></ERROR>", 50010},
        {"<?xml version=\"1.0\"?>\n<ERROR>\n  <CODE>40000</CODE>\n</ERROR>\n", 40000},
        {"<RESPONSE IDENT=\"register1\" CODE=\"50006\" SCOPE=\"RESULT\"/>", 50006},
        {"<RESPONSES><RESPONSE IDENT=\"s\" CODE=\"30001\" SCOPE=\"RESULT\"/>"
         "<RESPONSE IDENT=\"h\" CODE=\"10000\" SCOPE=\"RESULT\"/></RESPONSES>",
         30001},
        // The submission went through; the HELLO after it did not.
        {"<RESPONSES><RESPONSE IDENT=\"s\" CODE=\"10000\" SCOPE=\"RESULT\"/>"
         "<RESPONSE IDENT=\"h\" CODE=\"250000\" SCOPE=\"COMMAND\"/></RESPONSES>",
         250000},
        {"<RESPONSES><RESPONSE CODE=\"10007\"/><RESPONSE CODE=\"10000\"/></RESPONSES>", 0},
        {"<ERROR><CODE>five</CODE></ERROR>", 0},
        {"<ERROR><CODE>4294967295</CODE></ERROR>", 0},
        {"<ERROR/>", 0},
        {"<RESPONSES><OTHER CODE=\"30001\"/></RESPONSES>", 0},
        {"<FOO CODE=\"30001\"/>", 0},
        {"not a document", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(submit_service_code(c.text), c.code);
    }
}

}  // namespace
