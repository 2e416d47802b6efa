// What the module benchmarks share: the built module loaded as a host loads it, a scratch
// folder, and a registry of the benchmark's own that points the worker at a loopback port
// nobody listens on, so no upload ever leaves the machine. Header-only; any failure aborts,
// since a benchmark with a broken setup measures nothing.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/dynlib.h"
#include "zelt/module.h"
#include "zelt/plugin.h"

namespace wombench {

// "benchmark setup failed: why" on standard error, then abort.
[[noreturn]] inline void fail(const std::string& why) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", why.c_str());
    std::abort();
}

// A fresh folder under the system's temporary folder, named prefix and a clock stamp, removed at
// the end; one that cannot be made throws std::filesystem_error, which ends the benchmark.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& prefix) {
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(stamp));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // A path in the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Writes a registry in dir and points $ZELT_REGISTRY at it for the process: logging off;
// uploads go to 127.0.0.1's discard port, which nothing serves on a build machine (a refused
// connection), so the worker never reaches a real service.
inline void use_bench_registry(const ScratchDir& dir) {
    std::string path = dir.file("registry.reg");
    std::ofstream(path) << "[HKEY_CURRENT_USER\\Software\\Murlowick]\n"
                           "\"opaque_override_url\"=\"http://127.0.0.1:9/vrsp/1.0\"\n";
    setenv("ZELT_REGISTRY", path.c_str(), 1);
}

// The library at path (UTF-8) loaded; fail() when it does not load.
inline OsLibrary load_library(const std::string& path) {
    OsLibrary library = os_library_load(std::filesystem::path(path).u16string().c_str());
    if (library == nullptr) {
        fail("cannot load " + path);
    }
    return library;
}

// The library's query export; fail() when it has none.
inline ZeltModuleQueryInterfaceFn query_function(OsLibrary library) {
    auto query = reinterpret_cast<ZeltModuleQueryInterfaceFn>(
        os_library_symbol(library, ZELT_QUERY_INTERFACE_EXPORT));
    if (query == nullptr) {
        fail("no query function");
    }
    return query;
}

// The module's manager tables, through a load that lasts as long as the object; fail() when the
// module does not load or does not answer both tables.
class Module {
  public:
    Module() : library_(load_library(WOM_MODULE_LIBRARY)) {
        ZeltModuleQueryInterfaceFn query = query_function(library_);
        manager_ = reinterpret_cast<WorkOrderManagerInterface*>(query("workordermanager"));
        manager2_ = reinterpret_cast<WorkOrderManager2Interface*>(query("workordermanager2"));
        if (manager_ == nullptr || manager2_ == nullptr) {
            fail("no manager tables");
        }
    }
    ~Module() { (void)os_library_unload(library_); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const WorkOrderManagerInterface& wom() const { return *manager_; }
    const WorkOrderManager2Interface& wom2() const { return *manager2_; }

  private:
    OsLibrary library_;
    WorkOrderManagerInterface* manager_ = nullptr;
    WorkOrderManager2Interface* manager2_ = nullptr;
};

}  // namespace wombench
