// The query function and the tables it hands out, through the built library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "module/support/module_paths.h"
#include "support/loaded_module.h"

namespace {

enum class Table { kNone, kBase, kManager, kManager2, kManager3 };

struct NameCase {
    const char* name;
    Table table;
};

// GoogleTest calls this to show the parameter in its output. Streaming a null character pointer is
// undefined, so the null case gets its own text, and the quotes make the empty name and the stray
// spaces visible.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << '"' << (c.name ? c.name : "(null)") << '"';
}

class ModuleQueryTest : public ::testing::TestWithParam<NameCase> {
  protected:
    LoadedModule module_{module_library_path()};
};

TEST_P(ModuleQueryTest, NamesAreComparedWithoutRegardToCase) {
    ASSERT_TRUE(module_.loaded());
    const NameCase& c = GetParam();
    ModuleInterfaceHeader* expected = nullptr;
    switch (c.table) {
        case Table::kBase:
            expected = module_.Query(ZELT_BASE_INTERFACE);
            break;
        case Table::kManager:
            expected = module_.Query(ZELT_WORK_ORDER_MANAGER_INTERFACE);
            break;
        case Table::kManager2:
            expected = module_.Query(ZELT_WORK_ORDER_MANAGER2_INTERFACE);
            break;
        case Table::kManager3:
            expected = module_.Query(ZELT_WORK_ORDER_MANAGER3_INTERFACE);
            break;
        case Table::kNone:
            break;
    }
    if (c.table != Table::kNone) {
        ASSERT_NE(expected, nullptr);
    }
    EXPECT_EQ(module_.Query(c.name), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, ModuleQueryTest,
                         ::testing::Values(NameCase{"ZELTModuleInterface", Table::kBase},
                                           NameCase{"zeltmoduleinterface", Table::kBase},
                                           NameCase{"ZELTMODULEINTERFACE", Table::kBase},
                                           NameCase{"workordermanager", Table::kManager},
                                           NameCase{"WORKORDERMANAGER", Table::kManager},
                                           NameCase{"WorkOrderManager", Table::kManager},
                                           NameCase{"workordermanager2", Table::kManager2},
                                           NameCase{"WORKORDERMANAGER2", Table::kManager2},
                                           NameCase{"siggen", Table::kNone},
                                           NameCase{"workorder", Table::kNone},
                                           NameCase{"", Table::kNone},
                                           NameCase{nullptr, Table::kNone},
                                           NameCase{"workordermanage", Table::kNone},
                                           NameCase{"workordermanager3", Table::kManager3},
                                           NameCase{"WorkOrderManager3", Table::kManager3},
                                           NameCase{"workordermanager4", Table::kNone},
                                           NameCase{"workordermanager ", Table::kNone},
                                           NameCase{" workordermanager", Table::kNone},
                                           NameCase{"ZELTModuleInterface2", Table::kNone}));

class ModuleTablesTest : public ::testing::Test {
  protected:
    // Checks the part that the tables have in common. A failed ASSERT here returns from this
    // helper only, so the calling test goes on with its remaining checks.
    void ExpectHeader(const ModuleInterfaceHeader& header, const char* id_name) {
        EXPECT_EQ(header.module_handle, nullptr);
        ASSERT_NE(header.id_name, nullptr);
        EXPECT_STREQ(header.id_name, id_name);
        EXPECT_EQ(header.table_revision, 1);
        EXPECT_EQ(header.version, 0x10000);
        EXPECT_EQ(header.reserved, 0);
        // Both pointers are called below, so a null one has to end the helper here.
        ASSERT_NE(header.ModuleStart, nullptr);
        ASSERT_NE(header.ModuleStop, nullptr);
        // The result must be 1 for zero, positive and negative arguments alike, and also for
        // repeated starts with no stop between them.
        for (int32_t argument : {0, 1, -1, 64}) {
            EXPECT_EQ(header.ModuleStart(argument), 1) << "argument " << argument;
        }
        EXPECT_EQ(header.ModuleStop(), 1);
    }

    LoadedModule module_{module_library_path()};
};

TEST_F(ModuleTablesTest, EveryFieldHoldsItsValue) {
    ASSERT_TRUE(module_.loaded());
    ModuleInterfaceHeader* base = module_.Query("ZELTModuleInterface");
    ASSERT_NE(base, nullptr);
    ExpectHeader(*base, "baseModuleID");

    const WorkOrderManagerInterface* manager = module_.manager();
    ASSERT_NE(manager, nullptr);
    ExpectHeader(manager->header, "workordermanagerModuleID");
    EXPECT_EQ(manager->interface_revision, 1);
    EXPECT_EQ(manager->constant, 64);
    EXPECT_EQ(manager->reserved, 0);
    const void* entries[] = {reinterpret_cast<const void*>(manager->WomInitialize),
                             reinterpret_cast<const void*>(manager->WomShutdown),
                             reinterpret_cast<const void*>(manager->WomCreateWorkOrder),
                             reinterpret_cast<const void*>(manager->WomWriteData),
                             reinterpret_cast<const void*>(manager->WomEndWorkOrder),
                             reinterpret_cast<const void*>(manager->WomFreeWorkOrder)};
    for (size_t i = 0; i < std::size(entries); ++i) {
        EXPECT_NE(entries[i], nullptr) << "entry " << i;
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(entries[i], entries[j]) << "entries " << j << " and " << i;
        }
    }

    const WorkOrderManager2Interface* manager2 = module_.manager2();
    ASSERT_NE(manager2, nullptr);
    ExpectHeader(manager2->header, "workordermanagerModuleID");
    EXPECT_NE(manager2->WomSetPluginAlways, nullptr);
    EXPECT_NE(static_cast<const void*>(manager2), static_cast<const void*>(manager));

    const auto* manager3 = reinterpret_cast<const WorkOrderManager3Interface*>(
        module_.Query(ZELT_WORK_ORDER_MANAGER3_INTERFACE));
    ASSERT_NE(manager3, nullptr);
    ExpectHeader(manager3->header, "workordermanagerModuleID");
    EXPECT_EQ(manager3->interface_revision, 1);
    EXPECT_EQ(manager3->size, sizeof(WorkOrderManager3Interface));
    EXPECT_NE(manager3->WomSetSubmissionObserver, nullptr);
    EXPECT_NE(manager3->WomWaitForUploads, nullptr);
    EXPECT_NE(static_cast<const void*>(manager3), static_cast<const void*>(manager2));
    EXPECT_NE(static_cast<const void*>(manager3), static_cast<const void*>(manager));
}

// A loader may keep the library's handle in a table; asking for the table again must not wipe
// it, or the loader would later unload through a null handle.
TEST_F(ModuleTablesTest, AHandleStoredInATableOutlivesTheNextQuery) {
    ASSERT_TRUE(module_.loaded());
    for (const char* name :
         {"ZELTModuleInterface", "workordermanager", "workordermanager2", "workordermanager3"}) {
        ModuleInterfaceHeader* table = module_.Query(name);
        ASSERT_NE(table, nullptr) << name;
        EXPECT_EQ(table->module_handle, nullptr) << name;
        table->module_handle = module_.library();
        EXPECT_EQ(module_.Query(name)->module_handle, module_.library()) << name;
        table->module_handle = nullptr;
    }
}

}  // namespace
