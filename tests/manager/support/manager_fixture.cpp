#include "manager/support/manager_fixture.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "platform/os/dynlib.h"
#include "platform/os/time.h"
#include "platform/plat_ptr.h"
#include "queue/submission_worker.h"
#include "submit/track_submit.h"
#include "support/codes.h"
#include "support/files.h"
#include "support/user_registry.h"
#include "xml/xml.h"

namespace managertest {

namespace {

std::string text_or_empty(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        out += static_cast<char>(*text);  // the tests' texts are ASCII
    }
    return out;
}

std::vector<std::u16string> WorkOrderIds(const WorkOrderEntry* first) {
    std::vector<std::u16string> ids;
    for (; first != nullptr; first = first->next) {
        ids.push_back(
            first->work_order_id.get() == nullptr ? u"" : bstr_chars(first->work_order_id.get()));
    }
    return ids;
}

SubmissionCatcher::SubmissionCatcher() {
    queue_test_set_runner(&SubmissionCatcher::Run, this);
}

SubmissionCatcher::~SubmissionCatcher() {
    queue_test_set_runner(nullptr, nullptr);
}

int32_t SubmissionCatcher::Run(TrackSubmit* job, void* context) {
    auto* self = static_cast<SubmissionCatcher*>(context);
    Caught caught;
    const PlatPtr<char> rendered(uXMLRenderToStr(job->document(), false));
    caught.document = text_or_empty(rendered.get());
    caught.submit_ident = text_or_empty(job->submit_ident());
    caught.override_url = text_or_empty(job->override_url());
    caught.proxy_host = text_or_empty(job->proxy_host());
    caught.proxy_port = job->proxy_port();
    caught.proxy_user = text_or_empty(job->proxy_user());
    caught.proxy_password = text_or_empty(job->proxy_password());
    caught.client_ident = text_or_empty(job->client_ident());
    caught.client_version = text_or_empty(job->client_version());
    caught.user_ident = text_or_empty(job->user_ident());
    caught.user_tag = text_or_empty(job->user_ident_tag());
    {
        std::lock_guard<std::mutex> guard(self->mutex_);
        self->taken_.push_back(caught);
    }
    self->changed_.notify_all();
    return kSubmitOk;
}

std::vector<Caught> SubmissionCatcher::taken() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return taken_;
}

bool SubmissionCatcher::WaitFor(size_t count, int timeout_ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return taken_.size() >= count; });
}

void ManagerTest::SetUp() {
    MemSession::SetUp();
    ASSERT_CODE(net_start(), kNetOk);
    temp_.emplace();
    ASSERT_FALSE(temp_->dir().empty());
    std::filesystem::create_directory(PluginDir());
    WriteRegistry();
    catcher_.emplace();
    loads_at_start_ = os_test_library_loads();
    unloads_at_start_ = os_test_library_unloads();
    host_objects_at_start_ = hostkit::live_objects();
    misuse_at_start_ = hostkit::misuse_count();
}

void ManagerTest::TearDown() {
    manager_.reset();
    catcher_.reset();
    os_test_set_local_time(nullptr);
    EXPECT_EQ(os_test_library_loads() - loads_at_start_,
              os_test_library_unloads() - unloads_at_start_)
        << "a library load was not given back";
    EXPECT_EQ(hostkit::live_objects(), host_objects_at_start_) << "a host object was kept";
    EXPECT_EQ(hostkit::misuse_count(), misuse_at_start_) << "a host object was used after release";
    EXPECT_EQ(queue_running_workers(), 0);
    temp_.reset();
    EXPECT_CODE(net_stop(), kNetOk);
    MemSession::TearDown();
}

std::string ManagerTest::SystemName(const std::string& file) {
#ifdef _WIN32
    const size_t n = file.size();
    if (n >= 3 && file.compare(n - 3, 3, ".so") == 0) {
        return file.substr(0, n - 3) + ".dll";
    }
    if (n >= 3 && file.compare(n - 3, 3, ".SO") == 0) {
        return file.substr(0, n - 3) + ".DLL";
    }
#endif
    return file;
}

std::string ManagerTest::Install(const std::string& variant, const std::string& file) {
    std::string name = file.empty() ? test_plugin_file(variant) : file;
    std::string target = PluginPath(name);
    // A copy beside the old file, then renamed over it: a library someone has mapped keeps its
    // pages, as the system would have it.
    std::string staging = target + ".new";
    std::filesystem::copy_file(test_plugin_path(variant), staging,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(staging, target);
    return target;
}

void ManagerTest::WriteRegistry(const std::vector<std::string>& lines) const {
#ifdef _WIN32
    // The real registry of the test process (see support/user_registry.h).
    std::vector<std::string> all = {"\"sonotype_sdk_logging\"=dword:00000001"};
    all.insert(all.end(), lines.begin(), lines.end());
    ASSERT_TRUE(PrivateCurrentUser::write_key(all));
    return;
#endif
    std::ofstream out(temp_->File("registry.reg"), std::ios::binary | std::ios::trunc);
    out << "Windows Registry Editor Version 5.00\r\n\r\n"
        << "[HKEY_CURRENT_USER\\Software\\Murlowick]\r\n"
        << "\"sonotype_sdk_logging\"=dword:00000001\r\n";
    for (const std::string& line : lines) {
        out << line << "\r\n";
    }
}

bool ManagerTest::Start(const std::string& directory) {
    ComPtr<hostkit::HostControl> control = host_.Control();
    manager_ = CWorkOrderManager::Create(control.get());
    if (!manager_) {
        ADD_FAILURE() << "no manager";
        return false;
    }
    std::u16string wide = Wide(directory.empty() ? PluginDir() : directory);
    bool initialised = manager_->Initialize(wide.c_str());
    log_path_ = Narrow(WorkOrderManagerTestPeer::log(*manager_)->path());
    return initialised;
}

std::string FingerprintSum(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0x811C9DC5u;
    for (size_t i = 0; i < count; ++i) {
        sum = (sum ^ bytes[i]) * 0x01000193u;
    }
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", sum);
    return text;
}

const uint8_t* ManagerTest::FeedAudio() {
    static const auto* audio = [] {
        static uint8_t bytes[kFeedBytes];
        for (uint32_t i = 0; i < kFeedBytes; ++i) {
            bytes[i] = static_cast<uint8_t>(i * 31 + 7);
        }
        return bytes;
    }();
    return audio;
}

int32_t ManagerTest::FeedUntilDone(WorkOrderEntry* first) {
    for (int i = 0; i < 100; ++i) {
        int32_t result = manager_->Feed(first, FeedAudio(), kFeedBytes);
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

std::vector<std::string> ManagerTest::LogLines() const {
    return logtest::LinesWithoutStamps(read_file(log_path_));
}

int ManagerTest::CountLogSince(size_t from, const std::string& text) const {
    std::vector<std::string> lines = LogLines();
    int count = 0;
    for (size_t i = from; i < lines.size(); ++i) {
        count += lines[i].find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

}  // namespace managertest
