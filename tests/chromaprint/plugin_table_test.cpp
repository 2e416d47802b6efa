// What the manager checks and records of the plug-in: its one export, the names its query
// answers, both tables' revisions and values, and a module-handle slot no query overwrites.
#include <chromaprint.h>

#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/command.h"
#include "support/plugin_harness.h"

namespace {

using ::testing::ElementsAre;

TEST(PluginExports, OnlyTheQueryFunctionIsExported) {
    int status = -1;
    const std::string out =
        run_command("nm -D --defined-only --format=posix '" + plugin_path() + "'", &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        names.push_back(line.substr(0, line.find(' ')));
    }
    EXPECT_THAT(names, ElementsAre("ZELTModuleQueryInterface"));
}

TEST(PluginTables, QueryAnswersItsNamesInAnyLetterCase) {
    LoadedPlugin plugin;
    ASSERT_TRUE(plugin.ok());
    EXPECT_EQ(plugin.query("SIGGEN"), &plugin.siggen->header);
    EXPECT_EQ(plugin.query("SigGen"), &plugin.siggen->header);
    EXPECT_EQ(plugin.query("WORKORDER"), &plugin.workorder->header);
    EXPECT_NE(plugin.query("zeltmoduleinterface"), nullptr);
    for (const char* other : {"", "siggen2", "sigge", "workordermanager", "workordermanager2"}) {
        EXPECT_EQ(plugin.query(other), nullptr) << other;
    }
    EXPECT_EQ(plugin.query(nullptr), nullptr);
}

TEST(PluginTables, HeadersAndValuesTheManagerRecords) {
    LoadedPlugin plugin;
    ASSERT_TRUE(plugin.ok());
    const ModuleInterfaceHeader* headers[] = {plugin.query(ZELT_BASE_INTERFACE),
                                              &plugin.siggen->header, &plugin.workorder->header};
    for (const ModuleInterfaceHeader* header : headers) {
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->module_handle, nullptr);
        ASSERT_NE(header->id_name, nullptr);
        EXPECT_STRNE(header->id_name, "");
        EXPECT_EQ(header->table_revision, ZELT_TABLE_REVISION);
        EXPECT_EQ(header->version, ZELT_TABLE_VERSION);
        ASSERT_NE(header->ModuleStart, nullptr);
        EXPECT_NE(header->ModuleStart(0), 0);
        ASSERT_NE(header->ModuleStop, nullptr);
    }

    const SigGenInterface& siggen = *plugin.siggen;
    EXPECT_EQ(siggen.interface_revision, ZELT_SIGGEN_REVISION);
    for (const void* entry : {reinterpret_cast<const void*>(siggen.CreateGenerator),
                              reinterpret_cast<const void*>(siggen.ReleaseGenerator),
                              reinterpret_cast<const void*>(siggen.GeneratorName),
                              reinterpret_cast<const void*>(siggen.GeneratorVersion),
                              reinterpret_cast<const void*>(siggen.ProcessAudio),
                              reinterpret_cast<const void*>(siggen.DataSize),
                              reinterpret_cast<const void*>(siggen.CopyData)}) {
        ASSERT_NE(entry, nullptr);
    }
    EXPECT_STREQ(siggen.GeneratorName(), "chromaprint");
    // The version of the library doing the work, so a replaced one is noticed.
    EXPECT_STREQ(siggen.GeneratorVersion(), chromaprint_get_version());

    const PluginWorkOrderInterface& workorder = *plugin.workorder;
    EXPECT_EQ(workorder.interface_revision, ZELT_WORKORDER_REVISION);
    ASSERT_NE(workorder.FirstValue, nullptr);
    ASSERT_NE(workorder.SecondValue, nullptr);
    EXPECT_EQ(workorder.FirstValue(), CHROMAPRINT_ALGORITHM_DEFAULT);
    EXPECT_EQ(workorder.SecondValue(), 120);
}

// The manager keeps a library handle in the slot while one work order holds the library; a
// second work order loading and querying the same library must leave it there.
TEST(PluginTables, ModuleHandleSlotSurvivesLaterQueriesAndLoads) {
    LoadedPlugin first;
    ASSERT_TRUE(first.ok());
    first.siggen->header.module_handle = first.library;
    {
        LoadedPlugin second;
        ASSERT_TRUE(second.ok());
        EXPECT_EQ(second.siggen, first.siggen);  // one mapping, one table
        EXPECT_EQ(second.siggen->header.module_handle, first.library);
    }
    EXPECT_EQ(first.query(ZELT_SIGGEN_INTERFACE), &first.siggen->header);
    EXPECT_EQ(first.siggen->header.module_handle, first.library);
    first.siggen->header.module_handle = nullptr;
}

}  // namespace
