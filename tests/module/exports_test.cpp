// What the built libraries show the dynamic linker, read by nm from the files themselves.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "module_paths.h"
#include "support/command.h"

namespace {

// The names of the library's defined dynamic symbols.
std::set<std::string> defined_dynamic_symbols(const std::string& library) {
    int status = -1;
    std::string listing = run_command("nm -D --defined-only '" + library + "'", &status);
    EXPECT_EQ(status, 0) << "nm failed on " << library;
    std::set<std::string> names;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        size_t last_space = line.rfind(' ');
        if (!line.empty()) {
            names.insert(line.substr(last_space == std::string::npos ? 0 : last_space + 1));
        }
    }
    return names;
}

TEST(ModuleExports, TheLibraryExportsTheQueryFunctionAndNothingElse) {
    EXPECT_EQ(defined_dynamic_symbols(module_library_path()),
              std::set<std::string>{"ZELTModuleQueryInterface"});
}

TEST(ModuleExports, TheTestBuildAddsOnlyTheAllocationHooks) {
    if (hooks_library_path().empty()) {
        GTEST_SKIP() << "built without failure-injection hooks";
    }
    EXPECT_EQ(
        defined_dynamic_symbols(hooks_library_path()),
        (std::set<std::string>{"ZELTModuleQueryInterface", "wom_test_allocation_count",
                               "wom_test_clear_allocation_failure", "wom_test_fail_allocation",
                               "wom_test_live_blocks", "wom_test_reset_allocation_count"}));
}

}  // namespace
