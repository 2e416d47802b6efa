// The scripted behaviour of the good test generator: what the parameter text makes each entry
// answer, the fingerprint text, and what the counters record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/plugin_library.h"
#include "support/plugin_paths.h"
#include "support/temp_dir.h"

namespace {

// An independent FNV-1a, as the plug-in documents it.
uint32_t fnv1a(const std::string& bytes) {
    // Empty input returns this starting value unchanged, so the sum of no bytes prints as
    // 811C9DC5.
    uint32_t hash = 0x811C9DC5u;
    for (unsigned char c : bytes) {
        // The xor comes before the multiply; the other order is a different hash. The product
        // wraps modulo 2^32, and the unsigned char keeps bytes above 0x7F from being
        // sign-extended.
        hash = (hash ^ c) * 0x01000193u;
    }
    return hash;
}

std::string hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Loads the good plug-in for each test and checks its bookkeeping afterwards. Tests make
// generators through Create, which hands them to TearDown for release, and drive them with Feed,
// End and Fingerprint.
class PluginScript : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(library_.loaded());
        siggen_ = library_.siggen();
        workorder_ = library_.workorder();
        counters_ = library_.counters();
        ASSERT_NE(siggen_, nullptr);
        ASSERT_NE(workorder_, nullptr);
        ASSERT_NE(counters_, nullptr);
        // The counters come from the library, not the fixture, so they are zeroed to let each test
        // count from 0.
        std::memset(counters_, 0, sizeof *counters_);
    }
    void TearDown() override {
        // The releases must come before the comparison below, which expects as many generators
        // released as created.
        for (SigGenHandle& generator : made_) {
            EXPECT_EQ(siggen_->ReleaseGenerator(&generator, 0), 0);
        }
        EXPECT_EQ(counters_->generators_created, counters_->generators_released);
        EXPECT_EQ(counters_->bad_handle_calls, expected_bad_handles_);
    }

    // A generator released at the end of the test; null when the create failed.
    SigGenHandle Create(const char* parameters) {
        // A non-null start value shows that a failed create really sets the handle to null instead
        // of leaving it alone.
        SigGenHandle generator = reinterpret_cast<SigGenHandle>(1);
        const int32_t rc = siggen_->CreateGenerator(2, 44100, 16, parameters, &generator, 0);
        EXPECT_EQ(rc == 0, generator != nullptr);
        if (generator != nullptr) {
            made_.push_back(generator);
        }
        return generator;
    }
    int32_t Feed(SigGenHandle generator, const std::string& bytes) {
        return siggen_->ProcessAudio(generator, bytes.data(), static_cast<int32_t>(bytes.size()),
                                     0);
    }
    // Null data with length 0 is the end-of-track call.
    int32_t End(SigGenHandle generator) { return siggen_->ProcessAudio(generator, nullptr, 0, 0); }
    // The fingerprint text through DataSize and CopyData; "<failed>" when either fails.
    std::string Fingerprint(SigGenHandle generator) {
        // The size is asked first and the text then copied into a string of exactly that length,
        // with no terminator counted.
        uint32_t size = 0;
        if (siggen_->DataSize(generator, &size, 0) != 0) {
            return "<failed>";
        }
        std::string text(size, '\0');
        if (siggen_->CopyData(generator, text.data(), size, 0) != 0) {
            return "<failed>";
        }
        return text;
    }
    static std::string DefaultFingerprint(const std::string& bytes) {
        return "<FINGERPRINT GENERATOR=\"TestGen\" VERSION=\"1.0\" BYTES=\"" +
               std::to_string(bytes.size()) + "\" SUM=\"" + hex8(fnv1a(bytes)) + "\"/>";
    }

    // Declared first, so it is destroyed last; the pointers below are obtained from it and not
    // owned.
    PluginLibrary library_{test_plugin_path("good")};
    SigGenInterface* siggen_ = nullptr;
    PluginWorkOrderInterface* workorder_ = nullptr;
    ZeltTestCounters* counters_ = nullptr;
    std::vector<SigGenHandle> made_;
    // A test that passes bad handles on purpose must set this to their number, or TearDown fails.
    int32_t expected_bad_handles_ = 0;
};

