/*
 * Loads a library, looks up its query export and asks that for the manager tables. A failed load
 * is recorded as a test failure but does not stop the test, so callers check loaded() before they
 * query.
 */
#include "support/loaded_module.h"

#include <filesystem>

LoadedModule::LoadedModule(const std::string& path) {
    std::u16string wide = std::filesystem::path(path).u16string();
    library_ = os_library_load(wide.c_str());
    if (library_ == nullptr) {
        ADD_FAILURE() << "cannot load " << path;
        return;
    }
    query_ = reinterpret_cast<ZeltModuleQueryInterfaceFn>(
        os_library_symbol(library_, ZELT_QUERY_INTERFACE_EXPORT));
    EXPECT_NE(query_, nullptr) << path << " does not export the query function";
}

LoadedModule::~LoadedModule() {
    if (library_ != nullptr) {
        // Pointers taken from the module's tables must not be used after this.
        EXPECT_TRUE(os_library_unload(library_));
    }
}

const WorkOrderManagerInterface* LoadedModule::manager() const {
    // Query calls through query_ without a check, so it must not be null here.
    auto* table = reinterpret_cast<const WorkOrderManagerInterface*>(
        Query(ZELT_WORK_ORDER_MANAGER_INTERFACE));
    EXPECT_NE(table, nullptr);
    return table;
}

const WorkOrderManager2Interface* LoadedModule::manager2() const {
    auto* table = reinterpret_cast<const WorkOrderManager2Interface*>(
        Query(ZELT_WORK_ORDER_MANAGER2_INTERFACE));
    EXPECT_NE(table, nullptr);
    return table;
}
