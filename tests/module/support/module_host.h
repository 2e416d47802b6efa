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

hostkit::HostState one_request_state();
/* One pending request for track 1 of kDiscKey and nothing for any other track; its generator
   never completes, not even at the end of the track. */

void copy_test_plugin(const std::string& variant, const std::string& folder);
/* Copies the variant's library (plugin_paths.h) into folder (UTF-8), made when missing,
   replacing a file of that name. Throws std::filesystem_error when it cannot. */

class ModuleHostTest : public ::testing::Test {
  protected:
    explicit ModuleHostTest(const std::string& library_path,
                            hostkit::HostState state = one_request_state());
    /* Loads the library at library_path (a failure shows in SetUp) over a host of state, with
       its control object made. */
    void SetUp() override;
    /* Takes the manager tables, copies the good test plug-in into a fresh folder whose name is
       not plain ASCII, makes the empty folder and loads the plug-in for its counters; any of
       it failing ends the test. */
    void TearDown() override;
    /* Shuts a manager left running down, then fails the test for a generator or work order
       not released, a bad handle the plug-in saw, a host object the module kept or one it
       used after releasing it. */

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
