// A built module loaded the way a host loads it (through the dynamic-library seam), with its
// query function and typed views of its tables. Unloaded when the object goes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/os/dynlib.h"
#include "zelt/module.h"

class LoadedModule {
  public:
    // Loads the library at path (UTF-8); loaded() tells whether that worked.
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return query_ != nullptr; }
    OsLibrary library() const { return library_; }
    ModuleInterfaceHeader* Query(const char* name) const { return query_(name); }
    // The library's own export; null when it has none.
    void* Symbol(const char* name) const { return os_library_symbol(library_, name); }

    // The manager tables, queried anew each time; null (and a test failure) when refused.
    const WorkOrderManagerInterface* manager() const;
    const WorkOrderManager2Interface* manager2() const;

  private:
    OsLibrary library_ = nullptr;
    ZeltModuleQueryInterfaceFn query_ = nullptr;
};
