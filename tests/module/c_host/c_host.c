/* A host that knows nothing but zelt/module.h: it loads the module, asks for its tables, checks
 * every field and calls every entry the way a host without a control object can. Exit status 0
 * when everything answered as the header says; each mismatch is printed. Plain C99. */
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#include <stdio.h>
#include <string.h>

#include "zelt/module.h"

/* Counts mismatches for the exit status. Its address also serves as a marker pointer in
   use_manager_table. */
static int failures = 0;

/* The system's loader: LoadLibrary on Windows, dlopen elsewhere. */
#ifdef _WIN32
typedef HMODULE Library;
static Library load(const char* path) {
    return LoadLibraryA(path);
}
static const char* load_error(void) {
    /* Static, so the text outlives the call; the next call overwrites it. */
    static char text[32];
    snprintf(text, sizeof text, "error %lu", (unsigned long)GetLastError());
    return text;
}
static ZeltModuleQueryInterfaceFn find_query(Library library) {
    /* GetProcAddress hands back a function pointer of its own type. */
    return (ZeltModuleQueryInterfaceFn)(void (*)(void))GetProcAddress(library,
                                                                      ZELT_QUERY_INTERFACE_EXPORT);
}
static int unload(Library library) {
    /* FreeLibrary reports success as nonzero, dlclose as zero. Both versions of unload turn that
       into 1 for success, which check expects. */
    return FreeLibrary(library) != 0;
}
#else
typedef void* Library;
static Library load(const char* path) {
    /* RTLD_NOW resolves every symbol here, so a missing one fails the load instead of a later
       call. */
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
/* dlerror clears its message once read, so call this once, straight after the failed load. */
static const char* load_error(void) {
    return dlerror();
}
static ZeltModuleQueryInterfaceFn find_query(Library library) {
    ZeltModuleQueryInterfaceFn query = NULL;
    /* The POSIX way to turn a data pointer from dlsym into a function pointer. */
    *(void**)(&query) = dlsym(library, ZELT_QUERY_INTERFACE_EXPORT);
    return query;
}
static int unload(Library library) {
    return dlclose(library) == 0;
}
#endif

/* Counts and carries on, so one run shows every mismatch. A caller that needs a pointer afterwards
   must test it again itself. */
static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

static void check_header(const ModuleInterfaceHeader* header, const char* id_name) {
    check(header->module_handle == NULL, "module handle slot is empty");
    /* The NULL test comes first because strcmp must not get a null pointer. The expected name
       doubles as the failure message. */
    check(header->id_name != NULL && strcmp(header->id_name, id_name) == 0, id_name);
    check(header->table_revision == 1, "table revision 1");
    check(header->version == 0x10000, "version 0x10000");
    check(header->reserved == 0, "reserved header field 0");
    check(header->ModuleStart != NULL && header->ModuleStart(0) == 1, "ModuleStart returns 1");
    check(header->ModuleStop != NULL && header->ModuleStop() == 1, "ModuleStop returns 1");
}

static void use_manager_table(const WorkOrderManagerInterface* table) {
    /* A recognisable non-null address that is compared but never dereferenced. Starting from NULL
       would hide a create that stores NULL on failure. */
    WomWorkOrder* work_order = (WomWorkOrder*)&failures; /* must stay untouched */
    char audio[4] = {0};

    check_header(&table->header, "workordermanagerModuleID");
    check(table->interface_revision == 1, "manager interface revision 1");
    check(table->constant == 64, "manager constant 64");
    check(table->reserved == 0, "manager reserved field 0");

    /* Both starts must be refused, since the checks below rely on there being no manager. */
    check(table->WomInitialize(NULL, "/") == ZELT_RESULT_FAILED, "initialise without a host");
    check(table->WomInitialize(NULL, NULL) == ZELT_RESULT_FAILED, "initialise without arguments");
    /* Having nothing to shut down has its own result, distinct from the failure the other entries
       give. */
    check(table->WomShutdown() == ZELT_RESULT_NOTHING, "shutdown without a manager");
    check(table->WomCreateWorkOrder(&work_order, NULL, 1) == ZELT_RESULT_FAILED,
          "create without a manager");
    check(work_order == (WomWorkOrder*)&failures, "a refused create stores nothing");
    check(table->WomWriteData(NULL, audio, sizeof audio) == ZELT_RESULT_FAILED,
          "write without a manager");
    check(table->WomEndWorkOrder(NULL) == ZELT_RESULT_FAILED, "end without a manager");
    check(table->WomFreeWorkOrder(NULL) == ZELT_RESULT_FAILED, "free without a manager");
}

/* Expects the same ID name as the first manager table, although it is queried under another
   interface name. */
static void use_manager2_table(const WorkOrderManager2Interface* table) {
    check_header(&table->header, "workordermanagerModuleID");
    check(table->WomSetPluginAlways("/zeltplugin.so", 1) == ZELT_RESULT_FAILED,
          "plug-in switch without a manager");
    check(table->WomSetPluginAlways(NULL, 0) == ZELT_RESULT_FAILED, "plug-in switch, no path");
}

int main(int argc, char** argv) {
    Library library;
    ZeltModuleQueryInterfaceFn query;
    ModuleInterfaceHeader* base;
    ModuleInterfaceHeader* manager;
    ModuleInterfaceHeader* manager2;

    /* Status 2 means the checks could not run at all; status 1 means that at least one of them
       failed. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s libwomanager.so\n", argv[0]);
        return 2;
    }
    library = load(argv[1]);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], load_error());
        return 2;
    }
    query = find_query(library);
    check(query != NULL, "the query function is exported");
    if (query != NULL) {
        base = query(ZELT_BASE_INTERFACE);
        check(base != NULL, "base table");
        if (base != NULL) {
            check_header(base, "baseModuleID");
        }
        /* Spelled out here in mixed case to show that the lookup ignores case. */
        manager = query("WorkOrderManager");
        check(manager != NULL, "manager table (any case)");
        if (manager != NULL) {
            /* The query returns a pointer to the common header. The cast to the full table holds
               only while that header is the table's first member. */
            use_manager_table((const WorkOrderManagerInterface*)manager);
        }
        manager2 = query(ZELT_WORK_ORDER_MANAGER2_INTERFACE);
        check(manager2 != NULL, "manager2 table");
        if (manager2 != NULL) {
            use_manager2_table((const WorkOrderManager2Interface*)manager2);
        }
        /* An unknown name must give NULL, not some default table. */
        check(query("siggen") == NULL, "no siggen table");
    }
    /* Comes last because the query function and the tables belong to the library: no pointer
       obtained from it may be used after this. */
    check(unload(library), "the library unloads");
    if (failures == 0) {
        printf("all checks passed\n");
    }
    return failures == 0 ? 0 : 1;
}
