// The plug-in scan at start and the open for each work order, over every test plug-in variant:
// which are recorded, which take part in a work order, and that each load is given back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "manager/support/manager_fixture.h"
#include "platform/os/dynlib.h"
#include "support/files.h"

namespace managertest {
namespace {

using ::testing::ElementsAre;

class PluginScan : public ManagerTest {
  protected:
    struct Record {
        std::string name;
        std::string version;
        int32_t first;
        int32_t second;
        std::string path;
        int32_t always;
        bool operator==(const Record&) const = default;
    };
    std::vector<Record> Records() const {
        std::vector<Record> records;
        const PluginList* plugins = WorkOrderManagerTestPeer::plugins(*manager_);
        if (plugins != nullptr) {
            for (const SigGenPlugin* p : *plugins) {
                records.push_back({Narrow(bstr_chars(p->generator_name.get())),
                                   Narrow(bstr_chars(p->generator_version.get())), p->first_value,
                                   p->second_value, Narrow(p->library_path), p->always});
            }
        }
        return records;
    }
};

TEST_F(PluginScan, EachVariantRecordedOrRefusedAndOpenedOrRefused) {
    struct Case {
        const char* variant;
        bool recorded;
        const char16_t* name;  // what it is recorded as, and requested by
        const char16_t* version;
        int32_t first;
        int32_t second;
        bool takes_part;  // in a work order that requests it
    };
    const Case cases[] = {
        {"good", true, u"TestGen", u"1.0", 11, 22, true},
        {"noexport", false, nullptr, nullptr, 0, 0, false},
        {"siggen2", false, nullptr, nullptr, 0, 0, false},
        {"workorder1", false, nullptr, nullptr, 0, 0, false},
        {"table2", false, nullptr, nullptr, 0, 0, false},
        {"noworkorder", false, nullptr, nullptr, 0, 0, false},
        // ModuleStart is only asked when a work order needs the plug-in.
        {"nostart", true, u"TestGen", u"1.0", 11, 22, false},
        {"nullstart", true, u"TestGen", u"1.0", 11, 22, false},
        {"othername", true, u"OtherGen", u"1.0", 33, 44, true},
        {"createfails", true, u"TestGen", u"1.0", 11, 22, false},
        {"uppername", true, u"TESTGEN", u"1.0", 11, 22, true},
        {"otherversion", true, u"TestGen", u"2.0", 11, 22, true},
        // A table with a null entry would be found out by a call through it.
        {"nullprocess", false, nullptr, nullptr, 0, 0, false},
        {"nullorder", false, nullptr, nullptr, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        std::filesystem::remove_all(PluginDir());
        std::filesystem::create_directory(PluginDir());
        std::string path = Install(c.variant);
        host_.state() = one_disc_state(
            {test_request(u"wo-1", 1, 5, u"complete_after=1", c.recorded ? c.name : u"TestGen",
                          c.recorded ? c.version : u"1.0")});
        uint32_t loads = os_test_library_loads();
        uint32_t unloads = os_test_library_unloads();
        EXPECT_EQ(Start(), c.recorded);
        // The scan gives back every load it took.
        EXPECT_EQ(os_test_library_loads() - loads, os_test_library_unloads() - unloads);
        EXPECT_FALSE(os_library_is_loaded(Wide(path).c_str()));
        if (!c.recorded) {
            EXPECT_TRUE(Records().empty());
            Stop();
            continue;
        }
        EXPECT_THAT(Records(), ElementsAre(Record{Narrow(c.name), Narrow(c.version), c.first,
                                                  c.second, path, 0}));
        WorkOrderEntry* order = Create(1);
        EXPECT_EQ(order != nullptr, c.takes_part);
        if (order != nullptr) {
            EXPECT_THAT(WorkOrderIds(order), ElementsAre(u"wo-1"));
            EXPECT_TRUE(os_library_is_loaded(Wide(path).c_str()));
            EXPECT_EQ(manager_->Free(order), 0);
        }
        // A refused open leaves the library unloaded again.
        EXPECT_FALSE(os_library_is_loaded(Wide(path).c_str()));
        Stop();
    }
}

TEST_F(PluginScan, OnlyMatchingLibrariesAreLoadedInNameOrder) {
    Install("good");
    Install("othername", "ZELTCAPS.SO");  // the pattern ignores letter case
    Install("good", "notzelt.so");
    Install("good", "zelt.so.disabled");
    write_file(PluginPath("zeltjunk.so"), "not a library");
    std::filesystem::create_directory(PluginPath("zeltdir.so"));
    uint32_t loads = os_test_library_loads();
    uint32_t unloads = os_test_library_unloads();
    ASSERT_TRUE(Start());
    EXPECT_EQ(os_test_library_loads() - loads, 2u);
    EXPECT_EQ(os_test_library_unloads() - unloads, 2u);
    std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].path, PluginPath("ZELTCAPS.SO"));
    EXPECT_EQ(records[0].name, "OtherGen");
    EXPECT_EQ(records[1].path, PluginPath("zelttest.so"));
}

TEST_F(PluginScan, LibraryReplacedByAnotherGeneratorIsRefusedAtOpen) {
    std::string path = Install("good", "zeltswap.so");
    host_.state() = one_disc_state({test_request(u"wo-1", 1)});
    ASSERT_TRUE(Start());
    Install("othername", "zeltswap.so");
    uint32_t loads = os_test_library_loads();
    uint32_t unloads = os_test_library_unloads();
    EXPECT_EQ(Create(1), nullptr);
    // It was loaded to be looked at, and unloaded again.
    EXPECT_EQ(os_test_library_loads() - loads, 1u);
    EXPECT_EQ(os_test_library_unloads() - unloads, 1u);
    EXPECT_FALSE(os_library_is_loaded(Wide(path).c_str()));
}

TEST_F(PluginScan, GeneratorNamesCompareWithoutLetterCase) {
    // Recorded as "TestGen"; the library now says "TESTGEN": the same generator.
    Install("good", "zeltswap.so");
    host_.state() = one_disc_state({test_request(u"wo-1", 1, 5, u"complete_after=1", u"testgen")});
    ASSERT_TRUE(Start());
    Install("uppername", "zeltswap.so");
    WorkOrderEntry* order = Create(1);
    ASSERT_NE(order, nullptr);
    EXPECT_STREQ(order->siggen->GeneratorName(), "TESTGEN");
    EXPECT_EQ(manager_->Free(order), 0);
}

TEST_F(PluginScan, TwoLibrariesOfOneGeneratorServeTheFirstFound) {
    // The same generator twice: requests name a generator, and the first record of it serves.
    Install("good", "zeltb.so");
    Install("good", "zelta.so");
    host_.state() = one_disc_state({test_request(u"wo-1", 1)});
    ASSERT_TRUE(Start());
    PluginLibrary a(PluginPath("zelta.so"));
    PluginLibrary b(PluginPath("zeltb.so"));
    WorkOrderEntry* order = Create(1);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(a.counters()->generators_created, 1);
    EXPECT_EQ(b.counters()->generators_created, 0);
    EXPECT_EQ(manager_->Free(order), 0);
}

}  // namespace
}  // namespace managertest
