// Where the test plug-ins were built, for test binaries that call wom_use_test_plugins: one
// folder per variant below WOM_TEST_PLUGIN_DIR (the table in tests/plugins/CMakeLists.txt).
#pragma once

#include <string>
#include <string_view>

#if !defined(WOM_TEST_PLUGIN_DIR) || !defined(WOM_TEST_PLUGIN_SUFFIX)
#error "WOM_TEST_PLUGIN_DIR and WOM_TEST_PLUGIN_SUFFIX come with wom_use_test_plugins(<target>)"
#endif

struct TestPluginVariant {
    const char* folder;
    const char* name;  // the file name without its suffix
};

inline constexpr TestPluginVariant kTestPluginVariants[] = {
    {"good", "zelttest"},
    {"noexport", "zeltnoexport"},
    {"siggen2", "zeltsiggen2"},
    {"workorder1", "zeltworkorder1"},
    {"nostart", "zeltnostart"},
    {"othername", "zeltother"},
    {"createfails", "zeltcreatefails"},
    {"table2", "zelttable2"},
    {"noworkorder", "zeltnoworkorder"},
    {"nullstart", "zeltnullstart"},
    {"uppername", "zeltupper"},
    {"otherversion", "zeltversion2"},
    {"nullprocess", "zeltnullprocess"},
    {"nullorder", "zeltnullorder"},
};

// The folder holding only that variant ("good" -> ".../plugins/good"), without a trailing "/".
inline std::string test_plugin_dir(std::string_view folder) {
    return std::string(WOM_TEST_PLUGIN_DIR) + "/" + std::string(folder);
}

// The variant's file name ("good" -> "zelttest.so"); empty for an unknown folder.
inline std::string test_plugin_file(std::string_view folder) {
    for (const TestPluginVariant& variant : kTestPluginVariants) {
        if (folder == variant.folder) {
            return std::string(variant.name) + WOM_TEST_PLUGIN_SUFFIX;
        }
    }
    return {};
}

// The variant's full path ("good" -> ".../plugins/good/zelttest.so").
inline std::string test_plugin_path(std::string_view folder) {
    return test_plugin_dir(folder) + "/" + test_plugin_file(folder);
}
