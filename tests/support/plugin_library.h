// One load of a test plug-in for a test's scope, through the dynamic-library seam, with its
// tables and counters at hand.
#pragma once

#include <string>

#include "platform/os/dynlib.h"
#include "plugins/zelt_test_plugin.h"
#include "zelt/plugin.h"

class PluginLibrary {
  public:
    // Loads the library at path, an ASCII path (each byte becomes one UTF-16 unit); loaded()
    // tells whether that worked.
    explicit PluginLibrary(const std::string& path) {
        const std::u16string wide(path.begin(), path.end());
        library_ = os_library_load(wide.c_str());
    }
    ~PluginLibrary() {
        if (library_ != nullptr) {
            // A test library that cannot be unloaded is the seam's fault, checked elsewhere.
            (void)os_library_unload(library_);
        }
    }
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool loaded() const { return library_ != nullptr; }
    void* symbol(const char* name) const { return os_library_symbol(library_, name); }
    ZeltModuleQueryInterfaceFn query() const {
        return reinterpret_cast<ZeltModuleQueryInterfaceFn>(symbol(ZELT_QUERY_INTERFACE_EXPORT));
    }
    // The tables, owned by the library, and the test plug-in's counters: null when the export
    // or the table is missing. Only while loaded().
    SigGenInterface* siggen() const {
        ZeltModuleQueryInterfaceFn function = query();
        return function == nullptr
                   ? nullptr
                   : reinterpret_cast<SigGenInterface*>(function(ZELT_SIGGEN_INTERFACE));
    }
    PluginWorkOrderInterface* workorder() const {
        ZeltModuleQueryInterfaceFn function = query();
        return function == nullptr ? nullptr
                                   : reinterpret_cast<PluginWorkOrderInterface*>(
                                         function(ZELT_WORKORDER_INTERFACE));
    }
    ZeltTestCounters* counters() const {
        auto function = reinterpret_cast<ZeltTestCountersFn>(symbol(ZELT_TEST_COUNTERS_EXPORT));
        return function == nullptr ? nullptr : function();
    }

  private:
    OsLibrary library_ = nullptr;
};
