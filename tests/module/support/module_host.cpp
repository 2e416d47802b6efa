#include "module/support/module_host.h"

#include <filesystem>

#include "support/plugin_paths.h"

namespace fs = std::filesystem;

hostkit::HostState one_request_state() {
    return one_disc_state({test_request(u"wo-1", 1, 5, u"complete_after=1000;end=0")});
}

void copy_test_plugin(const std::string& variant, const std::string& folder) {
    fs::create_directories(fs::u8path(folder));
    fs::copy_file(fs::u8path(test_plugin_path(variant)),
                  fs::u8path(folder + kSeparator + test_plugin_file(variant)),
                  fs::copy_options::overwrite_existing);
}

ModuleHostTest::ModuleHostTest(const std::string& library_path, hostkit::HostState state)
    : module_(library_path), host_(std::move(state)), control_(host_.Control()) {}

void ModuleHostTest::SetUp() {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_TRUE(module_.loaded());
    manager_ = module_.manager();
    manager2_ = module_.manager2();
    ASSERT_NE(manager_, nullptr);
    ASSERT_NE(manager2_, nullptr);
    ASSERT_NE(control_.get(), nullptr);
    misuse_at_start_ = hostkit::misuse_count();

    plugin_dir_ = dir_.path() + kSeparator + "plüg-ins \u266a";
    copy_test_plugin("good", plugin_dir_);
    fs::create_directories(empty_dir());
    plugin_ = os_library_load(fs::u8path(plugin_path()).u16string().c_str());
    ASSERT_NE(plugin_, nullptr);
    auto counters =
        reinterpret_cast<ZeltTestCountersFn>(os_library_symbol(plugin_, ZELT_TEST_COUNTERS_EXPORT));
    ASSERT_NE(counters, nullptr);
    counters_ = counters();
}

void ModuleHostTest::TearDown() {
    if (manager_ != nullptr) {
        // A test that failed half-way may leave a manager; it must go before the host checks.
        (void)manager_->WomShutdown();
    }
    if (counters_ != nullptr) {
        EXPECT_EQ(counters_->generators_created, counters_->generators_released);
        EXPECT_EQ(counters_->work_orders_created, counters_->work_orders_released);
        EXPECT_EQ(counters_->bad_handle_calls, 0);
    }
    if (plugin_ != nullptr) {
        EXPECT_TRUE(os_library_unload(plugin_));
    }
    control_.reset();
    EXPECT_EQ(host_.live_objects(), 0) << "the module kept host objects";
    EXPECT_EQ(hostkit::misuse_count(), misuse_at_start_) << "the module used released objects";
}
