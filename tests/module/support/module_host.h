// The module under test with a host-kit host and a plug-in folder of its own: the product
// library loaded as a host loads it, the good test plug-in copied into a fresh folder (whose
// name is not plain ASCII, so the UTF-8 boundary is crossed for real), and a registry file of
// the test's own. Teardown shuts any manager down and checks that the module gave back every
// host object it was handed and called none after releasing it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hostkit/host_kit.h"
#include "platform/os/dynlib.h"
#include "plugins/zelt_test_plugin.h"
#include "support/host_states.h"
#include "support/loaded_module.h"
#include "support/plugin_paths.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/user_registry.h"

// Paths as the system writes them.
#ifdef _WIN32
inline constexpr char kSeparator[] = "\\";
#else
inline constexpr char kSeparator[] = "/";
#endif

// One pending request for track 1 of kDiscKey and nothing for any other track; its generator
// never completes, not even at the end of the track.
hostkit::HostState one_request_state();

// Copies the variant's library (plugin_paths.h) into folder, made when missing.
void copy_test_plugin(const std::string& variant, const std::string& folder);

class ModuleHostTest : public ::testing::Test {
  protected:
    explicit ModuleHostTest(const std::string& library_path,
                            hostkit::HostState state = one_request_state());
    void SetUp() override;
    void TearDown() override;

    const WorkOrderManagerInterface& wom() const { return *manager_; }
    const WorkOrderManager2Interface& wom2() const { return *manager2_; }
    IHostControl* control() const { return control_.get(); }
    ComPtr<hostkit::HostDisc> disc() { return host_.Disc(kDiscKey); }

    // The plug-in folder, its one library, and a folder that exists with no plug-in in it.
    const std::string& plugin_dir() const { return plugin_dir_; }
    std::string plugin_path() const { return plugin_dir_ + kSeparator + test_plugin_file("good"); }
    std::string empty_dir() const { return dir_.path() + kSeparator + "empty"; }

    // The plug-in's counters, read through a load of the test's own, so they survive the
    // manager's loads and unloads.
    const ZeltTestCounters& counters() const { return *counters_; }

    TempDir dir_{"wom-module"};
    ScopedEnv registry_{"ZELT_REGISTRY", dir_.file("registry.reg")};
#ifdef _WIN32
    PrivateCurrentUser user_;  // the real registry there, of this process alone
#endif
    LoadedModule module_;
    hostkit::Host host_;
    ComPtr<hostkit::HostControl> control_;

  private:
    std::string plugin_dir_;
    const WorkOrderManagerInterface* manager_ = nullptr;
    const WorkOrderManager2Interface* manager2_ = nullptr;
    OsLibrary plugin_ = nullptr;
    ZeltTestCounters* counters_ = nullptr;
    uint32_t misuse_at_start_ = 0;
};