TEST_F(PluginScript, ResultsFollowTheScript) {
    // Each step feeds that many bytes; 0 is the end-of-track call.
    struct Case {
        const char* script;
        std::vector<int32_t> sizes;
        std::vector<int32_t> results;
    } cases[] = {
        {"", {4, 4, 4, 0, 4}, {0, 0, 0, 1, 1}},
        {"complete_after=3", {4, 4, 4, 4}, {0, 0, 1, 1}},
        {"complete_after=2", {4, 0}, {0, 1}},
        {"complete_bytes=10", {4, 4, 4, 4}, {0, 0, 1, 1}},
        {"fail_on=2", {4, 4, 4}, {0, -1, 0}},
        {"fail_on=2;fail_value=5;complete_after=3", {4, 4, 4}, {0, 5, 1}},
        {"fail_on=3", {4, 4, 0}, {0, 0, -1}},
        {"end=0", {4, 0, 0}, {0, 0, 0}},
        {"end=-1", {0}, {-1}},
        {"unknown=1;;lone;complete_after=1", {4}, {1}},
    };
    // Every call counts as a step, failed and end-of-track ones included: with fail_on=2 and
    // complete_after=3 the second call gives 5 and the third still completes. With
    // complete_bytes=10 the running totals are 4, 8 and 12, so the third call completes. Once
    // complete, later calls keep answering 1. Unknown keys and entries without a value are
    // skipped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Progress belongs to the generator, so each script gets a new one.
        SigGenHandle generator = Create(c.script);
        ASSERT_NE(generator, nullptr);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            const int32_t result =
                c.sizes[i] == 0 ? End(generator) : Feed(generator, std::string(c.sizes[i], 'a'));
            EXPECT_EQ(result, c.results[i]) << "step " << i;
        }
    }
}

TEST_F(PluginScript, FingerprintDescribesTheBytesSeenUntilCompletion) {
    SigGenHandle generator = Create("complete_after=2");
    // The length is given because the text holds a zero byte, where a plain literal would end.
    const std::string first("\x01\x02\x00\xFF", 4);
    const std::string second = "pcm bytes";
    EXPECT_EQ(Fingerprint(generator), DefaultFingerprint(""));
    EXPECT_EQ(Feed(generator, first), 0);
    EXPECT_EQ(Feed(generator, second), 1);
    EXPECT_EQ(Feed(generator, "after completion"), 1);
    EXPECT_EQ(Fingerprint(generator), DefaultFingerprint(first + second));
    // This counter also includes the 16 bytes fed after completion, which the fingerprint leaves
    // out: 4 + 9 + 16 = 29.
    EXPECT_EQ(counters_->bytes_seen, static_cast<int64_t>(first.size() + second.size() + 16));
    EXPECT_EQ(counters_->process_calls, 3);
}

TEST_F(PluginScript, ScriptedFingerprintTexts) {
    TempDir dir("wom_plugin_script");
    const std::string file = dir.write("fp.xml", "<FINGERPRINTS n=\"{BYTES}\">\n</FINGERPRINTS>");
    const std::string from_file = "xml=@" + file;
    const std::string sum = hex8(fnv1a("abc"));
    struct Case {
        std::string script;
        std::string expected;
    } cases[] = {
        {"xml_text=<FINGERPRINT S=\"{SUM}\">a;b=c {SUM}</FINGERPRINT>",
         "<FINGERPRINT S=\"" + sum + "\">a;b=c " + sum + "</FINGERPRINT>"},
        {"complete_after=9;" + from_file, "<FINGERPRINTS n=\"3\">\n</FINGERPRINTS>"},
        {"xml_text=", ""},
    };
    // Each generator sees the three bytes "abc", so {BYTES} becomes 3 and {SUM} their hash, at
    // every place it appears. The semicolon inside the xml_text value stays part of the text
    // instead of starting a new entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        SigGenHandle generator = Create(c.script.c_str());
        ASSERT_NE(generator, nullptr);
        EXPECT_EQ(Feed(generator, "abc"), 0);
        EXPECT_EQ(Fingerprint(generator), c.expected);
    }
}

TEST_F(PluginScript, ScriptedFailures) {
    EXPECT_EQ(Create("create_fails=1"), nullptr);
    EXPECT_EQ(Create("xml=@/no/such/file.xml"), nullptr);
    EXPECT_EQ(Create("xml=file-without-at.xml"), nullptr);
    // Checked before any create succeeds: the three failures are counted apart and add nothing to
    // the created count.
    EXPECT_EQ(counters_->create_failures, 3);
    EXPECT_EQ(counters_->generators_created, 0);

    EXPECT_EQ(Fingerprint(Create("data_size_fails=1")), "<failed>");
    EXPECT_EQ(Fingerprint(Create("copy_fails=1")), "<failed>");
    // Starts at 99 so that the reported zero must have been written by the call, which itself
    // succeeds.
    uint32_t size = 99;
    EXPECT_EQ(siggen_->DataSize(Create("data_size_zero=1"), &size, 0), 0);
    EXPECT_EQ(size, 0u);

    // Starts non-null, as in Create, to show that the failed call clears it.
    PluginWorkOrderHandle work_order = reinterpret_cast<PluginWorkOrderHandle>(1);
    EXPECT_NE(workorder_->CreateWorkOrder(&work_order, Create("workorder_fails=1")), 0);
    EXPECT_EQ(work_order, nullptr);
    EXPECT_EQ(counters_->work_orders_created, 0);
}

