/* A host that links the module instead of loading it, as zelt.pc's Libs and zelt::womanager
 * offer: it must find the query function through the dynamic linker, by the module's soname,
 * and get the manager's table from it. */
#include <stdio.h>
#include <string.h>

#include "zelt/module.h"

int main(void) {
    const ModuleInterfaceHeader* table =
        ZELTModuleQueryInterface(ZELT_WORK_ORDER_MANAGER_INTERFACE);
    if (table == NULL || strcmp(table->id_name, "workordermanagerModuleID") != 0) {
        fprintf(stderr, "no manager table from the linked module\n");
        return 1;
    }
    printf("linked module answers %s\n", table->id_name);
    return 0;
}
