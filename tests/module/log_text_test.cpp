// The diagnostics log of the built module as a host on either system leaves it: a plug-in
// folder whose name is not in any ANSI code page (plugins-ü€) must come out in the log as its
// UTF-8 bytes, not as what a run-time locale makes of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "module/support/module_host.h"
#include "module/support/module_paths.h"

namespace {

namespace fs = std::filesystem;

class ModuleLogText : public ModuleHostTest {
  protected:
    ModuleLogText() : ModuleHostTest(module_library_path()) {}
};

TEST_F(ModuleLogText, AFolderNameOfAnyScriptIsWrittenAsUtf8) {
#ifdef _WIN32
    ASSERT_TRUE(user_.ok());
    ASSERT_TRUE(PrivateCurrentUser::write_key({"\"sonotype_sdk_logging\"=dword:00000001"}));
#else
    dir_.write(
        "registry.reg",
        "[HKEY_CURRENT_USER\\Software\\Murlowick]\n\"sonotype_sdk_logging\"=dword:00000001\n");
#endif
    const std::string folder = dir_.path() + kSeparator + "plugins-\xC3\xBC\xE2\x82\xAC";
    copy_test_plugin("good", folder);
    ASSERT_EQ(wom().WomInitialize(control(), folder.c_str()), 0);
    ASSERT_EQ(wom().WomShutdown(), 0);

    std::string log;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::u8path(folder))) {
        if (entry.path().extension() == ".txt") {
            std::ifstream file(entry.path(), std::ios::binary);
            log.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    }
    ASSERT_FALSE(log.empty()) << "no log in the folder";
    EXPECT_NE(log.find("INFO - Initializing for fingerprints. ZeltWOManager 2.6.205.200. " +
                       folder + ".\n"),
              std::string::npos)
        << log;
}

}  // namespace
