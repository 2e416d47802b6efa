// A built module loaded the way a host loads it (through the dynamic-library seam), with its
// query function and typed views of its tables. Unloaded when the object goes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/os/dynlib.h"
#include "zelt/module.h"

class LoadedModule {
  public:
    explicit LoadedModule(const std::string& path);
    /* Loads the library at path (UTF-8) and finds its query function; loaded() tells whether
       both worked, and a test failure says which did not. */
    ~LoadedModule();
    /* Unloads the library, a failure to do so failing the test. */
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return query_ != nullptr; }
    OsLibrary library() const { return library_; }
    ModuleInterfaceHeader* Query(const char* name) const { return query_(name); }
    // The library's own export; null when it has none.
    void* Symbol(const char* name) const { return os_library_symbol(library_, name); }

    // Only while loaded().
    const WorkOrderManagerInterface* manager() const;
    /* The "workordermanager" table, queried anew each time; null (and a test failure) when
       refused. Owned by the library. */
    const WorkOrderManager2Interface* manager2() const;
    /* The "workordermanager2" table, the same way. */

  private:
    OsLibrary library_ = nullptr;
    ZeltModuleQueryInterfaceFn query_ = nullptr;
};
