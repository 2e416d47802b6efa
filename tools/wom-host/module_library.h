// The work order manager loaded the way a media player loads it: the library by path, its one
// export, and the tables it answers. Only include/zelt/ is spoken across.
#pragma once

#include <memory>
#include <string>

#include "zelt/module.h"

class ModuleLibrary {
  public:
    static std::unique_ptr<ModuleLibrary> Load(const std::string& path, std::string* error);
    /* The library at path (UTF-8) loaded, with its tables. Null with a one-line reason in
       *error when the library does not load (the system loader's reason), lacks the export,
       does not answer the first two manager tables, or answers no upload-outcome table as
       large as this host knows it. */
    ~ModuleLibrary();
    /* Unloads the library; the tables are gone with it. */
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    const WorkOrderManagerInterface& manager() const { return *manager_; }
    const WorkOrderManager2Interface& manager2() const { return *manager2_; }
    // What became of each upload.
    const WorkOrderManager3Interface& manager3() const { return *manager3_; }
    std::string version() const;
    /* The version the manager table's header carries, as "major.minor" ("1.0"). */

  private:
    ModuleLibrary() = default;

    void* library_ = nullptr;
    const WorkOrderManagerInterface* manager_ = nullptr;
    const WorkOrderManager2Interface* manager2_ = nullptr;
    const WorkOrderManager3Interface* manager3_ = nullptr;
};