TEST_F(PluginScript, CopyDataNeverWritesPastTheGivenSize) {
    SigGenHandle generator = Create("xml_text=0123456789");
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // Asking for 4 of the 10 characters succeeds with a cut text, and the remaining filler shows
    // that no terminator is added.
    EXPECT_EQ(siggen_->CopyData(generator, buffer, 4, 0), 0);
    EXPECT_EQ(std::string(buffer, sizeof buffer), "0123####");
}

TEST_F(PluginScript, CountersRecordCreatesWorkOrdersAndDescriptions) {
    SigGenHandle generator = Create("complete_after=1;p=\xC3\xA9");
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(counters_->last_channels, 2);
    EXPECT_EQ(counters_->last_sample_rate, 44100);
    EXPECT_EQ(counters_->last_bits_per_sample, 16);
    EXPECT_EQ(counters_->last_parameters_null, 0);
    EXPECT_STREQ(counters_->last_parameters, "complete_after=1;p=\xC3\xA9");
    // Null parameters are accepted. The text is recorded as empty, so only the flag tells null
    // from an empty string.
    ASSERT_NE(Create(nullptr), nullptr);
    EXPECT_EQ(counters_->last_parameters_null, 1);
    EXPECT_STREQ(counters_->last_parameters, "");

    PluginWorkOrderHandle work_order = nullptr;
    ASSERT_EQ(workorder_->CreateWorkOrder(&work_order, generator), 0);
    ASSERT_NE(work_order, nullptr);
    EXPECT_EQ(workorder_->DescribeWorkOrder(work_order, "TestGen", "1.0", nullptr, "p"), 0);
    EXPECT_EQ(counters_->describe_calls, 1);
    EXPECT_STREQ(counters_->last_describe_name, "TestGen");
    EXPECT_STREQ(counters_->last_describe_version, "1.0");
    EXPECT_STREQ(counters_->last_describe_work_order_id, "");
    EXPECT_STREQ(counters_->last_describe_parameters, "p");
    // The null flags follow the argument order after the handle, from 0: index 2 is the work order
    // id, passed as null, and index 3 the parameters.
    EXPECT_EQ(counters_->last_describe_null[2], 1);
    EXPECT_EQ(counters_->last_describe_null[3], 0);
    EXPECT_EQ(workorder_->ReleaseWorkOrder(work_order), 0);
    EXPECT_EQ(counters_->work_orders_created, 1);
    EXPECT_EQ(counters_->work_orders_released, 1);
    EXPECT_EQ(counters_->generators_created, 2);
}

// Handles the library did not make, or has freed, are refused and counted, never used.
TEST_F(PluginScript, StaleAndForeignHandlesAreCaught) {
    SigGenHandle generator = Create("");
    ASSERT_NE(generator, nullptr);
    // The release sets the handle it is given to null, so a copy is needed to keep the stale
    // value.
    SigGenHandle copy = generator;
    // Taken off the list because the test releases it itself; TearDown would otherwise use the
    // stale handle and add to the bad calls.
    made_.clear();
    EXPECT_EQ(siggen_->ReleaseGenerator(&generator, 0), 0);
    EXPECT_EQ(generator, nullptr);
    EXPECT_EQ(siggen_->ReleaseGenerator(&generator, 0), 0);  // an emptied handle is ignored
    EXPECT_NE(siggen_->ReleaseGenerator(&copy, 0), 0);
    EXPECT_EQ(Feed(copy, "x"), -1);
    uint32_t size = 0;
    EXPECT_NE(siggen_->DataSize(copy, &size, 0), 0);
    PluginWorkOrderHandle work_order = nullptr;
    EXPECT_NE(workorder_->CreateWorkOrder(&work_order, copy), 0);
    // The address of a local variable serves as a handle the library never made.
    int foreign = 0;
    EXPECT_NE(workorder_->ReleaseWorkOrder(&foreign), 0);
    // The five are the second release through the copy, the feed, the size query, the work order
    // create and the foreign release. Releasing the emptied handle is not counted.
    expected_bad_handles_ = 5;
    EXPECT_EQ(counters_->generators_released, 1);
}

}  // namespace
