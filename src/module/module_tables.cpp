#include "module/module_tables.h"

#include "module/module_entries.h"
#include "platform/strings.h"

namespace {

constexpr const char* kBaseModuleId = "baseModuleID";
constexpr const char* kManagerModuleId = "workordermanagerModuleID";
constexpr int32_t kManagerInterfaceRevision = 1;
constexpr int32_t kOutcomeInterfaceRevision = 1;
// Handed to the host as it has always been; the module itself has no use for it.
constexpr int32_t kManagerConstant = 64;

// Zero at load. A query fills in every field but the module-handle slot and the reserved ones,
// so a handle a loader stored in a table survives a later query.
ModuleInterfaceHeader g_base_table;
WorkOrderManagerInterface g_manager_table;
WorkOrderManager2Interface g_manager2_table;
WorkOrderManager3Interface g_manager3_table;

void fill_header(ModuleInterfaceHeader* header, const char* id_name) {
    header->id_name = id_name;
    header->table_revision = ZELT_TABLE_REVISION;
    header->version = ZELT_TABLE_VERSION;
    header->ModuleStart = WomModuleStart;
    header->ModuleStop = WomModuleStop;
}

ModuleInterfaceHeader* fill_manager_table() {
    fill_header(&g_manager_table.header, kManagerModuleId);
    g_manager_table.interface_revision = kManagerInterfaceRevision;
    g_manager_table.constant = kManagerConstant;
    g_manager_table.WomInitialize = WomInitialize;
    g_manager_table.WomShutdown = WomShutdown;
    g_manager_table.WomCreateWorkOrder = WomCreateWorkOrder;
    g_manager_table.WomWriteData = WomWriteData;
    g_manager_table.WomEndWorkOrder = WomEndWorkOrder;
    g_manager_table.WomFreeWorkOrder = WomFreeWorkOrder;
    return &g_manager_table.header;
}

ModuleInterfaceHeader* fill_manager2_table() {
    fill_header(&g_manager2_table.header, kManagerModuleId);
    g_manager2_table.WomSetPluginAlways = WomSetPluginAlways;
    return &g_manager2_table.header;
}

ModuleInterfaceHeader* fill_manager3_table() {
    fill_header(&g_manager3_table.header, kManagerModuleId);
    g_manager3_table.interface_revision = kOutcomeInterfaceRevision;
    g_manager3_table.size = sizeof(WorkOrderManager3Interface);
    g_manager3_table.WomSetSubmissionObserver = WomSetSubmissionObserver;
    g_manager3_table.WomWaitForUploads = WomWaitForUploads;
    return &g_manager3_table.header;
}

}  // namespace

int32_t ZELT_CALL WomModuleStart(int32_t argument) {
    (void)argument;  // the module has nothing to start per table
    return 1;
}

int32_t ZELT_CALL WomModuleStop() {
    return 1;
}

extern "C" ZELT_EXPORT ModuleInterfaceHeader* ZELT_CALL ZELTModuleQueryInterface(const char* name) {
    fill_header(&g_base_table, kBaseModuleId);
    if (name == nullptr) {
        return nullptr;
    }
    if (plat_stricmp(name, ZELT_BASE_INTERFACE) == 0) {
        return &g_base_table;
    }
    if (plat_stricmp(name, ZELT_WORK_ORDER_MANAGER_INTERFACE) == 0) {
        return fill_manager_table();
    }
    if (plat_stricmp(name, ZELT_WORK_ORDER_MANAGER2_INTERFACE) == 0) {
        return fill_manager2_table();
    }
    if (plat_stricmp(name, ZELT_WORK_ORDER_MANAGER3_INTERFACE) == 0) {
        return fill_manager3_table();
    }
    return nullptr;
}
