// The codes' names, and the one place where each code's value is written as a number: the
// values are what hosts, logs and the service see, so a change to one must show here.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "codes/code_names.h"
#include "crypto/crypto_errors.h"
#include "hostkit/hostkit_errors.h"
#include "net/net_errors.h"
#include "platform/errors.h"
#include "protocol/protocol_errors.h"
#include "queue/queue_errors.h"
#include "support/codes.h"
#include "xml/xml_errors.h"

namespace {

struct Pinned {
    uint32_t constant;
    uint32_t value;
    std::string name;
};

// The name without its namespace, as the headers declare it.
#define PIN(constant, value)                                                         \
    Pinned {                                                                         \
        static_cast<uint32_t>(constant), value, std::strrchr(":" #constant, ':') + 1 \
    }

const std::vector<Pinned>& pinned() {
    static const std::vector<Pinned> table = {
        // src/platform/errors.h: memory and file layer
        PIN(kMemAlreadyStarted, 0x90100005u),
        PIN(kMemNotStarted, 0x90100006u),
        PIN(kFileBadArgument, 0x90110004u),
        PIN(kFileAlreadyStarted, 0x90110005u),
        PIN(kFileNotStarted, 0x90110006u),
        PIN(kFileSystemFailure, 0x90110009u),
        PIN(kFileAccessDenied, 0x90110047u),
        PIN(kFileNotFound, 0x90110048u),
        PIN(kFileExists, 0x90110049u),
        PIN(kFileNoSpace, 0x9011004Au),
        PIN(kFileTooManyOpen, 0x9011004Bu),
        PIN(kFileBadDescriptor, 0x9011004Cu),
        PIN(kFileBadPath, 0x9011004Du),
        PIN(kFileBadPlatformKind, 0x90110126u),
        // src/xml/xml_errors.h: XML library
        PIN(kXmlNoMemory, 0x90030001u),
        PIN(kXmlNotFound, 0x90030002u),
        PIN(kXmlBadArgument, 0x90030004u),
        PIN(kXmlMalformed, 0x90030361u),
        PIN(kXmlBadCharacter, 0x90030362u),
        PIN(kXmlTruncated, 0x90030363u),
        PIN(kXmlBufferNoMemory, 0x900A0001u),
        PIN(kXmlBufferBadArgument, 0x900A0004u),
        PIN(kXmlFileNoMemory, 0x90170001u),
        PIN(kXmlFileBadArgument, 0x90170004u),
        // src/crypto/crypto_errors.h: cipher library and random source
        PIN(kCryptNoMemory, 0x90070001u),
        PIN(kCryptBadArgument, 0x90070004u),
        PIN(kCryptShortKey, 0x9007000Au),
        PIN(kCryptMalformed, 0x9007000Bu),
        PIN(kCryptUnsupportedSuite, 0x90070161u),
        PIN(kCryptKeyAgreementFailed, 0x00000001u),
        PIN(kRandBadArgument, 0x90210004u),
        PIN(kRandSystemFailure, 0x90210009u),
        PIN(kDhBufferTooSmall, 0x90070201u),
        PIN(kDhInvalidPacket, 0x90070202u),
        PIN(kDhNoMemory, 0x90070203u),
        PIN(kDhInvalidType, 0x90070204u),
        PIN(kDhNotPrivate, 0x90070205u),
        PIN(kDhMathFailure, 0x90070206u),
        PIN(kDhRandomFailure, 0x90070207u),
        PIN(kDhInvalidKey, 0x90070208u),
        PIN(kDhBadArgument, 0x90070209u),
        // src/net/net_errors.h: network and Base64
        PIN(kNetNoMemory, 0x90080001u),
        PIN(kNetConnectionFailure, 0x90080003u),
        PIN(kNetBadArgument, 0x90080004u),
        PIN(kNetAlreadyStarted, 0x90080005u),
        PIN(kNetNotStarted, 0x90080006u),
        PIN(kNetSocketFailure, 0x90080009u),
        PIN(kNetStartFailed, 0x90080121u),
        PIN(kNetStopFailed, 0x90080122u),
        PIN(kNetTooManySockets, 0x90080123u),
        PIN(kNetHostNotResolved, 0x90080124u),
        PIN(kNetAddressInUse, 0x90080125u),
        PIN(kNetNotSupported, 0x90080126u),
        PIN(kNetTimeout, 0x90080127u),
        PIN(kNetHttpClientError, 0x90080128u),
        PIN(kNetHttpServerError, 0x90080129u),
        PIN(kNetHandlerRefused, 0x9008012Au),
        PIN(kNetConnectionRefused, 0x9008012Bu),
        PIN(kNetTooManyRedirects, 0x9008012Cu),
        PIN(kNetBadLocation, 0x9008012Du),
        PIN(kBase64NoMemory, 0x900C0001u),
        PIN(kBase64BadArgument, 0x900C0004u),
        // src/protocol/protocol_errors.h: protocol, qv-zip and check texts
        PIN(kSvcNoMemory, 0x90170001u),
        PIN(kSvcNoMatchingResponse, 0x90170002u),
        PIN(kSvcBadArgument, 0x90170004u),
        PIN(kSvcNotProtocolAnswer, 0x9017012Cu),
        PIN(kSvcMalformedResponse, 0x90170281u),
        PIN(kSvcNoServiceKey, 0x90170496u),
        PIN(kSvcKeyRefused, 0x90170501u),
        PIN(kSvcDecipheredCheckFailed, 0x90170542u),
        PIN(kSvcDecompressedCheckFailed, 0x90170543u),
        PIN(kSvcRequestRefused, 0x90170544u),
        PIN(kSvcCommandRefused, 0x90170545u),
        PIN(kSvcCommandFailed30001, 0x90170547u),
        PIN(kSvcEnvelopeCompression, 0x90170548u),
        PIN(kSvcEnvelopeEncryption, 0x90170549u),
        PIN(kSvcErrorEnvelope, 0x9017054Au),
        PIN(kSvcRefused150004, 0x9017054Bu),
        PIN(kSvcRefused250011, 0x9017054Cu),
        PIN(kSvcRefused250002, 0x9017054Du),
        PIN(kSvcRefused240000, 0x9017054Eu),
        PIN(kSvcRefused250000, 0x9017054Fu),
        PIN(kSvcRefused250008, 0x90170550u),
        PIN(kSvcRefused240009, 0x90170551u),
        PIN(kSvcErrorDocument, 0x90170552u),
        PIN(kSvcErrorDocument50010, 0x90170553u),
        PIN(kSvcErrorDocument40000, 0x90170554u),
        PIN(kSvcErrorDocument50002, 0x90170555u),
        PIN(kSvcCommandFailed50006, 0x90170556u),
        PIN(kSvcCommandFailed50005, 0x90170557u),
        PIN(kSvcCommandFailed50011, 0x90170558u),
        PIN(kSvcCommandFailed50002, 0x90170559u),
        PIN(kSvcCommandFailed50007, 0x9017055Au),
        PIN(kZipNoMemory, 0x90150001u),
        PIN(kZipBadArgument, 0x90150004u),
        PIN(kZipBufferError, 0x9015000Au),
        PIN(kZipVersionError, 0x90150405u),
        PIN(kZipDataError, 0x90150441u),
        PIN(kZipUnknownCompression, 0x901505C1u),
        PIN(kCheckNoMemory, 0x90160001u),
        PIN(kCheckBadArgument, 0x90160004u),
        // src/queue/queue_errors.h: submission queue
        PIN(kQueueFull, 0x9018000Au),
        PIN(kQueueStopping, 0x90180006u),
        // hostkit/hostkit_errors.h: host kit
        PIN(hostkit::kHostKitNoMemory, 0x90400001u),
        PIN(hostkit::kHostKitBadArgument, 0x90400004u),
        PIN(hostkit::kHostStateMalformed, 0x90400361u),
        PIN(hostkit::kHostStateBadNumber, 0x90400362u),
        PIN(hostkit::kHostStateDuplicateDisc, 0x90400363u),
        PIN(hostkit::kHostKitNotFound, 0x80070490u),
    };
    return table;
}

struct Declared {
    uint32_t constant;
    const char* name;
};

// Every named constant of the error headers, as the build read them.
const std::vector<Declared>& declared() {
    static const std::vector<Declared> list = {
#define WOM_CODE(constant, name) Declared{static_cast<uint32_t>(constant), name},
#include "codes/code_list.inc"
#undef WOM_CODE
    };
    return list;
}

bool names_include(const char* names, const std::string& name) {
    const std::string all = std::string(" or ") + names + " or ";
    return all.find(" or " + name + " or ") != std::string::npos;
}

}  // namespace

TEST(CodeValues, EachCodeHasTheValueItsAreaPublishes) {
    for (const Pinned& pin : pinned()) {
        EXPECT_EQ(pin.constant, pin.value) << pin.name;
    }
}

TEST(CodeNames, EveryDeclaredCodeIsNamedAndPinned) {
    std::set<std::string> pinned_names;
    std::set<uint32_t> pinned_values;
    for (const Pinned& pin : pinned()) {
        pinned_names.insert(pin.name);
        pinned_values.insert(pin.value);
    }
    ASSERT_FALSE(declared().empty());
    for (const Declared& code : declared()) {
        if (code.constant == 0) {
            EXPECT_EQ(code_name(code.constant), nullptr) << code.name;
            continue;
        }
        const char* names = code_name(code.constant);
        ASSERT_NE(names, nullptr) << code.name;
        // The build's reading of the header agrees with the compiler's.
        EXPECT_TRUE(names_include(names, code.name)) << code.name << " reads as " << names;
        // A name that only stands for another code (kNetSocketClosed) shares its pin.
        EXPECT_TRUE(pinned_names.count(code.name) == 1 || pinned_values.count(code.constant) == 1)
            << code.name << " has no value pinned above";
    }
}

TEST(CodeNames, SharedValuesNameEveryArea) {
    EXPECT_STREQ(code_name(kSvcNoMemory), "kSvcNoMemory or kXmlFileNoMemory");
    EXPECT_STREQ(code_name(kNetSocketClosed), "kNetAddressInUse or kNetSocketClosed");
}

TEST(CodeNames, TextForAReader) {
    struct Case {
        uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {kNetTimeout, "kNetTimeout (0x90080127)"},
        {kCryptKeyAgreementFailed, "kCryptKeyAgreementFailed (0x00000001)"},
        {hostkit::kHostStateMalformed, "kHostStateMalformed (0x90400361)"},
        {kXmlFileBadArgument, "kSvcBadArgument or kXmlFileBadArgument (0x90170004)"},
        {0, "0 (success)"},
        {0x90089999u, "0x90089999 (no name)"},
        {0xFFFFFFFFu, "0xFFFFFFFF (no name)"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(code_text(c.code).text, c.text);
    }
    EXPECT_EQ(code_name(0x90089999u), nullptr);
}

TEST(CodeNames, AFailedComparisonNamesBothCodes) {
    EXPECT_TRUE(codes_equal("rc", "kNetTimeout", kNetTimeout, kNetTimeout));
    EXPECT_EQ(codes_equal("rc", "kNetTimeout", kNetBadArgument, kNetTimeout).message(),
              std::string("rc is kNetBadArgument (0x90080004), expected kNetTimeout (0x90080127)"));
}
