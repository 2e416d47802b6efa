// Every variant of the test plug-in as a loader sees it: its exports, its two tables and what
// their entries answer.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "support/command.h"
#include "support/pe_tables.h"
#include "support/plugin_library.h"
#include "support/plugin_paths.h"

namespace {

// One row holds the answers a variant must give. Fields for something the variant lacks are filled
// with zero or "" and are not compared: the "noexport" row is left after its query_export check,
// and the two values of "noworkorder" are skipped along with its null table.
struct Expected {
    const char* folder;
    bool query_export;
    int32_t siggen_table_revision;
    int32_t siggen_revision;
    bool workorder_table;
    int32_t workorder_revision;
    bool start_entry;
    int32_t start_result;
    const char* name;
    const char* version;
    int32_t first_value;
    int32_t second_value;
    bool creates;
    const char* null_entry = "";  // the one table entry left null, if any
};

// Two pairs are easy to mix up. "nostart" has a ModuleStart that returns 0, while "nullstart" has
// no such entry at all; "siggen2" raises interface_revision, while "table2" raises table_revision
// in the header. Rows that leave out the last field expect no null entry.
constexpr Expected kVariants[] = {
    {"good", true, 1, 1, true, 2, true, 1, "TestGen", "1.0", 11, 22, true},
    {"noexport", false, 0, 0, false, 0, false, 0, "", "", 0, 0, false},
    {"siggen2", true, 1, 2, true, 2, true, 1, "TestGen", "1.0", 11, 22, true},
    {"workorder1", true, 1, 1, true, 1, true, 1, "TestGen", "1.0", 11, 22, true},
    {"nostart", true, 1, 1, true, 2, true, 0, "TestGen", "1.0", 11, 22, true},
    {"othername", true, 1, 1, true, 2, true, 1, "OtherGen", "1.0", 33, 44, true},
    {"createfails", true, 1, 1, true, 2, true, 1, "TestGen", "1.0", 11, 22, false},
    {"table2", true, 2, 1, true, 2, true, 1, "TestGen", "1.0", 11, 22, true},
    {"noworkorder", true, 1, 1, false, 0, true, 1, "TestGen", "1.0", 0, 0, true},
    {"nullstart", true, 1, 1, true, 2, false, 0, "TestGen", "1.0", 11, 22, true},
    {"uppername", true, 1, 1, true, 2, true, 1, "TESTGEN", "1.0", 11, 22, true},
    {"otherversion", true, 1, 1, true, 2, true, 1, "TestGen", "2.0", 11, 22, true},
    {"nullprocess", true, 1, 1, true, 2, true, 1, "TestGen", "1.0", 11, 22, true, "ProcessAudio"},
    {"nullorder", true, 1, 1, true, 2, true, 1, "TestGen", "1.0", 11, 22, true, "CreateWorkOrder"},
};

// The names of the entries of both tables that are null.
std::set<std::string> null_entries(const SigGenInterface& siggen,
                                   const PluginWorkOrderInterface* workorder) {
    // A null workorder makes its five tests false before the pointer is followed, so a missing
    // table counts as having no null entries. ModuleStart is not listed, because start_entry
    // covers it.
    const std::pair<const char*, bool> entries[] = {
        {"CreateGenerator", siggen.CreateGenerator == nullptr},
        {"ReleaseGenerator", siggen.ReleaseGenerator == nullptr},
        {"GeneratorName", siggen.GeneratorName == nullptr},
        {"GeneratorVersion", siggen.GeneratorVersion == nullptr},
        {"ProcessAudio", siggen.ProcessAudio == nullptr},
        {"DataSize", siggen.DataSize == nullptr},
        {"CopyData", siggen.CopyData == nullptr},
        {"FirstValue", workorder != nullptr && workorder->FirstValue == nullptr},
        {"SecondValue", workorder != nullptr && workorder->SecondValue == nullptr},
        {"CreateWorkOrder", workorder != nullptr && workorder->CreateWorkOrder == nullptr},
        {"ReleaseWorkOrder", workorder != nullptr && workorder->ReleaseWorkOrder == nullptr},
        {"DescribeWorkOrder", workorder != nullptr && workorder->DescribeWorkOrder == nullptr},
    };
    std::set<std::string> names;
    for (const auto& [name, null] : entries) {
        if (null) {
            names.insert(name);
        }
    }
    return names;
}

// A failed ASSERT leaves the whole test, so the rows after it are not tried; a failed EXPECT lets
// the row go on. The trace adds the folder to each message, since all rows share the same lines.
TEST(PluginTables, EveryVariantAnswersAsBuilt) {
    // The loop runs over the rows of this file, so without this count a variant built but not
    // listed here would go untested unnoticed.
    ASSERT_EQ(std::size(kVariants), std::size(kTestPluginVariants));
    for (const Expected& want : kVariants) {
        SCOPED_TRACE(want.folder);
        PluginLibrary library(test_plugin_path(want.folder));
        ASSERT_TRUE(library.loaded());
        // Fetched before the query check, so "noexport" has to hand out its counters too.
        ZeltTestCounters* counters = library.counters();
        ASSERT_NE(counters, nullptr);
        EXPECT_EQ(library.query() != nullptr, want.query_export);
        if (!want.query_export) {
            continue;
        }

        SigGenInterface* siggen = library.siggen();
        ASSERT_NE(siggen, nullptr);
        // The plug-in builds its table with null here, and no manager has taken part in this load
        // to store a handle.
        EXPECT_EQ(siggen->header.module_handle, nullptr);
        EXPECT_EQ(siggen->header.table_revision, want.siggen_table_revision);
        EXPECT_EQ(siggen->header.version, ZELT_TABLE_VERSION);
        EXPECT_EQ(siggen->interface_revision, want.siggen_revision);
        // This entry and the others below are called with no null check of their own. A new
        // variant that nulls one of them needs a guard here first.
        EXPECT_STREQ(siggen->GeneratorName(), want.name);
        EXPECT_STREQ(siggen->GeneratorVersion(), want.version);
        // ASSERT, because the next step calls through the entry when the row expects one.
        ASSERT_EQ(siggen->header.ModuleStart != nullptr, want.start_entry);
        if (want.start_entry) {
            EXPECT_EQ(siggen->header.ModuleStart(0), want.start_result);
            // Exactly 1 holds only if the library was mapped afresh for this row, with its
            // counters at zero. A start that returns 0 is counted as well.
            EXPECT_EQ(counters->module_starts, 1);
        }

        PluginWorkOrderInterface* workorder = library.workorder();
        ASSERT_EQ(workorder != nullptr, want.workorder_table);
        if (workorder != nullptr) {
            EXPECT_EQ(workorder->header.table_revision, ZELT_TABLE_REVISION);
            EXPECT_EQ(workorder->interface_revision, want.workorder_revision);
            EXPECT_EQ(workorder->FirstValue(), want.first_value);
            EXPECT_EQ(workorder->SecondValue(), want.second_value);
        }
        // Comparing whole sets also catches an entry that is null by mistake: "nullprocess" must
        // give {"ProcessAudio"} and nothing more, "good" the empty set.
        const std::set<std::string> expected_null = *want.null_entry != '\0'
                                                        ? std::set<std::string>{want.null_entry}
                                                        : std::set<std::string>{};
        EXPECT_EQ(null_entries(*siggen, workorder), expected_null);

        SigGenHandle generator = nullptr;
        // Zero means success. The null parameter text leaves the generator on its default script.
        EXPECT_EQ(siggen->CreateGenerator(2, 44100, 16, nullptr, &generator, 0) == 0, want.creates);
        EXPECT_EQ(generator != nullptr, want.creates);
        // This holds for "createfails" too: the handle is still null there, and releasing a null
        // handle returns 0. The counts below then match as 0 and 0, otherwise as 1 and 1.
        EXPECT_EQ(siggen->ReleaseGenerator(&generator, 0), 0);
        EXPECT_EQ(counters->generators_created, counters->generators_released);
    }
}

TEST(PluginTables, QueryNamesIgnoreCaseAndNothingElseAnswers) {
    PluginLibrary library(test_plugin_path("good"));
    ZeltModuleQueryInterfaceFn query = library.query();
    ASSERT_NE(query, nullptr);
    ModuleInterfaceHeader* siggen = query("siggen");
    ModuleInterfaceHeader* workorder = query("workorder");
    ASSERT_NE(siggen, nullptr);
    ASSERT_NE(workorder, nullptr);
    EXPECT_NE(siggen, workorder);
    // Pointers are compared, so another spelling must lead to the very same table and not to a
    // copy.
    EXPECT_EQ(query("SigGen"), siggen);
    EXPECT_EQ(query("WORKORDER"), workorder);
    // Near misses: "sigge" is a prefix of a real name and "siggen2" extends one, so a comparison
    // that ignored where either string ends would fail here.
    for (const char* other : {"", "siggen2", "sigge", "workordermanager", "ZELTModuleInterface"}) {
        EXPECT_EQ(query(other), nullptr) << other;
    }
    EXPECT_EQ(query(nullptr), nullptr);
}

// The dynamic symbol table as an independent tool reads it: hidden visibility leaves the query
// function and the counters, and nothing of the C++ run-time's or ours besides.
TEST(PluginTables, OnlyTheQueryAndCountersAreExported) {
    for (const TestPluginVariant& variant : kTestPluginVariants) {
        SCOPED_TRACE(variant.folder);
#ifdef _WIN32
        const std::set<std::string> names = pe_exported_names(test_plugin_path(variant.folder));
#else
        // Starts as a failure, so a status that is never filled in cannot pass for success.
        int status = -1;
        const std::string listing =
            run_command("nm -D --defined-only " + test_plugin_path(variant.folder), &status);
        ASSERT_EQ(status, 0);
        std::set<std::string> names;
        std::istringstream lines(listing);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string address;
            std::string type;
            std::string name;
            // A line such as "0000000000001139 T zelt_test_counters" gives three fields, of which
            // only the name is kept; lines with fewer are passed over.
            if (fields >> address >> type >> name) {
                names.insert(name);
            }
        }
#endif
        std::set<std::string> expected = {"zelt_test_counters"};
        // The std::string makes this a comparison of text, not of two pointers.
        if (std::string(variant.folder) != "noexport") {
            expected.insert("ZELTModuleQueryInterface");
        }
        EXPECT_EQ(names, expected);
    }
}

// The counters live in the library's data: a test that wants them across the manager's loads
// and unloads keeps a load of its own.
TEST(PluginTables, CountersLastWhileAnyLoadIsHeld) {
    const std::string path = test_plugin_path("good");
    {
        PluginLibrary held(path);
        {
            PluginLibrary other(path);
            // Two loads of one path share one mapping, so the start made through one shows in the
            // other.
            ASSERT_EQ(other.counters(), held.counters());
            other.siggen()->header.ModuleStart(0);
        }
        // Read after the inner load has gone, which shows that dropping one of two loads does not
        // reset the data.
        EXPECT_EQ(held.counters()->module_starts, 1);
    }
    // Both earlier loads have ended by now, so this one maps the library anew.
    PluginLibrary fresh(path);
    EXPECT_EQ(fresh.counters()->module_starts, 0);
}

}  // namespace
