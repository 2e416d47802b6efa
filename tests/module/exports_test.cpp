// What the built libraries show the dynamic linker, read from the files themselves (nm, or the
// cross toolchain's objdump for a DLL's export and import tables).
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "module/support/module_paths.h"
#include "support/command.h"
#include "support/pe_tables.h"
#include "support/plugin_paths.h"

namespace {

#ifdef _WIN32
std::set<std::string> defined_dynamic_symbols(const std::string& library) {
    return pe_exported_names(library);
}

// Nothing but the system's own DLLs: every import is found in the system folder, and none is
// a C++ or GCC run-time (those are linked in statically).
TEST(ModuleExports, TheDllNeedsOnlySystemDlls) {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<UINT>(MAX_PATH));
    for (const std::string& library : {module_library_path(), hooks_library_path()}) {
        if (library.empty()) {
            continue;
        }
        SCOPED_TRACE(library);
        const std::set<std::string> dlls = pe_imported_dlls(library);
        EXPECT_TRUE(dlls.count("kernel32.dll")) << "no import table read";
        for (const std::string& dll : dlls) {
            SCOPED_TRACE(dll);
            EXPECT_EQ(dll.find("stdc++"), std::string::npos);
            EXPECT_EQ(dll.find("libgcc"), std::string::npos);
            EXPECT_EQ(dll.find("winpthread"), std::string::npos);
            const std::wstring path =
                std::wstring(system) + L"\\" + std::wstring(dll.begin(), dll.end());
            EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
        }
    }
}

// The module, its hooks variant and a test plug-in: the DLLs this tree builds for a host to load.
std::vector<std::string> built_dlls() {
    std::vector<std::string> dlls{module_library_path(), test_plugin_path("good")};
    if (!hooks_library_path().empty()) {
        dlls.push_back(hooks_library_path());
    }
    return dlls;
}

// A host loads only DLLs of its own width, so each is built for the width of this test program.
TEST(ModuleExports, EveryDllIsBuiltForTheWidthOfItsHost) {
    const uint16_t expected = sizeof(void*) == 8 ? 0x8664 : 0x14C;
    for (const std::string& dll : built_dlls()) {
        SCOPED_TRACE(dll);
        const PeFileHeader header = pe_file_header(dll);
        ASSERT_TRUE(header.read);
        EXPECT_EQ(header.machine, expected);
    }
}

TEST(ModuleExports, ReleaseDllsCarryNoSymbolTable) {
#ifndef WOM_RELEASE_DLLS_STRIPPED
    GTEST_SKIP() << "not a Release build";
#endif
    for (const std::string& dll : built_dlls()) {
        SCOPED_TRACE(dll);
        const PeFileHeader header = pe_file_header(dll);
        ASSERT_TRUE(header.read);
        EXPECT_EQ(header.symbol_count, 0u);
    }
}
#else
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
#endif

TEST(ModuleExports, TheLibraryExportsTheQueryFunctionAndNothingElse) {
    EXPECT_EQ(defined_dynamic_symbols(module_library_path()),
              std::set<std::string>{"ZELTModuleQueryInterface"});
}

TEST(ModuleExports, TheTestBuildAddsOnlyTheTestHooks) {
    if (hooks_library_path().empty()) {
        GTEST_SKIP() << "built without failure-injection hooks";
    }
    EXPECT_EQ(
        defined_dynamic_symbols(hooks_library_path()),
        (std::set<std::string>{"ZELTModuleQueryInterface", "wom_test_allocation_count",
                               "wom_test_clear_allocation_failure", "wom_test_fail_allocation",
                               "wom_test_live_blocks", "wom_test_reset_allocation_count",
                               "wom_test_set_stop_wait_ms"}));
}

}  // namespace
