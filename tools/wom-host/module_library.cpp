/*
 * Loads the module library and fetches its tables in one step, giving out an object only when all
 * three manager tables have answered. One exported query function is asked for each table by name.
 * The pointers it returns are kept as they are, not copied, so they must not be used once the
 * destructor has unloaded the library.
 */
#include "module_library.h"

#include "loader_reason.h"

#include "platform/os/dynlib.h"
#include "platform/text.h"

namespace {

OsLibrary as_library(void* handle) {
    return static_cast<OsLibrary>(handle);
}

}  // namespace

std::unique_ptr<ModuleLibrary> ModuleLibrary::Load(const std::string& path, std::string* error) {
    std::unique_ptr<ModuleLibrary> module(new ModuleLibrary());
    char16_t* wide = text_utf8_to_wide(path.c_str());
    OsLibrary library = wide != nullptr ? os_library_load(wide) : nullptr;
    text_free(&wide);
    if (library == nullptr) {
        *error = "cannot load the module " + path + ": " + loader_reason(path);
        return nullptr;
    }
    // Handed over before the checks that follow, so that each early return unloads the library
    // through the destructor.
    module->library_ = library;
    auto query = reinterpret_cast<ZeltModuleQueryInterfaceFn>(
        os_library_symbol(library, ZELT_QUERY_INTERFACE_EXPORT));
    if (query == nullptr) {
        *error = path + " does not export " ZELT_QUERY_INTERFACE_EXPORT;
        return nullptr;
    }
    module->manager_ = reinterpret_cast<const WorkOrderManagerInterface*>(
        query(ZELT_WORK_ORDER_MANAGER_INTERFACE));
    module->manager2_ = reinterpret_cast<const WorkOrderManager2Interface*>(
        query(ZELT_WORK_ORDER_MANAGER2_INTERFACE));
    if (module->manager_ == nullptr || module->manager2_ == nullptr) {
        *error = path + " does not answer the work order manager tables";
        return nullptr;
    }
    module->manager3_ = reinterpret_cast<const WorkOrderManager3Interface*>(
        query(ZELT_WORK_ORDER_MANAGER3_INTERFACE));
    // The size is read only after the null test; a table smaller than the struct this host was
    // built with may lack members at its end.
    if (module->manager3_ == nullptr ||
        module->manager3_->size < sizeof(WorkOrderManager3Interface)) {
        *error = path + " does not answer the upload-outcome table \"" +
                 ZELT_WORK_ORDER_MANAGER3_INTERFACE + "\" (an older module)";
        return nullptr;
    }
    return module;
}

ModuleLibrary::~ModuleLibrary() {
    if (library_ != nullptr) {
        // Nothing is left to do when the system will not unload it; the process ends soon.
        (void)os_library_unload(as_library(library_));
    }
}

std::string ModuleLibrary::version() const {
    // Load never gives out an object without manager_. The high 16 bits come first, then the low
    // 16: 0x00020003 reads "2.3".
    const auto version = static_cast<uint32_t>(manager_->header.version);
    return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}
