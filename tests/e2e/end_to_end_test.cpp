// The whole road of one track, as a media player would drive it: the built module loaded with
// the dynamic loader, a host-kit host read from a state file, the good test plug-in, and the
// reference service on loopback named by the registry's override URL (in the Windows tree the
// module and plug-in run under wine and the service is the Linux one). The track's audio goes
// in; the service must hold its TRACK_SUBMIT, the host's written-back state must have lost
// exactly the served request, and the diagnostics log must tell the story in order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/host_kit.h"
#include "hostkit/hostkit_errors.h"
#include "support/codes.h"
#include "support/files.h"
#include "support/loaded_module.h"
#include "support/loopback_port.h"
#include "support/plugin_paths.h"
#include "support/scoped_env.h"
#include "support/service_process.h"
#include "support/temp_dir.h"
#include "support/user_registry.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kChunk = 4096;
constexpr int32_t kChunksToComplete = 5;  // the served request completes after 20,480 bytes
constexpr int32_t kTrack = 3;
constexpr char16_t kDiscKey[] = u"disc-e2e";

// Byte i of the track's audio; the fixture's SUM is the FNV-1a hash of the first 20,480.
uint8_t audio_byte(int32_t i) {
    return static_cast<uint8_t>(i * 31 + i / kChunk);
}

// One line of the diagnostics log without its time stamp: "INFO - ...", "ERROR - ...".
std::vector<std::string> log_messages(const std::string& text) {
    static const std::regex kLine(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d ((INFO|WARNING|ERROR) - .*)$)");
    std::vector<std::string> messages;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        std::smatch match;
        if (std::regex_match(line, match, kLine)) {
            messages.push_back(match[1]);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return messages;
}

// Expects every pattern to match a message, in this order, with anything between them.
void expect_in_order(const std::vector<std::string>& messages,
                     const std::vector<std::string>& patterns, const std::string& log_text) {
    size_t next = 0;
    for (const std::string& pattern : patterns) {
        const std::regex wanted(pattern);
        while (next < messages.size() && !std::regex_match(messages[next], wanted)) {
            ++next;
        }
        ASSERT_LT(next, messages.size()) << "not found in order: " << pattern << "\nlog:\n"
                                         << log_text;
        ++next;
    }
}

size_t count_matching(const std::vector<std::string>& messages, const std::string& pattern) {
    const std::regex wanted(pattern);
    size_t count = 0;
    for (const std::string& message : messages) {
        count += std::regex_match(message, wanted) ? 1 : 0;
    }
    return count;
}

std::string regex_quote(const std::string& text) {
    static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, kSpecial, R"(\$&)");
}

class EndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        ASSERT_TRUE(module_.loaded());
        manager_ = module_.manager();
        ASSERT_NE(manager_, nullptr);
        fs::create_directories(plugin_dir_);
        fs::copy_file(test_plugin_path("good"), plugin_dir_ + "/" + test_plugin_file("good"));
        write_file(state_path_, read_fixture("e2e/host_state.xml"));
        ASSERT_EQ(host_.Load(state_path_.c_str()), 0u);
        original_ = host_.state();
    }

    void TearDown() override {
        (void)manager_->WomShutdown();  // a failed test may have left one
        if (HasFailure()) {
            std::printf("--- service log ---\n%s--- module log ---\n%s\n", service_.log().c_str(),
                        read_file(module_log_path()).c_str());
        }
        service_.stop();
    }

    // Logging on, and the service at url.
    void WriteRegistry(const std::string& url) {
#ifdef _WIN32
        ASSERT_TRUE(user_.ok());
        ASSERT_TRUE(PrivateCurrentUser::write_key({"\"sonotype_sdk_logging\"=dword:00000001",
                                                   "\"opaque_override_url\"=\"" + url + "\""}));
        return;
#endif
        write_file(registry_path_,
                   "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Murlowick]\r\n"
                   "\"sonotype_sdk_logging\"=dword:00000001\r\n"
                   "\"opaque_override_url\"=\"" +
                       url + "\"\r\n");
    }

    // Initialise, create the track's work order, feed it until the generator is complete and
    // end it: the submission is then queued.
    void PlayTrack() {
        ASSERT_EQ(manager_->WomInitialize(control_.get(), plugin_dir_.c_str()), 0);
        ComPtr<hostkit::HostDisc> disc = host_.Disc(kDiscKey);
        ASSERT_NE(disc.get(), nullptr);
        WomWorkOrder* work_order = nullptr;
        ASSERT_EQ(manager_->WomCreateWorkOrder(&work_order, disc.get(), kTrack), 0);
        std::vector<uint8_t> chunk(kChunk);
        int32_t result = 0;
        int32_t chunks = 0;
        while (result == 0 && chunks < 2 * kChunksToComplete) {
            for (int32_t i = 0; i < kChunk; ++i) {
                chunk[i] = audio_byte(chunks * kChunk + i);
            }
            result = manager_->WomWriteData(work_order, chunk.data(), kChunk);
            ++chunks;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(chunks, kChunksToComplete);
        EXPECT_EQ(manager_->WomEndWorkOrder(work_order), 0);
    }

    // The service's stored submissions once at least count are there, waiting at most timeout.
    std::vector<SubmissionRecord> WaitForSubmissions(size_t count, std::chrono::seconds timeout) {
        const Clock::time_point end = Clock::now() + timeout;
        std::vector<SubmissionRecord> stored;
        while (Clock::now() < end) {
            stored = Submissions();
            if (stored.size() >= count) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return stored;
    }

    std::vector<SubmissionRecord> Submissions() const {
        return service_.submissions();
    }

    // Shuts the module down and writes the host's state back, as a host does at its end.
    void FinishAndSave() {
        EXPECT_EQ(manager_->WomShutdown(), 0);
        control_.reset();
        EXPECT_EQ(host_.live_objects(), 0) << "the module kept host objects";
        ASSERT_EQ(host_.Save(state_path_.c_str()), 0u);
    }

    void ExpectTheSubmission(const SubmissionRecord& submission) {
        EXPECT_EQ(submission.payload, read_fixture("e2e/track_submit.xml"));
        EXPECT_EQ(submission.data_type, "TRACK_SUBMIT");
        EXPECT_EQ(submission.encoding, "PREDEF-ENTITY");
        EXPECT_EQ(submission.client_ident, "3141592-ABCDEF");
        // The ident's time is the local time of production, as the C library's "%c" writes it.
        EXPECT_TRUE(std::regex_match(submission.submit_ident,
                                     std::regex(R"(woid_wo-served:\d\d/\d\d/\d\d \d\d:\d\d:\d\d)")))
            << submission.submit_ident;
    }

    // Once the module has ended and the host saved: what arrived while it ran is the one
    // expected submission, nothing came after it, and the host's list lost the served request.
    void FinishAndExpectTheTrackOnce(const std::vector<SubmissionRecord>& stored) {
        FinishAndSave();
        ASSERT_EQ(stored.size(), 1u);
        ExpectTheSubmission(stored[0]);
        EXPECT_EQ(Submissions().size(), 1u);
        ExpectTheServedRequestGone();
    }

    // The state file as written back: the served request gone, everything else as it was.
    void ExpectTheServedRequestGone() {
        hostkit::HostState saved;
        ASSERT_CODE(hostkit::host_state_load(state_path_.c_str(), &saved), hostkit::kHostKitOk);
        hostkit::HostState expected = original_;
        std::vector<hostkit::CacheEntry>& entries = expected.FindDisc(kDiscKey)->cache->entries;
        ASSERT_EQ(entries.front().work_order_id, u"wo-served");
        entries.erase(entries.begin());
        EXPECT_EQ(saved, expected);
    }

    std::string module_log_path() const {
        for (const fs::directory_entry& entry : fs::directory_iterator(plugin_dir_)) {
            if (entry.path().filename().string().rfind("wom_log_", 0) == 0) {
                return entry.path().string();
            }
        }
        return {};
    }

    // What the host's thread writes for the track, production included, up to the push.
    std::vector<std::string> ProductionLines() const {
        return {
            R"(INFO - \*{44})",
            "INFO - Initializing for fingerprints\\. ZeltWOManager 2\\.6\\.205\\.200\\. " +
                regex_quote(plugin_dir_) + "\\.",
            R"(INFO - \*{6})",
            R"(INFO - Building track submit for track 3's TestGen data\.)",
            R"(INFO - Creating new TrackSubmit 1\.0)",
            R"(INFO - Adding MUI)",
            R"(INFO - Adding Media ID)",
            R"(INFO - Added FP/DSP data \(\d+ bytes\) \(2 fingerprint\(s\)\))",
            R"(INFO - Setting submit ident: woid_wo-served:\d\d/\d\d/\d\d \d\d:\d\d:\d\d)",
        };
    }

    // What the worker writes for one attempt that reached the service.
    std::vector<std::string> UploadLines() const {
        return {
            R"(INFO - \*{6})",
            R"(INFO - Submitting track submit woid_wo-served:.*\.)",
            R"(INFO - Initializing opaque submit\.)",
            R"(INFO - Setting validation info\.)",
            R"(ERROR - Missing user validation info for opaque submit!)",
            R"(INFO - Rendering the submit\.)",
            R"(INFO - Submitting \d+ bytes \(woid_wo-served:.*\)\.)",
            "INFO - Using override URL: " + regex_quote(service_.url()) + "\\.",
            R"(INFO - Successfully, opaquely submitted data in \d+ ms\.)",
            R"(INFO - Shutting down opaque submit\.)",
        };
    }

    TempDir dir_{"wom-e2e"};
    std::string plugin_dir_ = dir_.file("plugins");
    std::string state_path_ = dir_.file("host_state.xml");
    std::string registry_path_ = dir_.file("registry.reg");
    ScopedEnv registry_{"ZELT_REGISTRY", registry_path_};
#ifdef _WIN32
    PrivateCurrentUser user_;  // the real registry there, of this process alone
#endif
    ServiceProcess service_;
    LoadedModule module_{WOM_MODULE_LIBRARY};
    const WorkOrderManagerInterface* manager_ = nullptr;
    hostkit::Host host_;
    ComPtr<hostkit::HostControl> control_ = host_.Control();
    hostkit::HostState original_;
};

TEST_F(EndToEndTest, ATrackPlayedThroughTheModuleArrivesAtTheService) {
    std::string error;
    ASSERT_TRUE(service_.start(dir_, {}, &error)) << error;
    WriteRegistry(service_.url());

    PlayTrack();
    std::vector<SubmissionRecord> stored = WaitForSubmissions(1, std::chrono::seconds(30));
    ASSERT_NO_FATAL_FAILURE(FinishAndExpectTheTrackOnce(stored));

    const std::string log_text = read_file(module_log_path());
    std::vector<std::string> patterns = ProductionLines();
    for (const std::string& line : UploadLines()) {
        patterns.push_back(line);
    }
    patterns.push_back(R"(INFO - Shutting down\.)");
    expect_in_order(log_messages(log_text), patterns, log_text);
    EXPECT_EQ(count_matching(log_messages(log_text), "(WARNING|ERROR) - .*"), 1u)
        << "only the missing user is worth a complaint\n"
        << log_text;
}

// The service is not there when the worker first tries: no answer came, so the worker tries
// again after its pause, and the submission arrives once.
TEST_F(EndToEndTest, AServiceThatIsNotThereYetStillGetsTheTrackOnce) {
    const uint16_t port = free_loopback_port();
    ASSERT_NE(port, 0);
    WriteRegistry("http://127.0.0.1:" + std::to_string(port) + "/vrsp/1.0");

    PlayTrack();
    // Wait for the failed first attempt before the service comes up.
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < give_up &&
           count_matching(log_messages(read_file(module_log_path())),
                          R"(ERROR - Error \(0x9008.*\) from QVOSIFSubmit\.)") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string error;
    ASSERT_TRUE(service_.start(dir_, {}, &error, port)) << error;

    std::vector<SubmissionRecord> stored = WaitForSubmissions(1, std::chrono::seconds(40));
    ASSERT_NO_FATAL_FAILURE(FinishAndExpectTheTrackOnce(stored));

    const std::string log_text = read_file(module_log_path());
    const std::vector<std::string> messages = log_messages(log_text);
    std::vector<std::string> patterns = ProductionLines();
    patterns.push_back(R"(ERROR - Error \(0x9008[0-9a-f]{4}\) from QVOSIFSubmit\.)");
    patterns.push_back(
        R"(WARNING - No answer for track submit woid_wo-served:.* \(0x9008[0-9a-f]{4}\); trying again in 2000 ms\.)");
    for (const std::string& line : UploadLines()) {
        patterns.push_back(line);
    }
    patterns.push_back(R"(INFO - Shutting down\.)");
    expect_in_order(messages, patterns, log_text);
    EXPECT_EQ(
        count_matching(messages, R"(INFO - Successfully, opaquely submitted data in \d+ ms\.)"),
        1u);
    // A service slow to come up on a busy machine may miss the second attempt too; each
    // attempt but the last is one that got no answer.
    const size_t unanswered = count_matching(
        messages,
        R"(WARNING - No answer for track submit woid_wo-served:.*; trying again in \d+ ms\.)");
    EXPECT_GE(unanswered, 1u);
    EXPECT_EQ(count_matching(messages, R"(INFO - Submitting track submit woid_wo-served:.*\.)"),
              unanswered + 1);
}

}  // namespace
