// Where the test plug-ins were built, for test binaries that call wom_use_test_plugins: one
// folder per variant below WOM_TEST_PLUGIN_DIR (the table in tests/plugins/CMakeLists.txt).
#pragma once

#include <string>
#include <string_view>

#ifndef WOM_TEST_PLUGIN_DIR
#error "WOM_TEST_PLUGIN_DIR comes with wom_use_test_plugins(<test target>)"
#endif

struct TestPluginVariant {
    const char* folder;
    const char* file;
};

inline constexpr TestPluginVariant kTestPluginVariants[] = {
    {"good", "zelttest.so"},
    {"noexport", "zeltnoexport.so"},
    {"siggen2", "zeltsiggen2.so"},
    {"workorder1", "zeltworkorder1.so"},
    {"nostart", "zeltnostart.so"},
    {"othername", "zeltother.so"},
    {"createfails", "zeltcreatefails.so"},
    {"table2", "zelttable2.so"},
    {"noworkorder", "zeltnoworkorder.so"},
    {"nullstart", "zeltnullstart.so"},
    {"uppername", "zeltupper.so"},
    {"otherversion", "zeltversion2.so"},
};

// The folder holding only that variant ("good" -> ".../plugins/good"), without a trailing "/".
inline std::string test_plugin_dir(std::string_view folder) {
    return std::string(WOM_TEST_PLUGIN_DIR) + "/" + std::string(folder);
}

// The variant's file name ("good" -> "zelttest.so"); empty for an unknown folder.
inline std::string test_plugin_file(std::string_view folder) {
    for (const TestPluginVariant& variant : kTestPluginVariants) {
        if (folder == variant.folder) {
            return variant.file;
        }
    }
    return {};
}

// The variant's full path ("good" -> ".../plugins/good/zelttest.so").
inline std::string test_plugin_path(std::string_view folder) {
    return test_plugin_dir(folder) + "/" + test_plugin_file(folder);
}
