// A manager over the host kit and the test plug-ins: a temporary current directory with the
// registry file, a plug-in folder the test fills with the variants it wants, and checks after
// every test that each library load was given back and each host object released.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/host_kit.h"
#include "manager/support/manager_peer.h"
#include "manager/work_order_entry.h"
#include "manager/work_order_manager.h"
#include "support/host_states.h"
#include "support/log_fixture.h"
#include "support/mem_session.h"
#include "support/plugin_library.h"
#include "support/plugin_paths.h"

class TrackSubmit;

namespace managertest {

// The ASCII text as UTF-16, byte for unit.
inline std::u16string Wide(const std::string& ascii) {
    return logtest::Wide(ascii);
}
std::string Narrow(const char16_t* text);
/* The ASCII text as bytes, unit for byte; "" for null. */

// The host's states are built with support/host_states.h; a second disc takes this key.
inline constexpr char16_t kOtherDiscKey[] = u"disc-2";

std::string FingerprintSum(const uint8_t* bytes, size_t count);
/* The test plug-ins' SUM of bytes: FNV-1a, 32 bits, in eight upper-case hex digits. */
std::vector<std::u16string> WorkOrderIds(const WorkOrderEntry* first);
/* The work order ids of a chain, in order ("" for an every-track entry); none for null. */

// What the upload worker was handed, read before the worker destroys the job.
struct Caught {
    std::string document;
    std::string submit_ident;
    std::string override_url;
    std::string proxy_host;
    int32_t proxy_port = 0;
    std::string proxy_user;
    std::string proxy_password;
    std::string client_ident;
    std::string client_version;
    std::string user_ident;
    std::string user_tag;
};

// Stands in for the upload while it lives: every job is recorded and counted as uploaded.
class SubmissionCatcher {
  public:
    SubmissionCatcher();
    /* Installs itself as the queue's runner, for every worker of the process. */
    ~SubmissionCatcher();
    /* Takes the runner out; uploads are real again. */
    SubmissionCatcher(const SubmissionCatcher&) = delete;
    SubmissionCatcher& operator=(const SubmissionCatcher&) = delete;

    std::vector<Caught> taken() const;
    /* Copies of the jobs taken so far, in the order the worker ran them. */
    bool WaitFor(size_t count, int timeout_ms = 10000) const;
    /* Waits until count jobs were taken; false after timeout_ms. */

  private:
    static int32_t Run(TrackSubmit* job, void* context);
    /* The runner, on the worker's thread: records the job and answers kSubmitOk. */

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Caught> taken_;
};

#ifdef _WIN32
inline constexpr char kSeparator[] = "\\";
#else
inline constexpr char kSeparator[] = "/";
#endif

class ManagerTest : public MemSession {
  protected:
    void SetUp() override;
    /* The memory and network layers started, a temporary current directory with an empty
       plug-in folder and a registry with logging on, the catcher in place, and the counts of
       library loads and host objects taken. */
    void TearDown() override;
    /* Destroys the manager and the catcher, puts the module's clock back, then fails the test
       for a library load not given back, a host object kept or used after its release, or a
       worker still running. */

    std::string Install(const std::string& variant, const std::string& file = "");
    /* Copies the variant's library into the plug-in folder, as file (its own name when empty;
       SystemName's form), replacing a file of that name by a rename so a library already
       mapped keeps its pages: the full path. Throws std::filesystem_error when it cannot. */
    // The folder and its files in the system's own form: backslashes and ".dll" on Windows,
    // where a name the tests write as "x.so" (or "X.SO") stands for "x.dll" ("X.DLL").
    std::string PluginDir() const { return temp_->dir() + kSeparator + "plugins"; }
    std::string PluginPath(const std::string& file) const {
        return PluginDir() + kSeparator + SystemName(file);
    }
    static std::string SystemName(const std::string& file);
    /* The file's name in the system's own form (".so" and ".SO" become ".dll" and ".DLL" on
       Windows; unchanged elsewhere). */
    void WriteRegistry(const std::vector<std::string>& lines = {}) const;
    /* The registry: logging on, and these lines (.reg form) besides, replacing what was
       there. */

    bool Start(const std::string& directory = "");
    /* Creates the manager over the host's control object and initialises it with directory
       (the plug-in folder when empty): the initialisation's result; false, with a test
       failure, when no manager could be made. */
    void Stop() { manager_.reset(); }
    CWorkOrderManager& manager() { return *manager_; }

    ComPtr<hostkit::HostDisc> Disc(const char16_t* key = kDiscKey) {
        return host_.Disc(std::u16string_view(key));
    }
    WorkOrderEntry* Create(int32_t track, const char16_t* key = kDiscKey) {
        ComPtr<hostkit::HostDisc> disc = Disc(key);
        return manager_->CreateWorkOrder(disc.get(), track);
    }
    int32_t FeedUntilDone(WorkOrderEntry* first);
    /* Feeds the chain kFeedBytes of FeedAudio() at a time until it answers something other
       than 0 (at most 100 times): that answer, or 0 when it never came. */
    static constexpr uint32_t kFeedBytes = 4096;
    static const uint8_t* FeedAudio();
    /* kFeedBytes of a fixed byte pattern, the same for every call; static. */
    // Makes the work order of the track, feeds it to completion and ends it; the chain's
    // answer (-2 when no work order was made).
    int32_t RunTrack(int32_t track) {
        WorkOrderEntry* order = Create(track);
        if (order == nullptr) {
            return -2;
        }
        int32_t result = FeedUntilDone(order);
        EXPECT_EQ(manager_->End(order), 0);
        return result;
    }

    std::vector<std::string> LogLines() const;
    /* The log's lines so far, without stamps ("INFO - message"); none before Start. */
    // How many of them contain text.
    int CountLog(const std::string& text) const { return CountLogSince(0, text); }
    int CountLogSince(size_t from, const std::string& text) const;
    /* The same from line `from` on. */
    const std::string& log_path() const { return log_path_; }
    // The requests the host keeps for the disc now (after a store back), or null.
    const hostkit::CacheList* KeptList(const char16_t* key = kDiscKey) const {
        return host_.state().FindCache(std::u16string_view(key));
    }
    // The work order ids of KeptList(), in order; none without a list.
    std::vector<std::u16string> KeptIds() const {
        std::vector<std::u16string> ids;
        if (KeptList() != nullptr) {
            for (const hostkit::CacheEntry& entry : KeptList()->entries) {
                ids.push_back(entry.work_order_id);
            }
        }
        return ids;
    }

    std::optional<logtest::TempCurrentDir> temp_;
    hostkit::Host host_;
    // Takes every submission the worker is handed, so nothing goes to the network; a test
    // that uploads for real resets it before it starts the manager.
    std::optional<SubmissionCatcher> catcher_;
    std::unique_ptr<CWorkOrderManager> manager_;

  private:
    std::string log_path_;
    uint32_t loads_at_start_ = 0;
    uint32_t unloads_at_start_ = 0;
    int32_t host_objects_at_start_ = 0;
    uint32_t misuse_at_start_ = 0;
};

}  // namespace managertest
