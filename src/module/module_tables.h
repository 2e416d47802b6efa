// The module's three function tables and the query function the library exports. The tables
// are process-wide records, zero while the library is mapped and filled in by each query, so a
// host may keep the pointer it was given for as long as the library stays loaded.
#pragma once

#include "zelt/module.h"

int32_t ZELT_CALL WomModuleStart(int32_t argument);
/* Module entry of every table: returns 1 and does nothing else. */
int32_t ZELT_CALL WomModuleStop();
/* Module exit of every table: returns 1 and does nothing else. */
